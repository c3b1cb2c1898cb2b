/*
 * Lets a text file change, while a daemon runs, how long its operations are delayed and which of
 * them are held. A text is parsed whole and swapped in under m_mutex; the outcome and the
 * operations now held go to an answer file beside it. begin() sets the watch and reads the first
 * version, then startWatching() starts the thread that takes later ones, and the destructor ends
 * it through a pipe. Operations wait in answerSlowly() and holdWhileBlocked(), which a new version
 * wakes through m_changed.
 */
#include "control.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <fnmatch.h>
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace skewfs {

namespace {

// How often a wait looks whether the daemon stops or its asker goes: libfuse tells neither.
constexpr std::chrono::milliseconds lookInterval(50);

// More than any control file a test writes.
constexpr size_t maximumControlBytes = 65536;

// Carriage returns count as blanks, so files with CRLF line ends read alike. A text of blanks only
// becomes empty.
std::string trimmed(const std::string& text)
{
    const size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos)
        return std::string();
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

// Whether the thread that asked is gone or being killed: its /proc entry is gone or a zombie, or
// SIGKILL waits for it (the kernel gives every thread of a killed process one).
bool askerGoing(pid_t asker)
{
    // Without a thread to look at, the wait ends only for its other reasons.
    if (asker <= 0)
        return false;
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%ld/status", long(asker));
    const int descriptor = ::open(path, O_RDONLY | O_CLOEXEC);
    // Other failures, such as too many open files, say nothing about the asker, so the wait goes
    // on.
    if (descriptor < 0)
        return errno == ENOENT || errno == ESRCH;
    char buffer[4096];
    const ssize_t length = ::read(descriptor, buffer, sizeof buffer - 1);
    // Saved before close() can change it. A thread that ends between open() and read() shows as
    // ESRCH here.
    const int error = errno;
    ::close(descriptor);
    if (length <= 0)
        return length == 0 || error == ESRCH;
    buffer[length] = '\0';
    // The masks in the status file have signal n at bit n - 1. SIGKILL is 9, so its bit is 0x100
    // and a mask of 0000000000000100 means that it waits.
    const unsigned long long kill = 1ULL << (SIGKILL - 1);
    // strchr() stops on the newline itself, which is stepped over below; after the last one it
    // gives null and ends the loop.
    for (const char* line = buffer; line; line = std::strchr(line, '\n')) {
        if (*line == '\n')
            ++line;
        if (std::strncmp(line, "State:", 6) == 0) {
            const char* state = line + 6 + std::strspn(line + 6, " \t");
            if (*state == 'Z' || *state == 'X')
                return true;
        } else if (std::strncmp(line, "SigPnd:", 7) == 0 || std::strncmp(line, "ShdPnd:", 7) == 0) {
            // SigPnd holds the signals for this thread alone, ShdPnd those for the whole process.
            if (std::strtoull(line + 7, nullptr, 16) & kill)
                return true;
        }
    }
    return false;
}

// Sets the error only when it returns false.
bool readWhole(const std::string& file, std::string& text, int& error)
{
    const int descriptor = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) {
        error = errno;
        return false;
    }
    text.clear();
    char buffer[4096];
    while (true) {
        const ssize_t count = ::read(descriptor, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0) {
            error = errno;
            ::close(descriptor);
            return false;
        }
        if (count == 0)
            break;
        text.append(buffer, size_t(count));
        // Stops once the limit is passed, not at it: the text is then too long for parseControl(),
        // which refuses it instead of taking a cut one.
        if (text.size() > maximumControlBytes)
            break;
    }
    ::close(descriptor);
    return true;
}

bool writeWhole(int descriptor, const std::string& text)
{
    size_t written = 0;
    while (written < text.size()) {
        const ssize_t count = ::write(descriptor, text.data() + written, text.size() - written);
        if (count < 0 && errno == EINTR)
            continue;
        // A write of nothing counts as failure, as trying again could go on forever.
        if (count <= 0)
            return false;
        written += size_t(count);
    }
    return true;
}

} // namespace

// Leaves the result alone on failure. strtol() sets errno only on overflow and the like, so it is
// cleared first; "50ms" fails at the "m", and a text without digits leaves end at its start.
bool parseMilliseconds(const char* text, long& milliseconds)
{
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || value < 0 || value > maximumDelayMs)
        return false;
    milliseconds = value;
    return true;
}

