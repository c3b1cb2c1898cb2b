// The project window's modeless windows closed as people close them, on a real screen under a
// window manager: Escape pressed and released on the keyboard, a click on the close box of the
// frame the window manager drew, a click on the window's own closing button, and the project
// replaced while the window is open; many times in a row. The program lives on, and what closing a
// window refreshes is refreshed (the thumbnails, after the image-processing window and after the
// light table).
//
// The windows run in a second process of this program on an X server of its own (xvfb-run) with
// openbox as the window manager. Key presses and clicks go through the X server (xdotool), so
// that the release of a key or a button is still on its way when the press closes the window, as
// it is for a person. That process writes what it did as JSON; a crash ends it early.
#include "SampleWindowRun.h"
#include "ToolTestSupport.h"

#include "spindora/capture/DialogObjectInput.h"
#include "spindora/capture/DialogObjectLightTable.h"
#include "spindora/capture/DlgObjectControl.h"
#include "spindora/core/widgets/TwProgressDialog.h"
#include "spindora/output/webserver/widgets/TwWebServerDialog.h"
#include "spindora/project/TwObjectImage.h"
#include "spindora/project/TwObjectProject.h"
#include "spindora/ui/DialogObjectUserdata.h"
#include "spindora/ui/DialogObjectViewingParameter.h"
#include "spindora/ui/ObjectMainWindow.h"
#include "spindora/ui/convert/DialogObjectConvert.h"
#include "spindora/ui/hotspots/DialogObjectHotspot.h"
#include "spindora/ui/imageprocessing/DialogImageProcessing.h"
#include "spindora/ui/skineditor/DialogSkin2.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QWindow>
#include <QtTest>

#include <functional>

namespace {

const char childOption[] = "--close-windows";

// How a window is closed in one round.
enum class Closing { Escape, CloseBox, CloseButton, ProjectReplaced };

const char* closingName(Closing closing)
{
    switch (closing) {
    case Closing::Escape:
        return "escape";
    case Closing::CloseBox:
        return "closebox";
    case Closing::CloseButton:
        return "closebutton";
    case Closing::ProjectReplaced:
        return "project-replaced";
    }
    return "";
}

// One modeless window of the project window.
struct WindowKind {
    const char* name;
    // Presses the control the user would press to open it.
    std::function<void(ObjectMainWindow*)> open;
    // The window while it exists.
    std::function<QWidget*(ObjectMainWindow*)> window;
    // The text of the window's own button that closes it.
    QString closeButton;
    // Escape closes it (the light table keeps its window open on Escape).
    bool escapeCloses = true;
    // Closing it makes the project window recompute the thumbnails.
    bool refreshesThumbnails = false;
    // It works on the project's configuration: a project loaded over it closes it.
    bool closesWithProject = true;
    // Rounds of closing by Escape and by the close box; the other ways get at most a few.
    int rounds = 3;
    // The window has done what it does after opening (loaded its picture); every other round
    // closes it only then, the others at once.
    std::function<bool(QWidget*)> settled = nullptr;
};

QVector<Closing> closings(const WindowKind& kind)
{
    QVector<Closing> all {Closing::Escape, Closing::CloseBox, Closing::CloseButton};
    if (kind.closesWithProject)
        all.append(Closing::ProjectReplaced);
    return all;
}

int roundsOf(const WindowKind& kind, Closing closing)
{
    return closing == Closing::Escape || closing == Closing::CloseBox ? kind.rounds : qMin(kind.rounds, 5);
}

QVector<WindowKind> windowKinds()
{
    const auto click = [](QPushButton* ObjectMainWindow::*button) {
        return [button](ObjectMainWindow* window) { (window->*button)->click(); };
    };
    const auto trigger = [](QAction* ObjectMainWindow::*action) {
        return [action](ObjectMainWindow* window) { (window->*action)->trigger(); };
    };
    return {
        {"imageprocessing", click(&ObjectMainWindow::processImagesButton),
         [](ObjectMainWindow* w) -> QWidget* { return w->imageProcessingDialog(); }, QStringLiteral("Close"), true, true,
         true, 20, [](QWidget* window) {
             return static_cast<DialogImageProcessing*>(window)->currentImage() && !window->findChild<TwProgressDialog*>();
         }},
        {"lighttable", click(&ObjectMainWindow::lightTableButton),
         [](ObjectMainWindow* w) -> QWidget* { return w->lightTableDialog(); }, QStringLiteral("Cancel"), false, true,
         true, 20},
        {"input", click(&ObjectMainWindow::selectInputButton),
         [](ObjectMainWindow* w) -> QWidget* { return w->inputDialog(); }, QStringLiteral("Cancel")},
        {"userdata", click(&ObjectMainWindow::userDataButton),
         [](ObjectMainWindow* w) -> QWidget* { return w->userDataDialog(); }, QStringLiteral("Cancel")},
        {"viewingparameter", click(&ObjectMainWindow::viewingParameterButton),
         [](ObjectMainWindow* w) -> QWidget* { return w->viewingParameterDialog(); }, QStringLiteral("Cancel")},
        {"hotspot", click(&ObjectMainWindow::hotspotButton),
         [](ObjectMainWindow* w) -> QWidget* { return w->hotspotDialog(); }, QStringLiteral("Cancel")},
        {"convert", click(&ObjectMainWindow::convertButton),
         [](ObjectMainWindow* w) -> QWidget* { return w->convertDialog(); }, QStringLiteral("Cancel")},
        {"capture", click(&ObjectMainWindow::captureInputButton),
         [](ObjectMainWindow*) -> QWidget* { return ObjectMainWindow::captureWindow(); }, QStringLiteral("Close"), true,
         false, false},
        {"webserver", trigger(&ObjectMainWindow::webServerAct),
         [](ObjectMainWindow*) -> QWidget* { return webServerDialog; }, QStringLiteral("Close"), true, false, false},
        {"skineditor", trigger(&ObjectMainWindow::skinEditorAct),
         [](ObjectMainWindow* w) -> QWidget* { return w->findChild<DialogSkin2*>(); }, QStringLiteral("Close"), true,
         false, false},
    };
}

// --- The second process: the windows on the X server ------------------------------------------

// Counts the key releases of Escape that reach the program.
class EscapeReleases : public QObject {
public:
    int count = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Each release reaches the window and then each widget it passes through: counted once.
        if (event->type() == QEvent::KeyRelease && watched->isWindowType()
            && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape
            && !static_cast<QKeyEvent*>(event)->isAutoRepeat())
            ++count;
        return false;
    }
};

