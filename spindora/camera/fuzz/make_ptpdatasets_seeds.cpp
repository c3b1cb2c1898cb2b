// Writes the seed corpus of the PTP dataset fuzzer: the datasets the simulated camera answers with
// (DeviceInfo of each personality, property descriptions, ObjectInfo, an event list, a live-view
// frame), plus a few cut short.
#include "tools/simcamera/simulatedcamera.h"

#include <QFile>
#include <QCoreApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_ptpdatasets_seeds <folder>\n");
        return 2;
    }
    QCoreApplication app(argc, argv);
    const QString folder = QString::fromLocal8Bit(argv[1]);
    QList<QByteArray> seeds;
    for (const auto kind : {SimulatedCamera::Personality::Generic, SimulatedCamera::Personality::Nikon,
                            SimulatedCamera::Personality::Canon}) {
        SimulatedCamera camera(kind);
        seeds << camera.deviceInfoDataset();
        for (const quint16 code : camera.properties.keys())
            seeds << camera.propertyDescription(code);
        const quint32 handle = camera.capture();
        seeds << camera.objectInfoDataset(handle);
        seeds << camera.eventListDataset();
        seeds << camera.deviceInfoDataset().left(40);
    }
    SimulatedCamera nikon(SimulatedCamera::Personality::Nikon);
    nikon.liveViewHeaderSize = 128;
    seeds << nikon.liveViewDataset().left(2000);

    int index = 0;
    for (const QByteArray& seed : seeds) {
        QFile file(folder + QStringLiteral("/seed%1.bin").arg(index++));
        if (!file.open(QIODevice::WriteOnly) || file.write(seed) != seed.size()) {
            std::fprintf(stderr, "make_ptpdatasets_seeds: cannot write into %s\n", argv[1]);
            return 1;
        }
    }
    return 0;
}
