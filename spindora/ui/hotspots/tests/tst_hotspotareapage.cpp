// The hotspot editor's "Area Hotspots" page offscreen on small projects: the "Image:" list for
// reuse combinations, key navigation over the cells, when masks are written and when not, the
// "ID:" list, erasing, the 256th area hotspot refused, deleting a hotspot clearing it from every
// mask of the project, and the page rendered at 1280 x 800 (at 200 % by the second ctest run).
#include "spindora/core/widgets/TwPrompt.h"
#include "spindora/project/TwObjectImage.h"
#include "spindora/ui/hotspots/DialogObjectHotspot.h"
#include "spindora/ui/hotspots/HotspotMasks.h"
#include "spindora/ui/hotspots/HotspotPainter.h"
#include "spindora/ui/tests/DialogTestSupport.h"

#include "WindowRenderChecks.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtMath>
#include <QtTest>

namespace {

// An editor on project; deleted when the test leaves the scope unless it closed itself.
struct Editor {
    explicit Editor(TwObjectProject* project) : dialog(new DialogObjectHotspot(project, nullptr)) {}
    ~Editor() { delete dialog.data(); }
    DialogObjectHotspot* operator->() const { return dialog.data(); }
    QPointer<DialogObjectHotspot> dialog;
};

QString areaXml(const QString& reuse, const QList<int>& indices, const QString& title = QString())
{
    QString xml = QStringLiteral("<hotspots><enabled>1</enabled><reuse>%1</reuse>").arg(reuse);
    for (int index : indices)
        xml += QStringLiteral("<hotspot><type>area</type><id>%1</id><title>%2</title></hotspot>").arg(index).arg(title.toHtmlEscaped());
    return xml + QStringLiteral("</hotspots>");
}

QStringList entryTexts(const QComboBox* list)
{
    QStringList texts;
    for (int i = 0; i < list->count(); ++i)
        texts << list->itemText(i);
    return texts;
}

QList<int> entryData(const QComboBox* list)
{
    QList<int> data;
    for (int i = 0; i < list->count(); ++i)
        data << list->itemData(i).toInt();
    return data;
}

QByteArray readBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Area hotspots 2 and 5, and point hotspot Point01 placed on the first cell, written points
// first: the order OK writes (areas first) is not the file's.
const char* const mixedHotspots =
    "<hotspots><enabled>1</enabled><reuse>none</reuse>"
    "<hotspot><type>point</type><id>Point01</id><title>Gate</title>"
    "<pointitem><column>0</column><row>0</row><state>0</state><xpos>10</xpos><ypos>20</ypos></pointitem></hotspot>"
    "<hotspot><type>area</type><id>5</id><title>Door</title></hotspot>"
    "<hotspot><type>area</type><id>2</id></hotspot>"
    "</hotspots>";

// A rectangle stroke on the painter in picture pixels (the page at 100 %).
void paintRectangle(DialogObjectHotspot* dialog, QPoint from, QPoint to)
{
    dialog->areaToolGroup->button(HotspotPainter::Rectangle)->click();
    QTest::mousePress(dialog->painter, Qt::LeftButton, {}, from);
    QTest::mouseRelease(dialog->painter, Qt::LeftButton, {}, to);
}

// Records the boxes the editor shows and answers them with button.
struct Prompts {
    explicit Prompts(QMessageBox::StandardButton button)
        : scope([this, button](const TwPrompt::Request& request) {
              asked << request.title + QLatin1String(": ") + request.text;
              return TwPrompt::Answer::withButton(button);
          })
    {
    }
    QStringList asked;
    TwPromptHandlerScope scope;
};

} // namespace

class TestHotspotAreaPage : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void imageList_data();
    void imageList();
    void keyNavigation_data();
    void keyNavigation();
    void masksWrittenWhenLeaving_data();
    void masksWrittenWhenLeaving();
    void failedMaskWriteKeepsPicture();
    void missingPictureKeepsItsMask();
    void idListAndErase();
    void addHotspotIndex_data();
    void addHotspotIndex();
    void deleteClearsEveryMask();
    void zoomFitsTheShownView_data();
    void zoomFitsTheShownView();
    void unappliedChanges_data();
    void unappliedChanges();
    void render();

