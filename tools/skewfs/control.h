// What a test changes of a mounted share: how slowly its server answers and which files' reads or
// opens it does not answer, read from a small control file outside the mirrored folder and the
// mount point whenever that file is written anew, and acknowledged in an answer file beside it.
//
// The control file holds one setting a line ("#" begins a comment):
//   serial N          a number the answer repeats, so that a writer knows its version was taken
//   delay MS          every getattr (and so every lookup of a name), opendir and readdir waits MS
//                     milliseconds before it answers, 0 to maximumDelayMs
//   block PATTERN     a read of a file whose name matches waits until no such line is left
//   block-open PATTERN  an open of a file whose name matches waits alike
// A PATTERN without "/" is matched (fnmatch) against the file's name, one with "/" against its
// path below the share's root. The file says the whole state: a delay it leaves out is the one of
// the command line, a block it leaves out is released. A file with a bad line is refused whole and
// changes nothing.
//
// The answer file (the control file's name with ".answer") is replaced, never written in place:
//   taken SERIAL              or   refused SERIAL: line N: why
//   held read PATH            one line for each read or open waiting at a block now, PATH below
//   held open PATH            the share's root
// It is written at start, after each reading of the control file and whenever an operation begins
// or ends waiting at a block.
//
// Threads: the watcher thread reads the control file; libfuse's worker threads wait in
// answerSlowly() and holdWhileBlocked(); one mutex guards the settings, the held operations and the
// writing of the answer. A wait ends early, with an error for its operation, when the daemon stops
// or the process that asked is killed (a process killed in a FUSE request it already sent waits
// for the answer, unkillable, and would hold its files, the test's mount among them, for ever).
#pragma once

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace skewfs {

// A minute: slower than any share a program should wait for, short enough for a test's limits.
constexpr long maximumDelayMs = 60000;

struct Settings {
    long delayMs = 0;
    std::vector<std::string> blockedReads;
    std::vector<std::string> blockedOpens;
};

// A number of milliseconds from 0 to maximumDelayMs, as --delay and "delay" take it.
bool parseMilliseconds(const char* text, long& milliseconds);

// The settings a control text gives over those of the command line (start), and its serial (0
// when it has none). Empty when taken; else why not, naming the line.
std::string parseControl(const std::string& text, const Settings& start, Settings& settings,
                         unsigned long& serial);

// Whether PATTERN names the file at path (below the share's root, without a leading "/").
bool matches(const std::string& pattern, const std::string& path);

enum class Operation { Read, Open };

class Control {
public:
    // Without a control file (file empty) the settings stay those of the command line.
    Control(const Settings& start, const std::string& file);
    ~Control();
    Control(const Control&) = delete;
    Control& operator=(const Control&) = delete;

    // Watches the control file and takes it as it is now (a missing file changes nothing). 0, or
    // the daemon's exit status and why: 2 for a file that cannot be read or says something wrong,
    // 1 where it cannot be watched or answered.
    int begin(std::string& why);
    // The watcher thread, taking each new version of the control file; made by the thread that
    // should not take signals (it inherits the signal mask). Joined by the destructor.
    void startWatching();
    // Asked by the waits: whether the daemon is stopping. Set before any request comes.
    void setStopping(std::function<bool()> stopping);

    // Waits the delay asked for. 0, or -errno when the wait was given up.
    int answerSlowly(pid_t asker);
    // Waits while path (FUSE's, with its leading "/") matches a block of that operation. 0, or
    // -errno when the wait was given up.
    int holdWhileBlocked(Operation operation, const char* path, pid_t asker);

private:
    using Clock = std::chrono::steady_clock;
    enum class Waited { Done, Stopping, AskerGone };
    static int answerAfter(Waited waited);

    template <typename Done>
    Waited waitUntil(std::unique_lock<std::mutex>& lock, Clock::time_point deadline, pid_t asker, Done done);
    void readControlFile();
    bool takeLocked(const std::string& text, std::string& why);
    void writeAnswerLocked();
    void watch();

    const Settings m_start;
    const std::string m_file;
    std::function<bool()> m_stopping;
    int m_inotify = -1;
    int m_stopPipe[2] = {-1, -1};
    std::thread m_watcher;

    // Guards everything below, and the answer file.
    std::mutex m_mutex;
    std::condition_variable m_changed;
    Settings m_settings;
    std::string m_answer = "taken 0";
    // What waits at a block now ("read PATH", "open PATH"), how many times.
    std::map<std::string, int> m_held;
    bool m_answerFailed = false;
};

} // namespace skewfs
