// Builds small QuickTime VR object movies for the tests, the fuzz seeds and the benchmark, with
// the movie file's own operations and the layout object-movie players expect: a QTVR track (one
// object node, the VR world in its sample description), an object track (the object info), a JPEG
// image track with one frame per view and, optionally, a disabled PNG hotspot track.
#pragma once

#include "spindora/output/quicktime/AppleRomanText.h"
#include "spindora/output/quicktime/QuickTimeFile.h"

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QMap>
#include <QString>
#include <QVector>

namespace QtvrTest {

struct MovieSettings {
    int columns = 4;
    int rows = 1;
    int states = 1;
    int startColumn = 0;
    int startRow = 0;
    int startState = 0;
    int width = 32;
    int height = 24;
    int movieType = 1;            // grabber
    quint32 controlSettings = 1;  // wrap horizontally
    bool hotspots = false;
    // User data texts by their three letters ("nam" is the title).
    QMap<QByteArray, QString> userData;
    // One encoded frame per view (columns x rows x states, columns fastest); JPEG pictures of
    // the frame size when empty.
    QVector<QByteArray> frames;
};

inline QByteArray jpegFrame(int width, int height, int index)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor::fromHsv((index * 37) % 360, 200, 220));
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 80);
    return buffer.data();
}

inline QByteArray pngFrame(int width, int height, int index)
{
    QImage image(width, height, QImage::Format_Indexed8);
    image.setColorCount(2);
    image.setColor(0, qRgb(255, 255, 255));
    image.setColor(1, qRgb(index % 256, 0, 0));
    image.fill(1);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return buffer.data();
}

inline QByteArray sampleOf(QTAtomQTContainer* sean)
{
    return QByteArray(12, '\0') + sean->serialize();
}

