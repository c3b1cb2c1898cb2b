// The multiresolution level tiles of an object movie: every frame of the grid becomes a pyramid of
// levels, widest first, each scaled from the one before and sharpened at its own scale, and every
// level is cut into square tiles (with a one-pixel overlap border when asked) that are written as
// picture files under the output's tile name pattern or handed to the writer as embedded assets.
//
// Memory: one frame is in hand at a time, and the next one is decoded meanwhile as far as the tile
// budget allows (TwPixelBufferPool::budgetBytes):
// - a frame that neither crop nor levels change is its own first stage (no full-size copy);
// - a frame's full-size pixels are given back as soon as the level below them exists, so the
//   smaller levels of a frame are tiled without them;
// - the next frame starts decoding once the pixel buffers in use plus one frame fit the budget:
//   with the default budget right after the frame in hand is cropped, under a small one only
//   after its full-size pixels are gone. Never the decoded frame, its crop and the next frame at
//   once: with the default budget the frame in hand, the next one and the level below (plus a
//   full-size copy when the widest level is sharpened, masked or of another width), under a
//   budget that does not hold two frames one frame and its smaller levels (plus the crop while it
//   is made); the tiles in flight are one tile buffer per worker;
// - a level of more than tiledLevelPixels pixels lives in a tiled image within the tile cache's
//   budget.
// A run over many frames needs no more memory than one or two frames.
//
// Threads: the run stays on its caller's thread; scaling and the encoding of the tile files run
// on the image engine's thread pool (one tile buffer per worker) and are waited for; the next
// frame is decoded on a thread of its own. The files and their order in writtenFiles are the same
// as when the tiles are written one after another, and their bytes do not depend on when the next
// frame is decoded nor on the budget.
#include "spindora/outputbase/player/TwXmlVrObject.h"

#include "spindora/core/RtvConfigObject.h"
#include "spindora/core/RtvConfigObjectImageProcessing.h"
#include "spindora/core/RtvConfigObjectOutputPlayer.h"
#include "spindora/core/TwFileUtils.h"
#include "spindora/core/TwProgress.h"
#include "spindora/image/TwImage.h"
#include "spindora/image/TwImageFormats.h"
#include "spindora/image/TwImageReaderWriter.h"
#include "spindora/image/TwImageThread.h"
#include "spindora/image/TwPixelBufferPool.h"
#include "spindora/image/TwTiledImage.h"
#include "spindora/outputbase/OutputLogging.h"
#include "spindora/project/TwObjectImage.h"
#include "spindora/project/TwObjectProject.h"

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <future>
#include <limits>
#include <memory>
#include <vector>

namespace {

// The folder that holds the output file: tile names are resolved against it and every tile must
// lie inside it. Cleaned, without a trailing "/".
bool isAbsoluteName(const QString& name)
{
    // Also the absolute forms of the other system: a leading backslash or a drive letter.
    return QDir::isAbsolutePath(name) || name.startsWith(QLatin1Char('\\'))
           || TwObjectImage::isDriveLetterPath(name)
           || (name.size() >= 2 && name.at(0).isLetter() && name.at(1) == QLatin1Char(':'));
}

bool hasParentComponent(const QString& name)
{
    static const QRegularExpression separators(QStringLiteral("[/\\\\]"));
    const QStringList parts = name.split(separators);
    return parts.contains(QStringLiteral(".."));
}

// Whether path (absolute) lies strictly inside folder once both are cleaned.
bool liesInside(const QString& path, const QString& folder)
{
    const QString cleaned = QDir::cleanPath(path);
    const QString prefix = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    return cleaned.startsWith(prefix) && cleaned.size() > prefix.size();
}

// A worker of the pool that writes tiles of one level: tile n for n = firstRow, firstRow +
// rowStep, ... Each worker has its own buffer, recreated only when the tile size changes.
class TileWriterThread : public TwImageThread {
public:
    struct Job {
        TwImage* level = nullptr;
        int columns = 0;
        int tileWidth = 0;
        int tileHeight = 0;
        int overlap = 0;
        int quality = 90;
        bool tiledBuffer = false;
        const QStringList* paths = nullptr;
        // Per tile: 1 written, -1 failed; 0 not reached (cancel).
        std::vector<signed char>* results = nullptr;
        QStringList* errors = nullptr;  // per tile, written by the tile's worker only
        std::atomic<int>* written = nullptr;
    };

