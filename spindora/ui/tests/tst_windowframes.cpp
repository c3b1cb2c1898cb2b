// The windows as the program opens them on a real screen of 1280 x 800 under a window manager:
// the project window, the image-processing, capture and skin editor windows, the skin editor's
// live preview of a skin of 1024 x 768, the settings dialog of each output kind, and the project
// window once more after those outputs were added. Each window's frame (title bar and borders as
// the window manager drew them) lies inside the screen's available area, and so do its buttons;
// the preview shows as much of the skin as the screen has room for; the newest output box is in
// view. The offscreen render tests have no frame and cannot see this.
//
// The windows run in a second process of this program on an X server of its own (xvfb-run) with
// openbox as the window manager, once at 100 % on a screen of 1280 x 800 and once at 200 %
// (QT_SCALE_FACTOR=2) on one of 2560 x 1600. That process writes what it found as JSON and a
// picture of the whole screen with each window into "window-frames" in the working folder.
#include "SampleWindowRun.h"
#include "ToolTestSupport.h"

#include "spindora/capture/DlgObjectControl.h"
#include "spindora/core/ProjectEnums.h"
#include "spindora/core/TwSettingsStore.h"
#include "spindora/core/widgets/TwPrompt.h"
#include "spindora/project/TwObjectProject.h"
#include "spindora/ui/ObjectMainWindow.h"
#include "spindora/ui/ObjectOutputGroupBox.h"
#include "spindora/ui/imageprocessing/DialogImageProcessing.h"
#include "spindora/ui/skineditor/DialogSkin2.h"
#include "spindora/ui/skineditor/SkinModel2.h"
#include "spindora/ui/skinpreview/SkinPreview.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeySequence>
#include <QMap>
#include <QPixmap>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QSet>
#include <QSettings>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QTimer>
#include <QWindow>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

const char childOption[] = "--show-windows";

// The windows the second process opens, in this order, by the names the rows and the pictures use.
const char* const windowNames[] = {"project",      "imageprocessing", "capture",          "skineditor",     "skinpreview",
                                   "output-html5", "output-flash",    "output-quicktime", "project-outputs"};

// The skin the live preview shows: larger than the screen leaves room for.
const QSize previewedSkin(1024, 768);

QJsonArray rectJson(const QRect& rect)
{
    return QJsonArray {rect.x(), rect.y(), rect.width(), rect.height()};
}

QRect jsonRect(const QJsonValue& value)
{
    const QJsonArray a = value.toArray();
    return a.size() == 4 ? QRect(a.at(0).toInt(), a.at(1).toInt(), a.at(2).toInt(), a.at(3).toInt()) : QRect();
}

QString rectText(const QRect& rect)
{
    return QStringLiteral("%1,%2 %3x%4").arg(rect.x()).arg(rect.y()).arg(rect.width()).arg(rect.height());
}

// --- The second process: the windows on the X server ------------------------------------------

// Whether widget lies in the viewport of a scroll area below window: such a button may be
// scrolled out of view.
bool insideScrolledView(const QWidget* widget, const QWidget* window)
{
    for (const QWidget* w = widget->parentWidget(); w && w != window; w = w->parentWidget()) {
        auto* area = qobject_cast<const QAbstractScrollArea*>(w->parentWidget());
        if (area && area->viewport() == w)
            return true;
    }
    return false;
}

class WindowProbe {
public:
    WindowProbe(const QString& folder, const QString& scale)
        : m_folder(folder)
        , m_scale(scale)
    {
    }

