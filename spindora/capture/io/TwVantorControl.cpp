#include "spindora/capture/io/TwVantorControl.h"

#include "spindora/capture/io/CaptureLogging.h"

#include "VANTORcontrol.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QPointer>
#include <QScriptValue>
#include <QStringList>

#include <algorithm>
#include <condition_variable>
#include <cstdarg>
#include <cwchar>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// How often the waiting thread looks whether the library's call has returned; between the looks
// it processes its events.
constexpr int kWaitPollMs = 5;

// A thread that runs the jobs posted to it, one after the other. The destructor runs what is
// still queued before it joins: an end that was posted still closes its port.
class JobThread {
public:
    JobThread() : m_thread([this] { run(); }) {}
    ~JobThread()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stopping = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }
    JobThread(const JobThread&) = delete;
    JobThread& operator=(const JobThread&) = delete;

    void post(std::function<void()> job)
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_jobs.push_back(std::move(job));
        }
        m_wake.notify_all();
    }

private:
    void run()
    {
        for (;;) {
            std::function<void()> job;
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                m_wake.wait(lock, [this] { return m_stopping || !m_jobs.empty(); });
                if (m_jobs.empty())
                    return;
                job = std::move(m_jobs.front());
                m_jobs.pop_front();
            }
            job();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_jobs;
    bool m_stopping = false;
    std::thread m_thread;  // last: starts when the rest is made
};

// Initialisations and ends of contexts take turns on one thread, so an init never finds the port
// still held by a context that is closing; moves, waits and shots run on the other.
JobThread& lifecycleThread()
{
    static JobThread thread;
    return thread;
}

JobThread& operationThread()
{
    static JobThread thread;
    return thread;
}

}  // namespace

// ---- the library's text ----

// The lines of one object: filled on any thread, emitted on the object's thread.
struct TwVantorControlLines {
    std::mutex mutex;
    QStringList lines;
    bool deliveryPosted = false;
};

namespace {

// The live objects. The library's output function has no context and no user data, so its lines
// go to every live object.
struct Listeners {
    std::mutex mutex;
    std::vector<std::pair<TwVantorControl*, std::shared_ptr<TwVantorControlLines>>> objects;
};

Listeners& listeners()
{
    // Never destroyed: a library thread may still write while the process runs down.
    static Listeners* list = new Listeners;
    return *list;
}

// The lines the library writes on this thread while an init runs here: the last is the reason a
// failed init gives, the others tell where it looked for its files.
thread_local QStringList* initLines = nullptr;

}  // namespace

// The library calls its output function as fn(L"%ls", text) (headcontrol/README.md), in pieces
// ("Probing device on COM3... ", then "OK\n"); the pieces are joined per thread into lines.
static int vantorControlOutput(const wchar_t* format, ...)
{
    thread_local std::wstring partial;
    va_list arguments;
    va_start(arguments, format);
    const wchar_t* text = format;
    // Only the library's own form is taken apart; any other text is never used as a format.
    if (format && std::wcscmp(format, L"%ls") == 0)
        text = va_arg(arguments, const wchar_t*);
    va_end(arguments);
    if (!text)
        return 0;
    const std::size_t length = std::wcslen(text);
    partial.append(text, length);
    std::size_t end;
    while ((end = partial.find(L'\n')) != std::wstring::npos) {
        QString line = QString::fromWCharArray(partial.data(), int(end));
        partial.erase(0, end + 1);
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        qCDebug(lcCapture).noquote() << "VANTORcontrol:" << line;
        if (initLines && !line.trimmed().isEmpty())
            *initLines << line;
        Listeners& list = listeners();
        std::lock_guard<std::mutex> lock(list.mutex);
        for (const auto& [object, lines] : list.objects) {
            std::lock_guard<std::mutex> linesLock(lines->mutex);
            lines->lines << line;
            if (lines->deliveryPosted)
                continue;
            lines->deliveryPosted = true;
            // The object leaves the list under its lock before it goes: it is alive here, and a
            // delivery still queued when it goes is dropped with it.
            QMetaObject::invokeMethod(object, "deliverLines", Qt::QueuedConnection);
        }
    }
    return int(length);
}