    explicit TileWriterThread(const Job& job)
        : m_job(job)
    {
        source = job.level;
    }

protected:
    void processRows() override
    {
        std::unique_ptr<TwImage> buffer(m_job.tiledBuffer ? new TwTiledImage : new TwImage);
        for (int n = firstRow; continueAt(n); n += rowStep) {
            if (!cutTile(buffer.get(), m_job.level, n, m_job.columns, m_job.tileWidth, m_job.tileHeight,
                         m_job.overlap)) {
                fail();
                break;
            }
            const QString& path = m_job.paths->at(n);
            if (path.isEmpty()) {
                // Another tile of this level has the same name and is written instead.
                rowDone();
                continue;
            }
            QString error;
            if (writeTile(buffer.get(), path, n, &error)) {
                (*m_job.results)[size_t(n)] = 1;
                m_job.written->fetch_add(1, std::memory_order_relaxed);
            } else {
                (*m_job.results)[size_t(n)] = -1;
                (*m_job.errors)[n] = error;
            }
            rowDone();
        }
    }

public:
    // Copies tile n of the level with its overlap border into buffer, the border repeating the
    // level's edge pixels where the tile meets the picture's edge. False when tile memory ran out.
    static bool cutTile(TwImage* buffer, TwImage* level, int n, int columns, int tileWidth, int tileHeight,
                        int o)
    {
        const int W = level->width();
        const int H = level->height();
        const int tx = n % columns;
        const int ty = n / columns;
        const int w = std::min(tileWidth, W - tx * tileWidth);
        const int h = std::min(tileHeight, H - ty * tileHeight);
        const int bw = w + 2 * o;
        const int bh = h + 2 * o;
        if (buffer->width() != bw || buffer->height() != bh || buffer->bytesPerChannel() != level->bytesPerChannel()
            || buffer->isEmpty()) {
            if (!buffer->create(bw, bh, level->bytesPerChannel(), 0, 0, 0, 0))
                return false;
        }
        int sx = tx * tileWidth - o;
        int sy = ty * tileHeight - o;
        int dx = 0;
        int dy = 0;
        int cw = bw;
        int ch = bh;
        const bool left = sx < 0;
        const bool top = sy < 0;
        if (left) {
            dx = -sx;
            cw += sx;
            sx = 0;
        }
        if (top) {
            dy = -sy;
            ch += sy;
            sy = 0;
        }
        const bool right = sx + cw > W;
        const bool bottom = sy + ch > H;
        if (right)
            cw = W - sx;
        if (bottom)
            ch = H - sy;
        bool ok = buffer->blit(level, sx, sy, cw, ch, dx, dy);
        if (left)
            ok = buffer->blit(level, 0, sy, 1, ch, 0, dy) && ok;
        if (right)
            ok = buffer->blit(level, W - 1, sy, 1, ch, bw - 1, dy) && ok;
        if (top)
            ok = buffer->blit(buffer, 0, 1, bw, 1, 0, 0) && ok;
        if (bottom)
            ok = buffer->blit(buffer, 0, bh - 2, bw, 1, 0, bh - 1) && ok;
        buffer->copyColorProfile(level);
        return ok;
    }

private:
    // The tile encoded in memory (the format by the suffix of the tile's name, not of the file a
    // link at the name leads to: a store named by content has none, or another format's), written
    // under a temporary name beside that file and renamed over it: the tile's name never shows a
    // part of a file, and a link at the name stays a link.
    // No sync to the disk per tile (a level has hundreds), which is why this is not CheckedSaveFile:
    // QSaveFile syncs every file it commits. The rename keeps a tile whole for every reader, a
    // crash of the machine may lose the newest tiles. Formats the engine does not write itself go
    // through TwImage::save, which replaces the file the same way.
    bool writeTile(TwImage* tile, const QString& name, int n, QString* error)
    {
        // The tile goes where its name resolves to, as every file of an output and as the export's
        // check of the names finds it: through a link at the name or on the way, never into a loop.
        const TwResolvedPath target = resolvePath(name);
        if (!target.writable()) {
            *error = target.refusal();
            return false;
        }
        const QString& path = target.file;
        const QString suffix = QFileInfo(name).suffix().toLower();
        const TwImageFileFormat format = imageFormatForSuffix(suffix);
        std::unique_ptr<TwImageReaderWriter> writer(
            format == TwImageFileFormat::Unknown
                ? nullptr
                : createImageReaderWriter(format, tile, suffix, m_job.quality, true));
        if (!writer) {
            // Saved under the tile's name, whose suffix says the format; the saver resolves it.
            if (tile->save(name, nullptr, m_job.quality, true))
                return true;
            *error = tile->errorString();
            return false;
        }
        m_encoded.resize(0);
        QBuffer device(&m_encoded);
        device.open(QIODevice::WriteOnly);
        if (!writer->write(&device, nullptr)) {
            *error = writer->errorString();
            return false;
        }
        device.close();
        const QFileInfo info(path);
        const QString temporary = info.absolutePath() + QStringLiteral("/.%1.%2-%3.part")
                                                           .arg(info.fileName())
                                                           .arg(QCoreApplication::applicationPid())
                                                           .arg(n);
        QFile file(temporary);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            *error = file.errorString();
            return false;
        }
        errno = 0;
        bool written = file.write(m_encoded) == m_encoded.size() && file.flush();
        // The toolkit's text for a failed buffered write is often only "Unknown error".
        int code = errno;
        file.close();
        written = written && file.error() == QFileDevice::NoError;
        if (written) {
            if (std::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(path).constData()) == 0)
                return true;
            code = errno;
        }
        *error = code != 0 ? QString::fromLocal8Bit(std::strerror(code)) : file.errorString();
        QFile::remove(temporary);
        return false;
    }

    Job m_job;
    QByteArray m_encoded;
};

}  // namespace

