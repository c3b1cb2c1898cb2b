// The head-control object of a turntable script: what createVantorControl() gives the "vantor"
// script, a bridge to the head control library VANTORcontrol (headcontrol/VANTORcontrol.h). Each
// script method calls the library function of the same meaning on the object's context:
//   init(switches...)  VANTORcontrol_init_redirect   0 or -1; returns when the reference moves
//                      the library starts have ended (VANTORcontrol_op_wait until idle)
//   version()          VANTORcontrol_version         "1.10.0"
//   deviceBusyState()  VANTORcontrol_device_busy_state  bit n: bus id n busy; -1 on failure
//   setGlobalSpeed(f)  VANTORcontrol_set_global_speed   the previous factor
//   opGoto(h, v)       VANTORcontrol_goto            0 or -1
//   hPos()             VANTORcontrol_h_pos           degrees; 0 when unknown
//   opWait(ms)         VANTORcontrol_op_wait         a negative ms: until the bus is idle
//   rcSetZero(), rcAbort(), rcGoleft(), rcGoright(), rcHalt(), acquire()   0 or -1
// Before a successful init, and after the end, every method answers what the library answers for
// no context. The context is ended (VANTORcontrol_deinit) when the object goes, which is when the
// script host unloads the script (the object belongs to the script's engine).
//
// Threads. The object lives on the GUI thread, where the script calls it. Calls that wait for the
// head (init: port search and bus discovery; opGoto, opWait and acquire: moves and camera times)
// run on a worker thread while the calling thread processes its events, so the window stays
// responsive and the script's timers and buttons go on; each such wait is bounded (kInitLimitMs,
// kMoveLimitMs, kAcquireLimitMs). Meanwhile a second waiting call of a script handler is refused
// (-1): one waiting call at a time. The other calls only queue bus commands or read state, run on
// the calling thread, and so reach the head while a wait runs (rcAbort stops the moving drives,
// which ends an opWait(-1)). The library is thread-safe (headcontrol/README.md).
//
// The library's waiting calls run on two process-wide threads: one for the initialisation and the
// end of contexts (so a new init waits until an earlier context has closed its port, and an end
// never waits behind a move), one for moves, waits and shots. An end happens there without the
// GUI waiting for it (the process waits for it as it exits); it parks the drives only where the
// script's switches ask for it (the shipped script stays, "-n"), and a running wait of the context
// ends at once, since the deinitialisation signals the library's abort event first.
//
// The library is started verbose ("-v" before the script's switches, unless they hold "-q" or "-v"),
// so that its lines say which files and ports it tried. Its text (VANTORcontrol_init_redirect) has
// no context; every line of it reaches every live object as libraryLine(), and the category
// lcCapture. A failed init names the library's last line in openFailed(), with advice where the
// library's lines show a file it looked for in vain.
#pragma once

#include <QObject>
#include <QScriptable>
#include <QString>

#include <memory>

struct VANTORcontrol_context;
struct TwVantorControlLines;

class TwVantorControl : public QObject, protected QScriptable {
    Q_OBJECT
public:
    // How long the calling thread waits for the library's calls. The initialisation may search
    // every serial port that opens and, on each, ask 32 bus ids twice for half a second.
    static constexpr int kInitLimitMs = 10 * 60 * 1000;
    // VANTORcontrol_goto waits for an idle bus twice, op_wait once, each at most 30 minutes.
    static constexpr int kMoveLimitMs = 2 * 30 * 60 * 1000 + 60 * 1000;
    // The camera times of the settings, and at most a minute for each relay module.
    static constexpr int kAcquireLimitMs = 10 * 60 * 1000;

    explicit TwVantorControl(QObject* parent = nullptr);
    // Ends the context (asynchronously, see the header comment).
    ~TwVantorControl() override;

    // The switches the script gave, without a value switch ("-c", "-s", "-o") that stands last
    // with no value: the library refuses such a command line, while the shipped "vantor" script
    // (and the copies users have of it) ends its switches with a bare "-o", which the library's
    // own command-line description says is ignored in the last position.
    static QStringList initSwitches(const QStringList& scriptArguments);
    // What to put where, from the lines a failed init wrote, where they show that the assembly
    // description was found in none of the folders tried ("Opening assembly file ... failed" for
    // each): names the file, the folders tried, and the head's folder (that of its settings) as
    // the place for it and for the settings. "" otherwise.
    static QString missingFileAdvice(const QStringList& initLines);

    // The script's methods. init takes any number of switches (texts).
    Q_INVOKABLE int init();
    Q_INVOKABLE QString version() const;
    Q_INVOKABLE double deviceBusyState();
    Q_INVOKABLE double setGlobalSpeed(double factor);
    Q_INVOKABLE int opGoto(double horizontal, double vertical);
    Q_INVOKABLE double hPos();
    Q_INVOKABLE int opWait(double ms);
    Q_INVOKABLE int rcSetZero();
    Q_INVOKABLE int rcAbort();
    Q_INVOKABLE int rcGoleft();
    Q_INVOKABLE int rcGoright();
    Q_INVOKABLE int rcHalt();
    Q_INVOKABLE int acquire();

signals:
    // A line the library wrote, without its line end.
    void libraryLine(const QString& line);
    // init failed; reason is the library's last line (may be empty), advice what
    // missingFileAdvice makes of its lines (may be empty).
    void openFailed(const QString& reason, const QString& advice);

private slots:
    // Emits the lines the library wrote since the last time, in order.
    void deliverLines();

private:
    struct Call;
    // Runs call on a worker (the lifecycle one for init) and waits for it with the events running,
    // at most limitMs. -1 when refused, on time-out or without a context.
    int runWaiting(const char* name, int limitMs, bool lifecycle, const std::shared_ptr<Call>& call);

    // The open context, null before init and after the end.
    VANTORcontrol_context* m_context = nullptr;
    // The waiting call that runs, or null.
    const char* m_waiting = nullptr;
    std::shared_ptr<TwVantorControlLines> m_lines;
};