// Runs xdotool on this process's X server; false, with its messages on standard error, when it fails.
bool xdotool(const QStringList& arguments)
{
    QProcess tool;
    tool.setProcessChannelMode(QProcess::MergedChannels);
    tool.start(QStringLiteral("xdotool"), arguments);
    // Waited for without the event loop: what it sends queues up for the program, press and
    // release together, as when a person is quicker than the program.
    if (!tool.waitForFinished(20000) || tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0) {
        fprintf(stderr, "xdotool %s failed: %s\n", qPrintable(arguments.join(QLatin1Char(' '))),
                tool.readAll().constData());
        return false;
    }
    return true;
}

// A click of the left mouse button at a point of the screen, in the program's (scaled) pixels.
bool clickAt(const QPoint& point, const QWindow* window)
{
    const qreal ratio = window ? window->devicePixelRatio() : 1;
    // Without --sync, which waits for a motion that never comes where the pointer is already.
    return xdotool({QStringLiteral("mousemove"), QString::number(qRound(point.x() * ratio)),
                    QString::number(qRound(point.y() * ratio)), QStringLiteral("click"), QStringLiteral("1")});
}

// The close box of the frame openbox draws: the last button at the right of the title bar, as
// wide as the title bar is high less its padding.
QPoint closeBox(const QWindow* window)
{
    const QRect frame = window->frameGeometry();
    const QMargins margins = window->frameMargins();
    const int title = margins.top() - margins.bottom();
    return QPoint(frame.right() - margins.right() - title / 2, frame.top() + margins.bottom() + title / 2);
}

// The cache keys of the project's thumbnails; a thumbnail made anew has a key of its own.
QVector<qint64> thumbnailKeys(const TwObjectProject* project)
{
    QVector<qint64> keys;
    for (const TwObjectImagePtr& image : project->images())
        keys.append(image ? image->thumbnail().cacheKey() : 0);
    return keys;
}

bool allRenewed(const QVector<qint64>& before, const QVector<qint64>& now)
{
    if (now.isEmpty() || now.size() != before.size())
        return !now.isEmpty();
    for (int i = 0; i < now.size(); ++i) {
        if (now.at(i) == before.at(i))
            return false;
    }
    return true;
}

class WindowCloser {
public:
    explicit WindowCloser(ObjectMainWindow* project) : m_project(project) {}