// What tileImages lets addLevels do with the frame it hands over.
struct TwLevelTileFrame {
    // The frame's pixels may be given back once the level below them exists (tileImages drops the
    // frame after addLevels anyway).
    bool releaseFrame = false;
    // Called whenever addLevels has given memory back: tileImages may start the next frame then.
    std::function<void()> memoryGivenBack;
};

namespace {

// A piece of a tile name: literal text, or a placeholder ("%", zeros, a letter).
struct TilePiece {
    QString text;     // literal text
    int zeros = -1;   // a placeholder: how many zeros follow the "%"; below 0 for text
    QChar letter;
};

// The tile name in pieces, as expandTilePlaceholders reads it: a "%" without a letter after it (at
// the end, or followed only by zeros) is literal text.
QVector<TilePiece> tilePieces(const QString& name)
{
    QVector<TilePiece> pieces;
    QString text;
    const int size = name.size();
    int i = 0;
    while (i < size) {
        const QChar c = name.at(i);
        if (c != QLatin1Char('%')) {
            text.append(c);
            ++i;
            continue;
        }
        int j = i + 1;
        while (j < size && name.at(j) == QLatin1Char('0'))
            ++j;
        if (j >= size) {
            text.append(name.midRef(i));
            break;
        }
        if (!text.isEmpty())
            pieces.append({text, -1, QChar()});
        text.clear();
        pieces.append({QString(), j - i - 1, name.at(j)});
        i = j + 1;
    }
    if (!text.isEmpty())
        pieces.append({text, -1, QChar()});
    return pieces;
}

} // namespace

QString expandTilePlaceholders(const QString& name, const TwTilePlaceholders& values)
{
    // One pass: a placeholder becomes digits only, so nothing it writes is read again, and a "%"
    // kept as literal text cannot make the expansion loop.
    QString result;
    result.reserve(name.size() + 8);
    for (const TilePiece& piece : tilePieces(name)) {
        if (piece.zeros < 0) {
            result.append(piece.text);
            continue;
        }
        int value = values.value(piece.letter.toLower(), 0);
        if (piece.letter.isUpper())
            ++value;
        result.append(QStringLiteral("%1").arg(value, piece.zeros + 1, 10, QLatin1Char('0')));
    }
    return result;
}

void TwXmlVrObject::addTileImage(TwImage*, int, int, int, const QString&, int) {}

