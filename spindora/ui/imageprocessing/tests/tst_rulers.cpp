// The rulers and guides: mapping and ticks by zoom, guides made by a double click and dragged,
// removed outside the crop, mirrored and locked, moved between the project and the settings by an
// edit, loaded from both, and the settings text read back (with malformed entries).
#include "ImageProcessingTestSupport.h"

#include "spindora/core/ProjectEnums.h"
#include "spindora/core/RtvConfigObject.h"
#include "spindora/core/RtvConfigObjectImageProcessing.h"
#include "spindora/core/TwSettingsStore.h"
#include "spindora/ui/imageprocessing/EditGuideDialog.h"
#include "spindora/ui/imageprocessing/Guide.h"
#include "spindora/ui/imageprocessing/RulerWidget.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QRadioButton>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QtTest>

#include <cmath>
#include <memory>

using namespace ImageProcessingTest;

Q_DECLARE_METATYPE(Guide*)

class TestRulers : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void mapping_data();
    void mapping();
    void ticks_data();
    void ticks();
    void doubleClickMakesAProjectGuide_data();
    void doubleClickMakesAProjectGuide();
    void dragOutsideRemoves();
    void mirroredAndLocked();
    void percentGuideOnEmptyCrop();
    void editMovesBetweenStorages();
    void loadsBothStorages();
    void settingsText_data();
    void settingsText();
    void dialogMakesARecord();

private:
    // A horizontal ruler over a 400 x 200 crop, showing positions -250 .. 250 at zoom 1, so that
    // position p lies at x = p + 250.
    std::unique_ptr<RulerWidget> makeRuler(int orientation = RulerWidget::HorizontalRuler);
    RtvConfigObjectImageProcessing* processing() const { return m_project->configuration()->imageprocessing; }
    std::unique_ptr<TwObjectProject> m_project;
};

void TestRulers::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    useSettingsFormat();
    initProjectEnumTables();
    qRegisterMetaType<Guide*>();
}

void TestRulers::init()
{
    QSettings().clear();
    m_project = std::make_unique<TwObjectProject>();
    QVERIFY(setProject(*m_project, crop(0, 0, 400, 200)));
}

std::unique_ptr<RulerWidget> TestRulers::makeRuler(int orientation)
{
    auto ruler = std::make_unique<RulerWidget>(m_project.get(), orientation, nullptr);
    if (orientation == RulerWidget::HorizontalRuler)
        ruler->resize(500, 17);
    else
        ruler->resize(17, 500);
    ruler->slotSetLimits(-250, 250, 0);
    return ruler;
}

void TestRulers::mapping_data()
{
    QTest::addColumn<int>("low");
    QTest::addColumn<int>("offset");
    QTest::addColumn<float>("zoom");
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("coordinate");
    QTest::newRow("zoom 1") << -250 << 0 << 1.0f << 0 << 250;
    QTest::newRow("gap before the picture") << -200 << 20 << 0.5f << 0 << 120;
    QTest::newRow("zoom 2") << -100 << 0 << 2.0f << -60 << 80;
    QTest::newRow("zoom 0.25") << -1000 << 0 << 0.25f << 200 << 300;
}

void TestRulers::mapping()
{
    QFETCH(int, low);
    QFETCH(int, offset);
    QFETCH(float, zoom);
    QFETCH(int, position);
    QFETCH(int, coordinate);
    auto ruler = makeRuler();
    ruler->slotSetLimits(low, low + 1000, offset);
    ruler->slotSetZoom(zoom);
    QCOMPARE(ruler->coordinateOf(position), coordinate);
    QCOMPARE(ruler->positionAt(coordinate, 0), position);
    // The vertical ruler maps y the same way.
    auto vertical = makeRuler(RulerWidget::VerticalRuler);
    vertical->slotSetLimits(low, low + 1000, offset);
    vertical->slotSetZoom(zoom);
    QCOMPARE(vertical->positionAt(0, coordinate), position);
}

void TestRulers::ticks_data()
{
    QTest::addColumn<float>("zoom");
    QTest::addColumn<int>("ticks");
    // Positions from 0 over 600 pixels: every 10 at zoom 1, every 20 at 0.25, only hundreds below.
    QTest::newRow("zoom 1") << 1.0f << 59;
    QTest::newRow("zoom 0.25") << 0.25f << 119;
    QTest::newRow("zoom 0.2") << 0.2f << 29;
}