// Returns an empty string for a good text, otherwise what is wrong with it. Settings and serial
// are written only at the very end, so a refused text changes neither.
std::string parseControl(const std::string& text, const Settings& start, Settings& settings,
                         unsigned long& serial)
{
    Settings given;
    // Only the delay is carried over from the start. Blocks hold just as long as the file lists
    // them, and a text without a delay line goes back to the starting delay.
    given.delayMs = start.delayMs;
    unsigned long givenSerial = 0;
    if (text.size() > maximumControlBytes)
        return "longer than " + std::to_string(maximumControlBytes) + " bytes";
    size_t lineStart = 0;
    // Blank lines and comments are counted as well, so the number in a message is the one an
    // editor shows.
    for (int number = 1; lineStart < text.size(); ++number) {
        size_t lineEnd = text.find('\n', lineStart);
        if (lineEnd == std::string::npos)
            lineEnd = text.size();
        const std::string line = trimmed(text.substr(lineStart, lineEnd - lineStart));
        lineStart = lineEnd + 1;
        if (line.empty() || line[0] == '#')
            continue;
        const size_t space = line.find_first_of(" \t");
        const std::string keyword = line.substr(0, space);
        // Only the first blank separates, so a pattern may contain blanks: "block my file.txt"
        // gives "my file.txt".
        const std::string value = space == std::string::npos ? std::string() : trimmed(line.substr(space));
        const std::string where = "line " + std::to_string(number) + ": ";
        if (keyword != "serial" && keyword != "delay" && keyword != "block" && keyword != "block-open")
            return where + "unknown setting \"" + keyword + "\"";
        if (value.empty())
            return where + "\"" + keyword + "\" needs a value";
        if (keyword == "serial") {
            char* end = nullptr;
            errno = 0;
            const unsigned long parsed = std::strtoul(value.c_str(), &end, 10);
            // strtoul() accepts a minus sign and wraps the number round, so "-1" has to be caught
            // by its first character. A value without digits leaves end on a character that is not
            // the terminator.
            if (errno != 0 || *end != '\0' || value[0] == '-')
                return where + "not a serial number: \"" + value + "\"";
            givenSerial = parsed;
        } else if (keyword == "delay") {
            if (!parseMilliseconds(value.c_str(), given.delayMs))
                return where + "not a number of milliseconds from 0 to " + std::to_string(maximumDelayMs)
                     + ": \"" + value + "\"";
        } else if (keyword == "block") {
            // Block lines add up, while a later delay or serial line replaces an earlier one.
            given.blockedReads.push_back(value);
        } else {
            given.blockedOpens.push_back(value);
        }
    }
    settings = given;
    serial = givenSerial;
    return std::string();
}