    // Waits until the window manager has framed window (its frame margins are known) and it
    // shows, at most timeoutMs; then until its frame and buttons lie inside the screen's available
    // area, at most settleMs (the window manager has placed it before it shows it, but a window may
    // still move itself). Notes where the window lies either way, and takes a picture of the screen.
    void record(const char* name, QWidget* window, int timeoutMs = 30000, int settleMs = 5000)
    {
        QJsonObject entry;
        if (window) {
            const auto framed = [window] {
                const QWindow* handle = window->windowHandle();
                return handle && handle->isExposed() && handle->frameMargins().top() > 0;
            };
            const bool ready = QTest::qWaitFor(framed, timeoutMs);
            const bool settled = ready && QTest::qWaitFor([window] { return insideScreen(describe(window)); }, settleMs);
            // What the window paints reaches the screen before the picture is taken.
            window->repaint();
            QCoreApplication::processEvents();
            entry = describe(window);
            entry.insert(QStringLiteral("framed"), ready);
            entry.insert(QStringLiteral("settled"), settled);
            if (QScreen* screen = window->screen()) {
                const QString picture =
                    QDir(m_folder).filePath(QStringLiteral("%1-%2.png").arg(QLatin1String(name), m_scale));
                if (screen->grabWindow(0).save(picture, "PNG"))
                    entry.insert(QStringLiteral("picture"), QFileInfo(picture).absoluteFilePath());
            }
        } else {
            entry.insert(QStringLiteral("error"), QStringLiteral("the window did not open"));
        }
        entry.insert(QStringLiteral("name"), QLatin1String(name));
        m_windows.append(entry);
    }

    // Where window lies: its frame as the window manager drew it, its own geometry, the screen's
    // available area, and each button that shows (but those inside a scroll area's view).
    static QJsonObject describe(QWidget* window)
    {
        QJsonObject entry;
        const QWindow* handle = window->windowHandle();
        const QMargins margins = handle ? handle->frameMargins() : QMargins();
        entry.insert(QStringLiteral("title"), window->windowTitle());
        entry.insert(QStringLiteral("margins"),
                     QJsonArray {margins.left(), margins.top(), margins.right(), margins.bottom()});
        entry.insert(QStringLiteral("frame"), rectJson(handle ? handle->frameGeometry() : window->frameGeometry()));
        entry.insert(QStringLiteral("geometry"), rectJson(handle ? handle->geometry() : window->geometry()));
        const QScreen* screen = window->screen();
        entry.insert(QStringLiteral("available"), rectJson(screen ? screen->availableGeometry() : QRect()));
        QJsonArray buttons;
        const auto found = window->findChildren<QAbstractButton*>();
        for (QAbstractButton* button : found) {
            if (!button->isVisible() || button->window() != window || button->rect().isEmpty()
                || insideScrolledView(button, window))
                continue;
            const QString text = button->text().isEmpty() ? button->toolTip() : button->text();
            buttons.append(QJsonObject {
                {QStringLiteral("name"), text.isEmpty() ? button->objectName() : text},
                {QStringLiteral("rect"), rectJson(QRect(button->mapToGlobal(QPoint(0, 0)), button->size()))}});
        }
        entry.insert(QStringLiteral("buttons"), buttons);
        return entry;
    }

    static bool insideScreen(const QJsonObject& entry)
    {
        const QRect available = jsonRect(entry.value(QStringLiteral("available")));
        if (!available.contains(jsonRect(entry.value(QStringLiteral("frame")))))
            return false;
        for (const QJsonValue& button : entry.value(QStringLiteral("buttons")).toArray()) {
            if (!available.contains(jsonRect(button.toObject().value(QStringLiteral("rect")))))
                return false;
        }
        return true;
    }

    void note(const char* name, const QString& key, const QJsonValue& value)
    {
        for (int i = 0; i < m_windows.size(); ++i) {
            QJsonObject entry = m_windows.at(i).toObject();
            if (entry.value(QStringLiteral("name")).toString() == QLatin1String(name)) {
                entry.insert(key, value);
                m_windows.replace(i, entry);
            }
        }
    }

    QByteArray report() const { return QJsonDocument(QJsonObject {{QStringLiteral("windows"), m_windows}}).toJson(); }

private:
    QString m_folder;
    QString m_scale;
    QJsonArray m_windows;
};