void TwXmlVrObject::saveTiles(TwImage* level, int tileWidth_, int tileHeight_, const QString& name, int quality,
                              TwTilePlaceholders& placeholders, TwProgress* progress, int overlap, bool embed,
                              int levelIndex)
{
    QElapsedTimer timer;
    timer.start();
    if (!level || level->width() <= 0 || level->height() <= 0)
        return;
    if (tileWidth_ <= 0 || tileHeight_ <= 0) {
        fail(tr("The level tiles cannot be made: the tile size %1 x %2 is not above 0.").arg(tileWidth_).arg(tileHeight_),
             progress);
        m_tilesStopped = true;
        return;
    }
    const int o = overlap > 0 ? 1 : 0;
    const int W = level->width();
    const int H = level->height();
    const int columns = int((qint64(W) + tileWidth_ - 1) / tileWidth_);
    const int rows = int((qint64(H) + tileHeight_ - 1) / tileHeight_);
    const qint64 tileCount64 = qint64(columns) * rows;
    qCDebug(lcOutput) << "Saving tiles " << columns << " x " << rows;
    if (tileCount64 > std::numeric_limits<int>::max() / 2) {
        fail(tr("The level of %1 x %2 pixels would make too many tiles.").arg(W).arg(H), progress);
        m_tilesStopped = true;
        return;
    }
    const int tileCount = int(tileCount64);
    if (progress) {
        progress->start();
        progress->setText(QCoreApplication::translate("Tiling", "Saving Level %1").arg(levelIndex));
        progress->setMaximum(tileCount);
    }
    const bool tiledBuffer = (tileWidth_ > 9999 || tileHeight_ > 9999) && level->isTiled();
    int handled = 0;

    if (embed) {
        // The writer's hook is not made for other threads: one buffer, one tile after another.
        std::unique_ptr<TwImage> buffer(tiledBuffer ? new TwTiledImage : new TwImage);
        for (int n = 0; n < tileCount; ++n) {
            if (!TileWriterThread::cutTile(buffer.get(), level, n, columns, tileWidth_, tileHeight_, o)) {
                fail(notEnoughMemoryText(), progress);
                m_tilesStopped = true;
                break;
            }
            addTileImage(buffer.get(), quality, n % columns, n / columns, name, levelIndex);
            ++handled;
            if (progress) {
                progress->increment();
                if (progress->isCancelled())
                    break;
            }
        }
    } else {
        // The names first, on this thread: every one must lie inside the output folder.
        const QString folder = outputFolderPath(QString());
        QStringList paths;
        paths.reserve(tileCount);
        for (int n = 0; n < tileCount; ++n) {
            placeholders.insert(QLatin1Char('x'), n % columns);
            placeholders.insert(QLatin1Char('y'), n / columns);
            const QString path = QDir::cleanPath(expandTilePlaceholders(name, placeholders));
            if (!QDir::isAbsolutePath(path) || !liesInside(path, folder)) {
                fail(tr("The tile '%1' would lie outside the output folder '%2'; no tiles were written for it.")
                         .arg(QDir::toNativeSeparators(path), QDir::toNativeSeparators(folder)),
                     progress);
                m_tilesStopped = true;
                if (progress)
                    progress->finish();
                return;
            }
            paths.append(path);
        }
        // A name that several tiles of the level share (a pattern without %x or %y) is written
        // once, with the last of them, as writing them in order would leave it.
        QSet<QString> seen;
        QSet<QString> folders;
        for (int n = tileCount - 1; n >= 0; --n) {
            if (seen.contains(paths.at(n))) {
                paths[n].clear();
                continue;
            }
            seen.insert(paths.at(n));
            folders.insert(QFileInfo(paths.at(n)).absolutePath());
        }
        // Inside the output folder only, as every name was checked to be.
        for (const QString& tileFolder : qAsConst(folders))
            QDir().mkpath(tileFolder);

        std::vector<signed char> results(size_t(tileCount), 0);
        QStringList errors;
        errors.reserve(tileCount);
        for (int n = 0; n < tileCount; ++n)
            errors.append(QString());
        std::atomic<int> written {0};
        TileWriterThread::Job job;
        job.level = level;
        job.columns = columns;
        job.tileWidth = tileWidth_;
        job.tileHeight = tileHeight_;
        job.overlap = o;
        job.quality = quality;
        job.tiledBuffer = tiledBuffer;
        job.paths = &paths;
        job.results = &results;
        job.errors = &errors;
        job.written = &written;

        QVector<TwImageThread*> workers;
        const int workerCount = std::max(1, std::min(imageThreadCount(), tileCount));
        for (int k = 0; k < workerCount; ++k)
            workers.append(new TileWriterThread(job));
        assignInterleavedRows(workers, tileCount, RowOrder::FirstWorkerFirst);
        const int run = runImageThreads(workers, progress);
        const bool cancelled = progress && progress->isCancelled();
        if (run != 0 && !cancelled) {
            // runImageThreads has reported it through progress already.
            fail(notEnoughMemoryText(), nullptr);
            m_tilesStopped = true;
        }

        // In tile order, whatever order the workers finished in.
        int failures = 0;
        for (int n = 0; n < tileCount; ++n) {
            if (results[size_t(n)] > 0) {
                writtenFiles.append(paths.at(n));
                ++handled;
            } else if (results[size_t(n)] < 0) {
                ++handled;
                if (failures++ == 0)
                    fail(tr("The tile '%1' could not be written: %2")
                             .arg(QDir::toNativeSeparators(paths.at(n)), errors.at(n)),
                         progress);
            }
        }
        if (failures > 0) {
            qCWarning(lcOutput) << failures << "of" << tileCount << "tiles of level" << levelIndex
                                << "could not be written";
            m_tilesStopped = true;
        }
    }

    qCDebug(lcOutput) << "Tiling time " << timer.elapsed() << " ms " << " Tiles: " << handled;
    if (progress)
        progress->finish();
}

