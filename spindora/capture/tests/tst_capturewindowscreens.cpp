// The capture window opened as the program opens it on a screen of 1280 x 800, rendered offscreen
// to PNG files, which the test then checks: a valid PNG (pngcheck reads it), the window's full size
// at the screen's scale, not one flat colour, each page with its content on screen and drawn, no
// two visible widgets of one parent on top of each other, nothing cut and no scroll bar but the
// log's and the light table's. Every page of both tab widgets is shown once. CMake runs the
// program twice: as it is, and with QT_SCALE_FACTOR=2 (200 %). The pictures are left in
// "capture-screens" in the working folder.
#include "CaptureWindowTestSupport.h"
#include "LightTableTestSupport.h"
#include "spindora/testsupport/WindowRenderChecks.h"

#include "spindora/capture/ObjectControlLightTable.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>
#include <QtTest>

using namespace CaptureWindowTest;
using namespace WindowRenderChecks;

class TestCaptureWindowScreens : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void pages_data();
    void pages();

private:
    qreal m_scale = 1;
    QString m_folder;
    QTemporaryDir m_dir;
};

void TestCaptureWindowScreens::initTestCase()
{
    Q_INIT_RESOURCE(turntables);
    QVERIFY(prepareFolders(m_dir));
    m_scale = renderScale();
    m_folder = QDir::current().filePath(QStringLiteral("capture-screens"));
    QVERIFY(QDir().mkpath(m_folder));
}

void TestCaptureWindowScreens::pages_data()
{
    QTest::addColumn<int>("left");
    QTest::addColumn<int>("right");
    QTest::addColumn<int>("source");   // the image source: USB/PTP, watched folder, manual
    QTest::newRow("project and preview") << 0 << 0 << 0;
    QTest::newRow("settings and images") << 1 << 1 << 0;
    QTest::newRow("settings for a watched folder and log") << 1 << 2 << 1;
    QTest::newRow("camera and log") << 2 << 2 << 0;
    QTest::newRow("turntable and images") << 3 << 1 << 0;
}

void TestCaptureWindowScreens::pages()
{
    QFETCH(int, left);
    QFETCH(int, right);
    QFETCH(int, source);
    Owner owner;
    owner.project = SequenceTest::makeProject(8, 2, 2);
    QVERIFY(owner.project);
    const QColor colours[] = {QColor(200, 60, 40), QColor(60, 140, 200), QColor(90, 170, 80)};
    for (int i = 0; i < owner.project->imageCount(); ++i) {
        QImage thumbnail(256, 170, QImage::Format_RGB32);
        thumbnail.fill(colours[i % 3]);
        owner.project->imageAt(i)->setFileName(QStringLiteral("img%1.jpg").arg(i));
        owner.project->imageAt(i)->setThumbnail(thumbnail);
    }
    PluggedCamera camera;
    DlgObjectControl window(&owner, nullptr);
    const DlgObjectControl::Widgets& w = window.widgets();
    QVERIFY(connectCamera(window, &camera.device));
    QVERIFY(loadScript(window, QStringLiteral("vantor_direct")));
    window.showMoreOptions();
    w.imageSource->setCurrentIndex(source);
    w.folderMode->setCurrentIndex(1);
    w.renameFiles->setChecked(true);
    QImage picture(640, 480, QImage::Format_RGB32);
    picture.fill(QColor(120, 120, 160));
    window.previewWidget()->setImage(picture, 0, 0, 0);
    window.addLogMsg(QStringLiteral("Connected."));
    w.leftTabs->setCurrentIndex(left);
    w.rightTabs->setCurrentIndex(right);

    const QString file = QDir(m_folder).filePath(QStringLiteral("capture-%1-%2-%3-%4.png").arg(left).arg(right).arg(source).arg(qRound(m_scale * 100)));
    QImage read;
    RenderOptions options;
    // The log grows with every message and the light table with the project's grid and the
    // thumbnail size: both scroll by nature.
    options.scrollingAllowed << QStringLiteral("captureLog") << QStringLiteral("lightTableArea");
    // The tallest page (a watched folder's settings) with the views below at their least may need
    // more than the screen holds once the window leaves room for a tall title bar: it may scroll
    // then, and only then (below).
    options.scrollingAllowed << QStringLiteral("pageArea");
    renderAtOpeningSizeAndCheck(&window, file, m_scale, &read, options);
    if (QTest::currentTestFailed())
        return;
    const auto* page = qobject_cast<QScrollArea*>(w.leftTabs->currentWidget());
    QVERIFY(page);
    QVERIFY2(!page->horizontalScrollBar()->isVisible(), qPrintable(file));
    if (page->verticalScrollBar()->isVisible()) {
        const int largest = TwWindowFit::largestSize(&window, renderScreenArea()).height();
        QVERIFY2(window.height() >= largest && w.rightTabs->height() <= w.rightTabs->minimumSizeHint().height(),
                 qPrintable(QStringLiteral("%1: the page scrolls in a window of %2 with room for %3, the views below %4 high")
                                .arg(file)
                                .arg(window.height())
                                .arg(largest)
                                .arg(w.rightTabs->height())));
    }

    // Each shown page and the position view have room and show something.
    for (QWidget* shown : {w.leftTabs->currentWidget(), w.rightTabs->currentWidget(), static_cast<QWidget*>(w.tableView)}) {
        QVERIFY(shown->isVisible());
        const QRect area(QPointF(shown->mapTo(&window, QPoint(0, 0)) * m_scale).toPoint(), QSizeF(shown->size() * m_scale).toSize());
        QVERIFY2(area.width() > 40 * m_scale && area.height() > 40 * m_scale, qPrintable(describeWidget(shown)));
        QVERIFY(read.rect().contains(area));
        QVERIFY2(distinctColours(read, area, 2) > 2, qPrintable(describeWidget(shown) + QLatin1Char(' ') + file));
    }
    if (right == 1) {
        ObjectControlLightTable* table = window.lightTableWidget();
        const QRect shown = table->visibleRegion().boundingRect();
        QVERIFY(shown.width() >= table->cellSize());
        const QPoint topLeft = table->mapTo(&window, shown.topLeft());
        const QRect inPicture(QPointF(topLeft * m_scale).toPoint(), QSizeF(shown.size() * m_scale).toSize());
        QVERIFY2(LightTableTest::share(read, inPicture, colours[0], 30) > 0.01, qPrintable(file));
    }
    window.doUnloadScript();
}

QTEST_MAIN(TestCaptureWindowScreens)
#include "tst_capturewindowscreens.moc"
