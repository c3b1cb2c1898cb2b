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
#include "BuildPace.h"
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
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QEventLoop>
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

#include <cmath>
#include <functional>

namespace {

const char childOption[] = "--close-windows";

// --- What the rounds and the runs on the X server may take ------------------------------------
//
// The work of a round and the limits of its waits go by the build at hand (BuildPace.h): a slower
// build runs fewer rounds, on a smaller picture, with longer limits for each wait. A run of rounds
// on the X server may take what is left of ctest's time for the test (its TIMEOUT, CTEST_TIMEOUT_S)
// less a margin for the verdicts; it stops by itself a margin before that, with a report that says
// at which window or round its time was up, and is ended at its limit only when it hangs (its
// messages then say which window it was closing). A round added to a run brings no limit of its
// own to change: it shares the run's time.

// What a run keeps for the round under way when its time is up, its report and its end (with
// the sanitiser's look for leaks), which take as long as the build does.
constexpr int reportMarginMs = BuildPace::limitMs(5000);

// What the test keeps of ctest's time for its verdicts on the reports.
constexpr int verdictMarginMs = 10000;

// Rounds of something done many times in a row in an optimised build. A slower build runs fewer by
// its slowdown, so that they take about as long, and at least two in a row (of closing a window:
// one closing it at once, one once it settled); a sanitised build reports a use of a window on its
// way out in the round where it happens.
int roundsInThisBuild(int optimisedRounds)
{
    return qMax(qMin(optimisedRounds, 2), optimisedRounds / BuildPace::slowdown());
}

// A limit of optimisedMs for a wait of a round, in this build, and never past the run's deadline:
// a round that hangs fails with what it waited for while the run still has time to report it.
int waitLimitMs(int optimisedMs, const QDeadlineTimer& deadline)
{
    const int limitMs = BuildPace::limitMs(optimisedMs);
    return deadline.isForever() ? limitMs : int(qBound(qint64(0), deadline.remainingTime(), qint64(limitMs)));
}

// The deadline of a run on the X server, from the limit its test gave it (the argument after the
// option), with the margin for its report; none when it was given none.
QDeadlineTimer runDeadline(int argc, char** argv)
{
    bool given = false;
    const qint64 limitMs = argc >= 3 ? QByteArray(argv[2]).toLongLong(&given) : 0;
    return given ? QDeadlineTimer(qMax(qint64(0), limitMs - reportMarginMs)) : QDeadlineTimer(QDeadlineTimer::Forever);
}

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
    // Rounds of closing by Escape and by the close box in an optimised build; the other ways get
    // at most a few.
    int rounds = 3;
    // The window has done what it does after opening (loaded its picture); every other round
    // closes it only then, the others at once.
    std::function<bool(QWidget*)> settled = nullptr;
    // What it does after opening runs under a window-modal progress window, which takes the clicks
    // meant for the window while it shows (its close box and buttons do nothing then, as for a
    // person): those clicks come once it settled, in every round.
    bool clicksWaitForSettling = false;
};

QVector<Closing> closings(const WindowKind& kind)
{
    QVector<Closing> all {Closing::Escape, Closing::CloseBox, Closing::CloseButton};
    if (kind.closesWithProject)
        all.append(Closing::ProjectReplaced);
    return all;
}

// The many rounds in a row of an optimised build give a rare timing its chances (an event still on
// its way to the window as it goes).
int roundsOf(const WindowKind& kind, Closing closing)
{
    return roundsInThisBuild(closing == Closing::Escape || closing == Closing::CloseBox ? kind.rounds
                                                                                        : qMin(kind.rounds, 5));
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
         [](ObjectMainWindow* w) -> QWidget* { return w->hotspotDialog(); }, QStringLiteral("Cancel"), true, false,
         true, 3,
         [](QWidget* window) {
             // The point page's first picture is loaded (a timer loads it after the window opened).
             const auto* editor = static_cast<DialogObjectHotspot*>(window);
             return !editor->cellChanged && !editor->reloadBusy && !window->findChild<TwProgressDialog*>();
         },
         true},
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

// Counts the key releases of Escape that reach the program, and notes the widget that the last
// release of a mouse button reached.
class InputReceipts : public QObject {
public:
    int escapeReleases = 0;
    int mouseReleases = 0;
    QPointer<QWidget> mouseReleasedOn;

    void forgetMouse()
    {
        mouseReleases = 0;
        mouseReleasedOn = nullptr;
        m_widgetToCome = false;
    }

    // The widget that the last release of a mouse button reached, for a message.
    QString mouseReleaseTarget() const
    {
        if (!mouseReleasedOn)
            return mouseReleases ? QStringLiteral("a widget that is gone") : QStringLiteral("nothing");
        const auto* button = qobject_cast<const QAbstractButton*>(mouseReleasedOn.data());
        return QStringLiteral("%1 \"%2\" in %3")
            .arg(QLatin1String(mouseReleasedOn->metaObject()->className()),
                 button ? button->text() : mouseReleasedOn->objectName(),
                 QLatin1String(mouseReleasedOn->window()->metaObject()->className()));
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Each release reaches the window and then each widget it passes through: counted once.
        if (event->type() == QEvent::KeyRelease && watched->isWindowType()
            && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape
            && !static_cast<QKeyEvent*>(event)->isAutoRepeat())
            ++escapeReleases;
        // A mouse release reaches the window, then the widget under the pointer (then its parents).
        if (event->type() == QEvent::MouseButtonRelease) {
            if (watched->isWindowType()) {
                ++mouseReleases;
                m_widgetToCome = true;
            } else if (m_widgetToCome && watched->isWidgetType()) {
                mouseReleasedOn = static_cast<QWidget*>(watched);
                m_widgetToCome = false;
            }
        }
        return false;
    }

private:
    bool m_widgetToCome = false;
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
    WindowCloser(ObjectMainWindow* project, const QDeadlineTimer& deadline)
        : m_project(project)
        , m_deadline(deadline)
    {
    }

