// The script serial port against a pseudo-terminal: line and raw reads, the look-ahead of hasLine
// and getLine, rates and configurations, a closed or vanished port, and the script's view of it.
#include "CaptureTestSupport.h"

#include "spindora/capture/io/TwScriptPort.h"

#include "platform/portmap.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QScriptEngine>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <thread>

class TestScriptPort : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<PtyPair> m_pty;
    std::unique_ptr<TwScriptPort> m_port;

    // A port open on a fresh pseudo-terminal, with `bytes` waiting in it.
    bool openWith(const QByteArray& bytes = QByteArray())
    {
        m_pty = std::make_unique<PtyPair>();
        if (!m_pty->isValid())
            return false;
        m_port = std::make_unique<TwScriptPort>();
        m_port->setPortName(m_pty->slavePath());
        if (!m_port->open() || !m_pty->write(bytes))
            return false;
        QDeadlineTimer deadline(10000);
        while (m_port->bytesAvailable() < bytes.size() && !deadline.hasExpired())
            QTest::qWait(1);
        return m_port->bytesAvailable() == bytes.size();
    }

private slots:
    void cleanup()
    {
        m_port.reset();
        m_pty.reset();
    }

    void readLine_data()
    {
        QTest::addColumn<QByteArray>("waiting");
        QTest::addColumn<int>("timeout");
        QTest::addColumn<QString>("endSeq");
        QTest::addColumn<bool>("keepEnd");
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QByteArray>("rest");

        QTest::newRow("terminator cut off") << QByteArray("A5\r") << 500 << "\r" << false << QByteArray("A5") << QByteArray();
        QTest::newRow("terminator kept") << QByteArray("A5\r") << 500 << "\r" << true << QByteArray("A5\r") << QByteArray();
        QTest::newRow("one line of two") << QByteArray("ab\ncd\n") << 500 << "\n" << true << QByteArray("ab\n") << QByteArray("cd\n");
        QTest::newRow("two-byte end after its first byte")
            << QByteArray("x\r\r\nrest") << 500 << "\r\n" << false << QByteArray("x\r") << QByteArray("rest");
        QTest::newRow("end with a repeated start") << QByteArray("aaab!") << 500 << "aab" << true << QByteArray("aaab") << QByteArray("!");
        QTest::newRow("two-byte end broken by another byte")
            << QByteArray("1\rx\r\n") << 500 << "\r\n" << false << QByteArray("1\rx") << QByteArray();
        QTest::newRow("no end: every byte after the time-out") << QByteArray("abc") << 200 << "\n" << false << QByteArray("abc") << QByteArray();
        QTest::newRow("empty end: the first byte") << QByteArray("xyz") << 500 << "" << true << QByteArray("x") << QByteArray("yz");
        QTest::newRow("idle port") << QByteArray() << 1 << "\r" << false << QByteArray() << QByteArray();
        QTest::newRow("negative time-out: one attempt") << QByteArray("q\n") << -5 << "\n" << true << QByteArray("q") << QByteArray("\n");
        QTest::newRow("absurd time-out: a waiting line still returns at once")
            << QByteArray("ok\n") << INT_MAX << "\n" << true << QByteArray("ok\n") << QByteArray();
        QTest::newRow("8-bit bytes") << QByteArray("\xff\xfe\xe9") << 500 << QString(QChar(0xe9)) << true << QByteArray("\xff\xfe\xe9")
                                     << QByteArray();
    }

    void readLine()
    {
        QFETCH(QByteArray, waiting);
        QFETCH(int, timeout);
        QFETCH(QString, endSeq);
        QFETCH(bool, keepEnd);
        QFETCH(QByteArray, line);
        QFETCH(QByteArray, rest);
        QVERIFY(openWith(waiting));
        QCOMPARE(m_port->readLine(timeout, endSeq, keepEnd), line);
        QCOMPARE(m_port->readAll(), rest);
    }

    void readLineGoesOnWhileBytesArrive()
    {
        QVERIFY(openWith());
        std::thread writer([this] {
            QTest::qSleep(100);
            m_pty->write("late\r");
        });
        const QByteArray line = m_port->readLine(10000, "\r", true);
        writer.join();
        QCOMPARE(line, QByteArray("late\r"));
    }

    void noiseWithoutLineEndIsBounded()
    {
        QVERIFY(openWith());
        const QByteArray noise(TwScriptPort::kMaxReadBytes + 4096, 'x');
        std::thread writer([this, &noise] { m_pty->write(noise, 30000); });
        QElapsedTimer clock;
        clock.start();
        const QByteArray line = m_port->readLine(TwScriptPort::kMaxTimeoutMs, "\n");
        const qint64 elapsed = clock.elapsed();
        const QByteArray rest = m_port->readRawData(20000, 4096);
        writer.join();
        QCOMPARE(line.size(), TwScriptPort::kMaxReadBytes);
        QVERIFY2(elapsed < 50000, "the read stops at its size limit, not at the time-out");
        QCOMPARE(rest, QByteArray(4096, 'x'));
    }

    void readRawData_data()
    {
        QTest::addColumn<QByteArray>("waiting");
        QTest::addColumn<int>("timeout");
        QTest::addColumn<int>("length");
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QByteArray>("rest");

        QTest::newRow("fewer than waiting") << QByteArray("xyz") << 500 << 2 << QByteArray("xy") << QByteArray("z");
        QTest::newRow("all waiting") << QByteArray("xyz") << 500 << 3 << QByteArray("xyz") << QByteArray();
        QTest::newRow("more than come: after the time-out") << QByteArray("ab") << 100 << 5 << QByteArray("ab") << QByteArray();
        QTest::newRow("zero bytes") << QByteArray("ab") << 100 << 0 << QByteArray() << QByteArray("ab");
        QTest::newRow("negative length") << QByteArray("ab") << 100 << -3 << QByteArray() << QByteArray("ab");
        QTest::newRow("absurd length: bounded by the time-out") << QByteArray("ab") << 100 << INT_MAX << QByteArray("ab") << QByteArray();
        QTest::newRow("zero bytes in the data") << QByteArray("\0\x01\0", 3) << 500 << 3 << QByteArray("\0\x01\0", 3) << QByteArray();
    }

    void readRawData()
    {
        QFETCH(QByteArray, waiting);
        QFETCH(int, timeout);
        QFETCH(int, length);
        QFETCH(QByteArray, data);
        QFETCH(QByteArray, rest);
        QVERIFY(openWith(waiting));
        QCOMPARE(m_port->readRawData(timeout, length), data);
        QCOMPARE(m_port->readAll(), rest);
    }

    void lineLookahead_data()
    {
        QTest::addColumn<QByteArray>("waiting");
        QTest::addColumn<QString>("endSeq");
        QTest::addColumn<bool>("keepEnd");
        QTest::addColumn<bool>("hasLine");
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QByteArray>("rest");

        QTest::newRow("one line kept") << QByteArray("ok\nnext") << "\n" << true << true << QByteArray("ok\n") << QByteArray("next");
        QTest::newRow("one line cut") << QByteArray("ok\r\nnext") << "\r\n" << false << true << QByteArray("ok") << QByteArray("next");
        QTest::newRow("no end yet: nothing taken") << QByteArray("partial") << "\n" << true << false << QByteArray() << QByteArray("partial");
        const QByteArray longLine = QByteArray(110, 'a') + '\n' + QByteArray(9, 'b');
        QTest::newRow("end beyond 100 bytes") << longLine << "\n" << true << false << QByteArray() << longLine;
        const QByteArray atLimit = QByteArray(99, 'a') + '\n' + QByteArray(20, 'b');
        QTest::newRow("end at byte 100") << atLimit << "\n" << true << true << atLimit.left(100) << QByteArray(20, 'b');
        QTest::newRow("nothing waiting") << QByteArray() << "\n" << true << false << QByteArray() << QByteArray();
    }

    void lineLookahead()
    {
        QFETCH(QByteArray, waiting);
        QFETCH(QString, endSeq);
        QFETCH(bool, keepEnd);
        QFETCH(bool, hasLine);
        QFETCH(QByteArray, line);
        QFETCH(QByteArray, rest);
        QVERIFY(openWith(waiting));
        QCOMPARE(m_port->hasLine(endSeq), hasLine);
        QCOMPARE(m_port->bytesAvailable(), waiting.size());
        QCOMPARE(m_port->getLine(endSeq, keepEnd), line);
        QCOMPARE(m_port->readAll(), rest);
    }

    void lookaheadTakesInWithoutWaiting()
    {
        QVERIFY(openWith());
        QVERIFY(m_pty->write("ready\n"));
        // No read that waits in between: hasLine itself must take in what arrived.
        QTRY_VERIFY_WITH_TIMEOUT(m_port->hasLine("\n"), 10000);
        QCOMPARE(m_port->getLine("\n", false), QByteArray("ready"));
    }

    void sending()
    {
        QVERIFY(openWith());
        QCOMPARE(m_port->sendString(QStringLiteral("AB\r")), 3);
        QCOMPARE(m_port->sendString(QString(QChar(0xfc))), 1);
        QCOMPARE(m_port->sendUtf8String(QString(QChar(0xfc))), 2);
        QCOMPARE(m_port->sendChar('A'), 1);
        QCOMPARE(m_port->sendChar(char(0xff)), 1);
        QCOMPARE(m_port->sendData(QByteArray("\0z", 2)), 2);
        QCOMPARE(m_port->sendData(QByteArray()), 0);
        const QByteArray expected = QByteArray("AB\r\xfc\xc3\xbc\x41\xff\0z", 10);
        QCOMPARE(m_pty->read(expected.size()), expected);
    }

    void baudRate_data()
    {
        QTest::addColumn<int>("set");
        QTest::addColumn<int>("read");
        QTest::newRow("standard") << 19200 << 19200;
        QTest::newRow("between two: the next higher") << 20000 << 38400;
        QTest::newRow("above the highest: 9600") << 200000 << 9600;
        QTest::newRow("highest") << 115200 << 115200;
        QTest::newRow("below the lowest") << 1 << 110;
        QTest::newRow("negative") << -100 << 110;
    }

    void baudRate()
    {
        QFETCH(int, set);
        QFETCH(int, read);
        TwScriptPort closed;
        QCOMPARE(closed.baudRate(), 9600);
        closed.setBaudRate(set);
        QCOMPARE(closed.baudRate(), read);
        QVERIFY(openWith());
        m_port->setBaudRate(set);
        QCOMPARE(m_port->baudRate(), read);
    }

    // Linux refuses other data bits than 8 and any parity on a pseudo-terminal, so those rows are
    // checked on a closed port only (open applies them to the device).
    void config_data()
    {
        QTest::addColumn<QString>("set");
        QTest::addColumn<QString>("read");
        QTest::addColumn<bool>("onPty");
        QTest::newRow("7e2 upper-cased") << "7e2" << "7E2" << false;
        QTest::newRow("odd") << "5O1" << "5O1" << false;
        QTest::newRow("space") << "6s2" << "6S2" << false;
        QTest::newRow("none") << "8n1" << "8N1" << true;
        QTest::newRow("two stop bits") << "8N2" << "8N2" << true;
        QTest::newRow("unlisted characters keep the settings") << "9X3" << "8N1" << true;
        QTest::newRow("mark parity is not listed") << "7M2" << "7N2" << false;
        QTest::newRow("data bits only") << "6" << "6N1" << false;
        QTest::newRow("stop bits only") << "??2" << "8N2" << true;
        QTest::newRow("empty") << "" << "8N1" << true;
    }

    void config()
    {
        QFETCH(QString, set);
        QFETCH(QString, read);
        QFETCH(bool, onPty);
        TwScriptPort closed;
        QCOMPARE(closed.config(), QStringLiteral("8N1"));
        closed.setConfig(set);
        QCOMPARE(closed.config(), read);
        if (!onPty)
            return;
        QVERIFY(openWith());
        m_port->setConfig(set);
        QCOMPARE(m_port->config(), read);
        QCOMPARE(m_port->sendString("still talking"), 13);
        QCOMPARE(m_pty->read(13), QByteArray("still talking"));
    }

    void refusedConfigKeepsThePortUsable()
    {
        QVERIFY(openWith());
        m_port->setConfig("8N2");
        m_port->setConfig("7E1");
        QVERIFY(m_port->isOpen());
        QCOMPARE(m_port->config().left(2), QStringLiteral("8N"));
        QCOMPARE(m_port->sendString("ok"), 2);
        QCOMPARE(m_pty->read(2), QByteArray("ok"));
    }

    void closedPort()
    {
        TwScriptPort port;
        QVERIFY(!port.isOpen());
        QCOMPARE(port.portName(), QStringLiteral("COM1"));
        QCOMPARE(port.sendData("x"), -1);
        QCOMPARE(port.sendChar('x'), -1);
        QCOMPARE(port.sendString("x"), -1);
        QCOMPARE(port.sendUtf8String("x"), -1);
        QCOMPARE(port.bytesAvailable(), 0);
        QCOMPARE(port.readAll(), QByteArray());
        QVERIFY(!port.hasLine());
        QCOMPARE(port.getLine(), QByteArray());
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(port.readLine(50), QByteArray());
        QCOMPARE(port.readRawData(50, 4), QByteArray());
        QVERIFY2(clock.elapsed() >= 90, "a closed port's reads wait for their time-out");
        QCOMPARE(port.readRawDataArray(1, 4), QVariant(QVariantList()));
        port.close();
        QVERIFY(!port.isOpen());
    }

    void openAndCloseAgain()
    {
        QVERIFY(openWith());
        QVERIFY(m_port->open());
        m_port->close();
        m_port->close();
        QVERIFY(!m_port->isOpen());
        QVERIFY(m_port->open());
        QVERIFY(m_port->isOpen());
        QCOMPARE(m_port->sendString("again"), 5);
        QCOMPARE(m_pty->read(5), QByteArray("again"));
    }

    void openFails_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("COM number mapped to nothing") << "COM1";
        QTest::newRow("COM number without default") << "COM98";
        QTest::newRow("missing device") << "/dev/no-such-serial-port";
        QTest::newRow("not a serial device") << "/dev/null";
        QTest::newRow("a regular file") << "FILE";
        QTest::newRow("a folder") << "/tmp";
        QTest::newRow("empty name") << "";
    }

    void openFails()
    {
        QFETCH(QString, name);
        qputenv("VANTOR_COM1", "");
        QTemporaryDir folder;
        const QString file = folder.filePath("plain.txt");
        {
            QFile plain(file);
            QVERIFY(plain.open(QIODevice::WriteOnly));
            plain.write("keep me");
        }
        if (name == "FILE")
            name = file;
        TwScriptPort port;
        port.setPortName(name);
        QVERIFY(!port.open());
        QVERIFY(!port.isOpen());
        QCOMPARE(port.portName(), name);
        QCOMPARE(port.sendString("x"), -1);
        QFile plain(file);
        QVERIFY(plain.open(QIODevice::ReadOnly));
        QCOMPARE(plain.readAll(), QByteArray("keep me"));
        qunsetenv("VANTOR_COM1");
    }

    void comNamesResolveThroughThePortMap()
    {
        PtyPair pty;
        QVERIFY(pty.isValid());
        platform::RegisterSerialPortPath(97, pty.slavePath().toStdString());
        QCOMPARE(TwScriptPort::deviceName("COM97"), pty.slavePath());
        QCOMPARE(TwScriptPort::deviceName("com97"), pty.slavePath());
        QCOMPARE(TwScriptPort::deviceName("ttyUSB3"), QStringLiteral("ttyUSB3"));
        QCOMPARE(TwScriptPort::deviceName("COM970"), QStringLiteral("COM970"));
        TwScriptPort port;
        port.setPortName("com97");
        QVERIFY(port.open());
        QCOMPARE(port.sendString("via map"), 7);
        QCOMPARE(pty.read(7), QByteArray("via map"));
        platform::UnregisterSerialPortPath(97);
    }

    void vanishedPort()
    {
        QVERIFY(openWith("half"));
        m_pty->closeMaster();
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(m_port->readLine(20000, "\n"), QByteArray("half"));
        QVERIFY2(clock.elapsed() < 15000, "the read ends when the port goes, not at its time-out");
        QVERIFY(!m_port->isOpen());
        QCOMPARE(m_port->sendString("x"), -1);
        QCOMPARE(m_port->readLine(20, "\n"), QByteArray());
        QCOMPARE(m_port->bytesAvailable(), 0);
    }

    void portVanishesMidRead()
    {
        QVERIFY(openWith());
        std::thread hangUp([this] {
            QTest::qSleep(200);
            m_pty->closeMaster();
        });
        QElapsedTimer clock;
        clock.start();
        const QByteArray data = m_port->readRawData(20000, 10);
        hangUp.join();
        QCOMPARE(data, QByteArray());
        QVERIFY2(clock.elapsed() < 15000, "the read ends when the port goes, not at its time-out");
        QVERIFY(!m_port->isOpen());
        QCOMPARE(m_port->sendData("x"), -1);
    }

    void writeToVanishedPort()
    {
        QVERIFY(openWith());
        m_pty->closeMaster();
        QCOMPARE(m_port->sendString("x"), -1);
        QVERIFY(!m_port->isOpen());
    }

    void scriptView()
    {
        QVERIFY(openWith(QByteArray("A5\rxyz\n\xff\x00\x41", 10)));
        QScriptEngine engine;
        TwScriptPort::registerScriptTypes(&engine);
        engine.globalObject().setProperty("port", engine.newQObject(m_port.get()));
        const auto eval = [&engine](const char* code) {
            const QScriptValue value = engine.evaluate(QString::fromLatin1(code));
            if (engine.hasUncaughtException())
                qWarning() << code << engine.uncaughtException().toString();
            return value;
        };
        QCOMPARE(eval("port.isOpen").toBool(), true);
        QCOMPARE(eval("port.boudRate = 20000; port.boudRate").toInt32(), 38400);
        QCOMPARE(eval("port.config = '8n2'; port.config").toString(), QStringLiteral("8N2"));
        QCOMPARE(eval("port.config = '8n1'; port.portName").toString(), m_pty->slavePath());
        QCOMPARE(eval("String(port.readLine(500, '\\r', false))").toString(), QStringLiteral("A5"));
        QCOMPARE(eval("port.hasLine()").toBool(), true);
        QCOMPARE(eval("String(port.getLine('\\n', false))").toString(), QStringLiteral("xyz"));
        QCOMPARE(eval("port.bytesAvailable()").toInt32(), 3);
        QCOMPARE(eval("port.readRawDataArray(500, 3).join(',')").toString(), QStringLiteral("255,0,65"));
        QCOMPARE(eval("String(port.readAll())").toString(), QString());
        // Numbers go as their low 8 bits; a text is a number too ('7' is 7, 'A' is 0).
        QCOMPARE(eval("port.sendChar(65)").toInt32(), 1);
        QCOMPARE(eval("port.sendChar(321.7)").toInt32(), 1);
        QCOMPARE(eval("port.sendChar(-1)").toInt32(), 1);
        QCOMPARE(eval("port.sendChar('7')").toInt32(), 1);
        QCOMPARE(eval("port.sendString('hi')").toInt32(), 2);
        engine.globalObject().setProperty("okBytes", engine.toScriptValue(QByteArray("ok")));
        QCOMPARE(eval("port.sendData(okBytes)").toInt32(), 2);
        QCOMPARE(eval("port.sendData('\\u00c1!')").toInt32(), 2);
        QCOMPARE(eval("port.sendData([0x41, 256 + 0x42, -1])").toInt32(), 3);
        QCOMPARE(m_pty->read(13), QByteArray("AA\xff\x07hiok\xc1!AB\xff"));
        QCOMPARE(qscriptvalue_cast<QByteArray>(eval("var sparse = []; sparse[1e9] = 1; sparse")).size(), TwScriptPort::kMaxReadBytes);
        // Bytes above 127 read as one character each, as the bus's header bytes must.
        QVERIFY(m_pty->write("\xa1" "b1\r\xc3\xbc\n"));
        QCOMPARE(eval("var r = port.readLine(500, '\\r', false); typeof r + ' ' + r.length + ' ' + r.charCodeAt(0) + ' ' + r.substr(1)")
                     .toString(),
                 QStringLiteral("string 3 161 b1"));
        QCOMPARE(eval("var g = port.readLine(500); g.length + ' ' + g.charCodeAt(0) + ' ' + g.charCodeAt(1)").toString(),
                 QStringLiteral("3 195 188"));
        QCOMPARE(eval("port.close(); port.isOpen").toBool(), false);
        QCOMPARE(eval("port.sendString('x')").toInt32(), -1);
        QVERIFY(!engine.hasUncaughtException());
    }

    void scriptOwnsItsPort()
    {
        QPointer<TwScriptPort> port;
        {
            QScriptEngine engine;
            const QScriptValue value = TwScriptPort::newScriptPort(&engine);
            port = qobject_cast<TwScriptPort*>(value.toQObject());
            QVERIFY(port);
            QCOMPARE(port->portName(), QStringLiteral("COM1"));
            QCOMPARE(port->baudRate(), 9600);
            QCOMPARE(port->config(), QStringLiteral("8N1"));
            QVERIFY(!port->isOpen());
            // The port brings its byte conversion into the engine.
            const QScriptValue bytes = engine.toScriptValue(QByteArray("\xa1"));
            QVERIFY(bytes.isString());
            QCOMPARE(bytes.toString(), QString(QChar(0xa1)));
        }
        QVERIFY2(!port, "the engine deletes the ports it owns");
    }
};

QTEST_MAIN(TestScriptPort)
#include "tst_scriptport.moc"
