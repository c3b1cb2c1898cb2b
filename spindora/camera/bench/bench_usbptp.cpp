// bench_usbptp: downloads the largest object of the attached PTP camera through our USB transport
// and through `gphoto2 --get-file` in the same run and prints both times and their ratio. Without
// a camera it says so and exits 0; without gphoto2 it prints our time alone.
//
// gphoto2's time includes its own start and session; ours is the GetObject alone, so the ratio
// flatters us a little on small objects. Use a large picture (a RAW file) for a fair number.
#include "spindora/camera/TwPtpCodes.h"
#include "spindora/camera/TwUsbPtpCameraControl.h"

#include "platform/ptpusb/libusbsource.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextStream>

// Picks the first PTP camera that libusb lists, finds its largest object by asking the size behind
// each handle, and times one download of it. It then closes its own session, looks the object up
// in gphoto2's listing by file name, because gphoto2 numbers files its own way, and times gphoto2
// fetching it as a child process. Both sides must deliver exactly the size the camera declared
// before a rate or the ratio is printed. Having nothing to measure or compare ends with 0; a
// failed session, handle list or transfer ends with 1.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    platform::LibusbDeviceSource source;
    std::vector<platform::PtpUsbDevice> devices;
    std::string error;
    // The tests short-circuit, so an invalid source is never asked for devices. A failed
    // enumeration also ends here with 0, its error text in the parentheses.
    if (!source.IsValid() || !source.ListDevices(&devices, &error) || devices.empty()) {
        out << "No PTP camera attached" << (error.empty() ? QString() : QStringLiteral(" (%1)").arg(QString::fromStdString(error)))
            << ": nothing to measure." << Qt::endl;
        return 0;
    }
    if (devices.size() > 1)
        out << "Several cameras attached; measuring the first, " << QString::fromStdString(devices.front().id)
            << " (gphoto2 picks its own)." << Qt::endl;

    TwUsbPtpCameraControl camera(QString::fromStdString(devices.front().id), &source);
    camera.listing = devices.front();
    // Connected before openSession so that errors raised while opening are printed too.
    QObject::connect(&camera, &TwCameraControl::errorLog, [&out](const QString& s) { out << "error: " << s << Qt::endl; });
    camera.openSession();
    if (!camera.sessionOpen)
        return 1;
    camera.getDeviceInfo();
    out << "Camera: " << camera.manufacturer() << " " << camera.model() << Qt::endl;

    QByteArray list;
    // GetObjectHandles over all storages (0xFFFFFFFF), with no format filter and no parent folder;
    // 0x2001 is PTP's OK response.
    if (camera.transact(0x1007, {0xFFFFFFFF, 0, 0}, QByteArray(), nullptr, &list, 4) != 0x2001) {
        out << "The camera lists no objects." << Qt::endl;
        camera.closeSession();
        return 1;
    }
    const quint32 count = readUInt32(list, 0);
    quint32 largest = 0;
    qint64 largestSize = 0;
    // Handle i occupies bytes 4 + 4i to 8 + 4i, after the 32-bit count. The second condition stops
    // a count larger than the data: with 12 bytes and a count of 5, i = 2 would need 16 bytes, so
    // two handles are read.
    for (quint32 i = 0; i < count && int(4 + 4 * i + 4) <= list.size(); ++i) {
        const quint32 handle = readUInt32(list, int(4 + 4 * i));
        const qint64 size = camera.objectSize(handle);
        // Strictly greater: the first of equally large objects wins, and objects of size 0 leave
        // largest at 0, which is tested below as "none found".
        if (size > largestSize) {
            largestSize = size;
            largest = handle;
        }
    }
    if (largest == 0) {
        out << "No object with data on the camera: nothing to measure." << Qt::endl;
        camera.closeSession();
        return 0;
    }
    // Asked for before the clock starts, so this request is not part of our time, and while the
    // session is still open.
    const QString name = camera.fileName(largest);
    QElapsedTimer timer;
    timer.start();
    const QByteArray bytes = camera.imageData(largest);
    // At least 1 ms, because the time is a divisor in the rate and in the ratio.
    const qint64 ours = qMax<qint64>(timer.elapsed(), 1);
    camera.closeSession();   // lets gphoto2 claim the interface
    if (bytes.size() != largestSize) {
        out << "Our download of " << name << " brought " << bytes.size() << " of " << largestSize << " bytes." << Qt::endl;
        return 1;
    }
    // Bytes / 1000 / ms equals MB/s: 25,000,000 bytes in 500 ms print as 50.00.
    out << QStringLiteral("ours:    %1, %2 bytes in %3 ms (%4 MB/s)")
               .arg(name)
               .arg(largestSize)
               .arg(ours)
               .arg(double(largestSize) / 1000.0 / double(ours), 0, 'f', 2)
        << Qt::endl;

    const QString gphoto2 = QStandardPaths::findExecutable(QStringLiteral("gphoto2"));
    if (gphoto2.isEmpty()) {
        out << "gphoto2 is not installed: no comparison." << Qt::endl;
        return 0;
    }
    QProcess listing;
    // Runs before the clock is restarted, so the listing does not count as gphoto2's time. If the
    // process fails to start, its output is empty and number stays 0.
    listing.start(gphoto2, {QStringLiteral("--list-files")});
    listing.waitForFinished(120000);
    int number = 0;
    const QRegularExpression line(QStringLiteral("^#(\\d+)\\s+(\\S+)"));
    for (const QString& l : QString::fromLocal8Bit(listing.readAllStandardOutput()).split(QLatin1Char('\n'))) {
        const auto match = line.match(l);
        // The last line with this name wins when several folders hold it; the size check after the
        // download catches one of another size.
        if (match.hasMatch() && match.captured(2) == name)
            number = match.captured(1).toInt();
    }
    if (number == 0) {
        out << "gphoto2 does not list " << name << ": no comparison." << Qt::endl;
        return 0;
    }
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("download"));
    QProcess get;
    timer.restart();
    get.start(gphoto2, {QStringLiteral("--get-file"), QString::number(number), QStringLiteral("--filename"), target,
                        QStringLiteral("--force-overwrite")});
    get.waitForFinished(600000);
    const qint64 theirs = qMax<qint64>(timer.elapsed(), 1);
    // QFileInfo gives size 0 for a missing file, which cannot equal largestSize, as that is above
    // 0 here.
    if (get.exitCode() != 0 || QFileInfo(target).size() != largestSize) {
        out << "gphoto2 --get-file failed: " << QString::fromLocal8Bit(get.readAllStandardError()) << Qt::endl;
        return 1;
    }
    out << QStringLiteral("gphoto2: %1 bytes in %2 ms (%3 MB/s)")
               .arg(largestSize)
               .arg(theirs)
               .arg(double(largestSize) / 1000.0 / double(theirs), 0, 'f', 2)
        << Qt::endl;
    // Above 1 means our transport was faster: 3000 ms against 1500 ms prints 2.00.
    out << QStringLiteral("ratio (gphoto2 time / our time): %1").arg(double(theirs) / double(ours), 0, 'f', 2) << Qt::endl;
    return 0;
}
