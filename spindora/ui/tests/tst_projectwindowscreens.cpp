// The project window with the sample project, and the about box, rendered offscreen to PNG files
// that the test then checks: a valid PNG (pngcheck reads it), the window's full size at the
// screen's scale, more than a flat colour, every panel there, drawn and inside the window, and no
// two visible widgets of one parent on top of each other; icon-only buttons are named. CMake runs
// the program twice: as it is, and with QT_SCALE_FACTOR=2 (200 %). The pictures are left in
// "projectwindow-screens" in the working folder.
#include "ToolTestSupport.h"
#include "spindora/testsupport/WindowRenderChecks.h"

#include "spindora/core/ProjectEnums.h"
#include "spindora/core/TwSettingsStore.h"
#include "spindora/core/widgets/TwPrompt.h"
#include "spindora/project/TwObjectProject.h"
#include "spindora/ui/DlgObjectAbout.h"
#include "spindora/ui/ObjectMainWindow.h"
#include "spindora/ui/ObjectOutputGroupBox.h"

#include <QComboBox>
#include <QGroupBox>
#include <QPushButton>
#include <QLabel>
#include <QScrollArea>
#include <QStandardPaths>
#include <QTabWidget>
#include <QVBoxLayout>
#include <QToolButton>
#include <QtTest>

using namespace WindowRenderChecks;

static void initResources()
{
    Q_INIT_RESOURCE(core);
    Q_INIT_RESOURCE(ui_images);
    Q_INIT_RESOURCE(skineditor);
    Q_INIT_RESOURCE(ui_legal);
}

class TestProjectWindowScreens : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void projectWindow();
    void outputList();
    void aboutBox();

private:
    QImage shoot(QWidget* window, const QString& name);
    void checkArea(QWidget* window, const QImage& shot, QWidget* part, const QString& what);
};

void TestProjectWindowScreens::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    useSettingsFormat();
    initResources();
    initProjectEnumTables();
    QSettings().clear();
    TwPrompt::setHandler([](const TwPrompt::Request&) { return TwPrompt::Answer::withButton(QMessageBox::Discard); });
    QVERIFY(QDir().mkpath(QStringLiteral("projectwindow-screens")));
}

QImage TestProjectWindowScreens::shoot(QWidget* window, const QString& name)
{
    const qreal scale = window->devicePixelRatioF();
    const QString file = QStringLiteral("projectwindow-screens/%1-%2.png").arg(name).arg(qRound(scale * 100));
    if (!window->grab().save(file, "PNG")) {
        qWarning("The picture %s was not written", qPrintable(file));
        return QImage();
    }
    if (ToolTest::has(QStringLiteral("pngcheck"))) {
        if (ToolTest::run(ToolTest::find(QStringLiteral("pngcheck")), {QStringLiteral("-q"), file}) != 0) {
            qWarning("pngcheck does not accept %s", qPrintable(file));
            return QImage();
        }
    } else if (ToolTest::inContinuousIntegration()) {
        qWarning("pngcheck is missing (see tools/install-deps.sh)");
        return QImage();
    }
    return QImage(file).convertToFormat(QImage::Format_RGB32);
}

void TestProjectWindowScreens::checkArea(QWidget* window, const QImage& shot, QWidget* part, const QString& what)
{
    QVERIFY2(part && part->isVisible(), qPrintable(what));
    const QRect area(part->mapTo(window, QPoint(0, 0)), part->size());
    QVERIFY2(window->rect().contains(area), qPrintable(what));
    QVERIFY2(area.width() > 60 && area.height() > 40, qPrintable(what));
    const qreal scale = window->devicePixelRatioF();
    const QRect pixels(QPoint(int(area.left() * scale), int(area.top() * scale)),
                       QPoint(int(area.right() * scale), int(area.bottom() * scale)));
    QVERIFY2(distinctColours(shot, pixels) >= 3, qPrintable(what));
}

