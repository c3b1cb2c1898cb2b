/*
 * Condenses the supply folders of sysfs into a mains flag and a battery percentage, and maps power
 * values to gauge picture indexes. The result of ReadSystemPowerStatus is what PcPowerIconIndex
 * takes; HeadBatteryIconIndex stands apart and works from three voltages alone.
 */
#include "headapp/PowerStatus.h"

#include <QDir>
#include <QFile>
#include <cmath>

namespace vantormodular {

namespace {

// The first line of a small sysfs attribute, without its line end; empty when unreadable.
QByteArray Attribute(const QDir& supply, const char* name)
{
    QFile file(supply.filePath(QString::fromLatin1(name)));
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.read(256).trimmed();
}

}  // namespace

SystemPowerStatus ReadSystemPowerStatus(const QString& root)
{
    SystemPowerStatus status;
    const QDir folder(root);
    bool mainsSeen = false;
    bool mainsOnline = false;
    int batteries = 0;
    int capacitySum = 0;
    for (const QString& name : folder.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::System, QDir::Name)) {
        const QDir supply(folder.filePath(name));
        const QByteArray type = Attribute(supply, "type");
        if (type == "Mains" || type == "USB") {
            mainsSeen = true;
            mainsOnline = mainsOnline || Attribute(supply, "online") == "1";
        } else if (type == "Battery") {
            bool ok = false;
            const int capacity = Attribute(supply, "capacity").toInt(&ok);
            if (ok) {
                ++batteries;
                capacitySum += qBound(0, capacity, 100);
            }
        }
    }
    // Without a Mains or USB supply the line stays 255, which PcPowerIconIndex treats like 0: the
    // battery then decides the picture.
    if (mainsSeen)
        status.acLineStatus = mainsOnline ? 1 : 0;
    if (batteries > 0)
        status.batteryLifePercent = capacitySum / batteries;
    return status;
}

int PcPowerIconIndex(const SystemPowerStatus& status)
{
    if (status.acLineStatus == 1)
        return 11;
    // The upper bound also keeps out the unknown value 255, which would otherwise give 25.
    if (status.batteryLifePercent >= 0 && status.batteryLifePercent < 100)
        return status.batteryLifePercent / 10;
    return 10;
}

int HeadBatteryIconIndex(double value, double empty, double full)
{
    if (full == empty)
        return 10;
    const double d = (value - empty) / (full - empty);
    if (std::isnan(d) || d < 0)
        return 0;
    if (d >= 1.2)
        return 11;
    if (d >= 1)
        return 10;
    // Here d is at least 0 and below 1, so the cast gives 1 to 9: d = 0.5 gives 5.5 and so 5.
    return static_cast<int>(d * 9 + 1);
}

}  // namespace vantormodular