bool matches(const std::string& pattern, const std::string& path)
{
    if (pattern.find('/') != std::string::npos)
        return ::fnmatch(pattern.c_str(), path.c_str(), FNM_PATHNAME) == 0;
    const size_t slash = path.rfind('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    return ::fnmatch(pattern.c_str(), name.c_str(), 0) == 0;
}

Control::Control(const Settings& start, const std::string& file)
    : m_start(start)
    , m_file(file)
    , m_settings(start)
{
}

Control::~Control()
{
    // The byte makes the pipe readable and so ends the endless poll() in watch(). The thread is
    // joined before the descriptors it uses are closed.
    if (m_watcher.joinable()) {
        const char stop = 's';
        while (::write(m_stopPipe[1], &stop, 1) < 0 && errno == EINTR) {
        }
        m_watcher.join();
    }
    for (const int descriptor : {m_inotify, m_stopPipe[0], m_stopPipe[1]}) {
        if (descriptor >= 0)
            ::close(descriptor);
    }
}

// Returns 0 when ready, 1 when the watch or the answer file cannot be set up, and 2 when the
// control file is unreadable or refused. A missing control file is no error: the starting settings
// hold until one appears.
int Control::begin(std::string& why)
{
    if (m_file.empty())
        return 0;
    const size_t slash = m_file.rfind('/');
    // "ctl" gives ".", "/ctl" gives "/" and "/tmp/ctl" gives "/tmp". The folder is watched because
    // a watch on the file would stay with the old one when it is replaced.
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : m_file.substr(0, slash);
    m_inotify = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    if (m_inotify < 0 || ::pipe2(m_stopPipe, O_CLOEXEC) != 0) {
        why = std::string("cannot watch the control file (") + std::strerror(errno) + ")";
        return 1;
    }
    // A writer replaces the file (renames it into place, or links it there as Qt's QSaveFile does
    // a file it wrote unnamed) or writes it and closes it: only then is it whole. A file created
    // in place is empty at first, which says what no file says. The watch comes before the first
    // reading, so that no version is missed.
    if (::inotify_add_watch(m_inotify, folder.c_str(), IN_CLOSE_WRITE | IN_MOVED_TO | IN_CREATE) < 0) {
        why = std::string("cannot watch the control file's folder (") + std::strerror(errno) + ")";
        return 1;
    }
    std::string text;
    int error = 0;
    std::lock_guard<std::mutex> lock(m_mutex);
    if (readWhole(m_file, text, error)) {
        if (!takeLocked(text, why))
            return 2;
    } else if (error != ENOENT) {
        why = std::string("unreadable: ") + std::strerror(error);
        return 2;
    }
    writeAnswerLocked();
    if (m_answerFailed) {
        why = "cannot write the answer file " + m_file + ".answer";
        return 1;
    }
    return 0;
}

// Call it after begin(). Changes made between the two wait in the inotify queue, and without a
// control file there is no thread.
void Control::startWatching()
{
    if (m_inotify >= 0)
        m_watcher = std::thread([this] { watch(); });
}

// Set without the lock, so it belongs before the first operation. It is called with m_mutex held
// and must not come back into a method that takes it.
void Control::setStopping(std::function<bool()> stopping)
{
    m_stopping = std::move(stopping);
}

// The lock is held on entry and on return, and released only while sleeping. A passed deadline
// counts as done. After each sleep, stopping and a vanished asker are looked at before the
// condition is tried again.
template <typename Done>
Control::Waited Control::waitUntil(std::unique_lock<std::mutex>& lock, Clock::time_point deadline,
                                   pid_t asker, Done done)
{
    while (true) {
        if (done())
            return Waited::Done;
        const Clock::time_point now = Clock::now();
        if (now >= deadline)
            return Waited::Done;
        // Sleeps at most 50 ms at a time. Taking the smaller value also copes with a deadline of
        // time_point::max(), to which nothing is added.
        m_changed.wait_until(lock, std::min(deadline, now + lookInterval));
        if (m_stopping && m_stopping())
            return Waited::Stopping;
        if (askerGoing(asker))
            return Waited::AskerGone;
    }
}

int Control::answerAfter(Waited waited)
{
    // What the asker gets: the answer itself, or why it waited in vain.
    switch (waited) {
    case Waited::Done:
        return 0;
    case Waited::Stopping:
        return -EIO;
    case Waited::AskerGone:
        return -EINTR;
    }
    return 0;
}

int Control::answerSlowly(pid_t asker)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    if (m_settings.delayMs == 0)
        return 0;
    // Fixed at the start: a new delay taken meanwhile applies to later operations only. The
    // condition below is never true, so the deadline is the regular end.
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(m_settings.delayMs);
    return answerAfter(waitUntil(lock, deadline, asker, [] { return false; }));
}

int Control::holdWhileBlocked(Operation operation, const char* path, pid_t asker)
{
    // "/a/b.txt" becomes "a/b.txt", so patterns are written without the leading slash.
    const std::string below = path[0] == '/' ? path + 1 : path;
    std::unique_lock<std::mutex> lock(m_mutex);
    // Looks at m_settings afresh at each call, so a new version without the pattern releases the
    // operation.
    const auto blocked = [this, operation, &below] {
        const std::vector<std::string>& patterns =
            operation == Operation::Read ? m_settings.blockedReads : m_settings.blockedOpens;
        return std::any_of(patterns.begin(), patterns.end(),
                           [&below](const std::string& pattern) { return matches(pattern, below); });
    };
    if (!blocked())
        return 0;
    const std::string held = (operation == Operation::Read ? "read " : "open ") + below;
    // Counted, as several askers may be held on the same path. The answer file is written before
    // the wait, so that a test can see the operation held and then release it.
    ++m_held[held];
    writeAnswerLocked();
    const Waited waited = waitUntil(lock, Clock::time_point::max(), asker, [&blocked] { return !blocked(); });
    // Done however the wait ended, so that an operation given up does not stay listed.
    if (--m_held[held] == 0)
        m_held.erase(held);
    writeAnswerLocked();
    return answerAfter(waited);
}