void TestProjectWindowScreens::projectWindow()
{
    QVERIFY2(QFileInfo::exists(QStringLiteral(SAMPLE_PROJECT)), SAMPLE_PROJECT);
    auto* window = new ObjectMainWindow;
    QPointer<ObjectMainWindow> guard(window);
    QCOMPARE(window->loadFile(QStringLiteral(SAMPLE_PROJECT), false), 0);
    window->resize(1280, 800);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    QCoreApplication::processEvents();

    const QImage shot = shoot(window, QStringLiteral("window"));
    QVERIFY(!shot.isNull());
    const qreal scale = window->devicePixelRatioF();
    QCOMPARE(shot.size(), QSize(qRound(1280 * scale), qRound(800 * scale)));
    QVERIFY(distinctColours(shot) >= 8);
    for (QGroupBox* box : {window->inputBox, window->viewingParameterBox, window->userDataBox, window->hotspotBox,
                           window->outputBox})
        checkArea(window, shot, box, box->title());
    // The sample's start view and its output are shown.
    checkArea(window, shot, window->previewLabel, QStringLiteral("start view"));
    QVERIFY(!window->previewLabel->pixmap(Qt::ReturnByValue).isNull());
    QVERIFY(window->outputListLayout->count() > 1);
    const QString overlap = firstOverlap(window);
    QVERIFY2(overlap.isEmpty(), qPrintable(overlap));
    for (QToolButton* button : window->findChildren<QToolButton*>()) {
        if (button->isVisible() && !button->icon().isNull() && button->toolButtonStyle() == Qt::ToolButtonIconOnly)
            QVERIFY2(!button->toolTip().isEmpty() && !button->accessibleName().isEmpty(),
                     qPrintable(button->text()));
    }
    window->close();
    QTRY_VERIFY(!guard);
}

// The sample project with one output of each kind: every box drawn inside the window, its icon
// buttons named, and nothing on top of anything.
void TestProjectWindowScreens::outputList()
{
    auto* window = new ObjectMainWindow;
    QPointer<ObjectMainWindow> guard(window);
    QCOMPARE(window->loadFile(QStringLiteral(SAMPLE_PROJECT), false), 0);
    const int before = window->outputBoxes.size();
    for (const char* kind : {"htmlcss", "flash", "qtvr"}) {
        window->formatCombo->setCurrentIndex(window->formatCombo->findData(QString::fromLatin1(kind)));
        window->addFormatClicked();
        // A settings dialog that "Add" opened is not part of this picture.
        if (QDialog* dialog = window->outputBoxes.last()->parameterDialogWindow())
            dialog->hide();
    }
    QCOMPARE(window->outputBoxes.size(), before + 3);
    window->resize(1280, 800);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    QCoreApplication::processEvents();
    const QImage shot = shoot(window, QStringLiteral("outputs"));
    QVERIFY(!shot.isNull());
    QCOMPARE(shot.size(), QSize(qRound(1280 * window->devicePixelRatioF()), qRound(800 * window->devicePixelRatioF())));
    for (int i = before; i < window->outputBoxes.size(); ++i) {
        ObjectOutputGroupBox* box = window->outputBoxes.at(i);
        window->outputScrollArea->ensureWidgetVisible(box);
        QCoreApplication::processEvents();
        const QImage view = shoot(window, QStringLiteral("outputs-box%1").arg(i));
        QVERIFY(!view.isNull());
        checkArea(window, view, box, box->title());
        for (QPushButton* button : {box->parameterButton, box->createButton, box->openButton, box->removeButton}) {
            QVERIFY(button->text().isEmpty() && !button->icon().isNull());
            QVERIFY2(!button->toolTip().isEmpty() && !button->accessibleName().isEmpty(), qPrintable(box->title()));
            QVERIFY(button->width() >= button->iconSize().width());
        }
    }
    const QString overlap = firstOverlap(window);
    QVERIFY2(overlap.isEmpty(), qPrintable(overlap));
    // Closing asks about the unsaved outputs; the handler discards them.
    window->close();
    QTRY_VERIFY(!guard);
}

void TestProjectWindowScreens::aboutBox()
{
    DlgObjectAbout about;
    about.resize(640, 480);
    about.show();
    QVERIFY(QTest::qWaitForWindowExposed(&about));
    for (int page = 0; page < about.tabs()->count(); ++page) {
        about.tabs()->setCurrentIndex(page);
        QCoreApplication::processEvents();
        const QImage shot = shoot(&about, QStringLiteral("about-page%1").arg(page));
        QVERIFY(!shot.isNull());
        QCOMPARE(shot.size(), QSize(qRound(640 * about.devicePixelRatioF()), qRound(480 * about.devicePixelRatioF())));
        checkArea(&about, shot, about.tabs()->currentWidget(), about.tabs()->tabText(page));
        const QString overlap = firstOverlap(&about);
        QVERIFY2(overlap.isEmpty(), qPrintable(overlap));
    }
}

QTEST_MAIN(TestProjectWindowScreens)
#include "tst_projectwindowscreens.moc"
