// The serial port of a turntable script: line-oriented, time-limited reads in polling style.
//
// QSerialPort moves bytes only inside its waitFor... calls or the event loop, and a script call
// does not return to the event loop while it reads. So every send waits (bounded) until its bytes
// have left, the read loops poll with waitForReadyRead(1) where a 1 ms sleep would be, and
// bytesAvailable, readAll, hasLine and getLine first take in what has arrived. Nothing here
// processes events: a read blocks the GUI thread for at most its time-out.
//
// Port names are QSerialPortInfo's ("ttyUSB0") or device paths ("/dev/ttyUSB0"); a name "COM<n>"
// resolves when the port opens, through the COM-number map of platform/portmap.h, so one mapping
// serves the head program and the turntable. A name that maps to nothing or is no serial device
// fails at open with a log line.
//
// A port that fails while open (the adapter pulled, the other end of a pseudo-terminal gone) is
// closed at the next read or write: the read returns what it had, later reads are empty and
// writes return -1. Time-outs are limited to kMaxTimeoutMs and one read to kMaxReadBytes bytes,
// so no script value can hold the GUI for hours or fill the memory.
//
// The object lives on the GUI thread; scripts own it (newScriptPort) and the port closes when the
// object is deleted.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QScriptValue>
#include <QScriptable>
#include <QString>
#include <QVariant>

class QScriptEngine;
class QSerialPort;

class TwScriptPort : public QObject, protected QScriptable {
    Q_OBJECT
    // The rate of the port when it is a standard one, else 0 (the name is spelled so in scripts).
    Q_PROPERTY(int boudRate READ baudRate WRITE setBaudRate)
    Q_PROPERTY(QString portName READ portName WRITE setPortName)
    // Data bits, parity and stop bits, such as "8N1".
    Q_PROPERTY(QString config READ config WRITE setConfig)
    Q_PROPERTY(bool isOpen READ isOpen)

public:
    static constexpr int kMaxTimeoutMs = 60000;
    static constexpr int kMaxReadBytes = 1 << 20;
    // How many of the waiting bytes hasLine and getLine look at.
    static constexpr int kLineLookahead = 100;

    // Closed, port "COM1", 9600 baud, 8 data bits, no parity, 1 stop bit, no flow control.
    explicit TwScriptPort(QObject* parent = nullptr);
    ~TwScriptPort() override;

    // A new port wrapped for the engine, owned by the script (deleted as garbage or with the
    // engine). Registers the byte conversion below with the engine first.
    static QScriptValue newScriptPort(QScriptEngine* engine);
    // Bytes reach the engine's scripts as text of one character per byte (Latin-1), the way
    // sendString sends text, and a text given where bytes are expected goes as its Latin-1 bytes
    // (an array of numbers as one byte each, as readRawDataArray gives them).
    // Without it Qt 5's engine decodes bytes as UTF-8, so every byte above 127 (the bus's header
    // bytes) would read as U+FFFD. Idempotent.
    static void registerScriptTypes(QScriptEngine* engine);

    // The smallest standard rate (110 ... 115200) that is at least rate; 9600 above 115200.
    static int standardBaudRate(int rate);
    // The device a port name stands for: "COM<n>" (any case) through the COM-number map, empty
    // when it maps to nothing; any other name unchanged.
    static QString deviceName(const QString& portName);

    int baudRate() const;
    // Sets standardBaudRate(rate).
    void setBaudRate(int rate);
    QString portName() const { return m_portName; }
    // Takes effect at the next open.
    void setPortName(const QString& name);
    QString config() const;
    void setConfig(const QString& config);
    bool isOpen() const;

public slots:
    bool open();
    void close();
    // The script's number arrives as its low 8 bits.
    int sendChar(char ch);
    // The number of bytes that left within the send's time limit; -1 when the port is not open
    // or fails.
    int sendData(const QByteArray& data);
    int sendString(const QString& str);
    int sendUtf8String(const QString& str);
    int bytesAvailable();
    void sleep(int ms);
    QByteArray readAll();
    // Up to and including endSeq, searched as a string search would (a byte that breaks a partial
    // match may start the next); on a time-out every byte read, with nothing cut off.
    QByteArray readLine(int mstimeout, const QString& endSeq = QStringLiteral("\n"), bool keepEnd = true);
    // Nothing for a length of 0 or less.
    QByteArray readRawData(int mstimeout, int len);
    QVariant readRawDataArray(int mstimeout, int len);
    // Whether endSeq occurs in the first kLineLookahead waiting bytes; nothing is consumed.
    bool hasLine(const QString& endSeq = QStringLiteral("\n"));
    // The first line within the first kLineLookahead waiting bytes, or nothing (and nothing taken).
    QByteArray getLine(const QString& endSeq = QStringLiteral("\n"), bool keepEnd = true);

private:
    enum class Poll { Byte, Nothing, Lost };
    // One attempt at one byte: a byte waiting is taken, else waits up to 1 ms for one (sleeps
    // 1 ms when the port is not open). Lost when the port failed during this attempt.
    Poll pollByte(char* byte);
    // Takes in what has arrived without waiting.
    void takeIn();
    // Notes a hang-up of the line as a failure.
    void noteHangUp();
    // Closes the port when it has failed; true then.
    bool closeWhenLost();
    int limitedTimeout(const char* function, int ms) const;

    QSerialPort* m_port;
    QString m_portName;
    bool m_lost = false;
    QString m_lostReason;
};
