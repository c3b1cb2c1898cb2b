// The serial-port list: the ports of the COM-number map added to the system's, their display
// names, and the watcher that reports a port arriving or leaving.
#include "CaptureTestSupport.h"

#include "spindora/capture/io/TwSerialPortList.h"

#include "platform/portmap.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Keeps just the entries whose enumeratorName is "portmap", so the ports a machine really has
// cannot disturb the counts and indexes checked below. The order of availablePorts() is kept, and
// mapEntriesJoinTheList relies on it.
QList<TwSerialPortEntry> mapEntries()
{
    QList<TwSerialPortEntry> entries;
    for (const TwSerialPortEntry& port : TwSerialPortList::availablePorts()) {
        if (port.enumeratorName == QLatin1String("portmap"))
            entries.append(port);
    }
    return entries;
}

}  // namespace

class TestSerialPortList : public QObject {
    Q_OBJECT

    QTemporaryDir m_folder;

private slots:
    // Neither the developer's settings file nor their environment reaches the map.
    void initTestCase()
    {
        QVERIFY(m_folder.isValid());
        // Names the settings file before it exists. mapEntriesJoinTheList is the one test that
        // writes it, and cleanup() removes it again.
        qputenv("VANTOR_SERIAL_PORTS", m_folder.filePath("serialports.conf").toLocal8Bit());
        for (int n = 1; n <= 99; ++n)
            qunsetenv(qPrintable(QStringLiteral("VANTOR_COM%1").arg(n)));
    }

    void cleanup()
    {
        // The map outlives a single test, so all 99 numbers are released, whichever of them a test
        // took and even if it failed halfway.
        for (unsigned n = 1; n <= 99; ++n)
            platform::UnregisterSerialPortPath(n);
        for (int n = 1; n <= 99; ++n)
            qunsetenv(qPrintable(QStringLiteral("VANTOR_COM%1").arg(n)));
        QFile::remove(m_folder.filePath("serialports.conf"));
    }

    void mapEntriesJoinTheList()
    {
        // One device per source (registration, environment, file). Entries for the same device are
        // merged, so a shared one would make the count below too small.
        PtyPair registered, fromEnvironment, fromFile;
        QVERIFY(registered.isValid() && fromEnvironment.isValid() && fromFile.isValid());
        platform::RegisterSerialPortPath(90, registered.slavePath().toStdString());
        // The same device under a second number is listed once, under the first.
        platform::RegisterSerialPortPath(91, registered.slavePath().toStdString());
        // A path with no device behind it must not be listed. Five mappings are made in all; 91
        // (duplicate) and 92 (absent) drop out, which leaves three.
        platform::RegisterSerialPortPath(92, "/dev/no-such-port");
        qputenv("VANTOR_COM7", fromEnvironment.slavePath().toLocal8Bit());
        QFile file(m_folder.filePath("serialports.conf"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("COM12=" + fromFile.slavePath().toLocal8Bit() + "\n");
        // Closed before the list is read, so that the line is on disk and not still in the buffer.
        file.close();

        const QList<TwSerialPortEntry> entries = mapEntries();
        QCOMPARE(entries.size(), 3);
        // Sorted by number, not by source or as text: 7, 12, 90. As text, COM12 would come before
        // COM7.
        QCOMPARE(entries[0].portName, QStringLiteral("COM7"));
        QCOMPARE(entries[0].physicalName, fromEnvironment.slavePath());
        QCOMPARE(entries[1].portName, QStringLiteral("COM12"));
        QCOMPARE(entries[1].physicalName, fromFile.slavePath());
        QCOMPARE(entries[2].portName, QStringLiteral("COM90"));
        QCOMPARE(entries[2].physicalName, registered.slavePath());
        QCOMPARE(TwSerialPortList::portDisplayName(entries[2], false), QStringLiteral("COM90"));
    }

    void displayName_data()
    {
        QTest::addColumn<QString>("friendlyName");
        QTest::addColumn<QString>("portName");
        QTest::addColumn<bool>("withPortName");
        QTest::addColumn<QString>("text");
        QTest::newRow("friendly name trimmed") << " USB Serial \t" << "ttyUSB0" << false << "USB Serial";
        QTest::newRow("with the port name") << "USB Serial" << "ttyUSB0" << true << "USB Serial (ttyUSB0)";
        // A friendly name of blanks counts as none once trimmed, so "/dev/pts/4" is cut to "4".
        QTest::newRow("no friendly name: after the last slash") << "  " << "/dev/pts/4" << false << "4";
        QTest::newRow("no friendly name, no slash") << "" << "COM3" << false << "COM3";
        // Only the leading part is shortened; the brackets keep the full port name.
        QTest::newRow("no friendly name, with the port name") << "" << "/dev/ttyS1" << true << "ttyS1 (/dev/ttyS1)";
    }

    void displayName()
    {
        QFETCH(QString, friendlyName);
        QFETCH(QString, portName);
        QFETCH(bool, withPortName);
        QFETCH(QString, text);
        TwSerialPortEntry port;
        port.friendlyName = friendlyName;
        port.portName = portName;
        QCOMPARE(TwSerialPortList::portDisplayName(port, withPortName), text);
    }

    void pollingWatcherSeesArrivalAndDeparture()
    {
        // Polling is forced because the map changes inside this process, which udev does not see.
        TwSerialPortWatcher watcher(nullptr, TwSerialPortWatcher::Mode::Polling);
        QVERIFY(!watcher.isUsingUdev());
        // Attached before the registration, so the count starts at 0 and the arrival is the first
        // signal.
        QSignalSpy changes(&watcher, &TwSerialPortWatcher::portsChanged);
        auto pty = std::make_unique<PtyPair>();
        QVERIFY(pty->isValid());
        platform::RegisterSerialPortPath(94, pty->slavePath().toStdString());
        // The wait ends as soon as the count matches; 20 s is only the ceiling for a slow machine.
        QTRY_COMPARE_WITH_TIMEOUT(changes.count(), 1, 20000);
        // Taken out of the map (closing the pseudo-terminal would free its number for another
        // test's to take over at once).
        platform::UnregisterSerialPortPath(94);
        QTRY_COMPARE_WITH_TIMEOUT(changes.count(), 2, 20000);
    }

    void automaticWatcherStarts()
    {
        // Follows udev where it runs, else polls; either way it is quiet while nothing changes.
        TwSerialPortWatcher watcher;
        QSignalSpy changes(&watcher, &TwSerialPortWatcher::portsChanged);
        QVERIFY(changes.isValid());
        // Printed and not compared, since the answer depends on the machine.
        qInfo() << "port watcher uses udev:" << watcher.isUsingUdev();
    }
};

QTEST_MAIN(TestSerialPortList)
#include "tst_serialportlist.moc"