    // The run's time was up before the rounds were.
    bool outOfTime() const { return m_outOfTime; }

    // Opens the window through its control and closes it rounds times each way, noting what failed.
    QJsonObject run(const WindowKind& kind)
    {
        QJsonObject entry {{QStringLiteral("name"), QLatin1String(kind.name)}};
        QJsonArray errors;
        for (const Closing closing : closings(kind)) {
            if (m_outOfTime)
                break;
            int closed = 0;
            int refreshed = 0;
            QElapsedTimer rounds;
            rounds.start();
            qint64 longest = 0;
            for (int round = 0; round < roundsOf(kind, closing) && errors.size() < 5; ++round) {
                if (m_deadline.hasExpired()) {
                    m_outOfTime = true;
                    errors.append(QStringLiteral("%1, round %2: the run's time was up before it")
                                      .arg(QLatin1String(closingName(closing)))
                                      .arg(round + 1));
                    break;
                }
                QString error;
                bool renewed = false;
                QElapsedTimer once;
                once.start();
                if (closeOnce(kind, closing, round % 2 == 1, &renewed, &error))
                    ++closed;
                else
                    errors.append(QStringLiteral("%1, round %2: %3").arg(QLatin1String(closingName(closing))).arg(round + 1).arg(error));
                refreshed += renewed ? 1 : 0;
                longest = qMax(longest, once.elapsed());
            }
            // Where the time went, for a run that ran out of it.
            fprintf(stderr,
                    "  %s: closed %d of %d times in %lld ms, the longest round %lld ms; opening %lld ms, settling "
                    "%lld ms, the closing act %lld ms, closing %lld ms, refreshing %lld ms\n",
                    closingName(closing), closed, roundsOf(kind, closing), rounds.elapsed(), longest, m_spent.opening,
                    m_spent.settling, m_spent.acting, m_spent.closing, m_spent.refreshing);
            m_spent = Spent();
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
        if (!QTest::qWaitFor([&] { return window() && window()->isVisible(); }, waitLimitMs(20000, m_deadline))) {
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
        if (!QTest::qWaitFor(ready, waitLimitMs(5000, m_deadline))) {
            shown->raise();
            shown->activateWindow();
            if (!QTest::qWaitFor(ready, waitLimitMs(15000, m_deadline))) {
                *error = QStringLiteral("the window manager did not frame and activate the window");
                return false;
            }
        }
        return true;
    }

    bool closeOnce(const WindowKind& kind, Closing closing, bool whenSettled, bool* renewed, QString* error)
    {
        QElapsedTimer phase;
        phase.start();
        if (!opened(kind, error))
            return false;
        m_spent.opening += phase.restart();
        QPointer<QWidget> window = kind.window(m_project);
        if (kind.clicksWaitForSettling && (closing == Closing::CloseBox || closing == Closing::CloseButton))
            whenSettled = true;
        if (whenSettled && kind.settled
            && !QTest::qWaitFor([&] { return window && kind.settled(window); }, waitLimitMs(20000, m_deadline))) {
            *error = QStringLiteral("the window did not settle");
            return false;
        }
        m_spent.settling += phase.restart();
        const QVector<qint64> before = thumbnailKeys(m_project->project());
        bool refreshes = kind.refreshesThumbnails;
        switch (closing) {
        case Closing::Escape: {
            const int released = m_receipts.escapeReleases;
            if (!xdotool({QStringLiteral("key"), QStringLiteral("Escape")})) {
                *error = QStringLiteral("xdotool could not press Escape");
                return false;
            }
            if (!kind.escapeCloses) {
                // The release arrives after the press: once it did, the window had its Escape.
                if (!QTest::qWaitFor([&] { return m_receipts.escapeReleases > released; }, waitLimitMs(10000, m_deadline))) {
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
            m_receipts.forgetMouse();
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
        m_spent.acting += phase.restart();
        if (!QTest::qWaitFor([&] { return !window || !window->isVisible(); }, waitLimitMs(20000, m_deadline))) {
            *error = QStringLiteral("the window did not close");
            if (closing == Closing::CloseButton)
                *error += QStringLiteral(" (the click was released on %1)").arg(m_receipts.mouseReleaseTarget());
            return false;
        }
        m_spent.closing += phase.restart();
        if (refreshes
            && !QTest::qWaitFor([&] { return allRenewed(before, thumbnailKeys(m_project->project())); },
                                waitLimitMs(20000, m_deadline))) {
            *error = QStringLiteral("the thumbnails were not made anew");
            return false;
        }
        m_spent.refreshing += phase.restart();
        *renewed = refreshes;
        return true;
    }

    // The time the rounds of one way of closing spent on each step.
    struct Spent {
        qint64 opening = 0;
        qint64 settling = 0;
        qint64 acting = 0;
        qint64 closing = 0;
        qint64 refreshing = 0;
    };

    ObjectMainWindow* m_project;
    Spent m_spent;
    const QDeadlineTimer m_deadline;
    bool m_outOfTime = false;
    InputReceipts m_receipts;

public:
    void watchInput() { qApp->installEventFilter(&m_receipts); }
};

// Opens the sample project and closes every modeless window of its window many times, writing
// the report to standard output. Runs with the window manager that it starts itself, and ends it.
int closeWindows(int argc, char** argv)
{
    const QDeadlineTimer deadline = runDeadline(argc, argv);
    SampleWindowRun run(argc, argv, "TestWindowClosing");
    if (const int failed = run.start())
        return failed;
    ObjectMainWindow* project = run.window();
    WindowCloser closer(project, deadline);
    closer.watchInput();
    QJsonArray windows;
    QString stoppedIn;
    for (const WindowKind& kind : windowKinds()) {
        fprintf(stderr, "closing the %s window\n", kind.name);
        windows.append(closer.run(kind));
        if (closer.outOfTime()) {
            stoppedIn = QLatin1String(kind.name);
            break;
        }
    }
    const QByteArray report =
        QJsonDocument(QJsonObject {{QStringLiteral("windows"), windows}, {QStringLiteral("stopped-in"), stoppedIn}})
            .toJson();
    fwrite(report.constData(), 1, size_t(report.size()), stdout);
    fflush(stdout);
    return 0;
}

// --- A large picture loading in image processing: the project replaced or its window closed ----

const char loadingOption[] = "--replace-while-loading";

// What the user asks while the picture loads: of the project window, or the capture window's New
// Project.
enum class Request { New, Open, CaptureNew, Quit, CloseBox };

const char* requestName(Request request)
{
    switch (request) {
    case Request::New:
        return "new";
    case Request::Open:
        return "open";
    case Request::CaptureNew:
        return "capturenew";
    case Request::Quit:
        return "quit";
    case Request::CloseBox:
        return "closebox";
    }
    return "";
}

// The capture window's rounds before the quits, which end the windows that the rounds made.
const QVector<Request> allRequests {Request::New, Request::Open, Request::CaptureNew, Request::Quit, Request::CloseBox};

// Rounds of each request: a few (continuous integration has a budget for the whole suite), or as
// many as SPINDORA_CLOSING_ROUNDS asks for.
int loadRounds()
{
    bool ok = false;
    const int asked = qEnvironmentVariableIntValue("SPINDORA_CLOSING_ROUNDS", &ok);
    return ok && asked > 0 ? asked : roundsInThisBuild(3);
}

// The longest a round with the large picture may take in an optimised build, from the window
// ready to the project replaced or the program ended.
constexpr int loadRoundLimitMs = 90000;

// The longest a quit may take from the key or the click to the end of the event loop: the load
// cancelled and the windows closed, work of ours that takes as long as the build does.
constexpr qint64 quitLimitMs = BuildPace::limitMs(5000);

// The progress dialog of an operation that runs, or null.
TwProgressDialog* runningProgress()
{
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget* window : windows) {
        if (auto* dialog = qobject_cast<TwProgressDialog*>(window))
            return dialog;
    }
    return nullptr;
}

// The middle of the title bar openbox draws for window.
QPoint titleBar(const QWindow* window)
{
    const QRect frame = window->frameGeometry();
    const QMargins margins = window->frameMargins();
    const int title = margins.top() - margins.bottom();
    return QPoint(frame.left() + frame.width() / 3, frame.top() + margins.bottom() + title / 2);
}

// Whether progress shows and has the keyboard, which the window manager gives a new window; one
// that has not had it for 2 s since it showed is activated.
bool hasKeyboard(TwProgressDialog* progress, QElapsedTimer* sinceShown)
{
    if (!progress->isVisible())
        return false;
    if (QApplication::activeWindow() == progress)
        return true;
    if (!sinceShown->isValid())
        sinceShown->start();
    else if (sinceShown->elapsed() > 2000)
        progress->activateWindow();
    return false;
}

// Holds an operation on its own stack: called from a tick that the operation's progress let
// through (it processes events in start() and setValue()), runs step every 20 ms there while it
// processes the events, and lets the operation go on once step answers true. Its own timer: Qt
// fires no timer again while that timer's tick runs. No event loop of its own: a quit asked for
// outside the application's event loop (a round's program ended with its last window) ends every
// later one at once.
void holdOperation(const std::function<bool()>& step)
{
    bool released = false;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, &timer, [&] { released = released || step(); });
    timer.start(20);
    while (!released)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

// Makes the request of window (the capture window's New Project: of the capture window) as a
// person does, by its keys or a click; false when xdotool could not.
bool sendRequest(Request request, ObjectMainWindow* window)
{
    switch (request) {
    case Request::New:
        return xdotool({QStringLiteral("key"), QStringLiteral("ctrl+n")});
    case Request::Open:
        return xdotool({QStringLiteral("key"), QStringLiteral("ctrl+o")});
    case Request::Quit:
        return xdotool({QStringLiteral("key"), QStringLiteral("ctrl+q")});
    case Request::CloseBox:
        return clickAt(closeBox(window->windowHandle()), window->windowHandle());
    case Request::CaptureNew: {
        const QPushButton* button = ObjectMainWindow::captureWindow()->widgets().newProjectButton;
        return button->isVisible()
               && clickAt(button->mapToGlobal(button->rect().center()), button->window()->windowHandle());
    }
    }
    return false;
}

// One round, driven by a timer so that it acts while the load runs (its progress processes events,
// and the timer fires there), as a person does: Process Images clicked (after Capture Input for the
// capture window's request); once the progress window shows, Escape on it; a click on the title bar
// of the window the request is made in; then the request, by its keys, by the close box or by the
// capture window's New Project button. The round runs the application's event loop, as the program
// does: a quit ends it, the others end it once the project was replaced and the image-processing
// window is gone.
//
// The load is held while the round acts: the first tick that finds it running is on its stack, and
// runs the round's steps in an event loop of its own there until the request has cancelled the load.
// So the load is still running when Escape and the request arrive, on a fast machine, a slow one and
// under a sanitiser alike, and goes on only to see itself cancelled.
class LoadRound : public QObject {
public:
    LoadRound(ObjectMainWindow* window, Request request, const QString& openedProject, const QDeadlineTimer& deadline)
        : m_window(window)
        , m_windowObject(window)
        , m_request(request)
        , m_openedProject(openedProject)
        , m_limitMs(waitLimitMs(loadRoundLimitMs, deadline))
    {
    }

    // Empty when the round went as it should; else what went wrong.
    QString run()
    {
        m_window->installEventFilter(this);
        QTimer timer;
        connect(&timer, &QTimer::timeout, this, [this] { tick(); });
        const QMetaObject::Connection quitting =
            connect(qApp, &QGuiApplication::lastWindowClosed, qApp, &QCoreApplication::quit);
        timer.start(20);
        m_sinceStart.start();
        QTimer::singleShot(0, m_window, [this] {
            if (m_request == Request::CaptureNew)
                m_window->captureInputButton->click();
            m_window->processImagesButton->click();
        });
        const int code = QApplication::exec();
        // Closed as the user closes it after a new project: it only hides.
        if (m_request == Request::CaptureNew && ObjectMainWindow::captureWindow())
            ObjectMainWindow::captureWindow()->close();
        if (m_sinceRequest.isValid())
            endMs = m_sinceRequest.elapsed();
        disconnect(quitting);
        timer.stop();
        if (m_window)
            m_window->removeEventFilter(this);
        if (!m_error.isEmpty())
            return m_error;
        if (code != 0)
            return QStringLiteral("the event loop ended with %1").arg(code);
        if (!m_sinceRequest.isValid())
            return QStringLiteral("the request was not made");
        if (!loadRanAtRequest)
            return QStringLiteral("the picture had loaded before the request: the round tests nothing");
        if (m_deletedUnderLoad)
            return QStringLiteral("the image-processing window was deleted while its picture loaded");
        if (m_closedUnderLoad)
            return QStringLiteral("the project window closed while the picture loaded");
        if ((m_request == Request::Quit || m_request == Request::CloseBox) && (m_window || endMs > quitLimitMs))
            return QStringLiteral("the program took %1 ms to end").arg(endMs);
        return QString();
    }

    // From the request to the project replaced, or to the end of the event loop.
    qint64 endMs = -1;
    bool loadRanAtRequest = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Told by its address: the window may be on its way out, and no ObjectMainWindow any more.
        if (watched == m_windowObject && event->type() == QEvent::Hide && runningProgress())
            m_closedUnderLoad = true;
        return false;
    }

private:
    enum class State { WaitProgress, WaitHidden, WaitActive, WaitEnd };

    void fail(const QString& error)
    {
        if (m_error.isEmpty())
            m_error = error;
        QCoreApplication::exit(1);
    }

    // Runs the round's steps on the load's stack until the request has cancelled the load, or the
    // round failed.
    void holdLoad(TwProgressDialog* load)
    {
        m_held = load;
        m_holding = true;
        holdOperation([this] {
            tick();
            // The request reached the window that runs the load: the load goes on, to its end.
            return !m_error.isEmpty() || (m_state == State::WaitEnd && m_held && m_held->isCancelled());
        });
        m_holding = false;
    }

    void tick()
    {
        if (!m_error.isEmpty())
            return;
        if (m_sinceStart.elapsed() > m_limitMs) {
            if (m_holding && m_state == State::WaitEnd)
                fail(QStringLiteral("the request did not cancel the load within %1 s").arg(m_limitMs / 1000));
            else
                fail(QStringLiteral("the round did not end within %1 s (at step %2)")
                         .arg(m_limitMs / 1000)
                         .arg(int(m_state)));
            return;
        }
        DialogImageProcessing* processing = m_window ? m_window->imageProcessingDialog() : nullptr;
        if (processing && !m_watched) {
            m_watched = processing;
            connect(processing, &QObject::destroyed, this, [this] {
                if (runningProgress())
                    m_deletedUnderLoad = true;
            });
        }
        switch (m_state) {
        case State::WaitProgress: {
            if (!processing)
                return;
            if (!m_holding && !m_held) {
                TwProgressDialog* load = runningProgress();
                if (load && load->belongsTo(processing))
                    holdLoad(load);
                return;
            }
            const QWindow* handle = processing->windowHandle();
            if (!m_moved && handle && handle->isExposed() && handle->frameMargins().top() > 0) {
                // Dragged aside, as a person would, so that the project window can be reached.
                const QRect frame = m_window->windowHandle()->frameGeometry();
                processing->setGeometry(frame.right() + 40, 80, 560, 480);
                m_moved = true;
            }
            TwProgressDialog* progress = runningProgress();
            if (!m_moved || !progress || !hasKeyboard(progress, &m_sinceProgress))
                return;
            m_progress = progress;
            if (!xdotool({QStringLiteral("key"), QStringLiteral("Escape")}))
                fail(QStringLiteral("xdotool could not press Escape"));
            m_state = State::WaitHidden;
            return;
        }
        case State::WaitHidden:
            if (!m_progress) {
                fail(QStringLiteral("the picture loaded before Escape hid its progress window"));
                return;
            }
            if (m_progress->isVisible())
                return;
            if (m_progress->isCancelled()) {
                fail(QStringLiteral("Escape cancelled the load"));
                return;
            }
            if (!requestWindow()) {
                fail(QStringLiteral("the capture window is not open"));
                return;
            }
            if (!clickAt(titleBar(requestWindow()->windowHandle()), requestWindow()->windowHandle()))
                fail(QStringLiteral("xdotool could not click the title bar of the window the request is made in"));
            m_state = State::WaitActive;
            return;
        case State::WaitActive:
            if (!requestWindow() || QApplication::activeWindow() != requestWindow())
                return;
            loadRanAtRequest = runningProgress() != nullptr;
            m_sinceRequest.start();
            m_state = State::WaitEnd;
            if (!sendRequest(m_request, m_window))
                fail(QStringLiteral("xdotool could not make the request"));
            return;
        case State::WaitEnd:
            if (m_holding || m_request == Request::Quit || m_request == Request::CloseBox)
                return;
            // The replacement closes the window first (one closed while the load still ran is hidden
            // and deleted once it is over).
            if (processing && processing->isVisible() && !runningProgress() && replaced()) {
                fail(QStringLiteral("the image-processing window stayed open over the next project"));
                return;
            }
            if (!processing && !runningProgress() && replaced()) {
                endMs = m_sinceRequest.elapsed();
                QCoreApplication::exit(0);
            }
            return;
        }
    }

    // The window the request is made in, while it exists.
    QWidget* requestWindow() const
    {
        if (m_request == Request::CaptureNew)
            return ObjectMainWindow::captureWindow();
        return m_window;
    }

    bool replaced() const
    {
        const QString file = m_window->project()->projectFile();
        if (m_request == Request::New || m_request == Request::CaptureNew)
            return file.isEmpty();
        return !file.isEmpty() && QFileInfo(file).canonicalFilePath() == QFileInfo(m_openedProject).canonicalFilePath();
    }

    QPointer<ObjectMainWindow> m_window;
    // The window's address, for telling it among the objects while it is destroyed.
    const QObject* const m_windowObject;
    Request m_request;
    QString m_openedProject;
    const int m_limitMs;
    State m_state = State::WaitProgress;
    QPointer<TwProgressDialog> m_progress;
    // The load held, and whether the round's steps run on its stack now.
    QPointer<TwProgressDialog> m_held;
    bool m_holding = false;
    QPointer<DialogImageProcessing> m_watched;
    bool m_moved = false;
    bool m_deletedUnderLoad = false;
    bool m_closedUnderLoad = false;
    QString m_error;
    QElapsedTimer m_sinceStart;
    QElapsedTimer m_sinceProgress;
    QElapsedTimer m_sinceRequest;
};

// A project window shown, framed and active, with the large picture's project loaded (none when
// project is empty).
bool readyWindow(QPointer<ObjectMainWindow>& window, const QString& project, const QDeadlineTimer& deadline,
                 QString* error)
{
    if (!window) {
        XServerSession::fromEventLoop([&window] {
            window = new ObjectMainWindow(nullptr);
            window->show();
        });
    }
    const auto ready = [&window] {
        const QWindow* handle = window ? window->windowHandle() : nullptr;
        return handle && handle->isExposed() && handle->frameMargins().top() > 0 && QApplication::activeWindow() == window;
    };
    if (!QTest::qWaitFor(ready, waitLimitMs(5000, deadline))) {
        window->raise();
        window->activateWindow();
        if (!QTest::qWaitFor(ready, waitLimitMs(15000, deadline))) {
            *error = QStringLiteral("the window manager did not frame and activate the project window");
            return false;
        }
    }
    if (project.isEmpty())
        return true;
    int loaded = -1;
    XServerSession::fromEventLoop([&] { loaded = window->loadFile(project, false); });
    if (loaded != 0) {
        *error = QStringLiteral("the project of the large picture did not load");
        return false;
    }
    return true;
}

// --- The large picture's project opening: Quit or the close box meanwhile -----------------------

// Notes whether the window's first close request came while an operation ran, the time since,
// and the project's first cell then (the start view of the large picture's project).
class CloseWatch : public QObject {
public:
    bool seen = false;
    bool duringLoad = false;
    QElapsedTimer sinceClose;
    TwObjectImagePtr start;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Close && !seen) {
            seen = true;
            duringLoad = runningProgress() != nullptr;
            sinceClose.start();
            if (auto* window = qobject_cast<ObjectMainWindow*>(watched))
                start = window->project()->image(0, 0);
        }
        return false;
    }
};

// The project window opens the large picture's project, and Ctrl+Q or the close box comes while
// its thumbnails load and their progress window shows. The load is held from the first tick that
// finds it running (its progress lets events through, and the tick is on its stack), in an event
// loop of the tick's: there the progress window shows, the request is made, and it reaches the
// window and cancels the load. So the request comes during the load on a fast machine, a slow one
// and under a sanitiser alike. The load then goes on to see itself cancelled, and the window closes
// once it is over, without reading the picture after the cancel. Empty when it went so; ms: from
// the end of the load to the window's end, cancelMs: from the request to the window's end.
QString closeWhileOpening(QPointer<ObjectMainWindow>& window, const QString& project, Request request,
                          const QDeadlineTimer& deadline, qint64* ms, qint64* cancelMs)
{
    QString error;
    if (deadline.hasExpired())
        return QStringLiteral("the run's time was up before this round");
    if (!readyWindow(window, QString(), deadline, &error))
        return error;
    CloseWatch watch;
    window->installEventFilter(&watch);
    bool held = false;
    QTimer ticks;
    QObject::connect(&ticks, &QTimer::timeout, &ticks, [&] {
        TwProgressDialog* load = runningProgress();
        if (held || !window || !load || !load->belongsTo(window))
            return;
        held = true;
        const int limitMs = waitLimitMs(15000, deadline);
        QElapsedTimer sinceHeld;
        sinceHeld.start();
        QString waitingFor;
        QElapsedTimer sinceShown;
        bool clicked = false;
        bool requested = false;
        holdOperation([&] {
            if (error.isEmpty() && sinceHeld.elapsed() > limitMs)
                error = QStringLiteral("%1 within %2 s of the load held").arg(waitingFor).arg(limitMs / 1000);
            if (!error.isEmpty())
                return true;
            if (!requested) {
                // Once the progress window shows and has the keyboard: a modal one would block the
                // project window then.
                waitingFor = QStringLiteral("the progress window did not show and take the keyboard");
                if (!clicked && !hasKeyboard(load, &sinceShown))
                    return false;
                // A person clicks the project window before its keys.
                if (request == Request::Quit && QApplication::activeWindow() != window) {
                    waitingFor = QStringLiteral("the project window did not take the keyboard back");
                    if (!clicked && !clickAt(titleBar(window->windowHandle()), window->windowHandle()))
                        error = QStringLiteral("xdotool could not click the title bar of the project window");
                    clicked = true;
                    return false;
                }
                requested = true;
                waitingFor = QStringLiteral("the request did not reach the window");
                if (!sendRequest(request, window))
                    error = QStringLiteral("xdotool could not make the request");
                return false;
            }
            if (!watch.seen)
                return false;
            waitingFor = QStringLiteral("the request reached the window but did not cancel the load");
            return load->isCancelled();
        });
    });
    XServerSession::fromEventLoop([&] {
        // At every processing of events: a load over before a longer interval is held all the same.
        ticks.start(0);
        window->loadFile(project, false);
        ticks.stop();
    });
    QElapsedTimer sinceLoad;
    sinceLoad.start();
    const int endLimitMs = waitLimitMs(15000, deadline);
    const bool ended = held && error.isEmpty() && QTest::qWaitFor([&] { return !window; }, endLimitMs);
    *ms = sinceLoad.elapsed();
    *cancelMs = watch.sinceClose.isValid() ? watch.sinceClose.elapsed() : -1;
    if (window)
        window->removeEventFilter(&watch);
    if (!error.isEmpty())
        return error;
    if (!held)
        return QStringLiteral("no tick came while the project's thumbnails loaded: the request was not made");
    if (!watch.seen)
        return QStringLiteral("the project opened and the program stayed: the request did not reach the window");
    if (!watch.duringLoad)
        return QStringLiteral("the project had opened before the request: the round tests nothing");
    if (!ended)
        return QStringLiteral("the program did not end within %1 s of the load").arg(endLimitMs / 1000);
    // The cancelled load was the only one: the start view kept its placeholder (a refresh after the
    // cancel would read the picture whole, without progress and without events).
    if (watch.start && !watch.start->thumbnail().isNull())
        return QStringLiteral("the picture was read again after the load was cancelled: the start view has its thumbnail");
    if (*cancelMs > quitLimitMs)
        return QStringLiteral("the program took %1 ms to end after the request cancelled the load").arg(*cancelMs);
    return QString();
}

// Loads the large picture in image processing again and again, and replaces the project or closes
// its window while it loads, writing the report to standard output.
int replaceWhileLoading(int argc, char** argv)
{
    const QDeadlineTimer deadline = runDeadline(argc, argv);
    const QString project = argc >= 4 ? QString::fromLocal8Bit(argv[3]) : QString();
    SampleWindowRun run(argc, argv, "TestWindowClosing");
    if (const int failed = run.start())
        return failed;
    // Open answers with the sample project; every question with Discard.
    TwPrompt::setHandler([](const TwPrompt::Request& request) {
        if (request.kind == TwPrompt::Kind::OpenFile)
            return TwPrompt::Answer::withFiles({QStringLiteral(SAMPLE_PROJECT)});
        return TwPrompt::Answer::withButton(QMessageBox::Discard);
    });
    QPointer<ObjectMainWindow> window = run.window();
    QJsonArray rounds;
    for (const Request request : allRequests) {
        for (int round = 1; round <= loadRounds(); ++round) {
            QJsonObject entry {{QStringLiteral("request"), QLatin1String(requestName(request))},
                               {QStringLiteral("round"), round}};
            QString error;
            QElapsedTimer took;
            took.start();
            if (deadline.hasExpired()) {
                error = QStringLiteral("the run's time was up before this round");
            } else if (readyWindow(window, project, deadline, &error)) {
                LoadRound once(window, request, QStringLiteral(SAMPLE_PROJECT), deadline);
                error = once.run();
                entry.insert(QStringLiteral("ms"), once.endMs);
            }
            entry.insert(QStringLiteral("error"), error);
            rounds.append(entry);
            fprintf(stderr, "%s, round %d: %s (%lld ms)\n", requestName(request), round,
                    error.isEmpty() ? "done" : qPrintable(error), took.elapsed());
        }
    }
    for (const Request request : {Request::Quit, Request::CloseBox}) {
        qint64 ms = -1;
        qint64 cancelMs = -1;
        const QString error = closeWhileOpening(window, project, request, deadline, &ms, &cancelMs);
        rounds.append(QJsonObject {{QStringLiteral("request"), QStringLiteral("%1 while opening").arg(QLatin1String(requestName(request)))},
                                   {QStringLiteral("round"), 1},
                                   {QStringLiteral("ms"), ms},
                                   {QStringLiteral("cancel-ms"), cancelMs},
                                   {QStringLiteral("error"), error}});
        fprintf(stderr, "%s while opening: %s\n", requestName(request), error.isEmpty() ? "done" : qPrintable(error));
    }
    const QByteArray report = QJsonDocument(QJsonObject {{QStringLiteral("rounds"), rounds}}).toJson();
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
    void replacedOrClosedWhileAPictureLoads_data();
    void replacedOrClosedWhileAPictureLoads();
    void closedWhileAProjectOpens_data();
    void closedWhileAProjectOpens();

private:
    // The closing rounds, run once for every row.
    void runClosingRounds();
    // The rounds with the large picture, run once for every row.
    void runLoadRounds();
    // The rounds of request in the report of the rounds with the large picture, run first where
    // they have not run (m_loadError says why there are none).
    QVector<QJsonObject> loadRoundsOf(const QString& request);

    bool m_closingRoundsRun = false;
    QJsonObject m_report;
    QString m_error;
    bool m_loadRoundsRun = false;
    QJsonObject m_loadReport;
    QString m_loadError;
};

namespace {

// Since the start of the test program: ctest's TIMEOUT counts from there.
QElapsedTimer sinceStart;

// What is left of ctest's time for the test, less the margin for its verdicts.
qint64 testTimeLeftMs()
{
    return qint64(CTEST_TIMEOUT_S) * 1000 - verdictMarginMs - sinceStart.elapsed();
}

// Runs this program with option (and then arguments) on an X server for at most what is left of
// the test's time, which the run is told; empty when it wrote its report as JSON, else why not,
// with its last messages.
QString runOnXServer(const char* option, const QStringList& arguments, QJsonObject* report)
{
    const qint64 limitMs = testTimeLeftMs();
    if (limitMs <= reportMarginMs)
        return QStringLiteral("no time left for the run: %1 s of ctest's %2 s are gone")
            .arg(sinceStart.elapsed() / 1000)
            .arg(CTEST_TIMEOUT_S);
    const XServerSession::Run run = XServerSession::runOnXServer(
        QStringList {QString::fromLatin1(option), QString::number(limitMs)} + arguments, QStringLiteral("1280x800x24"),
        int(limitMs));
    QString error = run.failure;
    QJsonParseError parsed;
    const QJsonDocument document = QJsonDocument::fromJson(run.output, &parsed);
    if (error.isEmpty() && (parsed.error != QJsonParseError::NoError || !document.isObject()))
        error = QStringLiteral("the report is not JSON: %1").arg(parsed.errorString());
    if (!error.isEmpty())
        error += QStringLiteral("\n") + QString::fromLocal8Bit(run.messages.right(6000));
    *report = document.object();
    return error;
}

// The large picture's size: in an optimised build as large as the picture that ended the program,
// whose load takes seconds, time enough for a person's keys and clicks while it runs. A slower
// build loads a picture as many times slower, so its sides are shorter by the square root of that:
// its load takes about as long, in each of the rounds that load it.
QSize largePictureSize()
{
    const int divisor = int(std::lround(std::sqrt(double(BuildPace::slowdown()))));
    return QSize(16000 / divisor, 12000 / divisor);
}

// A JPEG of width x height through cjpeg, made as cjpeg reads it: a gradient under fine noise,
// which gives a file of a camera's kind (some 40 MB at 16000 x 12000) that takes seconds to load.
// Empty when it was written, else why not.
QString writeLargeJpeg(const QString& file, int width, int height, const QDeadlineTimer& deadline)
{
    QProcess cjpeg;
    cjpeg.start(QStringLiteral("cjpeg"), {QStringLiteral("-quality"), QStringLiteral("90"), QStringLiteral("-outfile"), file});
    if (!cjpeg.waitForStarted(10000))
        return QStringLiteral("cjpeg did not start: %1").arg(cjpeg.errorString());
    cjpeg.write(QStringLiteral("P6\n%1 %2\n255\n").arg(width).arg(height).toLatin1());
    QByteArray row(width * 3, Qt::Uninitialized);
    quint32 seed = 12345;
    for (int y = 0; y < height; ++y) {
        char* out = row.data();
        for (int x = 0; x < width; ++x) {
            for (int c = 0; c < 3; ++c) {
                seed = seed * 1103515245u + 12345u;
                const int value = x * 200 / width + y * 50 / height + c * 10 + int((seed >> 16) % 24);
                *out++ = char(qMin(value, 255));
            }
        }
        cjpeg.write(row);
        while (cjpeg.bytesToWrite() > (4 << 20)) {
            if (!cjpeg.waitForBytesWritten(int(qMax(qint64(1), deadline.remainingTime()))))
                return QStringLiteral("cjpeg stopped reading: %1").arg(cjpeg.errorString());
        }
    }
    cjpeg.closeWriteChannel();
    if (!cjpeg.waitForFinished(int(qMax(qint64(1), deadline.remainingTime())))
        || cjpeg.exitStatus() != QProcess::NormalExit || cjpeg.exitCode() != 0)
        return QStringLiteral("cjpeg failed: %1").arg(QString::fromLocal8Bit(cjpeg.readAllStandardError()));
    return QString();
}

} // namespace

void TestWindowClosing::initTestCase()
{
    if (!ToolTest::has(QStringLiteral("xvfb-run")))
        SKIP_WITHOUT_TOOL("xvfb-run is not installed (Debian package xvfb): the windows are not closed on an X server");
    if (!ToolTest::has(QStringLiteral("openbox")))
        SKIP_WITHOUT_TOOL("openbox is not installed (Debian package openbox): the windows have no close box");
    if (!ToolTest::has(QStringLiteral("xdotool")))
        SKIP_WITHOUT_TOOL("xdotool is not installed (Debian package xdotool): no keys are pressed on the X server");
    QVERIFY2(QFileInfo::exists(QStringLiteral(SAMPLE_PROJECT)), SAMPLE_PROJECT);
}

void TestWindowClosing::runClosingRounds()
{
    m_closingRoundsRun = true;
    m_error = runOnXServer(childOption, {}, &m_report);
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
    if (!m_closingRoundsRun)
        runClosingRounds();
    // The program must not have ended on the way: every window is judged by the same run.
    QVERIFY2(m_error.isEmpty(), qPrintable(m_error));
    QJsonObject entry;
    for (const QJsonValue& value : m_report.value(QStringLiteral("windows")).toArray()) {
        if (value.toObject().value(QStringLiteral("name")).toString() == window)
            entry = value.toObject();
    }
    const QString stoppedIn = m_report.value(QStringLiteral("stopped-in")).toString();
    QVERIFY2(!entry.isEmpty(),
             qPrintable(stoppedIn.isEmpty()
                            ? QStringLiteral("no report of the %1 window").arg(window)
                            : QStringLiteral("not reached: the run's time was up in the %1 window").arg(stoppedIn)));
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

void TestWindowClosing::runLoadRounds()
{
    m_loadRoundsRun = true;
    QTemporaryDir folder;
    if (!folder.isValid()) {
        m_loadError = QStringLiteral("no folder for the picture: %1").arg(folder.errorString());
        return;
    }
    QElapsedTimer made;
    made.start();
    const QSize size = largePictureSize();
    m_loadError = writeLargeJpeg(folder.filePath(QStringLiteral("large.jpg")), size.width(), size.height(),
                                 QDeadlineTimer(testTimeLeftMs()));
    if (!m_loadError.isEmpty())
        return;
    qInfo("The %d x %d picture was made in %lld ms", size.width(), size.height(), made.elapsed());
    const QString project = folder.filePath(QStringLiteral("large.rtvr"));
    QFile file(project);
    if (!file.open(QIODevice::WriteOnly)
        || file.write("<rotavueconfig><object><input><type>images</type><columns>1</columns><rows>1</rows>"
                      "<states>1</states><animations>1</animations><images><image><orderid>0,0,0,0</orderid>"
                      "<filename>large.jpg</filename></image></images></input></object></rotavueconfig>\n")
               <= 0) {
        m_loadError = QStringLiteral("the project cannot be written: %1").arg(file.errorString());
        return;
    }
    file.close();
    m_loadError = runOnXServer(loadingOption, {project}, &m_loadReport);
}

QVector<QJsonObject> TestWindowClosing::loadRoundsOf(const QString& request)
{
    if (!m_loadRoundsRun)
        runLoadRounds();
    QVector<QJsonObject> found;
    for (const QJsonValue& value : m_loadReport.value(QStringLiteral("rounds")).toArray()) {
        if (value.toObject().value(QStringLiteral("request")).toString() == request)
            found << value.toObject();
    }
    return found;
}

void TestWindowClosing::replacedOrClosedWhileAPictureLoads_data()
{
    QTest::addColumn<QString>("request");
    for (const Request request : allRequests)
        QTest::newRow(requestName(request)) << QString::fromLatin1(requestName(request));
}

// A 16000 x 12000 JPEG loading in image processing; Escape hides its progress window, a click
// brings the project window (or the capture window) forward, and New (Ctrl+N), Open (Ctrl+O), the
// capture window's New Project, Quit (Ctrl+Q) or the close box, several times each: the load is
// cancelled, the program lives on (or ends within a few seconds when quit), no window goes while the
// load runs, and the image-processing window goes with the project it showed.
void TestWindowClosing::replacedOrClosedWhileAPictureLoads()
{
    QFETCH(QString, request);
    if (!ToolTest::has(QStringLiteral("cjpeg")))
        SKIP_WITHOUT_TOOL("cjpeg is not installed (Debian package libjpeg-turbo-progs): no large picture to load");
    const QVector<QJsonObject> entries = loadRoundsOf(request);
    QVERIFY2(m_loadError.isEmpty(), qPrintable(m_loadError));
    QStringList errors;
    QStringList times;
    for (const QJsonObject& entry : entries) {
        const QString error = entry.value(QStringLiteral("error")).toString();
        if (!error.isEmpty())
            errors << QStringLiteral("round %1: %2").arg(entry.value(QStringLiteral("round")).toInt()).arg(error);
        times << QString::number(qint64(entry.value(QStringLiteral("ms")).toDouble()));
    }
    qInfo("%s: %s ms from the request to its end", qPrintable(request), qPrintable(times.join(QStringLiteral(", "))));
    QVERIFY2(errors.isEmpty(), qPrintable(errors.join(QLatin1Char('\n'))));
    QCOMPARE(entries.size(), loadRounds());
}

void TestWindowClosing::closedWhileAProjectOpens_data()
{
    QTest::addColumn<QString>("request");
    for (const Request request : {Request::Quit, Request::CloseBox})
        QTest::newRow(requestName(request)) << QStringLiteral("%1 while opening").arg(QLatin1String(requestName(request)));
}

// The project of the 16000 x 12000 JPEG opening in the project window, Ctrl+Q or the close box
// while its thumbnails load (held until the request has cancelled them): the request reaches the
// project window, which no modal progress window blocks, and the program ends once the load is
// cancelled and over, within seconds of the request. The cancelled load is the only one: the start
// view keeps its placeholder rather than the window's refresh reading the picture whole, without
// progress, before the program may end.
void TestWindowClosing::closedWhileAProjectOpens()
{
    QFETCH(QString, request);
    if (!ToolTest::has(QStringLiteral("cjpeg")))
        SKIP_WITHOUT_TOOL("cjpeg is not installed (Debian package libjpeg-turbo-progs): no large picture to load");
    const QVector<QJsonObject> entries = loadRoundsOf(request);
    QVERIFY2(m_loadError.isEmpty(), qPrintable(m_loadError));
    if (entries.isEmpty())
        QFAIL("no round of this request");
    const QJsonObject& entry = entries.first();
    qInfo("%s: %lld ms from the load to the end, %lld ms from the request", qPrintable(request),
          qint64(entry.value(QStringLiteral("ms")).toDouble()), qint64(entry.value(QStringLiteral("cancel-ms")).toDouble()));
    QVERIFY2(entry.value(QStringLiteral("error")).toString().isEmpty(),
             qPrintable(entry.value(QStringLiteral("error")).toString()));
}

int main(int argc, char** argv)
{
    if (argc >= 2 && qstrcmp(argv[1], childOption) == 0)
        return closeWindows(argc, argv);
    if (argc >= 2 && qstrcmp(argv[1], loadingOption) == 0)
        return replaceWhileLoading(argc, argv);
    sinceStart.start();
    // The runs on the X server keep within ctest's time and say where theirs was up: QtTest's
    // watchdog, which ends a test function after five minutes, waits as long.
    if (!qEnvironmentVariableIsSet("QTEST_FUNCTION_TIMEOUT"))
        qputenv("QTEST_FUNCTION_TIMEOUT", QByteArray::number(qint64(CTEST_TIMEOUT_S) * 1000));
    QApplication app(argc, argv);
    TestWindowClosing test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_windowclosing.moc"
