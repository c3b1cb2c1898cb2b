// Writes the seed corpus of the container fuzzer: what the simulated channel sent to the host
// while the driver connected to each personality, downloaded a picture, read live view and
// changed a setting, one file per transaction's containers, plus a few cut short.
#include "spindora/camera/TwUsbPtpCameraControl.h"
#include "tools/simcamera/simulatedptpchannel.h"

#include <QCoreApplication>
#include <QFile>

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_ptpcontainer_seeds <folder>\n");
        return 2;
    }
    QCoreApplication app(argc, argv);
    const QString folder = QString::fromLocal8Bit(argv[1]);
    std::vector<std::vector<uint8_t>> seeds;
    int kind = 0;
    for (const auto personality : {SimulatedCamera::Personality::Generic, SimulatedCamera::Personality::Nikon,
                                   SimulatedCamera::Personality::Canon}) {
        SimulatedCamera device(personality);
        SimulatedPtpDeviceSource source;
        platform::PtpUsbDevice info;
        info.id = "usb:1-1";
        source.plug(info, &device, kind == 1 ? 64 : 512);
        TwUsbPtpCameraControl camera(QStringLiteral("usb:1-1"), &source);
        camera.openSession();
        camera.getDeviceInfo();
        camera.updateProperties();
        const quint32 handle = device.capture();
        camera.imageData(handle);
        camera.liveViewReadyDelay = 0;
        camera.startLiveView();
        QByteArray frame;
        camera.transact(0x9203, {}, QByteArray(), nullptr, &frame, 1);
        camera.closeSession();
        // The first byte: bit 0 for packets of 64, as the device used.
        const uint8_t config = kind == 1 ? 1 : 0;
        const auto& sent = source.channel("usb:1-1")->sent;
        for (size_t i = 0; i < sent.size(); ++i) {
            std::vector<uint8_t> seed{config};
            seed.insert(seed.end(), sent[i].begin(), sent[i].end());
            // A data container and the response after it make one transaction.
            if (sent[i].size() > 5 && sent[i][4] == 2 && i + 1 < sent.size()) {
                ++i;
                seed.insert(seed.end(), sent[i].begin(), sent[i].end());
            }
            if (seed.size() > 200000)
                seed.resize(200000);
            seeds.push_back(seed);
            if (seed.size() > 20)
                seeds.emplace_back(seed.begin(), seed.begin() + long(seed.size() / 2));
        }
        ++kind;
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    int index = 0;
    for (const auto& seed : seeds) {
        QFile file(folder + QStringLiteral("/seed%1.bin").arg(index++));
        if (!file.open(QIODevice::WriteOnly)
            || file.write(reinterpret_cast<const char*>(seed.data()), qint64(seed.size())) != qint64(seed.size())) {
            std::fprintf(stderr, "make_ptpcontainer_seeds: cannot write into %s\n", argv[1]);
            return 1;
        }
    }
    return 0;
}