void TwXmlVrObject::addLevels(TwImage* picture, QSharedPointer<TwObjectImage> cell, int index, TwProgress* progress,
                              TwProgress* subProgress)
{
    outputItem->sortLevelTiles();
    const QList<RtvConfigObjectOutputLevelTile*> levels = outputItem->levelTiles;
    const int levelCount = levels.size();
    const auto skipRemaining = [&](int from) {
        if (progress) {
            for (int i = from; i < levelCount; ++i)
                progress->increment();
        }
    };
    if (!cell || !picture || picture->width() <= 0 || picture->height() <= 0) {
        const QString file = cell ? cell->absoluteFilename() : QString();
        const QString message =
            tr("The frame %1 ('%2') has no picture; it gets no level tiles.").arg(index).arg(QDir::toNativeSeparators(file));
        qCWarning(lcOutput).noquote() << message;
        addFile(message);
        skipRemaining(0);
        return;
    }

    QString refusal;
    const QString pattern = tilePatternPath(&refusal);
    if (!refusal.isEmpty()) {
        fail(refusal, progress);
        m_tilesStopped = true;
        return;
    }
    const int tileSize = outputItem->levelTileSize();
    const int quality = outputItem->quality();
    const int overlap = outputItem->levelTileOverlap() ? 1 : 0;

    const int column = cell->column();
    const int row = cell->row();
    const int state = cell->state();
    const QRect crop = project->imageCropRect(picture, column, row, state);
    // Kept apart: during a run the frame's pixels (and with them its size) may go early.
    const int pictureWidth = picture->width();
    const int pictureHeight = picture->height();
    const int pictureDepth = picture->bytesPerChannel();
    const double x1 = crop.left();
    const double y1 = crop.top();

    // current: the unsharpened picture the next level is scaled from (picture itself at first);
    // levelPicture: the sharpened picture of the last level made, kept for a level of the same width.
    TwImage* current = picture;
    std::unique_ptr<TwImage> scaledPicture;
    std::unique_ptr<TwImage> levelPicture;
    int levelWidth = 0;
    QString levelFirstName;
    bool levelEmbedded = false;

    for (int i = 0; i < levelCount; ++i) {
        const RtvConfigObjectOutputLevelTile* level = levels.at(i);
        if (progress) {
            progress->increment();
            if (progress->isCancelled())
                break;
        }
        const int W = level->width();
        if (W <= 0) {
            qCDebug(lcOutput) << "Level" << i << "of width" << W << "skipped";
            continue;
        }
        TwTilePlaceholders map;
        map.insert(QLatin1Char('c'), index);
        map.insert(QLatin1Char('r'), i);
        map.insert(QLatin1Char('l'), levelCount - 1 - i);
        const bool embed = level->embed();
        const QString name = embed ? QStringLiteral("mres_%1_%2").arg(index).arg(levelCount - 1 - i) : pattern;

        if (levelPicture && W == levelWidth) {
            // A repeated width: the same picture, cut again only where its tiles get other names
            // (the pattern uses the level numbers, or the level is embedded); tiles of the same
            // name are written once.
            TwTilePlaceholders first = map;
            first.insert(QLatin1Char('x'), 0);
            first.insert(QLatin1Char('y'), 0);
            if (!embed && !levelEmbedded && expandTilePlaceholders(name, first) == levelFirstName) {
                qCDebug(lcOutput) << "Level" << i << "repeats width" << W << "and its tile names; not written again";
                continue;
            }
        } else {
            if (current->width() != W) {
                const quint64 H64 = quint64(W) * quint64(pictureHeight) / quint64(pictureWidth);
                const int H = int(std::min<quint64>(H64, quint64(std::numeric_limits<int>::max())));
                const qint64 pixels = qint64(W) * qint64(H);
                std::unique_ptr<TwImage> next(pixels > tiledLevelPixels ? new TwTiledImage : new TwImage);
                qCDebug(lcOutput) << "Scale level " << i << " to " << W << "," << H;
                if (pixels > 0) {
                    QString reason;
                    if (!TwImage::isSizeAllowed(W, H, pictureDepth, &reason)) {
                        fail(tr("The level of %1 x %2 pixels cannot be made. %3").arg(W).arg(H).arg(reason), progress);
                        m_tilesStopped = true;
                        break;
                    }
                    // The level before is tiled and is not what this one is scaled from.
                    levelPicture.reset();
                    if (!next->scaled(current, subProgress, W, H)) {
                        if (!(subProgress && subProgress->isCancelled()) && !(progress && progress->isCancelled())) {
                            fail(tr("The level of %1 x %2 pixels could not be made: %3")
                                     .arg(W)
                                     .arg(H)
                                     .arg(notEnoughMemoryText()),
                                 progress);
                            m_tilesStopped = true;
                        } else if (progress && !progress->isCancelled()) {
                            progress->setCancelled(true);
                        }
                        break;
                    }
                    // The picture this level is made from is no longer needed, nor (during a
                    // run) the frame's own pixels, which only the widest levels use.
                    scaledPicture = std::move(next);
                    current = scaledPicture.get();
                    if (m_levelTileFrame) {
                        if (m_levelTileFrame->releaseFrame && !picture->isTiled())
                            picture->releasePixels();
                        if (m_levelTileFrame->memoryGivenBack)
                            m_levelTileFrame->memoryGivenBack();
                    }
                }
            }
            // The scale of this level against the processed frame, which has the output size (the
            // frame's own width rather than the project's output width keeps masks and feather
            // right for a frame whose size differs from the first one's).
            const double s = double(current->width()) / double(pictureWidth);
            const QPointF offset(-(x1 - s * x1) / s, -(y1 - s * y1) / s);
            levelPicture.reset(
                project->applySharpenAndMasks(current, QRect(), float(s), column, row, state, offset));
            if (!levelPicture) {
                fail(tr("The level %1 of frame %2 could not be processed: %3").arg(i).arg(index).arg(project->errorString()),
                     progress);
                m_tilesStopped = true;
                break;
            }
            levelWidth = W;
            levelEmbedded = embed;
            TwTilePlaceholders first = map;
            first.insert(QLatin1Char('x'), 0);
            first.insert(QLatin1Char('y'), 0);
            levelFirstName = embed ? QString() : expandTilePlaceholders(name, first);
        }

        saveTiles(levelPicture.get(), tileSize, tileSize, name, quality, map, subProgress, overlap, embed, i);
        if (m_tilesStopped)
            break;
        if (subProgress && subProgress->isCancelled()) {
            if (progress)
                progress->setCancelled(true);
            break;
        }
    }
}