// Builds the movie into `file` (created empty first); the frames of the image track are
// settings.frames or JPEG pictures.
inline void buildObjectMovie(QuickTimeVrObjectFile& file, const MovieSettings& settings)
{
    const int views = settings.columns * settings.rows * settings.states;
    const int duration = views * 60;
    file.setTimeScale(3600);
    file.createEmpty();
    file.setDuration(duration);

    // QTVR track: tkhd, edts, tref (obje), mdia.
    const int qtvrId = file.maxTrackId() + 1;
    file.setQtvrTrackId(qtvrId);
    QTAtomTrackContainer* qtvr = QuickTimeFile::createTrack(qtvrId, duration, settings.width, settings.height);
    QuickTimeFile::addEditList(qtvr, duration);
    auto* qtvrRefs = new QTAtomContainer(fourCharCode("tref"));
    qtvrRefs->addChild(new QTObjectRefAtom);
    qtvr->addChild(qtvrRefs);
    qtvr->addChild(QuickTimeFile::createVrMedia(duration, 3600, "qtvr", "QTVR Media Handler"));
    file.addTrack(qtvr);

    // Object track: tkhd, load, edts, tref (imgt, hott), mdia.
    const int objectId = file.maxTrackId() + 1;
    file.setObjectTrackId(objectId);
    QTAtomTrackContainer* object = QuickTimeFile::createTrack(objectId, duration, settings.width, settings.height);
    auto* load = new QTTrackLoadAtom;
    load->writeUInt32(20, 256);
    object->addChild(load);
    QuickTimeFile::addEditList(object, duration);
    auto* objectRefs = new QTAtomContainer(fourCharCode("tref"));
    objectRefs->addChild(new QTImageTagRefAtom);
    if (settings.hotspots)
        objectRefs->addChild(new QTHotspotRefAtom);
    object->addChild(objectRefs);
    object->addChild(QuickTimeFile::createVrMedia(duration, 3600, "obje", "QTVR Object Media Handler"));
    file.addTrack(object);

    // The node: sean with ndhd (and hspa with hotspots).
    auto* node = new QTAtomQTContainer(fourCharCode("sean"));
    node->setAtomId(1);
    auto* ndhd = new QTNodeHeaderAtom;
    ndhd->writeUInt16(20, 2);
    ndhd->writeUInt32(24, fourCharCode("obje"));
    ndhd->writeUInt32(28, 1);
    node->addChild(ndhd);
    if (settings.hotspots) {
        auto* hspa = new QTAtomQTContainer(fourCharCode("hspa"));
        auto* hots = new QTAtomQTContainer(fourCharCode("hots"));
        auto* vrsg = new QTVrStringAtom;
        vrsg->setString(toAppleRoman(QStringLiteral("Spout")));
        hots->addChild(vrsg);
        auto* hsin = new QTVrHotSpotInfoAtom;
        hsin->writeUInt16(20, 2);
        hsin->writeUInt32(24, fourCharCode("url "));
        hsin->writeUInt32(28, 1);
        hots->addChild(hsin);
        auto* url = new QTVrUrlAtom;
        url->setString("http://example.com/");
        hots->addChild(url);
        hspa->addChild(hots);
        node->addChild(hspa);
    }
    file.mediaData()->addSample(sampleOf(node), qtvrId, 0, 1);
    file.setQtvrSample(node);

    // The VR world in the QTVR track's sample description.
    auto* world = new QTAtomQTContainer(fourCharCode("sean"));
    world->setAtomId(1);
    auto* vrsc = new QTVrWorldHeaderAtom;
    vrsc->writeUInt16(20, 2);
    vrsc->writeUInt32(28, 1);
    world->addChild(vrsc);
    auto* vrnp = new QTAtomQTContainer(fourCharCode("vrnp"));
    auto* vrni = new QTAtomQTContainer(fourCharCode("vrni"));
    vrni->setAtomId(1);
    auto* nloc = new QTVrNodeLocationAtom;
    nloc->setAtomId(1);
    nloc->writeUInt16(20, 2);
    nloc->writeUInt32(24, fourCharCode("obje"));
    vrni->addChild(nloc);
    vrnp->addChild(vrni);
    world->addChild(vrnp);
    QTSampleDescriptionAtom* description = file.trackById(qtvrId)->sampleDescription();
    description->setDescriptionData(0, sampleOf(world));
    description->setDataFormat(0, fourCharCode("qtvr"));
    description->setDataReferenceIndex(0, 1);
    file.setVrWorld(world);

    // The object info.
    auto* info = new QTAtomQTContainer(fourCharCode("sean"));
    info->setAtomId(1);
    auto* obji = new QTObjectInfoAtom;
    obji->setAtomId(1);
    obji->writeUInt16(20, 2);
    obji->writeUInt16(24, quint32(settings.movieType));
    obji->writeUInt16(26, quint32(settings.states));
    obji->writeUInt16(28, quint32(settings.startState + 1));
    obji->writeUInt16(30, quint32(settings.startState + 1));
    obji->writeUInt32(32, 60);
    obji->writeUInt32(36, quint32(settings.columns));
    obji->writeUInt32(40, quint32(settings.rows));
    obji->writeFloat32(44, 180.0f);
    obji->writeFloat32(48, 0.0f);
    obji->writeFloat32(52, 360.0f);
    obji->writeFloat32(56, float((settings.startColumn + 0.5) / settings.columns * 360.0));
    obji->writeFloat32(60, 90.0f);
    obji->writeFloat32(64, -90.0f);
    obji->writeFloat32(68, float((1.0 - (settings.startRow + 0.5) / settings.rows) * 180.0 - 90.0));
    obji->writeFloat32(72, 100.0f);
    obji->writeFloat32(76, 100.0f);
    obji->writeFloat32(80, 100.0f);
    obji->writeFloat32(92, 1.0f);
    obji->writeFloat32(96, 1.0f);
    obji->writeUInt32(104, settings.controlSettings);
    info->addChild(obji);
    file.mediaData()->addSample(sampleOf(info), objectId, 0, 2);
    file.setObjectSample(info);

    // Image track, then the hotspot track.
    const int imageId = file.addVideoTrack(duration, settings.width, settings.height, QuickTimeFile::Jpeg);
    int index = 0;
    for (int s = 0; s < settings.states; ++s)
        for (int r = 0; r < settings.rows; ++r)
            for (int c = 0; c < settings.columns; ++c, ++index) {
                const QByteArray frame = index < settings.frames.size()
                                             ? settings.frames.at(index)
                                             : jpegFrame(settings.width, settings.height, index);
                const qint64 key = qAbs(c - settings.startColumn) + qAbs(r - settings.startRow)
                                   + (qAbs(s - settings.startState) + 100) * 10;
                file.mediaData()->addSample(frame, imageId, index, key);
            }
    int hotspotId = 0;
    if (settings.hotspots) {
        hotspotId = file.addVideoTrack(duration, settings.width, settings.height, QuickTimeFile::Png);
        for (int i = 0; i < views; ++i)
            file.mediaData()->addSample(pngFrame(settings.width, settings.height, i), hotspotId, i, 2000 + i);
        file.trackById(hotspotId)->setEnabled(false);
    }

    for (auto it = settings.userData.cbegin(); it != settings.userData.cend(); ++it)
        file.setUserDataText(userDataType(it.key().constData()), it.value());
    file.mediaData()->sortSamples();
    file.root()->findAtom("imgt")->writeUInt32(8, quint32(imageId));
    file.root()->findAtom("obje")->writeUInt32(8, quint32(objectId));
    if (hotspotId)
        file.root()->findAtom("hott")->writeUInt32(8, quint32(hotspotId));
    file.setControllerType(fourCharCode("qtvr"));
}

} // namespace QtvrTest