// ---- calls that wait ----

// One waiting call of the library: run on a job thread, waited for by the object's thread, which
// may give up on it (abandon); what comes back afterwards is dropped, and a context an abandoned
// init opened is closed again.
struct TwVantorControl::Call {
    std::function<int(Call&)> run;
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    bool abandoned = false;
    int result = -1;
    VANTORcontrol_context* opened = nullptr;  // init: the context
    QStringList lines;                        // init: the library's lines

    void execute()
    {
        const int answer = run(*this);
        bool closeLate = false;
        {
            std::lock_guard<std::mutex> lock(mutex);
            done = true;
            result = answer;
            closeLate = abandoned && opened;
        }
        finished.notify_all();
        if (closeLate) {
            qCWarning(lcCapture) << "VANTORcontrol: closing the context of an init that was given up on";
            VANTORcontrol_deinit(opened);
        }
    }
    // True when done within ms.
    bool waitFor(int ms)
    {
        std::unique_lock<std::mutex> lock(mutex);
        return finished.wait_for(lock, std::chrono::milliseconds(ms), [this] { return done; });
    }
    // False when the call finished after all (its result counts then).
    bool abandon()
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (done)
            return false;
        abandoned = true;
        return true;
    }
};

// ---- the object ----

TwVantorControl::TwVantorControl(QObject* parent) : QObject(parent), m_lines(std::make_shared<TwVantorControlLines>())
{
    Listeners& list = listeners();
    std::lock_guard<std::mutex> lock(list.mutex);
    list.objects.emplace_back(this, m_lines);
}

TwVantorControl::~TwVantorControl()
{
    {
        Listeners& list = listeners();
        std::lock_guard<std::mutex> lock(list.mutex);
        list.objects.erase(std::remove_if(list.objects.begin(), list.objects.end(),
                                          [this](const auto& entry) { return entry.first == this; }),
                           list.objects.end());
    }
    if (!m_context)
        return;
    // The end does not hold up the window (see the header); a wait of this context that still
    // runs ends at the library's abort event.
    VANTORcontrol_context* context = m_context;
    m_context = nullptr;
    lifecycleThread().post([context] {
        if (VANTORcontrol_deinit(context) != 0)
            qCWarning(lcCapture) << "VANTORcontrol: the context did not close cleanly";
    });
}

QStringList TwVantorControl::initSwitches(const QStringList& scriptArguments)
{
    static const QStringList valueSwitches = {QStringLiteral("-c"), QStringLiteral("-s"), QStringLiteral("-o")};
    QStringList switches = scriptArguments;
    // A value switch takes the next argument as its value, whatever that is.
    for (int i = 0; i < switches.size(); ++i) {
        if (!valueSwitches.contains(switches.at(i)))
            continue;
        if (i + 1 == switches.size()) {
            switches.removeLast();
            break;
        }
        ++i;
    }
    return switches;
}

namespace {

// The path in a line "<prefix><path>... <outcome>" of the library, or "" for another line.
QString pathInLine(const QString& line, const QString& prefix, QString* outcome)
{
    static const QString dots = QStringLiteral("... ");
    const int end = line.lastIndexOf(dots);
    if (!line.startsWith(prefix) || end < prefix.size())
        return QString();
    *outcome = line.mid(end + dots.size()).trimmed();
    return line.mid(prefix.size(), end - prefix.size());
}

QString quotedPath(const QString& path)
{
    return QLatin1Char('"') + QDir::toNativeSeparators(path) + QLatin1Char('"');
}

}  // namespace

