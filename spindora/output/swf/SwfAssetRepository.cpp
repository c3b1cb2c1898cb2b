// SwfFile::addAssetRepository: embeds an output's assets into the template movie. The template's
// ActionScript 3 class "ImageRepository" hands every picture, sound and data block to the player
// through its methods "getImage", "getSound" and "getByteArray"; each asset gets a class of its
// own in the code, a branch in one of those methods, and a definition tag bound to its class by
// SymbolClass tags, spread over frames so that the movie streams the first frames' assets first.
#include "spindora/core/Mp3FrameParser.h"
#include "spindora/core/ZipArchive.h"
#include "spindora/outputbase/SwfAssetList.h"
#include "spindora/outputbase/TwImageEncoding.h"
#include "spindora/output/swf/AbcFile.h"
#include "spindora/output/swf/SwfFile.h"
#include "spindora/output/swf/SwfLogging.h"
#include "spindora/output/swf/SwfTagBuilders.h"

namespace {

constexpr int firstCharacterId = 100;
constexpr int lastCharacterId = 0xFFFF;
// Assets at this frame or later get a frame each.
constexpr int ownFrameFrom = 1000;

// AVM2 opcodes of the generated lookup code.
constexpr char opGetLocal0 = char(0xD0);
constexpr char opGetLocal1 = char(0xD1);
constexpr char opPushScope = char(0x30);
constexpr char opPushString = char(0x2C);
constexpr char opIfNe = char(0x14);
constexpr char opFindPropStrict = char(0x5D);
constexpr char opPushByte = char(0x24);
constexpr char opDup = char(0x2A);
constexpr char opConstructProp = char(0x4A);
constexpr char opReturnValue = char(0x48);

bool isImage(int kind)
{
    return kind == SwfAsset::JpegImage || kind == SwfAsset::LosslessImage || kind == SwfAsset::JpegAlphaImage;
}

QByteArray className(const SwfAsset& asset)
{
    if (asset.kind == SwfAsset::ImageAlias)
        return "TWRPimg" + asset.aliasTarget + "Class";
    const char* prefix = asset.kind == SwfAsset::Sound ? "TWRPsnd" : asset.kind == SwfAsset::BinaryData ? "TWRPbin" : "TWRPimg";
    return prefix + asset.name.toUtf8() + "Class";
}

QByteArray u30(int value)
{
    return encodeU30(uint32_t(value));
}

// "new Class(0, 0)" for the bitmap classes, "new Class()" for the others, returned.
QByteArray constructAndReturn(int qname, bool bitmap)
{
    QByteArray code = opFindPropStrict + u30(qname);
    if (bitmap)
        code += QByteArray() + opPushByte + '\0' + opDup + opConstructProp + u30(qname) + char(2);
    else
        code += opConstructProp + u30(qname) + char(0);
    return code + opReturnValue;
}

// The DefineSound fields of an MP3 stream: the format byte, the sample count and the bare
// frames. Every frame counts its own samples (1152 for MPEG-1 Layer III, 576 for MPEG-2 and
// 2.5), and the stream must keep one of the rates a SWF movie can declare.
bool soundDefinition(const SwfAsset& asset, QByteArray* body, QString* error)
{
    Mp3FrameParser stream;
    stream.setData(asset.data);
    if (stream.frameCount == 0) {
        *error = QStringLiteral("The sound \"%1\" holds no MP3 frames").arg(asset.name);
        return false;
    }
    Mp3FrameParser walk;
    walk.data = stream.frames;
    qint64 samples = 0;
    int rate = 0;
    bool mono = true;
    while (walk.parseHeader() && walk.frameLength > 0) {
        samples += walk.version == 3 ? 1152 : 576;
        if (rate != 0 && walk.sampleRate != rate) {
            *error = QStringLiteral("The sound \"%1\" changes its sample rate from %2 to %3 Hz")
                         .arg(asset.name).arg(rate).arg(walk.sampleRate);
            return false;
        }
        rate = walk.sampleRate;
        mono = mono && walk.channelMode == 3;
        walk.position += walk.frameLength;
    }
    int rateCode = 0;
    switch (rate) {
    case 11025: rateCode = 1; break;
    case 22050: rateCode = 2; break;
    case 44100: rateCode = 3; break;
    default:
        *error = QStringLiteral("The sound \"%1\" has a sample rate of %2 Hz; a movie takes MP3 sounds of 11025, "
                                "22050 or 44100 Hz only")
                     .arg(asset.name).arg(rate);
        return false;
    }
    if (samples > 0xFFFFFFFFLL) {
        *error = QStringLiteral("The sound \"%1\" is too long for a movie").arg(asset.name);
        return false;
    }
    // MP3 (2) in the high nibble, the rate code, 16-bit samples, stereo unless every frame is mono.
    const char format = char(0x20 | rateCode << 2 | 0x02 | (mono ? 0 : 1));
    *body = format + littleEndian32(int(uint32_t(samples))) + littleEndian16(0) + stream.frames;
    return true;
}

// The body of the definition tag of an asset, the character id first.
bool definitionTag(const SwfAsset& asset, SwfTag* tag, QString* error)
{
    const QByteArray id = littleEndian16(asset.characterId);
    switch (asset.kind) {
    case SwfAsset::JpegImage: {
        const QByteArray jpeg = asset.data.isEmpty() ? imageToJpegData(asset.image, asset.quality) : asset.data;
        *tag = SwfTag{SwfTag::DefineBitsJPEG2, id + jpeg};
        if (!jpeg.isEmpty())
            return true;
        break;
    }
    case SwfAsset::JpegAlphaImage: {
        const QByteArray jpeg = imageToJpegData(asset.image, asset.quality);
        *tag = SwfTag{SwfTag::DefineBitsJPEG3, id + littleEndian32(jpeg.size()) + jpeg + alphaChannelData(asset.image)};
        if (!jpeg.isEmpty())
            return true;
        break;
    }
    case SwfAsset::LosslessImage: {
        const QByteArray bitmap = losslessBitmapBody(asset.image);
        *tag = SwfTag{SwfTag::DefineBitsLossless2, id + bitmap};
        if (!bitmap.isEmpty())
            return true;
        break;
    }
    case SwfAsset::Sound: {
        QByteArray sound;
        if (!soundDefinition(asset, &sound, error))
            return false;
        *tag = SwfTag{SwfTag::DefineSound, id + sound};
        return true;
    }
    case SwfAsset::BinaryData:
        *tag = SwfTag{SwfTag::DefineBinaryData, id + littleEndian32(0) + asset.data};
        return true;
    default:
        *error = QStringLiteral("The asset \"%1\" is of an unknown kind %2").arg(asset.name).arg(asset.kind);
        return false;
    }
    *error = QStringLiteral("The picture \"%1\" (%2 x %3 pixels) cannot be encoded for a movie")
                 .arg(asset.name).arg(asset.image.width()).arg(asset.image.height());
    return false;
}

SwfTag symbolClassTag(const QVector<const SwfAsset*>& assets)
{
    QByteArray body = littleEndian16(assets.size());
    for (const SwfAsset* asset : assets)
        body += littleEndian16(asset->characterId) + asset->className + '\0';
    return SwfTag{SwfTag::SymbolClass, body};
}

int firstTag(const QVector<SwfTag>& tags, int code)
{
    for (int i = 0; i < tags.size(); ++i) {
        if (tags.at(i).code == code)
            return i;
    }
    return -1;
}

int lastTag(const QVector<SwfTag>& tags, int code)
{
    for (int i = tags.size() - 1; i >= 0; --i) {
        if (tags.at(i).code == code)
            return i;
    }
    return -1;
}

} // namespace

