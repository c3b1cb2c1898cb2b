// ptpcamera: prints a camera's device information and settings with their labels, takes pictures
// into a folder and, on request, prints the transaction log. It runs on the simulated camera, one
// switch per personality, or with --usb on a real camera through the USB transport.
//
// Pictures keep the camera's names; a name already taken in the folder (by an earlier run, whose
// camera counted from the same number) gets "_1", "_2", ... before its suffix, so that nothing is
// overwritten. Exit status: 0 when every picture asked for was saved (and, for --list, a camera
// was found), 1 when not, 2 for a command line that cannot be used.
#include "spindora/camera/TwCameraProperty.h"
#include "spindora/camera/TwPtpCameraProperty.h"
#include "spindora/camera/TwPtpCodes.h"
#include "spindora/camera/TwUsbPtpCameraControl.h"
#include "spindora/core/CheckedSaveFile.h"
#include "spindora/core/TwFileUtils.h"
#include "spindora/core/TwProductInfo.h"
#include "tools/simcamera/simulatedcameracontrol.h"

#include "platform/ptpusb/libusbsource.h"

#include <QCommandLineParser>
#include <QDeadlineTimer>
#include <QDir>
#include <QCoreApplication>
#include <QTextStream>

#include <cstdio>
#include <memory>

namespace {

// The object handles on the camera (GetObjectHandles of every storage).
QList<quint32> objectHandles(TwPtpCameraControl& camera)
{
    // The count and up to 262144 handles: the data phase is read no further than this.
    constexpr int maxList = 4 + 4 * (1 << 18);
    QByteArray list;
    QList<quint32> handles;
    // 0x2001 is the PTP response code for OK. With another response the result is an empty list,
    // the same as for a camera without objects.
    if (camera.transact(0x1007, {0xFFFFFFFF, 0, 0}, QByteArray(), nullptr, &list, maxList) != 0x2001)
        return handles;
    const quint32 count = readUInt32(list, 0);
    // The count comes from the camera, so the loop also stops where the bytes end. Handle i needs
    // 8 + 4 * i bytes: with a count of 3 and a list of 12 bytes, i = 0 needs 8 and i = 1 needs 12,
    // but i = 2 needs 16, so two handles are returned.
    for (quint32 i = 0; i < count && int(8 + 4 * i) <= list.size(); ++i)
        handles << readUInt32(list, int(4 + 4 * i));
    return handles;
}

// Hands back the exit status besides printing, so that main() can report and leave in one
// statement.
int usageError(const QString& message)
{
    QTextStream(stderr) << "ptpcamera: " << message << Qt::endl << "Try 'ptpcamera --help' for more information." << Qt::endl;
    return 2;
}

} // namespace