QString TwVantorControl::missingFileAdvice(const QStringList& initLines)
{
    QString settings;
    QStringList tried;
    for (const QString& line : initLines) {
        QString outcome;
        const QString loaded = pathInLine(line, QStringLiteral("Loading configuration from "), &outcome);
        if (!loaded.isEmpty())
            settings = loaded;
        const QString assembly = pathInLine(line, QStringLiteral("Opening assembly file "), &outcome);
        if (assembly.isEmpty())
            continue;
        if (outcome != QLatin1String("failed"))
            return QString();  // found; whatever failed then was not a missing file
        tried << assembly;
    }
    if (tried.isEmpty())
        return QString();
    const QString name = QFileInfo(tried.first()).fileName();
    QStringList folders;
    for (const QString& path : qAsConst(tried))
        folders << quotedPath(QFileInfo(path).path());
    // The head's own folder, where its settings are, is the one the user keeps files in; the
    // program's folder and the system's are an installation's.
    QString headFolder = settings.isEmpty() ? QString() : QFileInfo(settings).path();
    if (headFolder.isEmpty() || !tried.contains(QDir(headFolder).filePath(name)))
        headFolder = QFileInfo(tried.size() > 1 ? tried.at(1) : tried.first()).path();
    if (settings.isEmpty())
        settings = QDir(headFolder).filePath(QStringLiteral("settings.cfg"));
    return QCoreApplication::translate("TurntableScript",
                                       "The head control library looked for the assembly description \"%1\" in %2. "
                                       "Put the assembly description of your table (its modules and their bus ids) "
                                       "under that name into %3, and the table's settings (its serial port) into %4.")
        .arg(name, folders.join(QStringLiteral(", ")), quotedPath(headFolder), quotedPath(settings));
}

void TwVantorControl::deliverLines()
{
    QStringList lines;
    {
        std::lock_guard<std::mutex> lock(m_lines->mutex);
        lines.swap(m_lines->lines);
        m_lines->deliveryPosted = false;
    }
    for (const QString& line : lines)
        emit libraryLine(line);
}

int TwVantorControl::runWaiting(const char* name, int limitMs, bool lifecycle, const std::shared_ptr<Call>& call)
{
    if (m_waiting) {
        // A handler of the script called while an earlier call waits: one wait at a time.
        qCWarning(lcCapture) << "VANTORcontrol:" << name << "refused while" << m_waiting << "waits";
        return -1;
    }
    m_waiting = name;
    (lifecycle ? lifecycleThread() : operationThread()).post([call] { call->execute(); });
    const QPointer<TwVantorControl> self(this);
    QElapsedTimer clock;
    clock.start();
    bool done = false;
    for (;;) {
        deliverLines();
        if (call->waitFor(kWaitPollMs)) {
            done = true;
            break;
        }
        if (clock.elapsed() >= limitMs)
            break;
        QCoreApplication::processEvents();
        if (!self) {
            // Gone with its engine meanwhile: whatever the call opens is closed again.
            call->abandon();
            return -1;
        }
    }
    m_waiting = nullptr;
    deliverLines();
    if (!done && call->abandon()) {
        qCWarning(lcCapture) << "VANTORcontrol:" << name << "did not return within" << limitMs / 1000 << "s";
        return -1;
    }
    return call->result;
}