void TwXmlVrObject::tileImages(TwProgress* progress, bool generateFiles)
{
    m_tilesStopped = false;
    m_framesWithoutTiles.clear();
    outputItem->sortLevelTiles();
    const int levelCount = outputItem->levelTiles.size();
    const int columns = project->columns();
    const int rows = project->rows();
    const int states = project->states();

    // Everything that makes the whole run impossible is refused before a picture is loaded.
    if (outputItem->levelTileSize() <= 0) {
        fail(tr("The level tiles cannot be made: the tile size %1 is not above 0.").arg(outputItem->levelTileSize()),
             progress);
        return;
    }
    QString refusal;
    tilePatternPath(&refusal);
    if (!refusal.isEmpty()) {
        fail(refusal, progress);
        return;
    }
    QSet<int> widths;
    for (int i = 0; i < levelCount; ++i) {
        const int width = outputItem->levelTiles.at(i)->width();
        if (width <= 0) {
            const QString message = tr("The level %1 has the width %2 and is skipped.").arg(i).arg(width);
            qCWarning(lcOutput).noquote() << message;
            addFile(message);
        } else if (widths.contains(width)) {
            qCDebug(lcOutput) << "Level" << i << "repeats the width" << width;
        }
        widths.insert(width);
    }
    // Without a level to make (an empty list, or only widths of 0 or below) no picture is loaded,
    // so that missing pictures are not reported for tiles nobody asked for.
    if (std::none_of(widths.cbegin(), widths.cend(), [](int width) { return width > 0; }))
        generateFiles = false;

    TwProgress* subProgress = nullptr;
    if (progress) {
        progress->setMaximum(int(std::min<qint64>(qint64(states) * levelCount * columns * rows,
                                                  std::numeric_limits<int>::max())));
        progress->start();
        progress->setText(QCoreApplication::translate("Export", "Tile Images"));
        if (generateFiles)
            subProgress = progress->subProgress();
    }

    // The frames in grid order: state outermost, column innermost.
    struct Frame {
        int column;
        int row;
        int state;
    };
    QVector<Frame> order;
    for (int state = 0; state < states; ++state)
        for (int row = 0; row < rows; ++row)
            for (int column = 0; column < columns; ++column)
                order.append({column, row, state});

    // While a frame is tiled, the next frame's picture is decoded on a thread of its own (the
    // decoding touches no cell or project) as soon as the budget allows (see the head of this
    // file); pixel buffers are reused from frame to frame within the same budget.
    const TwPixelBufferReuse reuse;
    TwPixelBufferPool& pool = TwPixelBufferPool::instance();
    struct Loading {
        TwObjectImagePtr cell;
        TwPictureSource source;
        std::future<TwImage*> picture;
    };
    const auto startLoading = [&](int k) {
        Loading loading;
        const Frame& f = order.at(k);
        loading.cell = project->image(f.column, f.row, f.state, 0);
        if (loading.cell && !loading.cell->isEmpty())
            loading.source = loading.cell->pictureSource();
        if (!loading.source.isEmpty()) {
            const TwPictureSource source = loading.source;
            loading.picture = std::async(std::launch::async, [source] { return TwObjectImage::loadPicture(source, nullptr); });
        }
        return loading;
    };
    const auto takePicture = [](Loading& loading) {
        std::unique_ptr<TwImage> picture(loading.picture.valid() ? loading.picture.get() : nullptr);
        if (picture)
            loading.cell->noteLoaded(loading.source);
        return picture;
    };
    // Whether crop and levels leave the picture as it is: then it is its own first stage, as the
    // processing chain itself does with a picture it owns.
    const RtvConfigObjectImageProcessing* processing =
        project->configuration() ? project->configuration()->imageprocessing : nullptr;
    const bool withLevels = processing && processing->levels && processing->levels->enable();
    const auto untouchedByCrop = [&](TwImage* picture, const Frame& f) {
        return !withLevels && !picture->isTiled()
               && project->imageCropRect(picture, f.column, f.row, f.state)
                      == QRect(0, 0, picture->width(), picture->height());
    };

    QStringList missing;
    Loading next;
    // Thumbnails follow the pictures the tiles are made of; a Cancel meanwhile ends the run below.
    if (generateFiles && !order.isEmpty() && project->updateChangedCells(0, progress))
        next = startLoading(0);
    for (int k = 0; k < order.size() && !m_tilesStopped; ++k) {
        if (progress && progress->isCancelled())
            break;
        if (!generateFiles)
            continue;
        const Frame& f = order.at(k);
        Loading current = std::move(next);
        next = Loading();
        std::unique_ptr<TwImage> loaded = takePicture(current);
        // The next frame is expected to be as large as this one.
        const qint64 frameBytes =
            loaded ? qint64(loaded->width()) * loaded->height() * loaded->bytesPerPixel() : 0;
        bool nextStarted = k + 1 >= order.size();
        const auto startNext = [&](bool whenItFits) {
            if (nextStarted)
                return;
            if (whenItFits && pool.statistics().inUseBytes + frameBytes > pool.budgetBytes())
                return;
            next = startLoading(k + 1);
            nextStarted = true;
        };
        const TwObjectImagePtr cell = current.cell;
        const int index = project->indexOfImage(cell);
        if (!loaded || loaded->width() <= 0 || loaded->height() <= 0) {
            startNext(false);
            const QString file = cell ? cell->absoluteFilename() : QString();
            const QString message =
                tr("The picture of frame %1 ('%2') could not be loaded; the frame gets no level tiles.")
                    .arg(index)
                    .arg(QDir::toNativeSeparators(file));
            qCWarning(lcOutput).noquote() << message;
            addFile(message);
            missing.append(file);
            if (progress)
                for (int i = 0; i < levelCount; ++i)
                    progress->increment();
            continue;
        }
        std::unique_ptr<TwImage> processed;
        if (untouchedByCrop(loaded.get(), f))
            processed = std::move(loaded);
        else
            processed.reset(project->applyCropAndLevels(loaded.get(), QRect(), f.column, f.row, f.state));
        loaded.reset();
        if (!processed) {
            fail(tr("The picture of frame %1 could not be processed: %2").arg(index).arg(project->errorString()),
                 progress);
            m_tilesStopped = true;
            break;
        }
        startNext(true);
        {
            TwLevelTileFrame frame;
            frame.releaseFrame = true;
            frame.memoryGivenBack = [&] { startNext(true); };
            const std::unique_ptr<TwLevelTileFrame*, void (*)(TwLevelTileFrame**)> handedOver(
                &m_levelTileFrame, [](TwLevelTileFrame** slot) { *slot = nullptr; });
            m_levelTileFrame = &frame;
            addLevels(processed.get(), cell, index, progress, subProgress);
        }
        processed.reset();
        if (!m_tilesStopped && !(progress && progress->isCancelled()))
            startNext(false);
    }
    // A picture still being decoded when the run stopped is waited for and dropped.
    takePicture(next);
    if (subProgress)
        subProgress->finish();
    if (!missing.isEmpty()) {
        // One report for the whole run; the messages name every frame.
        m_framesWithoutTiles =
            tr("%n frame picture(s) could not be loaded and got no level tiles, the first: '%1'.", nullptr,
               missing.size())
                .arg(QDir::toNativeSeparators(missing.first()));
        if (progress)
            progress->error(m_framesWithoutTiles);
    }
}