// Opens the windows as the program does and writes the report to standard output; arguments:
// the folder for the pictures and the scale's name ("100", "200"). Runs with the window manager
// that it starts itself, and ends it.
int showWindows(int argc, char** argv)
{
    SampleWindowRun run(argc, argv, "TestWindowFrames");
    if (argc < 4) {
        fprintf(stderr, "usage: %s %s FOLDER SCALE\n", argv[0], childOption);
        return 2;
    }
    if (const int failed = run.start())
        return failed;
    // An output's dialog confirmed with OK writes no output.
    QSettings().setValue(QStringLiteral("output/immediatecreate"), false);
    WindowProbe probe(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    using XServerSession::fromEventLoop;
    ObjectMainWindow* project = run.window();
    probe.record("project", project);

    // Opens a window through the control the user would press; window() finds it once it shows.
    const auto openAndRecord = [&](const char* name, const std::function<void()>& press,
                                   const std::function<QWidget*()>& window) {
        fromEventLoop(press);
        const bool shown = QTest::qWaitFor([&] { return window() && window()->isVisible(); }, 20000);
        probe.record(name, shown ? window() : nullptr);
        return window();
    };
    // Closes window (or, for a dialog, confirms it with OK) and waits until it is gone.
    const auto finish = [&](QWidget* window) {
        if (!window)
            return;
        QPointer<QWidget> guard(window);
        fromEventLoop([guard] {
            if (auto* dialog = qobject_cast<QDialog*>(guard.data()))
                dialog->accept();
            else if (guard)
                guard->close();
        });
        if (!QTest::qWaitFor([&] { return guard.isNull() || !guard->isVisible(); }, 20000))
            fprintf(stderr, "the window \"%s\" did not close\n", qPrintable(guard->windowTitle()));
    };
    const auto close = [&](QWidget* window) {
        if (!window)
            return;
        QPointer<QWidget> guard(window);
        fromEventLoop([guard] {
            if (guard)
                guard->close();
        });
        if (!QTest::qWaitFor([&] { return guard.isNull() || !guard->isVisible(); }, 20000))
            fprintf(stderr, "the window \"%s\" did not close\n", qPrintable(guard->windowTitle()));
    };

    close(openAndRecord(
        "imageprocessing", [&] { project->processImagesButton->click(); },
        [&]() -> QWidget* { return project->imageProcessingDialog(); }));
    close(openAndRecord(
        "capture", [&] { project->captureInputButton->click(); },
        [&]() -> QWidget* { return ObjectMainWindow::captureWindow(); }));
    // The skin editor, and its live preview of a skin larger than the screen (Ctrl+Shift+L).
    QPointer<DialogSkin2> editor = qobject_cast<DialogSkin2*>(openAndRecord(
        "skineditor", [&] { project->skinEditorAct->trigger(); },
        [&]() -> QWidget* { return project->findChild<DialogSkin2*>(); }));
    if (editor) {
        fromEventLoop([&] {
            editor->model()->setWidth(previewedSkin.width());
            editor->model()->setHeight(previewedSkin.height());
            emit editor->model()->changed();
        });
        QWidget* preview = openAndRecord(
            "skinpreview",
            [&] {
                const auto actions = editor->findChildren<QAction*>();
                for (QAction* action : actions) {
                    if (action->shortcut() == QKeySequence(QStringLiteral("Ctrl+Shift+L")))
                        action->trigger();
                }
            },
            [&]() -> QWidget* { return editor->findChild<SkinPreview*>(); });
        if (preview) {
            // The place of the page (or of the message where the web engine cannot start here).
            if (const auto* view = preview->findChild<QStackedWidget*>())
                probe.note("skinpreview", QStringLiteral("view"), QJsonArray {view->width(), view->height()});
        }
        close(preview);
    }
    close(editor);

    // "Add" of each kind opens its settings dialog; OK keeps the output.
    const struct {
        const char* name;
        const char* tag;
    } kinds[] = {{"output-html5", "htmlcss"}, {"output-flash", "flash"}, {"output-quicktime", "qtvr"}};
    for (const auto& kind : kinds) {
        const int before = project->outputBoxes.size();
        finish(openAndRecord(
            kind.name,
            [&] {
                project->formatCombo->setCurrentIndex(project->formatCombo->findData(QString::fromLatin1(kind.tag)));
                project->addFormatButton->click();
            },
            [&]() -> QWidget* {
                return project->outputBoxes.size() > before ? project->outputBoxes.last()->parameterDialogWindow()
                                                            : nullptr;
            }));
    }

    // The project window with the outputs added: the newest box is in view.
    probe.record("project-outputs", project);
    if (!project->outputBoxes.isEmpty()) {
        ObjectOutputGroupBox* box = project->outputBoxes.last();
        QWidget* view = project->outputScrollArea->viewport();
        const auto boxRect = [box] { return QRect(box->mapToGlobal(QPoint(0, 0)), box->size()); };
        const auto viewRect = [view] { return QRect(view->mapToGlobal(QPoint(0, 0)), view->size()); };
        if (!QTest::qWaitFor([&] { return viewRect().contains(boxRect()); }, 5000))
            fprintf(stderr, "the newest output stays out of view\n");
        probe.note("project-outputs", QStringLiteral("newest"), rectJson(boxRect()));
        probe.note("project-outputs", QStringLiteral("list"), rectJson(viewRect()));
        probe.note("project-outputs", QStringLiteral("outputs"), project->outputBoxes.size());
    }

    fwrite(probe.report().constData(), 1, size_t(probe.report().size()), stdout);
    fflush(stdout);
    return 0;
}

} // namespace