private:
    // A project of columns x rows x states cells with pictures of size (40 x 30 pixels unless
    // given) in the temporary folder ("cell<i>.png").
    std::unique_ptr<TwObjectProject> projectWithPictures(int columns, int rows, int states, const QString& hotspots,
                                                         QSize size = QSize(40, 30));
    QString maskOf(TwObjectProject* project, int index) const { return project->imageAt(index)->hotspotFilename(); }
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestHotspotAreaPage::initTestCase()
{
    QCoreApplication::setOrganizationName(QStringLiteral("SpindoraTests"));
    QCoreApplication::setApplicationName(QStringLiteral("tst_hotspotareapage"));
    QStandardPaths::setTestModeEnabled(true);
}

void TestHotspotAreaPage::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestHotspotAreaPage::cleanup()
{
    m_dir->setAutoRemove(!QTest::currentTestFailed());
    m_dir.reset();
}

std::unique_ptr<TwObjectProject> TestHotspotAreaPage::projectWithPictures(int columns, int rows, int states, const QString& hotspots,
                                                                         QSize size)
{
    auto project = DialogTest::project(columns, rows, states, hotspots);
    if (!project)
        return nullptr;
    for (int i = 0; i < project->imageCount(); ++i) {
        QImage picture(size, QImage::Format_RGB32);
        picture.fill(qRgb(20 * i, 100, 200));
        const QString file = m_dir->filePath(QStringLiteral("cell%1.png").arg(i));
        if (!picture.save(file))
            return nullptr;
        project->imageAt(i)->setFileName(file);
    }
    return project;
}

void TestHotspotAreaPage::imageList_data()
{
    QTest::addColumn<int>("columns");
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("states");
    QTest::addColumn<QString>("reuse");
    QTest::addColumn<QStringList>("texts"); // the first entries (all of them when short)
    QTest::addColumn<QList<int>>("data");    // the same entries' picture indices
    QTest::addColumn<int>("count");

    QTest::newRow("36 x 2, columns reused") << 36 << 2 << 1 << "column" << QStringList{"Row 0", "Row 1"} << QList<int>{0, 36} << 2;
    QTest::newRow("36 x 2, columns and rows reused") << 36 << 2 << 1 << "column,row" << QStringList{"all"} << QList<int>{0} << 1;
    QTest::newRow("36 x 2, \"all\" reuses columns and rows") << 36 << 2 << 1 << "all" << QStringList{"all"} << QList<int>{0} << 1;
    QTest::newRow("24 x 1 x 3, no reuse") << 24 << 1 << 3 << "none"
                                         << QStringList{"State 0,Column 0", "State 0,Column 1"} << QList<int>{0, 1} << 72;
    QTest::newRow("3 x 2 x 2, states reused") << 3 << 2 << 2 << "state"
        << QStringList{"Row 0,Column 0", "Row 0,Column 1", "Row 0,Column 2", "Row 1,Column 0", "Row 1,Column 1", "Row 1,Column 2"}
        << QList<int>{0, 1, 2, 3, 4, 5} << 6;
    QTest::newRow("3 x 2 x 2, rows reused") << 3 << 2 << 2 << "row"
        << QStringList{"State 0,Column 0", "State 0,Column 1", "State 0,Column 2", "State 1,Column 0"} << QList<int>{0, 1, 2, 6} << 6;
    QTest::newRow("a single picture") << 1 << 1 << 1 << "none" << QStringList{"all"} << QList<int>{0} << 1;
}

// One entry per mask the reuse set leaves distinct, state outermost, column innermost; picture 0
// is shown.
void TestHotspotAreaPage::imageList()
{
    QFETCH(int, columns);
    QFETCH(int, rows);
    QFETCH(int, states);
    QFETCH(QString, reuse);
    QFETCH(QStringList, texts);
    QFETCH(QList<int>, data);
    QFETCH(int, count);

    auto project = DialogTest::project(columns, rows, states, areaXml(reuse, {1}));
    QVERIFY(project);
    Editor editor(project.get());
    QComboBox* list = editor->areaImageList;
    QCOMPARE(list->count(), count);
    QCOMPARE(entryTexts(list).mid(0, texts.size()), texts);
    QCOMPARE(entryData(list).mid(0, data.size()), data);
    if (count == 72) {
        QCOMPARE(list->itemText(71), QStringLiteral("State 2,Column 23"));
        QList<int> all;
        for (int i = 0; i < 72; ++i)
            all << i;
        QCOMPARE(entryData(list), all);
    }
    QCOMPARE(list->currentIndex(), 0);
    QCOMPARE(editor->currentImageId, 0);
    // A picture that cannot be loaded shows the blank 100 x 100 stand-in.
    QCOMPARE(editor->painter->sourceImage().size(), QSize(100, 100));
}