// Checks the whole command line before it touches a camera or a folder. After that the simulated
// and the USB camera share one path through the base class: open the session, print information
// and settings, take the pictures, close the session.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("ptpcamera"));
    QCoreApplication::setApplicationVersion(productNameAndVersion());
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Shows and releases a PTP camera (here the simulated one)."));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption nikon(QStringLiteral("nikon"), QStringLiteral("Simulate a Nikon-style camera."));
    const QCommandLineOption canon(QStringLiteral("canon"), QStringLiteral("Simulate a Canon-style camera."));
    const QCommandLineOption generic(QStringLiteral("generic"), QStringLiteral("Simulate a generic PTP camera (default)."));
    const QCommandLineOption capture(QStringLiteral("capture"), QStringLiteral("Take pictures into <folder>."),
                                     QStringLiteral("folder"));
    const QCommandLineOption count(QStringLiteral("count"), QStringLiteral("Number of pictures (default 1)."),
                                   QStringLiteral("n"), QStringLiteral("1"));
    const QCommandLineOption angle(QStringLiteral("angle"), QStringLiteral("Angle of the mark in the pictures."),
                                   QStringLiteral("degrees"), QStringLiteral("0"));
    const QCommandLineOption showLog(QStringLiteral("log"), QStringLiteral("Print the transaction log."));
    const QCommandLineOption usb(QStringLiteral("usb"), QStringLiteral("Use a real camera on USB instead (the first one, or --device)."));
    const QCommandLineOption device_(QStringLiteral("device"), QStringLiteral("The USB camera to use, as --list names it."),
                                     QStringLiteral("id"));
    const QCommandLineOption list(QStringLiteral("list"), QStringLiteral("List the PTP cameras on USB and end."));
    parser.addOptions({nikon, canon, generic, capture, count, angle, showLog, usb, device_, list});
    // parse() is used instead of process(), which would end the program itself with its own status
    // on a bad option. The price is that help and version have to be handled by hand below;
    // showHelp() and showVersion() end the program and do not return.
    if (!parser.parse(QCoreApplication::arguments()))
        return usageError(parser.errorText());
    if (parser.isSet(QStringLiteral("help")))
        parser.showHelp(0);
    if (parser.isSet(QStringLiteral("version")))
        parser.showVersion();
    if (!parser.positionalArguments().isEmpty())
        return usageError(QStringLiteral("unexpected argument \"%1\"").arg(parser.positionalArguments().first()));
    // toInt() clears the flag for text that is no number and for one too large for an int, so both
    // end in the usage message.
    bool countOk = false;
    const int pictures = parser.value(count).toInt(&countOk);
    if (!countOk || pictures < 1)
        return usageError(QStringLiteral("--count needs a number of pictures of 1 or more, not \"%1\"").arg(parser.value(count)));
    if (parser.isSet(capture) && parser.value(capture).isEmpty())
        return usageError(QStringLiteral("--capture needs a folder"));
    bool angleOk = false;
    const double markAngle = parser.value(angle).toDouble(&angleOk);
    if (!angleOk)
        return usageError(QStringLiteral("--angle needs a number of degrees, not \"%1\"").arg(parser.value(angle)));

    QTextStream out(stdout);
    QTextStream err(stderr);
    // With several switches given, Nikon goes before Canon. The generic switch is not looked at,
    // since it is what remains without the other two.
    const auto personality = parser.isSet(nikon) ? SimulatedCamera::Personality::Nikon
        : parser.isSet(canon) ? SimulatedCamera::Personality::Canon : SimulatedCamera::Personality::Generic;
    SimulatedCamera device(personality);
    device.setMarkAngle(markAngle);

    std::unique_ptr<TwPtpCameraControl> control;
    std::unique_ptr<platform::LibusbDeviceSource> source;
    // Naming a device or asking for the list implies USB, so --usb need not be given with them.
    const bool onUsb = parser.isSet(usb) || parser.isSet(device_) || parser.isSet(list);
    if (onUsb) {
        source = std::make_unique<platform::LibusbDeviceSource>();
        std::vector<platform::PtpUsbDevice> devices;
        std::string error;
        if (!source->ListDevices(&devices, &error)) {
            err << "error: " << QString::fromStdString(error) << Qt::endl;
            return 1;
        }
        // The list ends the program before a control exists, so no session is opened on a camera.
        // The id comes first on each line because that is the text --device is compared with.
        if (parser.isSet(list)) {
            if (devices.empty()) {
                err << "error: no PTP camera on USB" << Qt::endl;
                return 1;
            }
            for (const auto& d : devices)
                out << QString::fromStdString(d.id) << QStringLiteral(" %1:%2 ").arg(d.vendorId, 4, 16, QLatin1Char('0'))
                                                          .arg(d.productId, 4, 16, QLatin1Char('0'))
                    << QString::fromStdString(d.manufacturer) << " " << QString::fromStdString(d.product) << Qt::endl;
            return 0;
        }
        // Points into devices, so that vector must stay unchanged while chosen is in use.
        const platform::PtpUsbDevice* chosen = nullptr;
        // The first match wins: without --device that is the first camera listed, with it the
        // first one whose id is equal.
        for (const auto& d : devices)
            if (!chosen && (!parser.isSet(device_) || QString::fromStdString(d.id) == parser.value(device_)))
                chosen = &d;
        if (!chosen) {
            err << "error: no PTP camera on USB" << (parser.isSet(device_) ? " with that id" : "") << Qt::endl;
            return 1;
        }
        auto camera = std::make_unique<TwUsbPtpCameraControl>(QString::fromStdString(chosen->id), source.get());
        camera->listing = *chosen;
        control = std::move(camera);
    } else {
        control = std::make_unique<SimulatedCameraControl>(&device);
    }
    TwPtpCameraControl& camera = *control;
    // Connected before the session is opened, so that messages from opening it are shown too. The
    // lambdas keep references to the streams, which are declared before control and so outlive it.
    QObject::connect(&camera, &TwCameraControl::errorLog, [&err](const QString& s) { err << "error: " << s << Qt::endl; });
    QObject::connect(&camera, &TwCameraControl::messageLog, [&out](const QString& s) { out << s << Qt::endl; });

    camera.openSession();
    // On USB a session that did not open ends the run here, before the requests that follow.
    if (onUsb && !camera.sessionOpen)
        return 1;
    camera.getDeviceInfo();
    camera.updateProperties();
    out << "Driver: " << camera.driverName() << ", capture mode " << camera.captureMode << Qt::endl;
    out << "Manufacturer: " << camera.manufacturer() << Qt::endl << "Model: " << camera.model() << Qt::endl
        << "Version: " << camera.deviceVersion() << Qt::endl << "Serial number: " << camera.serialNumber() << Qt::endl;
    for (TwPtpCameraProperty* property : qAsConst(camera.properties)) {
        QStringList allowed;
        for (const QVariant& v : qAsConst(property->allowedValues))
            allowed << property->valueText(v);
        // The last three texts go in with a single arg() call, which fills %2 to %4 in one pass.
        // Chained calls would take a percent sign and digit inside a property's text for a place
        // to fill.
        out << QStringLiteral("0x%1 %2: %3 (%4)").arg(property->code, 4, 16, QLatin1Char('0'))
                   .arg(propertyName(property->code), property->currentText(),
                        property->isReadOnly() ? QStringLiteral("read-only") : QStringLiteral("writable"));
        // A list of allowed values goes before a range. Form flag 1 is the PTP mark for a range; a
        // property with neither gets no brackets.
        if (!allowed.isEmpty())
            out << " [" << allowed.join(QStringLiteral(", ")) << "]";
        else if (property->formFlag == 1)
            out << " [" << property->valueText(property->rangeMinimum) << " .. " << property->valueText(property->rangeMaximum) << "]";
        out << Qt::endl;
    }

    // Also set from the newImage handler below. It is not set back to 0, so one failed picture
    // decides the exit status even when later ones succeed.
    int result = 0;
    if (parser.isSet(capture)) {
        const QDir folder(parser.value(capture));
        if (!QDir().mkpath(folder.path())) {
            err << "error: cannot create the folder " << folder.path() << Qt::endl;
            return 1;
        }
        // Counts files written, not shutter releases. Only the newImage handler raises it, which
        // is why the event loop below can wait for it to change.
        int saved = 0;
        QObject::connect(&camera, &TwCameraControl::newImage, [&](const QByteArray& bytes, const QString& name) {
            // Only the last part of the camera's name is used, so a name like "DCIM/IMG_1.JPG"
            // becomes "IMG_1.JPG" and lands directly in the chosen folder. A name that ends in a
            // slash leaves nothing, and "picture" takes its place.
            const QString given = QFileInfo(name).fileName();
            const QString fileName = freeFilePath(folder.filePath(given.isEmpty() ? QStringLiteral("picture") : given));
            QString problem;
            if (CheckedSaveFile::writeFile(fileName, bytes, &problem)) {
                out << "Saved " << fileName << " (" << bytes.size() << " bytes)" << Qt::endl;
                ++saved;
            } else {
                err << "error: " << problem << Qt::endl;
                result = 1;
            }
        });
        if (camera.captureMode == 2)
            camera.setShootToRam(true);
        for (int i = 0; i < pictures; ++i) {
            // Remembers what was on the camera before the release; whatever is listed later and
            // not in here is new. With handles 1 and 2 before and 1, 2 and 3 after, only 3 is
            // downloaded. Mode 2 reports by events and needs no such list.
            const QList<quint32> existing = camera.captureMode != 2 ? objectHandles(camera) : QList<quint32>();
            const int before = saved;
            // A refused release ends the series; pictures already saved stay in the folder and the
            // total below reports the shortfall.
            if (camera.takePicture() != 0) {
                result = 1;
                break;
            }
            // Each picture gets its own ten seconds. The deadline is looked at only between
            // requests, so it does not cut short a call that is still running.
            QDeadlineTimer deadline(10000);
            if (camera.captureMode != 2) {
                // No events in this mode: the new objects are fetched by hand, as a watched folder
                // would, once the camera has stored them (a real camera needs a moment).
                QList<quint32> added;
                // A new handle whose size is still 0 is left for a later round. The loop ends with
                // the first round that finds at least one object with data, and takes all that
                // this round found.
                while (added.isEmpty() && !deadline.hasExpired()) {
                    for (const quint32 handle : objectHandles(camera))
                        if (!existing.contains(handle) && camera.objectSize(handle) > 0)
                            added << handle;
                }
                for (const quint32 handle : qAsConst(added))
                    camera.downloadImage(handle);
                continue;
            }
            while (saved == before && !deadline.hasExpired())
                camera.pollEvents();
        }
        // Compares with less than, because one release can store more than one object and so save
        // more files than were asked for. A deadline that ran out shows up here, as it sets no
        // result itself.
        if (saved < pictures) {
            err << "error: " << saved << " of " << pictures << " pictures saved into " << folder.path() << Qt::endl;
            result = 1;
        }
    }
    camera.closeSession();
    // The log belongs to the simulated device, which a USB run creates but does not use, so
    // nothing is printed there.
    if (parser.isSet(showLog) && !onUsb)
        out << device.logText() << Qt::endl;
    return result;
}
