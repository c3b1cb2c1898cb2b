// The serial port over a real pseudo-terminal: the test holds the master side (the "head"), the
// port under test opens the slave by its path, as it would open /dev/ttyUSB0.
#include "platform/serialport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <linux/serial.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <termios.h>
#include <unistd.h>

using namespace platform;

namespace {

using Clock = std::chrono::steady_clock;

// The cast cuts off the fraction, so 49.9 ms counts as 49. Checks on a minimum wait therefore
// allow at least one millisecond less than the timeout asked for.
long ElapsedMs(Clock::time_point since)
{
    return long(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count());
}

// Asks for the kernel's own thread number through syscall, because that is the number that names
// the thread's directory under /proc/self/task; a pthread_t would not serve there.
pid_t CurrentTid()
{
    return static_cast<pid_t>(syscall(SYS_gettid));
}

// Until the thread (once it has told its id) sleeps in the kernel, as a thread blocked in its
// poll does; seen twice, a while apart. False after five seconds.
bool WaitUntilAsleep(const std::atomic<pid_t>& tid)
{
    const auto asleep = [&] {
        // Zero means that the thread has not stored its id yet, so there is no entry to look up.
        if (tid == 0)
            return false;
        // A thread that has already ended has no entry here; the read then fails and counts as not
        // asleep.
        std::ifstream stat("/proc/self/task/" + std::to_string(tid) + "/stat");
        std::string line;
        if (!std::getline(stat, line))
            return false;
        // Searching from the end copes with a command name that itself holds a ')' or blanks. In
        // "123 (a b) S 1" the last ')' is at index 8 and the state letter two further on, at 10.
        const size_t close = line.rfind(')');  // the state follows the command name
        return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'S';
    };
    // Five seconds is half the 10000 ms that the tests give their blocked calls, so a thread that
    // does block is still inside its call when the answer comes.
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    while (Clock::now() < deadline) {
        if (asleep()) {
            // A single sighting may catch a thread that sleeps briefly on its way into the call;
            // one still asleep 20 ms later has most likely reached the long wait.
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            if (asleep())
                return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

class SerialPortTest : public ::testing::Test {
protected:
    // A failed ASSERT here keeps the test body from running, but TearDown still runs. That is why
    // both descriptors start at -1 and are checked before they are closed.
    void SetUp() override
    {
        char name[256] = {};
        // The test keeps the slave descriptor too. It gives the tests a way to read the line
        // settings back, and the slave side stays open while the port under test is closed and
        // opened again.
        ASSERT_EQ(openpty(&m_master, &m_slave, name, nullptr, nullptr), 0) << std::strerror(errno);
        m_slavePath = name;
        // Raw on the master side too, so that nothing translates the bytes on their way back.
        termios tio{};
        ASSERT_EQ(tcgetattr(m_master, &tio), 0);
        cfmakeraw(&tio);
        ASSERT_EQ(tcsetattr(m_master, TCSANOW, &tio), 0);
        // The new flag is added to those already set. With it a read of the master returns at once
        // even if poll reported data that is no longer there, so ReadFromPort keeps to its
        // deadline.
        ASSERT_EQ(fcntl(m_master, F_SETFL, fcntl(m_master, F_GETFL) | O_NONBLOCK), 0);
    }

    void TearDown() override
    {
        CloseMaster();
        if (m_slave >= 0)
            ::close(m_slave);
    }

    // Setting the member to -1 makes a second call harmless. Tests that close the master early to
    // play a vanished port rely on this, as TearDown calls it again and must not close a number
    // that may since belong to another file.
    void CloseMaster()
    {
        if (m_master >= 0)
            ::close(m_master);
        m_master = -1;
    }

    // The bytes must fit the terminal's buffer in one go, since a short write fails the check. A
    // failed ASSERT leaves only this helper, not the test that called it, and is allowed here
    // because the function returns void.
    void WriteToPort(const std::string& bytes)
    {
        ASSERT_EQ(::write(m_master, bytes.data(), bytes.size()), ssize_t(bytes.size()));
    }

    // Everything the port wrote, until `expected` bytes came or a second passed.
    std::string ReadFromPort(size_t expected)
    {
        std::string got;
        const auto deadline = Clock::now() + std::chrono::seconds(1);
        // The size is a lower limit, not a cap: one read may bring up to 256 bytes, so the result
        // can be longer than expected. Callers compare the whole string, and surplus bytes fail
        // the test.
        while (got.size() < expected && Clock::now() < deadline) {
            // Waiting in slices of 50 ms brings the loop back to its deadline regularly, even if
            // nothing ever arrives.
            pollfd p{m_master, POLLIN, 0};
            if (poll(&p, 1, 50) <= 0)
                continue;
            char buffer[256];
            const ssize_t n = ::read(m_master, buffer, sizeof buffer);
            if (n > 0)
                got.append(buffer, size_t(n));
        }
        return got;
    }

    // Everything the port can read, until `expected` bytes came or a second passed.
    static std::string ReadAll(SerialPort& port, size_t expected)
    {
        std::string got;
        const auto deadline = Clock::now() + std::chrono::seconds(1);
        while (got.size() < expected && Clock::now() < deadline) {
            // Every result but Readable leads to another try, so a port that is gone or woken uses
            // up the full second and yields whatever was read before.
            if (port.WaitReadable(50) != SerialPort::WaitResult::Readable)
                continue;
            char buffer[256];
            const long n = port.Read(buffer, sizeof buffer);
            // A negative count is an error and ends the loop, while 0 only means nothing was there
            // and appends nothing.
            if (n < 0)
                break;
            got.append(buffer, size_t(n));
        }
        return got;
    }

    int m_master = -1;
    int m_slave = -1;
    std::string m_slavePath;
};

}  // namespace

TEST_F(SerialPortTest, OpenAndCloseAPseudoTerminal)
{
    SerialPort port;
    EXPECT_FALSE(port.IsOpen());
    ASSERT_TRUE(port.Open(m_slavePath)) << port.LastError();
    EXPECT_TRUE(port.IsOpen());
    EXPECT_EQ(port.Path(), m_slavePath);
    EXPECT_TRUE(port.LastError().empty());
    port.Close();
    EXPECT_FALSE(port.IsOpen());
    port.Close();  // twice is harmless
    // Opening again on the same object shows that Close gave up whatever claim makes a second Open
    // of the path fail.
    ASSERT_TRUE(port.Open(m_slavePath)) << port.LastError() << " (opened again)";
}

TEST_F(SerialPortTest, LineIsRaw19200_8N1WithReceiverOn)
{
    SerialPort port;
    ASSERT_TRUE(port.Open(m_slavePath)) << port.LastError();
    termios tio{};
    // The settings belong to the terminal and not to one descriptor, so what the port set through
    // its own descriptor is visible through this one.
    ASSERT_EQ(tcgetattr(m_slave, &tio), 0);  // read back through our own descriptor
    EXPECT_EQ(cfgetispeed(&tio), speed_t(B19200));
    EXPECT_EQ(cfgetospeed(&tio), speed_t(B19200));

    struct Row {
        const char* name;
        bool actual;
        bool expected;
    };
    // Each setting is reduced to a plain yes or no before it is compared, so one loop can check
    // them all and name the one that is wrong. VMIN 0 with VTIME 0 makes a raw read return at once
    // with what is there, possibly nothing.
    const Row rows[] = {
        {"8 data bits", (tio.c_cflag & CSIZE) == CS8, true},
        {"parity", (tio.c_cflag & PARENB) != 0, false},
        {"2 stop bits", (tio.c_cflag & CSTOPB) != 0, false},
        {"CLOCAL", (tio.c_cflag & CLOCAL) != 0, true},
        {"CREAD", (tio.c_cflag & CREAD) != 0, true},
        {"CRTSCTS", (tio.c_cflag & CRTSCTS) != 0, false},
        {"IXON", (tio.c_iflag & IXON) != 0, false},
        {"IXOFF", (tio.c_iflag & IXOFF) != 0, false},
        {"IXANY", (tio.c_iflag & IXANY) != 0, false},
        {"ICRNL (CR would become LF)", (tio.c_iflag & ICRNL) != 0, false},
        {"IGNCR", (tio.c_iflag & IGNCR) != 0, false},
        {"ISTRIP", (tio.c_iflag & ISTRIP) != 0, false},
        {"OPOST", (tio.c_oflag & OPOST) != 0, false},
        {"ICANON", (tio.c_lflag & ICANON) != 0, false},
        {"ECHO", (tio.c_lflag & ECHO) != 0, false},
        {"ISIG", (tio.c_lflag & ISIG) != 0, false},
        {"IEXTEN", (tio.c_lflag & IEXTEN) != 0, false},
        {"VMIN 0", tio.c_cc[VMIN] == 0, true},
        {"VTIME 0", tio.c_cc[VTIME] == 0, true},
    };
    for (const Row& row : rows)
        EXPECT_EQ(row.actual, row.expected) << row.name;
}

TEST_F(SerialPortTest, BytesTravelBothWaysUnchanged)
{
    SerialPort port;
    ASSERT_TRUE(port.Open(m_slavePath)) << port.LastError();

    // Every byte value, CR and the control characters included.
    std::string all;
    // Values from 128 up become negative where char is signed, but the bit pattern is kept, and
    // the bit pattern is what travels.
    for (int i = 0; i < 256; ++i)
        all.push_back(char(i));

    // All 256 values go through because a line that is not fully raw would alter or swallow some:
    // 0x03 could raise a signal, 0x13 could stop output and 0x0D could turn into 0x0A.
    WriteToPort(all);
    EXPECT_EQ(ReadAll(port, all.size()), all);

    EXPECT_EQ(port.Write(all.data(), all.size(), 1000), long(all.size()));
    EXPECT_EQ(ReadFromPort(all.size()), all);

    // The literal is split so that the hex escape ends after 01; written in one piece, the
    // following 0 would be taken as another hex digit. The frame is four bytes long.
    const std::string frame = "\x01" "0w\r";
    EXPECT_EQ(port.Write(frame.data(), frame.size(), 1000), long(frame.size()));
    EXPECT_EQ(ReadFromPort(frame.size()), frame);
    // Writing nothing is a success with a count of 0, not an error.
    EXPECT_EQ(port.Write(frame.data(), 0, 1000), 0);
}

TEST_F(SerialPortTest, ReadWithNothingThereReturnsZeroAtOnce)
{
    SerialPort port;
    ASSERT_TRUE(port.Open(m_slavePath)) << port.LastError();
    char buffer[16];
    const auto start = Clock::now();
    // An idle line gives 0, which must stay distinct from the -1 for a closed or vanished port:
    // ReadAll goes on after the one and stops at the other.
    EXPECT_EQ(port.Read(buffer, sizeof buffer), 0);
    EXPECT_LT(ElapsedMs(start), 500);
}

TEST_F(SerialPortTest, WaitReadableTimesOut)
{
    SerialPort port;
    ASSERT_TRUE(port.Open(m_slavePath)) << port.LastError();
    for (uint32_t timeoutMs : {0u, 50u, 150u}) {
        SCOPED_TRACE(timeoutMs);
        const auto start = Clock::now();
        EXPECT_EQ(port.WaitReadable(timeoutMs), SerialPort::WaitResult::Timeout);
        const long elapsed = ElapsedMs(start);
        // The conversion to long comes before the subtraction. For a timeout of 0 the limit is
        // then -1, whereas 0u - 1 would wrap round to 4294967295 and the check could not pass.
        EXPECT_GE(elapsed, long(timeoutMs) - 1);
        EXPECT_LT(elapsed, long(timeoutMs) + 1000);  // bounded, with room for a loaded machine
    }
    WriteToPort("x");
    EXPECT_EQ(port.WaitReadable(1000), SerialPort::WaitResult::Readable);
}

TEST_F(SerialPortTest, SecondOpenOfTheSamePathIsRefused)
{
    SerialPort first;
    ASSERT_TRUE(first.Open(m_slavePath)) << first.LastError();
    SerialPort second;
    // The refusal has to leave the second object closed, with a message that holds both the path
    // and the words "in use", so that a user can tell a busy port from a missing one.
    EXPECT_FALSE(second.Open(m_slavePath));
    EXPECT_FALSE(second.IsOpen());
    EXPECT_NE(second.LastError().find(m_slavePath), std::string::npos) << second.LastError();
    EXPECT_NE(second.LastError().find("in use"), std::string::npos) << second.LastError();

    // The first is unharmed, and once it lets go the second gets the line.
    WriteToPort("ok");
    EXPECT_EQ(ReadAll(first, 2), "ok");
    first.Close();
    EXPECT_TRUE(second.Open(m_slavePath)) << second.LastError();
}

TEST_F(SerialPortTest, OpenOfAMissingPathNamesIt)
{
    SerialPort port;
    const std::string missing = "/dev/no-such-serial-port-for-tst";
    EXPECT_FALSE(port.Open(missing));
    EXPECT_FALSE(port.IsOpen());
    EXPECT_NE(port.LastError().find(missing), std::string::npos) << port.LastError();
    // The expected text comes from strerror and not from a literal, so it matches the C library's
    // own wording for a missing file.
    EXPECT_NE(port.LastError().find(std::strerror(ENOENT)), std::string::npos) << port.LastError();
}

TEST_F(SerialPortTest, OpenOfSomethingElseThanATerminalFails)
{
    SerialPort port;
    // The null device exists and can be opened like a file, so the refusal has to come from
    // noticing that it is no terminal.
    EXPECT_FALSE(port.Open("/dev/null"));
    EXPECT_FALSE(port.IsOpen());
    EXPECT_NE(port.LastError().find("/dev/null"), std::string::npos) << port.LastError();
}

TEST_F(SerialPortTest, WakeReleasesAWaitOnAnotherThreadAndStaysUntilReopened)
{
    SerialPort port;
    ASSERT_TRUE(port.Open(m_slavePath)) << port.LastError();
    std::atomic<int> result{-1};
    std::atomic<long> waitedMs{0};
    std::atomic<pid_t> tid{0};
    // The thread works on this function's locals by reference, so it has to be joined before they
    // go out of scope.
    std::thread waiter([&] {
        tid = CurrentTid();
        const auto start = Clock::now();
        result = int(port.WaitReadable(10000));
        waitedMs = ElapsedMs(start);
    });
    // This is an EXPECT on purpose: an ASSERT would return while the thread is still joinable, and
    // the destructor of such a std::thread ends the whole program.
    EXPECT_TRUE(WaitUntilAsleep(tid)) << "the waiter never began its wait";
    const auto woken = Clock::now();
    port.Wake();
    waiter.join();
    EXPECT_EQ(result, int(SerialPort::WaitResult::Woken));
    EXPECT_LT(ElapsedMs(woken), 1000);
    // The wait was allowed 10000 ms, so a duration below half of that shows that the wake-up ended
    // it and not the timeout.
    EXPECT_LT(waitedMs, 5000);

    // Sticky: later waits and writes return at once too.
    EXPECT_EQ(port.WaitReadable(1000), SerialPort::WaitResult::Woken);
    WriteToPort("x");
    // A byte is waiting by now, yet the answer is still Woken: the wake-up takes precedence over
    // readable data.
    EXPECT_EQ(port.WaitReadable(1000), SerialPort::WaitResult::Woken);
    const auto start = Clock::now();
    // A woken write reports 0 bytes taken, not -1, so a caller can tell it from a failed port.
    EXPECT_EQ(port.Write("abc", 3, 1000), 0);
    EXPECT_LT(ElapsedMs(start), 500);

    port.Close();
    ASSERT_TRUE(port.Open(m_slavePath)) << port.LastError();
    // Only Woken is ruled out, because the byte written earlier was never read and the test does
    // not depend on whether it survives the reopening.
    EXPECT_NE(port.WaitReadable(50), SerialPort::WaitResult::Woken) << "a new Open clears the wake-up";
}

TEST_F(SerialPortTest, ClosedMasterIsAVanishedPort)
{
    SerialPort port;
    ASSERT_TRUE(port.Open(m_slavePath)) << port.LastError();
    // Closing the master hangs up the slave side, much as pulling out an adapter does. The test's
    // own slave descriptor does not prevent that.
    CloseMaster();
    EXPECT_EQ(port.WaitReadable(1000), SerialPort::WaitResult::Gone);
    char buffer[16];
    // After the hang-up Read must give -1 and leave a message; a 0 would look like a line that is
    // merely idle.
    EXPECT_EQ(port.Read(buffer, sizeof buffer), -1);
    EXPECT_FALSE(port.LastError().empty());
}

TEST_F(SerialPortTest, VanishingWhileWaitingEndsTheWait)
{
    SerialPort port;
    ASSERT_TRUE(port.Open(m_slavePath)) << port.LastError();
    std::atomic<int> result{-1};
    std::atomic<pid_t> tid{0};
    std::thread waiter([&] {
        tid = CurrentTid();
        result = int(port.WaitReadable(10000));
    });
    EXPECT_TRUE(WaitUntilAsleep(tid)) << "the waiter never began its wait";
    const auto start = Clock::now();
    CloseMaster();
    waiter.join();
    EXPECT_EQ(result, int(SerialPort::WaitResult::Gone));
    // The limit lies far below the waiter's 10000 ms, so the hang-up itself must have ended the
    // wait.
    EXPECT_LT(ElapsedMs(start), 2000);
}

TEST_F(SerialPortTest, WriteToAFullLineReturnsWithinItsTimeout)
{
    SerialPort port;
    ASSERT_TRUE(port.Open(m_slavePath)) << port.LastError();
    // Nobody reads the master: the pseudo-terminal's buffer fills up long before a megabyte.
    const std::vector<uint8_t> big(1 << 20, 0x55);
    const auto start = Clock::now();
    // The write takes what fits, waits out its 200 ms for room and returns the partial count. The
    // result must therefore lie strictly between 0 and the 1048576 bytes offered.
    const long written = port.Write(big.data(), big.size(), 200);
    const long elapsed = ElapsedMs(start);
    EXPECT_GT(written, 0);
    EXPECT_LT(written, long(big.size()));
    // The limit is 10 ms below the timeout, which leaves room for rounding; a clearly shorter time
    // would mean that the write gave up early.
    EXPECT_GE(elapsed, 190);
    EXPECT_LT(elapsed, 1500);

    // A full line with no time at all takes nothing and does not wait.
    const auto again = Clock::now();
    EXPECT_EQ(port.Write(big.data(), big.size(), 0), 0);
    EXPECT_LT(ElapsedMs(again), 500);
}

TEST_F(SerialPortTest, WakeEndsAWriteToAFullLine)
{
    SerialPort port;
    ASSERT_TRUE(port.Open(m_slavePath)) << port.LastError();
    const std::vector<uint8_t> big(1 << 20, 0xAA);
    // The start value of -2 differs from the -1 a failed write returns, and either one fails the
    // check for at least 0 at the end.
    std::atomic<long> written{-2};
    std::atomic<pid_t> tid{0};
    std::thread writer([&] {
        tid = CurrentTid();
        written = port.Write(big.data(), big.size(), 10000);
    });
    // Asleep once the line is full and the write waits for room.
    EXPECT_TRUE(WaitUntilAsleep(tid)) << "the writer never began to wait";
    const auto start = Clock::now();
    port.Wake();
    writer.join();
    EXPECT_LT(ElapsedMs(start), 1000);
    // A woken write returns the bytes it placed before it blocked, so the caller knows how far it
    // got. An error value would lose that count.
    EXPECT_GE(written, 0);
    EXPECT_LT(written, long(big.size()));
}

TEST_F(SerialPortTest, BreakOnAPseudoTerminalIsTolerated)
{
    SerialPort port;
    ASSERT_TRUE(port.Open(m_slavePath)) << port.LastError();
    // Both calls must report success even though a pseudo-terminal has no wire to hold in the
    // break state, so code that sends a break can run against one.
    EXPECT_TRUE(port.SetBreak(true)) << port.LastError();
    EXPECT_TRUE(port.SetBreak(false)) << port.LastError();
}

TEST_F(SerialPortTest, AClosedPortRefusesEverything)
{
    SerialPort port;
    char buffer[4];
    // Without an open line Read and Write give -1, SetBreak gives false and the wait reports Gone.
    // None of them may answer 0 or Timeout, which would look like a quiet but working port.
    EXPECT_EQ(port.Read(buffer, sizeof buffer), -1);
    EXPECT_EQ(port.Write("x", 1, 10), -1);
    EXPECT_FALSE(port.SetBreak(true));
    EXPECT_EQ(port.WaitReadable(10), SerialPort::WaitResult::Gone);
    port.Wake();  // harmless
}

// A /dev/ttyS* entry the kernel reserved without a UART behind it must be refused, so that a port
// search does not wait on it. Runs only where such an entry exists.
TEST(SerialPortPhantom, EntryWithoutUartIsRefused)
{
    std::vector<std::string> phantoms;
    if (DIR* dev = opendir("/dev")) {
        while (dirent* entry = readdir(dev)) {
            // Four characters are compared, so ttyS0 and ttyS12 pass while ttyUSB0 and tty1 do
            // not.
            if (std::strncmp(entry->d_name, "ttyS", 4) != 0)
                continue;
            const std::string path = std::string("/dev/") + entry->d_name;
            // O_NONBLOCK keeps the open from waiting for a carrier, and O_NOCTTY keeps the
            // terminal from becoming the controlling one of the test process.
            const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
            // An entry that cannot be opened, for instance for lack of permission, tells nothing
            // about its UART and is passed over.
            if (fd < 0)
                continue;
            serial_struct info{};
            if (ioctl(fd, TIOCGSERIAL, &info) == 0 && info.type == PORT_UNKNOWN)
                phantoms.push_back(path);
            ::close(fd);
        }
        closedir(dev);
    }
    // A machine without such an entry, or one where none could be opened, reports the test as
    // skipped and not as passed.
    if (phantoms.empty())
        GTEST_SKIP() << "no /dev/ttyS* without a UART here";
    SerialPort port;
    EXPECT_FALSE(port.Open(phantoms.front()));
    EXPECT_NE(port.LastError().find(phantoms.front()), std::string::npos) << port.LastError();
    EXPECT_NE(port.LastError().find("no UART"), std::string::npos) << port.LastError();
}