void TestHotspotAreaPage::keyNavigation_data()
{
    QTest::addColumn<QString>("reuse");
    QTest::addColumn<int>("start"); // picture index
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("expected");

    // 3 columns x 2 rows x 2 states: picture = column + 3 * (row + 2 * state).
    QTest::newRow("right") << "none" << 0 << int(Qt::Key_Right) << 1;
    QTest::newRow("right on the last column goes on to the next row") << "none" << 2 << int(Qt::Key_Right) << 3;
    QTest::newRow("left on the first picture stays") << "none" << 0 << int(Qt::Key_Left) << 0;
    QTest::newRow("down") << "none" << 1 << int(Qt::Key_Down) << 4;
    QTest::newRow("up") << "none" << 4 << int(Qt::Key_Up) << 1;
    QTest::newRow("up on the first row stays") << "none" << 1 << int(Qt::Key_Up) << 1;
    QTest::newRow("page down: next state") << "none" << 1 << int(Qt::Key_PageDown) << 7;
    QTest::newRow("plus: next state") << "none" << 4 << int(Qt::Key_Plus) << 10;
    QTest::newRow("page up: previous state") << "none" << 7 << int(Qt::Key_PageUp) << 1;
    QTest::newRow("minus: previous state") << "none" << 10 << int(Qt::Key_Minus) << 4;
    QTest::newRow("page down on the last state stays") << "none" << 7 << int(Qt::Key_PageDown) << 7;
    QTest::newRow("down past the last picture stays") << "none" << 10 << int(Qt::Key_Down) << 10;
    QTest::newRow("another key moves nothing") << "none" << 1 << int(Qt::Key_A) << 1;
    QTest::newRow("columns reused: right stays") << "column" << 0 << int(Qt::Key_Right) << 0;
    QTest::newRow("columns reused: left stays") << "column" << 3 << int(Qt::Key_Left) << 3;
    QTest::newRow("columns reused: down") << "column" << 0 << int(Qt::Key_Down) << 3;
    QTest::newRow("states reused: page down stays") << "state" << 1 << int(Qt::Key_PageDown) << 1;
}

void TestHotspotAreaPage::keyNavigation()
{
    QFETCH(QString, reuse);
    QFETCH(int, start);
    QFETCH(int, key);
    QFETCH(int, expected);

    auto project = projectWithPictures(3, 2, 2, areaXml(reuse, {1}));
    QVERIFY(project);
    Editor editor(project.get());
    QComboBox* list = editor->areaImageList;
    list->setCurrentIndex(list->findData(start));
    QCOMPARE(editor->currentImageId, start);
    QTest::keyClick(editor->painter, Qt::Key(key));
    QCOMPARE(list->currentData().toInt(), expected);
    QCOMPARE(editor->currentImageId, expected);
}

void TestHotspotAreaPage::masksWrittenWhenLeaving_data()
{
    QTest::addColumn<QString>("before"); // cell 0's mask file: "none", "index 5", "other size"
    QTest::addColumn<QString>("edit");   // "nothing", "paint 9", "erase all"
    QTest::addColumn<QString>("leave");  // "switch", "ok", "cancel"
    QTest::addColumn<QString>("after");  // "none", "unchanged", "9 at (10, 10)", "all 0"

    QTest::newRow("never painted, no mask: nothing written") << "none" << "nothing" << "switch" << "none";
    QTest::newRow("painted, then switched: written") << "none" << "paint 9" << "switch" << "9 at (10, 10)";
    QTest::newRow("painted, then OK: written") << "none" << "paint 9" << "ok" << "9 at (10, 10)";
    QTest::newRow("painted, then Cancel: not written") << "none" << "paint 9" << "cancel" << "none";
    QTest::newRow("loaded mask, switched: written back") << "index 5" << "nothing" << "switch" << "unchanged pixels";
    QTest::newRow("loaded mask erased: written all 0") << "index 5" << "erase all" << "switch" << "all 0";
    QTest::newRow("mask of another size, not painted: kept") << "other size" << "nothing" << "switch" << "unchanged";
    QTest::newRow("mask of another size, painted: replaced") << "other size" << "paint 9" << "switch" << "9 at (10, 10)";
}

