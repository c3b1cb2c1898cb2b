/*
 * Gives scripts blocking access to a serial line through one QSerialPort, with no event loop
 * needed between calls. Settings can be made before open(), which maps the port name to a device.
 * Sends wait until the bytes are out or a limit passes; reads either take what has already come
 * (takeIn) or collect byte by byte against a clock (pollByte). A lost line is first only noted, by
 * the error handler or noteHangUp; closeWhenLost then closes the port and reports it, so the port
 * may be closed after a read or a send.
 */
#include "spindora/capture/io/TwScriptPort.h"

#include "spindora/capture/io/CaptureLogging.h"

#include "platform/portmap.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QScriptEngine>
#include <QSerialPort>
#include <QThread>

#include <algorithm>
#include <climits>

#include <poll.h>

namespace {

// Must stay in ascending order: standardBaudRate takes the first entry that is large enough.
const int kStandardRates[] = {110, 300, 600, 1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200};

// How long a send may wait for its bytes to leave: the time they take at the port's rate, twice,
// and a second for a slow driver.
int sendTimeLimitMs(qint64 bytes, int baudRate)
{
    // The floor keeps the divisor above zero. At ten bits a byte, 960 bytes at 9600 baud take 1000
    // ms, so the limit is 1000 + 2000 = 3000 ms.
    const qint64 rate = std::max(baudRate, 110);
    return int(std::min<qint64>(1000 + bytes * 10 * 1000 * 2 / rate, TwScriptPort::kMaxTimeoutMs));
}

QScriptValue bytesToScript(QScriptEngine*, const QByteArray& bytes)
{
    // Latin-1 keeps a byte's number as the character's code: 0xE9 becomes U+00E9, and toLatin1
    // turns it back.
    return QScriptValue(QString::fromLatin1(bytes));
}

void bytesFromScript(const QScriptValue& value, QByteArray& bytes)
{
    if (value.isArray()) {
        // Numbers, one per byte, as readRawDataArray gives them; a sparse array of absurd length
        // is cut where a read would stop.
        const int length = std::min(value.property(QStringLiteral("length")).toInt32(), TwScriptPort::kMaxReadBytes);
        bytes.clear();
        // Only the low eight bits count, so 256 gives 0 and -1 gives 255; a hole in the array
        // reads as undefined and gives 0.
        for (int i = 0; i < length; ++i)
            bytes.append(char(value.property(quint32(i)).toInt32() & 0xff));
        return;
    }
    if (value.isVariant() && value.toVariant().type() == QVariant::ByteArray) {
        bytes = value.toVariant().toByteArray();
        return;
    }
    // Everything else goes by its text: the number 65 becomes the two bytes "65", not the byte 65.
    // A single byte given by number needs an array.
    bytes = value.toString().toLatin1();
}

}  // namespace

TwScriptPort::TwScriptPort(QObject* parent) : QObject(parent), m_port(new QSerialPort(this)), m_portName(QStringLiteral("COM1"))
{
    m_port->setBaudRate(9600);
    m_port->setDataBits(QSerialPort::Data8);
    m_port->setParity(QSerialPort::NoParity);
    m_port->setStopBits(QSerialPort::OneStop);
    m_port->setFlowControl(QSerialPort::NoFlowControl);
    // A line that floods the port while the script reads nothing fills no more than this; the
    // rest waits in the driver (and holds the sender back).
    m_port->setReadBufferSize(kMaxReadBytes);
    // Noted here, acted on by the next read or write: closing the port inside QSerialPort's own
    // call that reports the error would pull the device from under it.
    connect(m_port, &QSerialPort::errorOccurred, this, [this](QSerialPort::SerialPortError error) {
        // Other errors, such as the timeout a wait reports, do not mean the line is gone. The text
        // is copied now because a later error would replace it.
        if (error == QSerialPort::ResourceError && m_port->isOpen()) {
            m_lost = true;
            m_lostReason = m_port->errorString();
        }
    });
}

TwScriptPort::~TwScriptPort() = default;

QScriptValue TwScriptPort::newScriptPort(QScriptEngine* engine)
{
    // Registered before the script gets the object, so that its QByteArray arguments and results
    // convert. The engine owns the port and deletes it once the script no longer refers to it.
    registerScriptTypes(engine);
    return engine->newQObject(new TwScriptPort, QScriptEngine::ScriptOwnership);
}

void TwScriptPort::registerScriptTypes(QScriptEngine* engine)
{
    qScriptRegisterMetaType<QByteArray>(engine, bytesToScript, bytesFromScript);
}

