#include "spindora/outputbase/SwfAssetList.h"

#include "spindora/core/CheckedSaveFile.h"
#include "spindora/core/ZipArchive.h"
#include "spindora/outputbase/OutputLogging.h"
#include "spindora/outputbase/TwImageEncoding.h"

#include <QFileInfo>

#include <algorithm>

SwfAssetList::SwfAssetList() = default;

SwfAssetList::~SwfAssetList() = default;

SwfAsset* SwfAssetList::newAsset(int kind, const QString& name, int frame) const
{
    auto* asset = new SwfAsset;
    asset->kind = kind;
    asset->name = name;
    asset->frame = frame;
    asset->external = m_external;
    return asset;
}

void SwfAssetList::addJpegImage(const QImage& image, const QString& name, int quality, int frame)
{
    SwfAsset* asset = newAsset(SwfAsset::JpegImage, name, frame);
    asset->image = image;
    asset->quality = quality;
    append(asset);
}

void SwfAssetList::addJpegData(const QByteArray& jpeg, const QString& name, int frame)
{
    SwfAsset* asset = newAsset(SwfAsset::JpegImage, name, frame);
    asset->data = jpeg;
    append(asset);
}

void SwfAssetList::addJpegAlphaImage(const QImage& image, const QString& name, int quality, int frame)
{
    SwfAsset* asset = newAsset(SwfAsset::JpegAlphaImage, name, frame);
    asset->image = image;
    asset->quality = quality;
    append(asset);
}

void SwfAssetList::addLosslessImage(const QImage& image, const QString& name, int frame)
{
    SwfAsset* asset = newAsset(SwfAsset::LosslessImage, name, frame);
    asset->image = image;
    append(asset);
}

void SwfAssetList::addSound(const QByteArray& mp3, const QString& name, int frame)
{
    SwfAsset* asset = newAsset(SwfAsset::Sound, name, frame);
    asset->data = mp3;
    append(asset);
}

void SwfAssetList::addBinaryData(const QByteArray& bytes, const QString& name, int frame)
{
    SwfAsset* asset = newAsset(SwfAsset::BinaryData, name, frame);
    asset->data = bytes;
    append(asset);
}

void SwfAssetList::addFrameData(const QString& name, const QByteArray& targetName)
{
    auto* asset = new SwfAsset;
    asset->kind = SwfAsset::ImageAlias;
    asset->name = name;
    asset->aliasTarget = targetName;
    asset->frame = 100000;
    append(asset);
}

bool SwfAssetList::append(SwfAsset* asset)
{
    std::unique_ptr<SwfAsset> owned(asset);
    if (!asset)
        return false;
    if (find(asset->name)) {
        qCDebug(lcOutput).noquote() << "Duplicate asset: " + asset->name;
        return false;
    }
    m_assets.push_back(std::move(owned));
    return true;
}

const SwfAsset* SwfAssetList::find(const QString& name) const
{
    for (const auto& asset : m_assets) {
        if (asset->name == name)
            return asset.get();
    }
    return nullptr;
}

bool frameLessThan(const SwfAsset* a, const SwfAsset* b)
{
    return a->frame < b->frame;
}

void SwfAssetList::sortByFrame()
{
    std::stable_sort(m_assets.begin(), m_assets.end(),
                     [](const std::unique_ptr<SwfAsset>& a, const std::unique_ptr<SwfAsset>& b) {
                         return frameLessThan(a.get(), b.get());
                     });
}

void SwfAssetList::distributeFrames(int frames)
{
    const auto later = [](const std::unique_ptr<SwfAsset>& asset) { return !asset->external && asset->frame > 0; };
    const qint64 n = std::count_if(m_assets.begin(), m_assets.end(), later);
    if (frames <= 0 || n <= frames)
        return;
    sortByFrame();
    qint64 i = 0;
    for (auto& asset : m_assets) {
        if (later(asset))
            asset->frame = int(qint64(frames) * i++ / n + 1);
    }
}

bool SwfAssetList::writeExternalFiles(const QDir& folder, QString* error) const
{
    bool allWritten = true;
    const auto skipped = [&allWritten, error](const QString& reason) {
        if (allWritten && error)
            *error = reason;
        allWritten = false;
    };
    for (const auto& asset : m_assets) {
        bool outside = false;
        const QString name = externalFileName(*asset, &outside);
        if (outside) {
            qCWarning(lcOutput).noquote() << "asset not written, its name leads outside the output folder:"
                                          << asset->name;
            skipped(QStringLiteral("%1 leads outside the output folder").arg(asset->name));
            continue;
        }
        if (name.isEmpty())
            continue;
        QByteArray bytes;
        switch (asset->kind) {
        case SwfAsset::JpegImage:
            bytes = asset->data.isEmpty() ? imageToJpegData(asset->image, asset->quality) : asset->data;
            break;
        case SwfAsset::JpegAlphaImage:
            bytes = imageToJpegData(asset->image, asset->quality);
            break;
        case SwfAsset::LosslessImage:
            bytes = imageToPngData(asset->image);
            break;
        case SwfAsset::BinaryData:
            bytes = asset->data;
            break;
        default:
            continue; // not written as a file (externalFileName)
        }
        const QString path = folder.filePath(name);
        QDir().mkpath(QFileInfo(path).absolutePath());
        CheckedSaveFile file(path);
        if (!file.open() || !file.write(bytes) || !file.commit()) {
            qCWarning(lcOutput).noquote() << "asset not written:" << file.errorString();
            skipped(QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(path), file.reason()));
        }
    }
    return allWritten;
}

QString SwfAssetList::externalFileName(const SwfAsset& asset, bool* outside)
{
    if (outside)
        *outside = false;
    if (!asset.external)
        return QString();
    // Asset names come from projects and skins made by others: nothing may land outside the
    // output folder.
    const QString name = ZipArchive::safeEntryName(asset.name);
    if (name.isEmpty() || name.endsWith(QLatin1Char('/'))) {
        if (outside)
            *outside = true;
        return QString();
    }
    switch (asset.kind) {
    case SwfAsset::JpegImage:
    case SwfAsset::JpegAlphaImage:
    case SwfAsset::LosslessImage:
    case SwfAsset::BinaryData:
        return name;
    default:
        return QString();  // sounds and aliases are always embedded
    }
}