void TestRulers::ticks()
{
    QFETCH(float, zoom);
    QFETCH(int, ticks);
    auto ruler = makeRuler();
    ruler->resize(600, 17);
    ruler->slotSetZoom(zoom);
    ruler->slotSetLimits(0, int(600 / zoom), 0);
    const QImage picture = ruler->grab().toImage();
    int count = 0;
    for (int x = 1; x < 599; ++x) {
        if (qGray(picture.pixel(x, 15)) < 100)
            ++count;
    }
    QCOMPARE(count, ticks);
}

void TestRulers::doubleClickMakesAProjectGuide_data()
{
    QTest::addColumn<bool>("ctrl");
    QTest::newRow("plain") << false;
    QTest::newRow("ctrl makes it mirrored") << true;
}

void TestRulers::doubleClickMakesAProjectGuide()
{
    QFETCH(bool, ctrl);
    auto ruler = makeRuler();
    QSignalSpy added(ruler.get(), &RulerWidget::signalNewGuide);
    QSignalSpy moved(ruler.get(), &RulerWidget::signalMoveGuide);
    const Qt::KeyboardModifiers modifiers = ctrl ? Qt::ControlModifier : Qt::NoModifier;
    // Outside the crop range (-200 .. 200) nothing is made.
    send(ruler.get(), QEvent::MouseButtonDblClick, QPoint(20, 8), Qt::LeftButton, modifiers);
    QCOMPARE(added.count(), 0);
    send(ruler.get(), QEvent::MouseButtonDblClick, QPoint(300, 8), Qt::LeftButton, modifiers);
    QCOMPARE(added.count(), 1);
    Guide* guide = added.first().at(0).value<Guide*>();
    QCOMPARE(guide->orientation, int(Guide::Vertical));
    QCOMPARE(guide->position, 50.0);
    QCOMPARE(guide->mirrored, ctrl ? 1 : 0);
    RtvConfigObjectGuide* node = processing()->guide(guide->id);
    QVERIFY(node);
    QVERIFY(!node->horizontal());
    // The same press goes on as a drag: the release stores the final place.
    QMouseEvent move(QEvent::MouseMove, QPoint(320, 8), Qt::NoButton, Qt::LeftButton, modifiers);
    QApplication::sendEvent(ruler.get(), &move);
    QCOMPARE(moved.count(), 1);
    QCOMPARE(moved.first().at(1).toDouble(), 70.0);
    QCOMPARE(node->position(), 50.0);
    send(ruler.get(), QEvent::MouseButtonRelease, QPoint(320, 8), Qt::LeftButton, modifiers);
    QCOMPARE(node->position(), 70.0);
    QCOMPARE(node->mirrored(), ctrl);
}

void TestRulers::dragOutsideRemoves()
{
    auto ruler = makeRuler();
    send(ruler.get(), QEvent::MouseButtonDblClick, QPoint(300, 8), Qt::LeftButton);
    send(ruler.get(), QEvent::MouseButtonRelease, QPoint(300, 8), Qt::LeftButton);
    QCOMPARE(ruler->guides().size(), 1);
    const QString id = ruler->guides().first()->id;
    QSignalSpy deleted(ruler.get(), &RulerWidget::signalDeleteGuide);
    send(ruler.get(), QEvent::MouseButtonPress, QPoint(303, 8), Qt::LeftButton);
    QVERIFY(ruler->isDragging());
    send(ruler.get(), QEvent::MouseMove, QPoint(480, 8), Qt::LeftButton);
    send(ruler.get(), QEvent::MouseButtonRelease, QPoint(480, 8), Qt::LeftButton);
    QCOMPARE(deleted.count(), 1);
    QCOMPARE(deleted.first().at(0).toString(), id);
    QVERIFY(ruler->guides().isEmpty());
    QVERIFY(!processing()->guide(id));
}