int TwVantorControl::init()
{
    if (m_context || m_waiting) {
        qCWarning(lcCapture) << "VANTORcontrol: init refused, the object is already open or waiting";
        return -1;
    }
    QStringList arguments;
    for (int i = 0; i < argumentCount(); ++i)
        arguments << argument(i).toString();
    QStringList switches = initSwitches(arguments);
    if (switches.size() != arguments.size())
        qCDebug(lcCapture) << "VANTORcontrol: init without the trailing valueless" << arguments.last();
    // Verbose, the library writes each file it tries to open and each port it tries: what a
    // failed init needs to say where it looked. A script that asks for quiet stays quiet.
    if (!switches.contains(QStringLiteral("-q")) && !switches.contains(QStringLiteral("-v")))
        switches.prepend(QStringLiteral("-v"));

    auto call = std::make_shared<Call>();
    std::vector<std::wstring> wide;
    for (const QString& text : switches)
        wide.push_back(text.toStdWString());
    call->run = [wide](Call& running) mutable {
        std::vector<wchar_t*> argv;
        for (std::wstring& text : wide)
            argv.push_back(text.data());
        argv.push_back(nullptr);
        QStringList lines;
        initLines = &lines;
        VANTORcontrol_context* context =
            VANTORcontrol_init_redirect(int(wide.size()), argv.data(), vantorControlOutput);
        initLines = nullptr;
        // The library returns while the reference moves it started still run; the script enables
        // its controls as soon as init returns, and each of its moves refuses a busy table.
        if (context && VANTORcontrol_op_wait(context, 0xFFFFFFFFu) != 0)
            qCWarning(lcCapture) << "VANTORcontrol: the reference moves did not end";
        std::lock_guard<std::mutex> lock(running.mutex);
        running.lines = lines;
        running.opened = context;
        return context ? 0 : -1;
    };
    const QPointer<TwVantorControl> self(this);
    const int result = runWaiting("init", kInitLimitMs, true, call);
    if (!self)
        return -1;  // gone with its engine meanwhile; the call closes what it opens (abandoned)
    if (result == 0) {
        std::lock_guard<std::mutex> lock(call->mutex);
        m_context = call->opened;
        return 0;
    }
    QString reason;
    QString advice;
    {
        // An init given up on may still be writing its lines.
        std::lock_guard<std::mutex> lock(call->mutex);
        if (call->done) {
            reason = call->lines.isEmpty() ? QString() : call->lines.last();
            advice = missingFileAdvice(call->lines);
        } else {
            reason = QCoreApplication::translate("TurntableScript", "its start did not end within %1 minutes")
                         .arg(kInitLimitMs / 60000);
        }
    }
    emit openFailed(reason, advice);
    return -1;
}

QString TwVantorControl::version() const
{
    int major = 0;
    int minor = 0;
    int build = 0;
    VANTORcontrol_version(&major, &minor, &build);
    return QStringLiteral("%1.%2.%3").arg(major).arg(minor).arg(build);
}

double TwVantorControl::deviceBusyState()
{
    return double(VANTORcontrol_device_busy_state(m_context));
}

double TwVantorControl::setGlobalSpeed(double factor)
{
    return VANTORcontrol_set_global_speed(m_context, factor);
}

int TwVantorControl::opGoto(double horizontal, double vertical)
{
    if (!m_context)
        return -1;
    auto call = std::make_shared<Call>();
    VANTORcontrol_context* context = m_context;
    call->run = [context, horizontal, vertical](Call&) { return VANTORcontrol_goto(context, horizontal, vertical); };
    return runWaiting("opGoto", kMoveLimitMs, false, call);
}

double TwVantorControl::hPos()
{
    return VANTORcontrol_h_pos(m_context);
}

int TwVantorControl::opWait(double ms)
{
    if (!m_context)
        return -1;
    // A negative time (the scripts give -1) waits until the bus is idle, as 0xFFFFFFFF does.
    const unsigned untilIdle = 0xFFFFFFFFu;
    const unsigned wait = !(ms >= 0) ? untilIdle : unsigned(std::min(ms, double(untilIdle - 1)));
    const int limit = wait == untilIdle ? kMoveLimitMs : int(std::min<qint64>(qint64(wait) + 60000, kMoveLimitMs));
    auto call = std::make_shared<Call>();
    VANTORcontrol_context* context = m_context;
    call->run = [context, wait](Call&) { return VANTORcontrol_op_wait(context, wait); };
    return runWaiting("opWait", limit, false, call);
}

int TwVantorControl::rcSetZero()
{
    return VANTORcontrol_rc_set_zero(m_context);
}

int TwVantorControl::rcAbort()
{
    return VANTORcontrol_rc_abort(m_context);
}

int TwVantorControl::rcGoleft()
{
    return VANTORcontrol_rc_goleft(m_context);
}

int TwVantorControl::rcGoright()
{
    return VANTORcontrol_rc_goright(m_context);
}

int TwVantorControl::rcHalt()
{
    return VANTORcontrol_rc_halt(m_context);
}

int TwVantorControl::acquire()
{
    if (!m_context)
        return -1;
    auto call = std::make_shared<Call>();
    VANTORcontrol_context* context = m_context;
    call->run = [context](Call&) { return VANTORcontrol_acquire(context); };
    return runWaiting("acquire", kAcquireLimitMs, false, call);
}