    // Opens the window through its control and closes it rounds times each way, noting what failed.
    QJsonObject run(const WindowKind& kind)
    {
        QJsonObject entry {{QStringLiteral("name"), QLatin1String(kind.name)}};
        QJsonArray errors;
        for (const Closing closing : closings(kind)) {
            int closed = 0;
            int refreshed = 0;
            for (int round = 0; round < roundsOf(kind, closing) && errors.size() < 5; ++round) {
                QString error;
                bool renewed = false;
                if (closeOnce(kind, closing, round % 2 == 1, &renewed, &error))
                    ++closed;
                else
                    errors.append(QStringLiteral("%1, round %2: %3").arg(QLatin1String(closingName(closing))).arg(round + 1).arg(error));
                refreshed += renewed ? 1 : 0;
            }
            entry.insert(QLatin1String(closingName(closing)), closed);
            entry.insert(QStringLiteral("%1-refreshed").arg(QLatin1String(closingName(closing))), refreshed);
        }
        entry.insert(QStringLiteral("errors"), errors);
        return entry;
    }

private:
    bool opened(const WindowKind& kind, QString* error)
    {
        XServerSession::fromEventLoop([&] { kind.open(m_project); });
        const auto window = [&] { return kind.window(m_project); };
        if (!QTest::qWaitFor([&] { return window() && window()->isVisible(); }, 20000)) {
            *error = QStringLiteral("the window did not open");
            return false;
        }
        // Framed and given the keyboard by the window manager, as a window the user opened is.
        QWidget* shown = window();
        const auto ready = [shown] {
            const QWindow* handle = shown->windowHandle();
            return handle && handle->isExposed() && handle->frameMargins().top() > 0
                   && QApplication::activeWindow() == shown;
        };
        if (!QTest::qWaitFor(ready, 5000)) {
            shown->raise();
            shown->activateWindow();
            if (!QTest::qWaitFor(ready, 15000)) {
                *error = QStringLiteral("the window manager did not frame and activate the window");
                return false;
            }
        }
        return true;
    }

    bool closeOnce(const WindowKind& kind, Closing closing, bool whenSettled, bool* renewed, QString* error)
    {
        if (!opened(kind, error))
            return false;
        QPointer<QWidget> window = kind.window(m_project);
        if (whenSettled && kind.settled && !QTest::qWaitFor([&] { return window && kind.settled(window); }, 20000)) {
            *error = QStringLiteral("the window did not settle");
            return false;
        }
        const QVector<qint64> before = thumbnailKeys(m_project->project());
        bool refreshes = kind.refreshesThumbnails;
        switch (closing) {
        case Closing::Escape: {
            const int released = m_releases.count;
            if (!xdotool({QStringLiteral("key"), QStringLiteral("Escape")})) {
                *error = QStringLiteral("xdotool could not press Escape");
                return false;
            }
            if (!kind.escapeCloses) {
                // The release arrives after the press: once it did, the window had its Escape.
                if (!QTest::qWaitFor([&] { return m_releases.count > released; }, 10000)) {
                    *error = QStringLiteral("the release of Escape did not reach the program");
                    return false;
                }
                if (!window || !window->isVisible()) {
                    *error = QStringLiteral("Escape closed the window");
                    return false;
                }
                refreshes = false;
                if (!clickAt(closeBox(window->windowHandle()), window->windowHandle()))
                    return false;
                refreshes = kind.refreshesThumbnails;
            }
            break;
        }
        case Closing::CloseBox:
            if (!clickAt(closeBox(window->windowHandle()), window->windowHandle())) {
                *error = QStringLiteral("xdotool could not click the close box");
                return false;
            }
            break;
        case Closing::CloseButton: {
            QAbstractButton* button = nullptr;
            const auto buttons = window->findChildren<QAbstractButton*>();
            for (QAbstractButton* candidate : buttons) {
                if (candidate->isVisible() && candidate->window() == window
                    && candidate->text().remove(QLatin1Char('&')) == kind.closeButton)
                    button = candidate;
            }
            if (!button) {
                *error = QStringLiteral("the window has no button \"%1\"").arg(kind.closeButton);
                return false;
            }
            if (!clickAt(button->mapToGlobal(button->rect().center()), window->windowHandle())) {
                *error = QStringLiteral("xdotool could not click \"%1\"").arg(kind.closeButton);
                return false;
            }
            break;
        }
        case Closing::ProjectReplaced:
            // Open again over the project, as Open or a recent file does.
            XServerSession::fromEventLoop([this] { m_project->loadFile(QStringLiteral(SAMPLE_PROJECT), false); });
            refreshes = false;
            break;
        }
        if (!QTest::qWaitFor([&] { return !window || !window->isVisible(); }, 20000)) {
            *error = QStringLiteral("the window did not close");
            return false;
        }
        if (refreshes
            && !QTest::qWaitFor([&] { return allRenewed(before, thumbnailKeys(m_project->project())); }, 20000)) {
            *error = QStringLiteral("the thumbnails were not made anew");
            return false;
        }
        *renewed = refreshes;
        return true;
    }