QList<TwOutputFiles> TwXmlVrObject::levelTileFiles(const TwObjectProject* project,
                                                   const RtvConfigObjectOutputPlayer* item)
{
    if (!project || !item || !item->levelTileEnabled() || item->levelTileGenerateFiles() == 0)
        return {};
    // In the order addLevels walks them: every level counts for the level numbers in the names.
    const QList<RtvConfigObjectOutputLevelTile*> levels = item->sortedLevelTiles();
    QStringList widths;
    int widest = 0;
    for (const RtvConfigObjectOutputLevelTile* level : levels) {
        widths << QString::number(level->width()) + (level->embed() ? QStringLiteral("e") : QString());
        if (!level->embed())
            widest = std::max(widest, level->width());
    }
    if (widest <= 0)
        return {};
    TwOutputFiles tiles;
    tiles.kind = TwOutputFiles::Kind::LevelTiles;
    const QDir folder = QFileInfo(project->absoluteFilePath(item->filename(), true)).absoluteDir();
    tiles.path = QDir::cleanPath(folder.absoluteFilePath(project->expandPlaceholders(item->levelTileFilename())));
    tiles.content = QStringLiteral("tiles %1 overlap %2 quality %3 levels %4")
                        .arg(item->levelTileSize())
                        .arg(int(item->levelTileOverlap()))
                        .arg(item->quality())
                        .arg(widths.join(QLatin1Char(',')));
    // What each placeholder counts (addLevels, saveTiles) and the values it takes; a tile row
    // depends on the height of each frame's picture, so any row is taken.
    struct Range {
        qint64 to;
        const char* counts;
    };
    const int tileSize = item->levelTileSize();
    const QMap<QChar, Range> ranges{
        {QLatin1Char('c'), {project->imageCount(), "frame"}},
        {QLatin1Char('r'), {levels.size(), "level"}},
        {QLatin1Char('l'), {levels.size(), "level from the smallest"}},
        {QLatin1Char('x'), {tileSize > 0 ? (qint64(widest) + tileSize - 1) / tileSize : 0, "tile column"}},
        {QLatin1Char('y'), {-1, "tile row"}},
    };
    for (const TilePiece& piece : tilePieces(tiles.path)) {
        const int shift = piece.letter.isUpper() ? 1 : 0;
        const auto range = ranges.constFind(piece.letter.toLower());
        if (piece.zeros >= 0 && range != ranges.constEnd()) {
            tiles.names.append(TwFileNamePart::number(piece.zeros + 1, shift, range->to < 0 ? -1 : range->to + shift,
                                                      QString::fromLatin1(range->counts)));
            continue;
        }
        // Text, or a letter of no value, which is always written as 0 (1 in capitals).
        const QString text = piece.zeros < 0 ? piece.text
                                             : QStringLiteral("%1").arg(shift, piece.zeros + 1, 10, QLatin1Char('0'));
        if (!tiles.names.isEmpty() && tiles.names.last().digits == 0)
            tiles.names.last().text += text;
        else
            tiles.names.append(TwFileNamePart(text));
    }
    return {tiles};
}

QString TwXmlVrObject::tilePatternPath(QString* refusal) const
{
    refusal->clear();
    const QString raw = outputItem->levelTileFilename();
    const QString expanded = project->expandPlaceholders(raw);
    const QString folder = outputFolderPath(QString());
    const auto refuse = [&](const QString& why) {
        *refusal = tr("The tile name '%1' is refused: %2 Tiles are written only inside the folder of the output "
                      "file, '%3'.")
                       .arg(raw, why, QDir::toNativeSeparators(folder));
        return QString();
    };
    if (expanded.trimmed().isEmpty())
        return refuse(tr("it is empty."));
    if (isAbsoluteName(raw) || isAbsoluteName(expanded))
        return refuse(tr("it is an absolute path."));
    if (hasParentComponent(raw) || hasParentComponent(expanded))
        return refuse(tr("it holds the parent folder \"..\"."));
    const QString path = outputFolderPath(raw);
    if (!liesInside(path, folder))
        return refuse(tr("it leads outside the output folder."));
    return path;
}