void Control::readControlFile()
{
    std::string text;
    int error = 0;
    // Read before the lock is taken, so that operations need not wait for the disk.
    if (!readWhole(m_file, text, error))
        return; // gone again already: the next version is told anew
    std::lock_guard<std::mutex> lock(m_mutex);
    std::string why;
    if (!takeLocked(text, why))
        std::fprintf(stderr, "skewfs: %s: %s\n", m_file.c_str(), why.c_str());
    writeAnswerLocked();
}

// The caller holds m_mutex. A refused text leaves the settings in force and changes only the
// answer.
bool Control::takeLocked(const std::string& text, std::string& why)
{
    Settings settings;
    unsigned long serial = 0;
    why = parseControl(text, m_start, settings, serial);
    if (!why.empty()) {
        // The serial of a refused text, where its line can be read, so that its writer hears.
        unsigned long refusedSerial = 0;
        const size_t at = text.find("serial ");
        if (at != std::string::npos && (at == 0 || text[at - 1] == '\n'))
            refusedSerial = std::strtoul(text.c_str() + at + 7, nullptr, 10);
        m_answer = "refused " + std::to_string(refusedSerial) + ": " + why;
        return false;
    }
    m_settings = settings;
    m_answer = "taken " + std::to_string(serial);
    m_changed.notify_all();
    return true;
}

// The caller holds m_mutex, which also keeps two threads from writing the same temporary file.
// After serial 7 with one read held, the text is "taken 7" and then "held read a.txt".
void Control::writeAnswerLocked()
{
    if (m_file.empty())
        return;
    std::string text = m_answer + "\n";
    for (const auto& held : m_held) {
        for (int i = 0; i < held.second; ++i)
            text += "held " + held.first + "\n";
    }
    // Replaced whole, so that a reader never sees half of it.
    const std::string answer = m_file + ".answer";
    const std::string written = answer + ".new";
    const int descriptor = ::open(written.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    bool done = descriptor >= 0 && writeWhole(descriptor, text);
    // Some write errors show only at close(), so its result counts too.
    if (descriptor >= 0)
        done = ::close(descriptor) == 0 && done;
    done = done && ::rename(written.c_str(), answer.c_str()) == 0;
    // Reported once for a run of failures; the next success arms the message again.
    if (!done && !m_answerFailed)
        std::fprintf(stderr, "skewfs: cannot write %s (%s)\n", answer.c_str(), std::strerror(errno));
    m_answerFailed = !done;
}

void Control::watch()
{
    const size_t slash = m_file.rfind('/');
    const std::string name = slash == std::string::npos ? m_file : m_file.substr(slash + 1);
    // Aligned because the bytes are read as inotify_event structures below.
    alignas(struct inotify_event) char buffer[8192];
    while (true) {
        struct pollfd waits[2] = {{m_inotify, POLLIN, 0}, {m_stopPipe[0], POLLIN, 0}};
        if (::poll(waits, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            std::fprintf(stderr, "skewfs: cannot wait for the control file (%s)\n", std::strerror(errno));
            return;
        }
        // Looked at first, so a stop wins over changes still waiting.
        if (waits[1].revents != 0)
            return;
        bool again = false;
        // Empties the queue until the nonblocking read has nothing more, so a burst of events
        // leads to a single reading of the file.
        while (true) {
            const ssize_t length = ::read(m_inotify, buffer, sizeof buffer);
            if (length <= 0)
                break;
            for (ssize_t at = 0; at < length;) {
                const auto* event = reinterpret_cast<const struct inotify_event*>(buffer + at);
                // After an overflow events are lost, so the file is read in case its own was among
                // them. The answer file and its temporary lie in the same folder, but their names
                // differ, so writing them does not set off another round.
                if ((event->mask & IN_Q_OVERFLOW) || (event->len > 0 && name == event->name))
                    again = true;
                // Events vary in length: the name, with its padding, follows the fixed part.
                at += ssize_t(sizeof(struct inotify_event) + event->len);
            }
        }
        if (again)
            readControlFile();
    }
}

} // namespace skewfs