// --- The test: runs the second process and judges what it found ------------------------------

class TestWindowFrames : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void framedInsideTheScreen_data();
    void framedInsideTheScreen();

private:
    // The report of the run at scale ("100" or "200"), made at the first row that needs it; an
    // empty object (and the reason in error) when the run failed.
    QJsonObject report(const QString& scale, QString* error);

    QMap<QString, QJsonObject> m_reports;
    QMap<QString, QString> m_errors;
};

void TestWindowFrames::initTestCase()
{
    if (!ToolTest::has(QStringLiteral("xvfb-run")))
        SKIP_WITHOUT_TOOL("xvfb-run is not installed (Debian package xvfb): the windows are not checked on an X server");
    if (!ToolTest::has(QStringLiteral("openbox")))
        SKIP_WITHOUT_TOOL("openbox is not installed (Debian package openbox): the windows are not checked under a "
                          "window manager");
    QVERIFY2(QFileInfo::exists(QStringLiteral(SAMPLE_PROJECT)), SAMPLE_PROJECT);
    QVERIFY(QDir().mkpath(QStringLiteral("window-frames")));
}

QJsonObject TestWindowFrames::report(const QString& scale, QString* error)
{
    if (m_reports.contains(scale) || m_errors.contains(scale)) {
        *error = m_errors.value(scale);
        return m_reports.value(scale);
    }
    const bool doubled = scale == QLatin1String("200");
    const XServerSession::Run run = XServerSession::runOnXServer(
        {QString::fromLatin1(childOption), QStringLiteral("window-frames"), scale},
        doubled ? QStringLiteral("2560x1600x24") : QStringLiteral("1280x800x24"), 240000,
        doubled ? QStringLiteral("2") : QString());
    QString failure = run.failure.isEmpty() ? QString() : QStringLiteral("at %1 %: %2").arg(scale, run.failure);
    const QByteArray& output = run.output;
    const QByteArray& messages = run.messages;
    QJsonParseError parsed;
    const QJsonDocument document = QJsonDocument::fromJson(output, &parsed);
    if (failure.isEmpty() && (parsed.error != QJsonParseError::NoError || !document.isObject()))
        failure = QStringLiteral("the report at %1 % is not JSON: %2").arg(scale, parsed.errorString());
    if (!failure.isEmpty()) {
        failure += QStringLiteral("\n") + QString::fromLocal8Bit(output.right(2000)) + QStringLiteral("\n")
                   + QString::fromLocal8Bit(messages.right(4000));
        m_errors.insert(scale, failure);
        *error = failure;
        return QJsonObject();
    }
    // Kept beside the pictures for whoever looks at them.
    QFile kept(QStringLiteral("window-frames/report-%1.json").arg(scale));
    if (!kept.open(QIODevice::WriteOnly) || kept.write(output) != output.size() || !kept.flush())
        qWarning("The report %s was not written: %s", qPrintable(kept.fileName()), qPrintable(kept.errorString()));
    m_reports.insert(scale, document.object());
    error->clear();
    return document.object();
}

void TestWindowFrames::framedInsideTheScreen_data()
{
    QTest::addColumn<QString>("scale");
    QTest::addColumn<QString>("window");
    for (const char* scale : {"100", "200"}) {
        for (const char* name : windowNames)
            QTest::addRow("%s at %s %%", name, scale) << QString::fromLatin1(scale) << QString::fromLatin1(name);
    }
}

