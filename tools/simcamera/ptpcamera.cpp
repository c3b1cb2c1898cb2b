// ptpcamera: prints a camera's device information and settings with their labels, takes pictures
// into a folder and, on request, prints the transaction log. Until the USB transport exists it
// runs on the simulated camera, one switch per personality.
#include "spindora/camera/TwCameraProperty.h"
#include "spindora/camera/TwPtpCameraProperty.h"
#include "spindora/camera/TwPtpCodes.h"
#include "tools/simcamera/simulatedcameracontrol.h"

#include <QCommandLineParser>
#include <QDeadlineTimer>
#include <QDir>
#include <QCoreApplication>
#include <QSaveFile>
#include <QTextStream>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("ptpcamera"));
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Shows and releases a PTP camera (here the simulated one)."));
    parser.addHelpOption();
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
    parser.addOptions({nikon, canon, generic, capture, count, angle, showLog});
    parser.process(app);

    QTextStream out(stdout);
    QTextStream err(stderr);
    const auto personality = parser.isSet(nikon) ? SimulatedCamera::Personality::Nikon
        : parser.isSet(canon) ? SimulatedCamera::Personality::Canon : SimulatedCamera::Personality::Generic;
    SimulatedCamera device(personality);
    device.setMarkAngle(parser.value(angle).toDouble());
    SimulatedCameraControl camera(&device);
    QObject::connect(&camera, &TwCameraControl::errorLog, [&err](const QString& s) { err << "error: " << s << Qt::endl; });
    QObject::connect(&camera, &TwCameraControl::messageLog, [&out](const QString& s) { out << s << Qt::endl; });

    camera.openSession();
    camera.getDeviceInfo();
    camera.updateProperties();
    out << "Driver: " << camera.driverName() << ", capture mode " << camera.captureMode << Qt::endl;
    out << "Manufacturer: " << camera.manufacturer() << Qt::endl << "Model: " << camera.model() << Qt::endl
        << "Version: " << camera.deviceVersion() << Qt::endl << "Serial number: " << camera.serialNumber() << Qt::endl;
    for (TwPtpCameraProperty* property : qAsConst(camera.properties)) {
        QStringList allowed;
        for (const QVariant& v : qAsConst(property->allowedValues))
            allowed << property->valueText(v);
        out << QStringLiteral("0x%1 %2: %3 (%4)").arg(property->code, 4, 16, QLatin1Char('0'))
                   .arg(propertyName(property->code), property->currentText(),
                        property->isReadOnly() ? QStringLiteral("read-only") : QStringLiteral("writable"));
        if (!allowed.isEmpty())
            out << " [" << allowed.join(QStringLiteral(", ")) << "]";
        else if (property->formFlag == 1)
            out << " [" << property->valueText(property->rangeMinimum) << " .. " << property->valueText(property->rangeMaximum) << "]";
        out << Qt::endl;
    }

    int result = 0;
    if (parser.isSet(capture)) {
        const QDir folder(parser.value(capture));
        if (!folder.exists() && !QDir().mkpath(folder.path())) {
            err << "error: cannot create " << folder.path() << Qt::endl;
            return 1;
        }
        int saved = 0;
        QObject::connect(&camera, &TwCameraControl::newImage, [&](const QByteArray& bytes, const QString& name) {
            QSaveFile file(folder.filePath(QFileInfo(name).fileName()));
            if (file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit()) {
                out << "Saved " << file.fileName() << " (" << bytes.size() << " bytes)" << Qt::endl;
                ++saved;
            } else {
                err << "error: cannot write " << file.fileName() << Qt::endl;
                result = 1;
            }
        });
        if (camera.captureMode == 2)
            camera.setShootToRam(true);
        for (int i = 0; i < parser.value(count).toInt(); ++i) {
            if (camera.takePicture() != 0) {
                result = 1;
                break;
            }
            if (camera.captureMode != 2) {
                // No events in this mode: the new objects are fetched by hand, as a watched folder would.
                for (auto it = device.objects.cbegin(); it != device.objects.cend(); ++it)
                    if (!QFileInfo::exists(folder.filePath(it.value().name)))
                        camera.downloadImage(it.key());
                continue;
            }
            const int before = saved;
            QDeadlineTimer deadline(10000);
            while (saved == before && !deadline.hasExpired())
                camera.pollEvents();
        }
    }
    camera.closeSession();
    if (parser.isSet(showLog))
        out << device.logText() << Qt::endl;
    return result;
}