void TestRulers::mirroredAndLocked()
{
    auto ruler = makeRuler();
    auto* mirrored = new Guide {Guide::newId(), Guide::Vertical, 50, Guide::UnitPixels, 1, false, false};
    auto* locked = new Guide {Guide::newId(), Guide::Vertical, -120, Guide::UnitPixels, 0, true, false};
    ruler->guides() << mirrored << locked;
    ruler->storeGuide(mirrored);
    ruler->storeGuide(locked);
    // Dragging the mirrored line moves the guide the other way.
    send(ruler.get(), QEvent::MouseButtonPress, QPoint(200, 8), Qt::LeftButton);
    send(ruler.get(), QEvent::MouseMove, QPoint(190, 8), Qt::LeftButton);
    send(ruler.get(), QEvent::MouseButtonRelease, QPoint(190, 8), Qt::LeftButton);
    QCOMPARE(mirrored->position, 60.0);
    QCOMPARE(processing()->guide(mirrored->id)->position(), 60.0);
    // A locked guide does not move, and the pointer over it is the pointing hand.
    send(ruler.get(), QEvent::MouseMove, QPoint(131, 8), Qt::NoButton);
    QCOMPARE(ruler->cursor().shape(), Qt::PointingHandCursor);
    send(ruler.get(), QEvent::MouseButtonPress, QPoint(130, 8), Qt::LeftButton);
    QVERIFY(!ruler->isDragging());
    send(ruler.get(), QEvent::MouseMove, QPoint(150, 8), Qt::LeftButton);
    send(ruler.get(), QEvent::MouseButtonRelease, QPoint(150, 8), Qt::LeftButton);
    QCOMPARE(locked->position, -120.0);
}

void TestRulers::percentGuideOnEmptyCrop()
{
    auto ruler = makeRuler();
    ruler->slotSetCrop(QRect(0, 0, 0, 0));
    auto* guide = new Guide {Guide::newId(), Guide::Vertical, 50, Guide::UnitPercent, 0, false, false};
    ruler->guides() << guide;
    // At 50 % a guide lies at the centre whatever the crop: here at x = 250.
    QCOMPARE(guide->centreOffset(0), 0);
    QCOMPARE(guide->centreOffset(333), 0);
    send(ruler.get(), QEvent::MouseButtonPress, QPoint(250, 8), Qt::LeftButton);
    QVERIFY(ruler->isDragging());
    send(ruler.get(), QEvent::MouseMove, QPoint(260, 8), Qt::LeftButton);
    QVERIFY(std::isfinite(guide->position));
    QCOMPARE(guide->position, 50.0);
    // Released on the crop's only position, it stays.
    send(ruler.get(), QEvent::MouseButtonRelease, QPoint(250, 8), Qt::LeftButton);
    QCOMPARE(ruler->guides().size(), 1);
    // With an extent again, a drag stores percent of it.
    ruler->slotSetCrop(QRect(0, 0, 400, 200));
    send(ruler.get(), QEvent::MouseButtonPress, QPoint(250, 8), Qt::LeftButton);
    send(ruler.get(), QEvent::MouseMove, QPoint(290, 8), Qt::LeftButton);
    QCOMPARE(guide->position, 60.0);
    send(ruler.get(), QEvent::MouseButtonRelease, QPoint(290, 8), Qt::LeftButton);
}

void TestRulers::editMovesBetweenStorages()
{
    auto ruler = makeRuler(RulerWidget::VerticalRuler);
    auto* guide = new Guide {Guide::newId(), Guide::Horizontal, 30, Guide::UnitPixels, 1, false, false};
    ruler->guides() << guide;
    ruler->storeGuide(guide);
    QVERIFY(processing()->guide(guide->id));
    QSignalSpy deleted(ruler.get(), &RulerWidget::signalDeleteGuide);
    QSignalSpy added(ruler.get(), &RulerWidget::signalNewGuide);

    auto* global = new Guide(*guide);
    global->global = true;
    global->position = 12.5;
    global->unit = Guide::UnitPercent;
    QVERIFY(QMetaObject::invokeMethod(ruler.get(), "slotGuideEdited", Q_ARG(Guide*, global)));
    QCOMPARE(deleted.count(), 1);
    QCOMPARE(added.count(), 1);
    QCOMPARE(ruler->guides().first(), global);
    QVERIFY(!processing()->guide(global->id));
    QCOMPARE(QSettings().value(QStringLiteral("imageprocessing/guideshor")).toString(),
             global->id + QStringLiteral("/1/12.50/percent/1/0"));

    auto* back = new Guide(*global);
    back->global = false;
    QVERIFY(QMetaObject::invokeMethod(ruler.get(), "slotGuideEdited", Q_ARG(Guide*, back)));
    RtvConfigObjectGuide* node = processing()->guide(back->id);
    QVERIFY(node);
    QCOMPARE(node->position(), 12.5);
    QCOMPARE(node->unit(), int(Guide::UnitPercent));
    QVERIFY(node->horizontal());
    QCOMPARE(QSettings().value(QStringLiteral("imageprocessing/guideshor")).toString(), QString());
}