void TestWindowFrames::framedInsideTheScreen()
{
    QFETCH(QString, scale);
    QFETCH(QString, window);

    QString error;
    const QJsonObject run = report(scale, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QJsonObject entry;
    for (const QJsonValue& value : run.value(QStringLiteral("windows")).toArray()) {
        if (value.toObject().value(QStringLiteral("name")).toString() == window)
            entry = value.toObject();
    }
    QVERIFY2(!entry.isEmpty(), qPrintable(QStringLiteral("no report of the %1 window").arg(window)));
    QVERIFY2(!entry.contains(QStringLiteral("error")), qPrintable(entry.value(QStringLiteral("error")).toString()));

    const QRect frame = jsonRect(entry.value(QStringLiteral("frame")));
    const QRect geometry = jsonRect(entry.value(QStringLiteral("geometry")));
    const QRect available = jsonRect(entry.value(QStringLiteral("available")));
    const QString where = QStringLiteral("\"%1\": frame %2, window %3, available %4, picture %5")
                              .arg(entry.value(QStringLiteral("title")).toString(), rectText(frame),
                                   rectText(geometry), rectText(available),
                                   entry.value(QStringLiteral("picture")).toString());
    // Without a frame the check would prove nothing.
    QVERIFY2(entry.value(QStringLiteral("framed")).toBool(),
             qPrintable(QStringLiteral("the window manager did not frame it in time: ") + where));
    QCOMPARE(available.size(), QSize(1280, 800));
    QVERIFY2(frame.contains(geometry) && frame != geometry, qPrintable(where));
    QVERIFY2(available.contains(frame), qPrintable(QStringLiteral("the frame reaches past the screen: ") + where));
    for (const QJsonValue& value : entry.value(QStringLiteral("buttons")).toArray()) {
        const QJsonObject button = value.toObject();
        const QRect rect = jsonRect(button.value(QStringLiteral("rect")));
        QVERIFY2(geometry.contains(rect) && available.contains(rect),
                 qPrintable(QStringLiteral("the button \"%1\" at %2 is off the screen or the window: %3")
                                .arg(button.value(QStringLiteral("name")).toString(), rectText(rect), where)));
    }
    if (entry.contains(QStringLiteral("view"))) {
        // As much of the skin as the screen leaves room for beside the window's margins, the
        // group box and the frame: all but 150 pixels across and 180 down.
        const QJsonArray view = entry.value(QStringLiteral("view")).toArray();
        QVERIFY2(view.size() == 2 && view.at(0).toInt() >= qMin(previewedSkin.width(), 1280 - 150)
                     && view.at(1).toInt() >= qMin(previewedSkin.height(), 800 - 180),
                 qPrintable(QStringLiteral("the preview shows %1x%2 of a skin of %3x%4: %5")
                                .arg(view.at(0).toInt())
                                .arg(view.at(1).toInt())
                                .arg(previewedSkin.width())
                                .arg(previewedSkin.height())
                                .arg(where)));
    }
    if (entry.contains(QStringLiteral("newest"))) {
        const QRect newest = jsonRect(entry.value(QStringLiteral("newest")));
        const QRect list = jsonRect(entry.value(QStringLiteral("list")));
        QVERIFY2(entry.value(QStringLiteral("outputs")).toInt() >= 4, qPrintable(where));
        QVERIFY2(list.contains(newest), qPrintable(QStringLiteral("the newest output at %1 is not in the list's view %2: %3")
                                                       .arg(rectText(newest), rectText(list), where)));
    }

    // The picture of the screen shows the window drawn.
    const QImage picture(entry.value(QStringLiteral("picture")).toString());
    QVERIFY2(!picture.isNull(), qPrintable(where));
    const qreal pixels = scale == QLatin1String("200") ? 2 : 1;
    QCOMPARE(picture.size(), QSize(qRound(1280 * pixels), qRound(800 * pixels)));
    QSet<QRgb> colours;
    for (int y = geometry.top(); y < geometry.bottom(); y += 7) {
        for (int x = geometry.left(); x < geometry.right(); x += 7)
            colours.insert(picture.pixel(qBound(0, int(x * pixels), picture.width() - 1),
                                         qBound(0, int(y * pixels), picture.height() - 1)));
    }
    QVERIFY2(colours.size() > 8, qPrintable(where));
}

int main(int argc, char** argv)
{
    if (argc >= 2 && qstrcmp(argv[1], childOption) == 0)
        return showWindows(argc, argv);
    QApplication app(argc, argv);
    TestWindowFrames test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_windowframes.moc"