void TestHotspotAreaPage::masksWrittenWhenLeaving()
{
    QFETCH(QString, before);
    QFETCH(QString, edit);
    QFETCH(QString, leave);
    QFETCH(QString, after);

    auto project = projectWithPictures(2, 1, 1, areaXml(QStringLiteral("none"), {5, 9}));
    QVERIFY(project);
    const QString file = maskOf(project.get(), 0);
    if (before == QLatin1String("index 5")) {
        QImage mask = HotspotPainter::blankMask(QSize(40, 30));
        mask.fill(HotspotMasks::maskPixel(5));
        QCOMPARE(HotspotMasks::saveMask(mask, file), HotspotMasks::SaveResult::Written);
    } else if (before == QLatin1String("other size")) {
        QImage mask = HotspotPainter::blankMask(QSize(20, 20));
        mask.fill(HotspotMasks::maskPixel(5));
        QCOMPARE(HotspotMasks::saveMask(mask, file), HotspotMasks::SaveResult::Written);
    }
    const QByteArray old = readBytes(file);

    Editor editor(project.get());
    QCOMPARE(editor->currentImageId, 0);
    editor->areaZoomList->setCurrentIndex(editor->areaZoomList->findText(QStringLiteral("100%")));
    QCOMPARE(editor->painter->size(), QSize(40, 30));
    if (edit == QLatin1String("paint 9")) {
        editor->areaIdList->setCurrentIndex(editor->areaIdList->findData(9));
        QCOMPARE(editor->painter->colorIndex(), 9);
        paintRectangle(editor.dialog, QPoint(8, 8), QPoint(12, 12));
    } else if (edit == QLatin1String("erase all")) {
        editor->areaEraseButton->click();
        QCOMPARE(editor->painter->colorIndex(), 0);
        // From pixel (0, 0), which QTest's mouse functions take for the widget's centre.
        editor->areaToolGroup->button(HotspotPainter::Rectangle)->click();
        QMouseEvent press(QEvent::MouseButtonPress, QPoint(0, 0), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(editor->painter, &press);
        QTest::mouseRelease(editor->painter, Qt::LeftButton, {}, QPoint(39, 29));
    }
    if (leave == QLatin1String("switch")) {
        editor->areaImageList->setCurrentIndex(1);
        QCOMPARE(editor->currentImageId, 1);
    } else if (leave == QLatin1String("ok")) {
        editor->accept();
    } else {
        editor->reject();
    }

    if (after == QLatin1String("none")) {
        QVERIFY(!QFileInfo::exists(file));
    } else if (after == QLatin1String("unchanged")) {
        QCOMPARE(readBytes(file), old);
    } else {
        const QImage written = HotspotMasks::readIndexedMask(file);
        QCOMPARE(written.size(), QSize(40, 30));
        if (after == QLatin1String("unchanged pixels")) {
            QCOMPARE(written.pixelIndex(20, 20), 5);
        } else if (after == QLatin1String("all 0")) {
            for (int y = 0; y < 30; ++y)
                for (int x = 0; x < 40; ++x)
                    QCOMPARE(written.pixelIndex(x, y), 0);
        } else {
            QCOMPARE(written.pixelIndex(10, 10), 9);
            QCOMPARE(written.pixelIndex(8, 8), 9);
            QCOMPARE(written.pixelIndex(13, 13), 0);
        }
    }
    // The picture left has no mask written by the switch unless it was painted.
    QVERIFY(!QFileInfo::exists(maskOf(project.get(), 1)));
}

// A mask that cannot be written (here a folder stands where the file goes) is reported, and the
// picture stays shown with its painting instead of losing it.
void TestHotspotAreaPage::failedMaskWriteKeepsPicture()
{
    auto project = projectWithPictures(2, 1, 1, areaXml(QStringLiteral("none"), {2}));
    QVERIFY(project);
    QVERIFY(QDir().mkpath(maskOf(project.get(), 0)));
    Editor editor(project.get());
    editor->areaZoomList->setCurrentIndex(editor->areaZoomList->findText(QStringLiteral("100%")));
    paintRectangle(editor.dialog, QPoint(5, 5), QPoint(9, 9));
    Prompts prompts(QMessageBox::Ok);
    editor->areaImageList->setCurrentIndex(1);
    QCOMPARE(prompts.asked.size(), 1);
    QVERIFY2(prompts.asked.first().startsWith(QStringLiteral("Hotspot Editor: The hotspot mask could not be saved")),
             qPrintable(prompts.asked.first()));
    QCOMPARE(editor->currentImageId, 0);
    QCOMPARE(editor->areaImageList->currentIndex(), 0);
    QCOMPARE(editor->painter->maskImage().pixel(7, 7), HotspotMasks::maskPixel(2));
}

// A picture that does not load shows the blank stand-in, which takes no painting: the mask file
// beside it, of the real picture's size, stays as it was.
void TestHotspotAreaPage::missingPictureKeepsItsMask()
{
    auto project = projectWithPictures(2, 1, 1, areaXml(QStringLiteral("none"), {2}));
    QVERIFY(project);
    QImage mask = HotspotPainter::blankMask(QSize(40, 30));
    mask.fill(HotspotMasks::maskPixel(2));
    QCOMPARE(HotspotMasks::saveMask(mask, maskOf(project.get(), 1)), HotspotMasks::SaveResult::Written);
    const QByteArray before = readBytes(maskOf(project.get(), 1));
    QVERIFY(QFile::remove(m_dir->filePath(QStringLiteral("cell1.png"))));
    Editor editor(project.get());
    editor->areaImageList->setCurrentIndex(1);
    QCOMPARE(editor->painter->sourceImage().size(), QSize(100, 100));
    QVERIFY(!editor->painter->isEnabled());
    editor->areaImageList->setCurrentIndex(0);
    QVERIFY(editor->painter->isEnabled());
    editor->accept();
    QCOMPARE(readBytes(maskOf(project.get(), 1)), before);
}

// The "ID:" list: titles without tags and shortened, "Hotspot %1" without title; the fields
// follow the choice; "Erase" paints 0 and unchecking it returns to the chosen hotspot.
void TestHotspotAreaPage::idListAndErase()
{
    const QString hotspots = QStringLiteral(
        "<hotspots><enabled>1</enabled>"
        "<hotspot><type>area</type><id>7</id><url>u7</url></hotspot>"
        "<hotspot><type>area</type><id>3</id><title>Door&lt;br/&gt;of the &lt;b&gt;great&lt;/b&gt; hall, open on Sundays only</title></hotspot>"
        "</hotspots>");
    auto project = DialogTest::project(1, 1, 1, hotspots);
    QVERIFY(project);
    Editor editor(project.get());
    QComboBox* ids = editor->areaIdList;
    QCOMPARE(entryTexts(ids), (QStringList{QStringLiteral("3 - Door of the great hall,..."), QStringLiteral("Hotspot 7")}));
    QCOMPARE(entryData(ids), (QList<int>{3, 7}));
    // The lowest index is the painting index at load, and its texts are shown.
    QCOMPARE(editor->painter->colorIndex(), 3);
    QCOMPARE(ids->currentIndex(), 0);
    ids->setCurrentIndex(1);
    QCOMPARE(editor->painter->colorIndex(), 7);
    QCOMPARE(editor->areaUrlEdit->text(), QStringLiteral("u7"));
    QCOMPARE(editor->areaTitleEdit->text(), QString());
    editor->areaTitleEdit->setText(QStringLiteral("Window"));
    emit editor->areaTitleEdit->editingFinished();
    QCOMPARE(ids->itemText(1), QStringLiteral("7 - Window"));

    editor->areaEraseButton->click();
    QVERIFY(editor->areaEraseButton->isChecked());
    QCOMPARE(editor->painter->colorIndex(), 0);
    editor->areaEraseButton->click();
    QVERIFY(!editor->areaEraseButton->isChecked());
    QCOMPARE(editor->painter->colorIndex(), 7);
    QCOMPARE(ids->currentData().toInt(), 7);
}

void TestHotspotAreaPage::addHotspotIndex_data()
{
    QTest::addColumn<QList<int>>("existing");
    QTest::addColumn<int>("added"); // 0: refused
    QList<int> all, allBut7;
    for (int i = 1; i <= 255; ++i) {
        all << i;
        if (i != 7)
            allBut7 << i;
    }
    QTest::newRow("2 and 5: 6") << QList<int>{2, 5} << 6;
    QTest::newRow("none: 1") << QList<int>{} << 1;
    QTest::newRow("255 in use, 7 free: 7") << allBut7 << 7;
    QTest::newRow("all 255 in use: refused") << all << 0;
}

// No index above 255: the masks could not hold it.
void TestHotspotAreaPage::addHotspotIndex()
{
    QFETCH(QList<int>, existing);
    QFETCH(int, added);
    auto project = DialogTest::project(1, 1, 1, areaXml(QStringLiteral("none"), existing));
    QVERIFY(project);
    Editor editor(project.get());
    Prompts prompts(QMessageBox::Ok);
    editor->areaToolGroup->button(HotspotPainter::Ellipse)->click();
    QTest::mouseClick(editor->areaAddButton, Qt::LeftButton);
    if (added) {
        QVERIFY(prompts.asked.isEmpty());
        QCOMPARE(editor->areaHotspots.size(), existing.size() + 1);
        QCOMPARE(editor->painter->colorIndex(), added);
        QCOMPARE(editor->areaIdList->currentData().toInt(), added);
        // The tool chosen last comes back for the new hotspot (without hotspots there was none
        // to choose: the tools are disabled).
        QCOMPARE(editor->painter->tool(), existing.isEmpty() ? int(HotspotPainter::None) : int(HotspotPainter::Ellipse));
        QVERIFY(editor->areaToolGroup->button(HotspotPainter::Pen)->isEnabled());
    } else {
        QCOMPARE(prompts.asked.size(), 1);
        QVERIFY2(prompts.asked.first().contains(QStringLiteral("255")), qPrintable(prompts.asked.first()));
        QCOMPARE(editor->areaHotspots.size(), 255);
        QVERIFY(!editor->areaHotspots.contains(256));
        QCOMPARE(editor->areaIdList->count(), 255);
    }
    QCOMPARE(editor->addHotspot(256), 0);
}

// Deleting area hotspot 4 on picture 0 clears it from the mask shown and from the masks of the
// other pictures on disk, so that a new hotspot 4 starts without regions; 6 keeps its pixels.
void TestHotspotAreaPage::deleteClearsEveryMask()
{
    auto project = projectWithPictures(3, 1, 1, areaXml(QStringLiteral("none"), {4, 6}));
    QVERIFY(project);
    for (int i = 0; i < 3; ++i) {
        QImage mask = HotspotPainter::blankMask(QSize(40, 30));
        mask.fill(HotspotMasks::maskPixel(4));
        for (int x = 0; x < 40; ++x)
            mask.setPixel(x, 0, HotspotMasks::maskPixel(6));
        QCOMPARE(HotspotMasks::saveMask(mask, maskOf(project.get(), i)), HotspotMasks::SaveResult::Written);
    }
    Editor editor(project.get());
    QCOMPARE(editor->painter->colorIndex(), 4);
    QSignalSpy deleted(editor.dialog, &DialogObjectHotspot::hotspotDeleted);
    {
        Prompts prompts(QMessageBox::Yes);
        QTest::mouseClick(editor->areaDeleteButton, Qt::LeftButton);
        QCOMPARE(prompts.asked, QStringList{QStringLiteral("Delete Hotspot(s): Are you sure?")});
    }
    QCOMPARE(deleted.count(), 1);
    QVERIFY(!editor->areaHotspots.contains(4));
    QCOMPARE(entryData(editor->areaIdList), QList<int>{6});
    QCOMPARE(editor->painter->colorIndex(), 6);
    QCOMPARE(editor->painter->maskImage().pixel(20, 20), HotspotMasks::maskPixel(0));
    QCOMPARE(editor->painter->maskImage().pixel(20, 0), HotspotMasks::maskPixel(6));
    for (int i = 0; i < 3; ++i) {
        const QImage mask = HotspotMasks::readIndexedMask(maskOf(project.get(), i));
        QCOMPARE(mask.pixelIndex(20, 20), 0);
        QCOMPARE(mask.pixelIndex(20, 0), 6);
    }
    // "No" deletes nothing.
    Prompts no(QMessageBox::No);
    QTest::mouseClick(editor->areaDeleteButton, Qt::LeftButton);
    QVERIFY(editor->areaHotspots.contains(6));
    QCOMPARE(deleted.count(), 1);
}

namespace {

// Whether the area page shows its picture at the largest zoom at which it fits the view (at most
// 100 %), whole and without scroll bars; why not, as text.
QString fitProblem(DialogObjectHotspot* dialog)
{
    const QSize view = dialog->painterScroll->maximumViewportSize();
    const QSize picture = dialog->painter->sourceImage().size();
    const QSize shown = dialog->painter->size();
    QComboBox* zooms = dialog->areaZoomList;
    const QString state = QStringLiteral("%1 at %2 is %3x%4 in a view of %5x%6")
                              .arg(QStringLiteral("%1x%2").arg(picture.width()).arg(picture.height()), zooms->currentText())
                              .arg(shown.width())
                              .arg(shown.height())
                              .arg(view.width())
                              .arg(view.height());
    if (shown.width() > view.width() || shown.height() > view.height())
        return state + QStringLiteral(": cut");
    if (dialog->painterScroll->horizontalScrollBar()->isVisible() || dialog->painterScroll->verticalScrollBar()->isVisible())
        return state + QStringLiteral(": scrolls");
    const int next = zooms->currentIndex() + 1;
    if (next < zooms->count()) {
        const double larger = zooms->itemData(next).toDouble();
        if (larger <= 1.0 && qCeil(picture.width() * larger) <= view.width() && qCeil(picture.height() * larger) <= view.height())
            return state + QStringLiteral(": %1 fits too").arg(zooms->itemText(next));
    }
    return QString();
}

} // namespace

void TestHotspotAreaPage::zoomFitsTheShownView_data()
{
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<QString>("zoom"); // at 1280 x 800; empty: the one that fits, whichever it is
    QTest::newRow("the sample's frames") << QSize(320, 240) << "100%";
    QTest::newRow("a picture larger than the view") << QSize(2400, 1800) << QString();
}

// The area page's zoom is chosen once its view has its size, not while the editor is being built:
// the largest at which the picture fits, centred in the view; it follows the view's size until the
// user chooses a zoom.
void TestHotspotAreaPage::zoomFitsTheShownView()
{
    QFETCH(QSize, picture);
    QFETCH(QString, zoom);
    auto project = projectWithPictures(2, 1, 1, areaXml(QStringLiteral("none"), {1}), picture);
    QVERIFY(project);
    Editor editor(project.get());
    editor->tabs->setCurrentIndex(1);
    editor->resize(1280, 800);
    editor->show();
    QVERIFY(QTest::qWaitForWindowExposed(editor.dialog));
    QCOMPARE(editor->painter->sourceImage().size(), picture);
    QTRY_COMPARE(fitProblem(editor.dialog), QString());
    if (!zoom.isEmpty())
        QCOMPARE(editor->areaZoomList->currentText(), zoom);
    const QRect viewport = editor->painterScroll->viewport()->rect();
    const QPoint middle = editor->painter->geometry().center();
    QVERIFY2(qAbs(middle.x() - viewport.center().x()) <= 1 && qAbs(middle.y() - viewport.center().y()) <= 1,
             qPrintable(QStringLiteral("%1,%2").arg(middle.x()).arg(middle.y())));

    // A smaller window: the zoom follows, also on another picture.
    editor->resize(640, 480);
    QTRY_COMPARE(fitProblem(editor.dialog), QString());
    editor->areaImageList->setCurrentIndex(1);
    QCOMPARE(editor->currentImageId, 1);
    QTRY_COMPARE(fitProblem(editor.dialog), QString());

    // A zoom the user chose stays when the window changes size.
    editor->areaZoomList->setCurrentIndex(editor->areaZoomList->findText(QStringLiteral("200%")));
    editor->resize(1280, 800);
    QTRY_COMPARE(editor->size(), QSize(1280, 800));
    QCOMPARE(editor->areaZoomList->currentText(), QStringLiteral("200%"));
    QCOMPARE(editor->painter->size(), picture * 2);
}

// The editor on its area page with a picture shown, rendered at 1280 x 800 (and at 200 % when
// the run sets QT_SCALE_FACTOR).
void TestHotspotAreaPage::unappliedChanges_data()
{
    QTest::addColumn<QString>("edit");
    QTest::addColumn<bool>("unapplied");
    QTest::newRow("untouched, the file's own order") << "none" << false;
    QTest::newRow("another picture shown") << "show picture 2" << false;
    QTest::newRow("area title still in its field") << "type area title" << true;
    QTest::newRow("area title typed back as it was") << "type area title back" << false;
    QTest::newRow("area hotspot added") << "add area" << true;
    QTest::newRow("Enable unticked") << "untick enable" << true;
    QTest::newRow("mask painted") << "paint" << true;
    QTest::newRow("mask painted, written when another picture showed") << "paint, show picture 2" << false;
    QTest::newRow("point title still in its field") << "type point title" << true;
    QTest::newRow("point hotspot added") << "add point" << true;
    QTest::newRow("point hotspot deleted") << "delete point" << true;
}

// Whether the editor holds what OK would put into the project that is not there yet: the records
// compared by what OK writes (the file's order of the same hotspots is none), with what a field
// holds before the field was left, and the shown mask painted and not yet written. Asking changes
// neither the project nor a mask file.
void TestHotspotAreaPage::unappliedChanges()
{
    QFETCH(QString, edit);
    QFETCH(bool, unapplied);

    auto project = projectWithPictures(2, 1, 1, QString::fromLatin1(mixedHotspots));
    QVERIFY(project);
    const QString before = project->documentText();
    Editor editor(project.get());
    QCOMPARE(editor->currentImageId, 0);
    editor->areaZoomList->setCurrentIndex(editor->areaZoomList->findText(QStringLiteral("100%")));
    Prompts prompts(QMessageBox::Yes);
    if (edit.startsWith(QLatin1String("paint"))) {
        editor->areaIdList->setCurrentIndex(editor->areaIdList->findData(5));
        paintRectangle(editor.dialog, QPoint(8, 8), QPoint(12, 12));
    }
    if (edit.endsWith(QLatin1String("show picture 2")))
        editor->areaImageList->setCurrentIndex(1);
    if (edit.startsWith(QLatin1String("type area title"))) {
        editor->areaIdList->setCurrentIndex(editor->areaIdList->findData(5));
        QCOMPARE(editor->areaTitleEdit->text(), QStringLiteral("Door"));
        editor->areaTitleEdit->setText(QStringLiteral("Window"));
        if (edit.endsWith(QLatin1String("back")))
            editor->areaTitleEdit->setText(QStringLiteral("Door"));
    } else if (edit == QLatin1String("add area")) {
        QTest::mouseClick(editor->areaAddButton, Qt::LeftButton);
    } else if (edit == QLatin1String("untick enable")) {
        editor->areaEnable->click();
    } else if (edit == QLatin1String("type point title")) {
        editor->hotspotList->setCurrentRow(0);
        QCOMPARE(editor->titleEdit->text(), QStringLiteral("Gate"));
        editor->titleEdit->setText(QStringLiteral("Garden gate"));
    } else if (edit == QLatin1String("add point")) {
        editor->addPointHotspot();
    } else if (edit == QLatin1String("delete point")) {
        editor->hotspotList->setCurrentRow(0);
        editor->deletePointPolyHSClicked();
        QCOMPARE(editor->hotspotList->count(), 0);
    }
    const QByteArray mask = readBytes(maskOf(project.get(), 0));

    QCOMPARE(editor->hasUnappliedChanges(), unapplied);
    // Asked twice, the same answer: the question takes nothing away.
    QCOMPARE(editor->hasUnappliedChanges(), unapplied);
    QCOMPARE(project->documentText(), before);
    QCOMPARE(readBytes(maskOf(project.get(), 0)), mask);
}

void TestHotspotAreaPage::render()
{
    auto project = projectWithPictures(2, 1, 1, areaXml(QStringLiteral("none"), {1, 2}, QStringLiteral("Door")));
    QVERIFY(project);
    Editor editor(project.get());
    editor->tabs->setCurrentIndex(1);
    const qreal scale = WindowRenderChecks::renderScale();
    // Kept beside the test run, to be looked at.
    const QString folder = QDir::current().filePath(QStringLiteral("hotspotarea-screens"));
    QVERIFY(QDir().mkpath(folder));
    const QString file = QDir(folder).filePath(QStringLiteral("area-page-%1.png").arg(qRound(scale * 100)));
    QImage read;
    // Opened as the program opens it (fitted to its content on a screen of 1280 x 800), then
    // shown at 1280 x 800: a first showing inside the check would fit it to its content again.
    {
        const TwWindowFit::AreaScope screen(WindowRenderChecks::renderScreenArea());
        editor->show();
        QVERIFY(QTest::qWaitForWindowExposed(editor.dialog));
    }
    WindowRenderChecks::renderWindowAndCheck(editor.dialog, file, scale, &read);
    if (QTest::currentTestFailed())
        return;
    QVERIFY(editor->painter->isVisible());
    QVERIFY(editor->areaGroup->isEnabled());
    for (QAbstractButton* button : editor->areaToolGroup->buttons())
        QVERIFY(!button->toolTip().isEmpty() && !button->accessibleName().isEmpty());
}

QTEST_MAIN(TestHotspotAreaPage)
#include "tst_hotspotareapage.moc"