void TestRulers::loadsBothStorages()
{
    QVERIFY(setProject(*m_project, crop(0, 0, 400, 200)
                                       + QStringLiteral("<guide><id>h1</id><horizontal>1</horizontal><position>5"
                                                        "</position></guide><guide><id>v1</id><horizontal>0"
                                                        "</horizontal><position>-7</position><unit>percent</unit>"
                                                        "<mirrored>1</mirrored></guide>")));
    QSettings().setValue(QStringLiteral("imageprocessing/guidesvert"),
                         QStringLiteral("g1/0/120.00/pixels/1/0|broken/0/3|g2/0/x/inches/0/1"));
    auto horizontal = makeRuler(RulerWidget::HorizontalRuler);
    QSignalSpy added(horizontal.get(), &RulerWidget::signalNewGuide);
    horizontal->loadGuides();
    QStringList ids;
    for (const Guide* guide : horizontal->guides())
        ids << guide->id;
    QCOMPARE(ids, QStringList({"v1", "g1", "g2"}));
    QCOMPARE(added.count(), 3);
    const Guide* v1 = horizontal->guides().at(0);
    QCOMPARE(v1->unit, int(Guide::UnitPercent));
    QCOMPARE(v1->mirrored, 1);
    QVERIFY(!v1->global);
    const Guide* g2 = horizontal->guides().at(2);
    QCOMPARE(g2->position, 0.0);
    QCOMPARE(g2->unit, int(Guide::UnitPixels));
    QVERIFY(g2->locked && g2->global);
    auto vertical = makeRuler(RulerWidget::VerticalRuler);
    vertical->loadGuides();
    QCOMPARE(vertical->guides().size(), 1);
    QCOMPARE(vertical->guides().first()->id, QStringLiteral("h1"));
    // Saving writes the global ones back in their order, the broken one gone.
    horizontal->saveGlobalGuides();
    QCOMPARE(QSettings().value(QStringLiteral("imageprocessing/guidesvert")).toString(),
             QStringLiteral("g1/0/120.00/pixels/1/0|g2/0/0.00/pixels/0/1"));
}

void TestRulers::settingsText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("count");
    QTest::newRow("empty") << QString() << 0;
    QTest::newRow("one") << "a/1/-3.25/percent/0/1" << 1;
    QTest::newRow("empty parts dropped") << "|a/1/2.00/pixels/0/0||" << 1;
    QTest::newRow("five fields skipped, the rest kept") << "a/1/2/pixels/0|b/0/4.00/pixels/1/0" << 1;
}

void TestRulers::settingsText()
{
    QFETCH(QString, text);
    QFETCH(int, count);
    const QList<Guide*> guides = Guide::fromSettingsText(text);
    QCOMPARE(guides.size(), count);
    QStringList entries;
    for (Guide* guide : guides) {
        QVERIFY(guide->global);
        entries << guide->toSettingsEntry();
        // Each entry reads back to itself.
        const QList<Guide*> again = Guide::fromSettingsText(entries.last());
        QCOMPARE(again.size(), 1);
        QCOMPARE(again.first()->toSettingsEntry(), entries.last());
        qDeleteAll(again);
    }
    qDeleteAll(guides);
}

void TestRulers::dialogMakesARecord()
{
    Guide existing {QStringLiteral("{x}"), Guide::Horizontal, 25, Guide::UnitPercent, 0, true, true};
    EditGuideDialog dialog(&existing, nullptr);
    QVERIFY(dialog.horizontalButton()->isHidden());
    QCOMPARE(dialog.positionBox()->value(), 25.0);
    QCOMPARE(dialog.positionBox()->maximum(), 100.0);
    QVERIFY(dialog.globalButton()->isChecked());
    QSignalSpy edited(&dialog, &EditGuideDialog::guideEdited);
    dialog.unitBox()->setCurrentIndex(0);
    QCOMPARE(dialog.positionBox()->decimals(), 0);
    dialog.positionBox()->setValue(-340);
    dialog.projectButton()->setChecked(true);
    QVERIFY(QMetaObject::invokeMethod(&dialog, "accept"));
    QCOMPARE(edited.count(), 1);
    std::unique_ptr<Guide> record(edited.first().at(0).value<Guide*>());
    QCOMPARE(record->id, existing.id);
    QCOMPARE(record->orientation, int(Guide::Horizontal));
    QCOMPARE(record->position, -340.0);
    QCOMPARE(record->unit, int(Guide::UnitPixels));
    QVERIFY(!record->global);
    QVERIFY(record->locked);
}

QTEST_MAIN(TestRulers)
#include "tst_rulers.moc"