// Rounds up to a standard rate: 10000 gives 19200, and zero or less gives 110. Above 115200 it
// falls back to 9600, not to the highest rate.
int TwScriptPort::standardBaudRate(int rate)
{
    for (int standard : kStandardRates) {
        if (standard >= rate)
            return standard;
    }
    return 9600;
}

QString TwScriptPort::deviceName(const QString& portName)
{
    static const QRegularExpression comName(QStringLiteral("^COM(\\d{1,2})$"), QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = comName.match(portName);
    // "com3" is looked up as port 3, while "/dev/ttyUSB0" or "COM123" does not match and is used
    // as the device name itself.
    if (!match.hasMatch())
        return portName;
    return QString::fromStdString(platform::SerialPortPath(match.captured(1).toUInt()));
}

int TwScriptPort::baudRate() const
{
    const int rate = int(m_port->baudRate());
    // 0 stands for a rate that is not in the table.
    return std::find(std::begin(kStandardRates), std::end(kStandardRates), rate) != std::end(kStandardRates) ? rate : 0;
}

void TwScriptPort::setBaudRate(int rate)
{
    if (!m_port->setBaudRate(standardBaudRate(rate)))
        qCWarning(lcCapture) << "Serial port" << m_portName << "refused the baud rate" << standardBaudRate(rate) << ":" << m_port->errorString();
}

void TwScriptPort::setPortName(const QString& name)
{
    // Only stored: a port that is already open stays on its device, and the name counts at the
    // next open() after a close().
    m_portName = name;
}

QString TwScriptPort::config() const
{
    // Gives the form setConfig takes, "8N1" for a new port. What the form has no sign for is shown
    // as the nearest default: mark parity as N, one and a half stop bits as 1.
    QString text;
    const int dataBits = m_port->dataBits();
    text += dataBits >= 5 && dataBits <= 8 ? QChar('0' + dataBits) : QChar('8');
    switch (m_port->parity()) {
    case QSerialPort::OddParity:
        text += 'O';
        break;
    case QSerialPort::EvenParity:
        text += 'E';
        break;
    case QSerialPort::SpaceParity:
        text += 'S';
        break;
    default:
        text += 'N';
        break;
    }
    text += m_port->stopBits() == QSerialPort::TwoStop ? '2' : '1';
    return text;
}

void TwScriptPort::setConfig(const QString& config)
{
    // Each character not listed leaves its setting as it was.
    bool applied = true;
    // "7e2" sets seven data bits, even parity and two stop bits, while "7" alone changes the data
    // bits only. The &= still makes the later calls after one was refused, so one refusal does not
    // stop the rest.
    if (config.size() > 0 && config[0] >= '5' && config[0] <= '8')
        applied &= m_port->setDataBits(QSerialPort::DataBits(config[0].unicode() - '0'));
    if (config.size() > 1) {
        switch (config[1].toUpper().unicode()) {
        case 'E':
            applied &= m_port->setParity(QSerialPort::EvenParity);
            break;
        case 'N':
            applied &= m_port->setParity(QSerialPort::NoParity);
            break;
        case 'O':
            applied &= m_port->setParity(QSerialPort::OddParity);
            break;
        case 'S':
            applied &= m_port->setParity(QSerialPort::SpaceParity);
            break;
        default:
            break;
        }
    }
    if (config.size() > 2 && config[2] == '1')
        applied &= m_port->setStopBits(QSerialPort::OneStop);
    else if (config.size() > 2 && config[2] == '2')
        applied &= m_port->setStopBits(QSerialPort::TwoStop);
    if (!applied)
        qCWarning(lcCapture) << "Serial port" << m_portName << "refused the configuration" << config << ":" << m_port->errorString();
}

bool TwScriptPort::isOpen() const
{
    return m_port->isOpen();
}

bool TwScriptPort::open()
{
    if (m_port->isOpen())
        return true;
    const QString device = deviceName(m_portName);
    if (device.isEmpty()) {
        qCWarning(lcCapture) << "Serial port" << m_portName << "cannot be opened: the name maps to no device";
        return false;
    }
    m_port->setPortName(device);
    // A loss noted on an earlier connection must not close the new one.
    m_lost = false;
    if (!m_port->open(QIODevice::ReadWrite)) {
        qCWarning(lcCapture) << "Serial port" << m_portName << "(" << device << ") cannot be opened:" << m_port->errorString();
        m_port->clearError();
        return false;
    }
    qCDebug(lcCapture) << "Serial port" << m_portName << "opened as" << device;
    return true;
}

void TwScriptPort::close()
{
    // Forgetting the note here makes closeWhenLost report each loss once.
    m_lost = false;
    if (m_port->isOpen())
        m_port->close();
    m_port->clearError();
}

bool TwScriptPort::closeWhenLost()
{
    // True only for the call that finds the note and closes the port. Later calls get false, which
    // is why callers test isOpen() as well.
    if (!m_lost)
        return false;
    qCWarning(lcCapture) << "Serial port" << m_portName << "was lost:" << m_lostReason;
    close();
    return true;
}

int TwScriptPort::limitedTimeout(const char* function, int ms) const
{
    // Zero and negative times pass unchanged; the reads then poll once and sleep() returns at
    // once.
    if (ms <= kMaxTimeoutMs)
        return ms;
    qCWarning(lcCapture) << "Serial port" << m_portName << function << ": time of" << ms << "ms limited to" << kMaxTimeoutMs << "ms";
    return kMaxTimeoutMs;
}

int TwScriptPort::sendChar(char ch)
{
    return sendData(QByteArray(1, ch));
}

int TwScriptPort::sendData(const QByteArray& data)
{
    // Asked before writing, so that a line already hung up gives -1 instead of a wait for the
    // whole limit. -1 means closed, lost or refused; otherwise the result is the number of bytes
    // sent.
    noteHangUp();
    if (closeWhenLost() || !m_port->isOpen())
        return -1;
    if (data.isEmpty())
        return 0;
    if (m_port->write(data) < 0) {
        closeWhenLost();
        return -1;
    }
    const int limit = sendTimeLimitMs(data.size(), int(m_port->baudRate()));
    QElapsedTimer clock;
    clock.start();
    // One wait may end with only part of the data written, hence the loop. The clock can pass the
    // limit between the two readings, and a wait of -1 ms would have no time limit, so at least 1
    // ms is asked for.
    while (m_port->bytesToWrite() > 0 && !m_lost && clock.elapsed() < limit)
        m_port->waitForBytesWritten(int(std::max<qint64>(1, limit - clock.elapsed())));
    if (closeWhenLost())
        return -1;
    const qint64 pending = m_port->bytesToWrite();
    if (pending > 0) {
        // Dropped rather than left to go out with a later send, so the count stays true.
        qCWarning(lcCapture) << "Serial port" << m_portName << ":" << pending << "of" << data.size() << "bytes not sent within" << limit << "ms";
        m_port->clear(QSerialPort::Output);
    }
    // With 100 of 960 bytes still pending, 860 is returned.
    return int(data.size() - pending);
}

int TwScriptPort::sendString(const QString& str)
{
    return sendData(str.toLatin1());
}

int TwScriptPort::sendUtf8String(const QString& str)
{
    return sendData(str.toUtf8());
}

void TwScriptPort::takeIn()
{
    if (closeWhenLost() || !m_port->isOpen())
        return;
    // Each call reads what the driver holds; a few rounds catch bytes that came meanwhile.
    for (int round = 0; round < 16 && m_port->bytesAvailable() < kMaxReadBytes && m_port->waitForReadyRead(0); ++round) {
    }
    noteHangUp();
    closeWhenLost();
}

int TwScriptPort::bytesAvailable()
{
    // takeIn may close the port, so isOpen() is asked after it, here and in the other callers.
    takeIn();
    return m_port->isOpen() ? int(std::min<qint64>(m_port->bytesAvailable(), INT_MAX)) : 0;
}

void TwScriptPort::sleep(int ms)
{
    // Blocks the calling thread, which handles no events meanwhile. The test for a positive time
    // matters because a negative one would turn into a huge unsigned value.
    ms = limitedTimeout("sleep", ms);
    if (ms > 0)
        QThread::msleep(ulong(ms));
}

QByteArray TwScriptPort::readAll()
{
    takeIn();
    // Does not wait for more input; what exceeds the cap stays for the next call.
    return m_port->isOpen() ? m_port->read(kMaxReadBytes) : QByteArray();
}

TwScriptPort::Poll TwScriptPort::pollByte(char* byte)
{
    // The pause keeps a caller's loop from spinning on a closed port until its time is up.
    if (!m_port->isOpen()) {
        QThread::msleep(1);
        return Poll::Nothing;
    }
    // Waits 1 ms at most, so callers get back to their clock often. Bytes are handed out before
    // the hang-up is asked about, so what came before the line went is still delivered. The byte
    // is set only when Poll::Byte is returned.
    if (m_port->bytesAvailable() == 0)
        m_port->waitForReadyRead(1);
    if (m_port->bytesAvailable() > 0 && m_port->getChar(byte))
        return Poll::Byte;
    noteHangUp();
    return closeWhenLost() ? Poll::Lost : Poll::Nothing;
}

void TwScriptPort::noteHangUp()
{
    // QSerialPort waits for input only: a line that hung up (the other end of a pseudo-terminal
    // closed, an adapter pulled) makes its wait return at once, ever after, with no error.
    if (m_lost || !m_port->isOpen())
        return;
    pollfd line{};
    line.fd = int(m_port->handle());
    // poll() reports hang-up and errors without being asked for them, and its zero timeout returns
    // at once.
    line.events = POLLIN;
    // Only asked when no byte came: bytes still in the driver would have been taken in.
    if (::poll(&line, 1, 0) <= 0 || !(line.revents & (POLLHUP | POLLERR | POLLNVAL)))
        return;
    m_lost = true;
    m_lostReason = QStringLiteral("the line hung up");
}

QByteArray TwScriptPort::readLine(int mstimeout, const QString& endSeq, bool keepEnd)
{
    mstimeout = limitedTimeout("readLine", mstimeout);
    const QByteArray terminator = endSeq.toLatin1();
    QElapsedTimer clock;
    clock.start();
    QByteArray result;
    bool complete = false;
    // The loop polls before it looks at the clock, so a timeout of 0 can still take one waiting
    // byte. The continue goes to the loop's condition, so silence runs into the timeout too.
    do {
        char byte;
        const Poll poll = pollByte(&byte);
        if (poll == Poll::Lost)
            break;
        if (poll == Poll::Nothing)
            continue;
        result.append(byte);
        // The first place the line ends is the first time it ends with the terminator (at once
        // for an empty one).
        if (result.endsWith(terminator)) {
            complete = true;
            break;
        }
        if (result.size() >= kMaxReadBytes) {
            qCWarning(lcCapture) << "Serial port" << m_portName << "readLine: no line end within" << kMaxReadBytes << "bytes";
            break;
        }
    } while (clock.elapsed() < mstimeout);
    // "OK\r\n" read up to "\r\n" gives "OK". After a timeout, a loss or the size cap, what came so
    // far is returned uncut.
    if (complete && !keepEnd)
        result.chop(terminator.size());
    return result;
}

QByteArray TwScriptPort::readRawData(int mstimeout, int len)
{
    mstimeout = limitedTimeout("readRawData", mstimeout);
    if (len <= 0)
        return QByteArray();
    if (len > kMaxReadBytes) {
        qCWarning(lcCapture) << "Serial port" << m_portName << "readRawData: length" << len << "limited to" << kMaxReadBytes;
        len = kMaxReadBytes;
    }
    QElapsedTimer clock;
    clock.start();
    QByteArray result;
    // Ends with fewer than len bytes when the time runs out or the line is lost.
    do {
        char byte;
        const Poll poll = pollByte(&byte);
        if (poll == Poll::Lost)
            break;
        if (poll == Poll::Byte)
            result.append(byte);
    } while (result.size() < len && clock.elapsed() < mstimeout);
    return result;
}

QVariant TwScriptPort::readRawDataArray(int mstimeout, int len)
{
    QVariantList numbers;
    // Through uchar, so that byte 0xFF becomes 255 and not -1 where char is signed.
    for (char byte : readRawData(mstimeout, len))
        numbers.append(int(uchar(byte)));
    return numbers;
}

bool TwScriptPort::hasLine(const QString& endSeq)
{
    takeIn();
    // peek leaves the bytes in place for getLine, which looks just as far ahead; an end beyond
    // that is not seen until earlier bytes are read.
    return m_port->isOpen() && m_port->peek(kLineLookahead).contains(endSeq.toLatin1());
}

QByteArray TwScriptPort::getLine(const QString& endSeq, bool keepEnd)
{
    takeIn();
    if (!m_port->isOpen())
        return QByteArray();
    const QByteArray terminator = endSeq.toLatin1();
    // Does not wait for a line as readLine does: without an end in view, nothing is consumed. From
    // "A\r\nB" with "\r\n", at is 1, three bytes are read, "A" is returned and "B" stays.
    const int at = m_port->peek(kLineLookahead).indexOf(terminator);
    if (at < 0)
        return QByteArray();
    QByteArray line = m_port->read(at + terminator.size());
    if (!keepEnd)
        line.chop(terminator.size());
    return line;
}