    ObjectMainWindow* m_project;
    EscapeReleases m_releases;

public:
    void watchKeys() { qApp->installEventFilter(&m_releases); }
};

// Opens the sample project and closes every modeless window of its window many times, writing
// the report to standard output. Runs with the window manager that it starts itself, and ends it.
int closeWindows(int argc, char** argv)
{
    SampleWindowRun run(argc, argv, "TestWindowClosing");
    if (const int failed = run.start())
        return failed;
    ObjectMainWindow* project = run.window();
    WindowCloser closer(project);
    closer.watchKeys();
    QJsonArray windows;
    for (const WindowKind& kind : windowKinds()) {
        windows.append(closer.run(kind));
        fprintf(stderr, "closed the %s window\n", kind.name);
    }
    const QByteArray report = QJsonDocument(QJsonObject {{QStringLiteral("windows"), windows}}).toJson();
    fwrite(report.constData(), 1, size_t(report.size()), stdout);
    fflush(stdout);
    return 0;
}

} // namespace

// --- The test: runs the second process and judges what it did ---------------------------------

class TestWindowClosing : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void closedManyTimes_data();
    void closedManyTimes();

private:
    QJsonObject m_report;
    QString m_error;
};

void TestWindowClosing::initTestCase()
{
    if (!ToolTest::has(QStringLiteral("xvfb-run")))
        SKIP_WITHOUT_TOOL("xvfb-run is not installed (Debian package xvfb): the windows are not closed on an X server");
    if (!ToolTest::has(QStringLiteral("openbox")))
        SKIP_WITHOUT_TOOL("openbox is not installed (Debian package openbox): the windows have no close box");
    if (!ToolTest::has(QStringLiteral("xdotool")))
        SKIP_WITHOUT_TOOL("xdotool is not installed (Debian package xdotool): no keys are pressed on the X server");
    QVERIFY2(QFileInfo::exists(QStringLiteral(SAMPLE_PROJECT)), SAMPLE_PROJECT);
    const XServerSession::Run run =
        XServerSession::runOnXServer({QString::fromLatin1(childOption)}, QStringLiteral("1280x800x24"), 500000);
    m_error = run.failure;
    QJsonParseError parsed;
    const QJsonDocument document = QJsonDocument::fromJson(run.output, &parsed);
    if (m_error.isEmpty() && (parsed.error != QJsonParseError::NoError || !document.isObject()))
        m_error = QStringLiteral("the report is not JSON: %1").arg(parsed.errorString());
    if (!m_error.isEmpty())
        m_error += QStringLiteral("\n") + QString::fromLocal8Bit(run.messages.right(6000));
    m_report = document.object();
}

void TestWindowClosing::closedManyTimes_data()
{
    QTest::addColumn<QString>("window");
    for (const WindowKind& kind : windowKinds())
        QTest::newRow(kind.name) << QString::fromLatin1(kind.name);
}

void TestWindowClosing::closedManyTimes()
{
    QFETCH(QString, window);
    // The program must not have ended on the way: every window is judged by the same run.
    QVERIFY2(m_error.isEmpty(), qPrintable(m_error));
    QJsonObject entry;
    for (const QJsonValue& value : m_report.value(QStringLiteral("windows")).toArray()) {
        if (value.toObject().value(QStringLiteral("name")).toString() == window)
            entry = value.toObject();
    }
    QVERIFY2(!entry.isEmpty(), qPrintable(QStringLiteral("no report of the %1 window").arg(window)));
    const QJsonArray errors = entry.value(QStringLiteral("errors")).toArray();
    QStringList texts;
    for (const QJsonValue& error : errors)
        texts << error.toString();
    QVERIFY2(errors.isEmpty(), qPrintable(texts.join(QLatin1Char('\n'))));
    WindowKind kind;
    for (const WindowKind& k : windowKinds()) {
        if (window == QLatin1String(k.name))
            kind = k;
    }
    for (const Closing closing : closings(kind)) {
        const QString name = QLatin1String(closingName(closing));
        const int rounds = roundsOf(kind, closing);
        QCOMPARE(entry.value(name).toInt(), rounds);
        // The refresh ran after every closing by the user.
        if (kind.refreshesThumbnails && closing != Closing::ProjectReplaced)
            QCOMPARE(entry.value(name + QStringLiteral("-refreshed")).toInt(), rounds);
    }
}

int main(int argc, char** argv)
{
    if (argc >= 2 && qstrcmp(argv[1], childOption) == 0)
        return closeWindows(argc, argv);
    QApplication app(argc, argv);
    TestWindowClosing test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_windowclosing.moc"