bool SwfFile::addAssetRepository(SwfAssetList& assets)
{
    m_error.clear();
    const int d = largestDoAbcTag();
    if (d < 0)
        return true;
    AbcFile abc;
    if (!abc.parse(tags.at(d).body))
        return fail(QStringLiteral("The ActionScript 3 code cannot be read: %1").arg(abc.errorString()));

    const int bitmapData = abc.findQName("BitmapData");
    const int sound = abc.findQName("Sound");
    const int byteArray = abc.findQName("ByteArray");
    for (const auto& type : {std::make_pair(bitmapData, "BitmapData"), std::make_pair(sound, "Sound"),
                             std::make_pair(byteArray, "ByteArray")}) {
        if (type.first < 1)
            return fail(QStringLiteral("The code has no type \"%1\"").arg(QLatin1String(type.second)));
    }

    QByteArray getImage = QByteArray() + opGetLocal0 + opPushScope;
    QByteArray getSound = getImage;
    QByteArray getByteArray = getImage;
    QMap<QString, int> imageKinds;
    for (int i = 0; i < assets.count(); ++i) {
        SwfAsset& asset = *assets.asset(i);
        if (asset.external)
            continue;
        // The name is pushed as a string constant, and the empty string has no index there.
        if (asset.name.isEmpty())
            return fail(QStringLiteral("An asset of kind %1 has no name").arg(asset.kind));
        asset.className = className(asset);
        if (asset.kind == SwfAsset::ImageAlias) {
            // The alias returns an instance of its target's class, so the target must have one.
            if (!imageKinds.contains(QString::fromUtf8(asset.aliasTarget)))
                return fail(QStringLiteral("The alias \"%1\" stands for \"%2\", which is no embedded picture before it")
                                .arg(asset.name, QString::fromUtf8(asset.aliasTarget)));
        } else {
            int c = -1;
            if (isImage(asset.kind))
                c = abc.addBitmapDataClass(asset.className);
            else if (asset.kind == SwfAsset::Sound)
                c = abc.addSoundClass(asset.className);
            else if (asset.kind == SwfAsset::BinaryData)
                c = abc.addByteArrayAssetClass(asset.className);
            else
                return fail(QStringLiteral("The asset \"%1\" is of an unknown kind %2").arg(asset.name).arg(asset.kind));
            if (c < 0)
                return fail(abc.errorString());
            if (isImage(asset.kind))
                imageKinds.insert(asset.name, asset.kind);
        }
        const int s = abc.findOrAddString(asset.name.toUtf8());
        const int q = abc.findQName(asset.className);
        const bool bitmap = asset.kind != SwfAsset::Sound && asset.kind != SwfAsset::BinaryData;
        const QByteArray returnPart = constructAndReturn(q, bitmap);
        // if (name == argument) return new Class(...); the branch skips the return part.
        const QByteArray snippet = QByteArray() + opGetLocal1 + opPushString + u30(s) + opIfNe
                                   + littleEndian32(returnPart.size()).left(3) + returnPart;
        (asset.kind == SwfAsset::Sound ? getSound : asset.kind == SwfAsset::BinaryData ? getByteArray : getImage) += snippet;
    }
    // The defaults: a 16 x 16 BitmapData, an empty Sound, an empty ByteArray.
    getImage += QByteArray() + opFindPropStrict + u30(bitmapData) + opPushByte + char(16) + opDup + opConstructProp
                + u30(bitmapData) + char(2) + opReturnValue;
    getSound += constructAndReturn(sound, false);
    getByteArray += constructAndReturn(byteArray, false);
    if (!abc.setMethodCode("ImageRepository", "getImage", getImage)
        || !abc.setMethodCode("ImageRepository", "getSound", getSound)
        || !abc.setMethodCode("ImageRepository", "getByteArray", getByteArray))
        return fail(abc.errorString());

    // The tags are built on a copy, so that a refused asset leaves the movie as it was.
    const QVector<SwfTag> originalTags = tags;
    const int originalFrameCount = frameCount;
    const auto refuse = [&](const QString& message) {
        tags = originalTags;
        frameCount = originalFrameCount;
        return fail(message);
    };
    tags[d].body = abc.serialize();

    assets.sortByFrame();
    int insertPos = d + 1;
    int nextId = firstCharacterId;
    int framesAdded = 0;
    int currentFrame = 0;
    QVector<const SwfAsset*> embedded;
    for (int i = 0; i < assets.count(); ++i) {
        SwfAsset& asset = *assets.asset(i);
        if (asset.external || asset.kind == SwfAsset::ImageAlias)
            continue;
        if (nextId > lastCharacterId)
            return refuse(QStringLiteral("More assets than a movie has character ids"));
        asset.characterId = nextId++;
        if (framesAdded == 0 && asset.frame >= 1) {
            const int showFrame = firstTag(tags, SwfTag::ShowFrame);
            if (showFrame < 0)
                return refuse(QStringLiteral("The movie has no frame after which later assets could follow"));
            insertPos = showFrame + 1;
            currentFrame = asset.frame;
            framesAdded = 1;
        } else if (asset.frame != currentFrame || asset.frame >= ownFrameFrom) {
            insertShowFrame(insertPos);
            ++insertPos;
            ++framesAdded;
            currentFrame = asset.frame;
        }
        qCDebug(lcSwf) << "Class" << asset.className << "frame" << framesAdded;
        SwfTag definition;
        QString error;
        if (!definitionTag(asset, &definition, &error))
            return refuse(error);
        tags.insert(insertPos, definition);
        tags.insert(insertPos + 1, symbolClassTag({&asset}));
        insertPos += 2;
        embedded.append(&asset);
    }
    if (framesAdded > 0)
        insertShowFrame(insertPos);
    if (!embedded.isEmpty()) {
        // Before the last ShowFrame; in a movie of one frame without one, before the End tag.
        int b = lastTag(tags, SwfTag::ShowFrame);
        if (b < 0)
            b = !tags.isEmpty() && tags.last().code == SwfTag::End ? tags.size() - 1 : tags.size();
        tags.insert(b, symbolClassTag(embedded));
    }
    return true;
}
