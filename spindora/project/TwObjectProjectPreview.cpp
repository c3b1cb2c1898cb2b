// Whole-project pictures and sizes of the object project: refreshing every thumbnail, the size of
// the output pictures and the preview picture of the start view.
#include "spindora/project/TwObjectProject.h"

#include "spindora/core/RtvConfigObject.h"
#include "spindora/core/RtvConfigObjectControl.h"
#include "spindora/core/RtvConfigObjectImageProcessing.h"
#include "spindora/core/TwProgress.h"
#include "spindora/image/TwImage.h"
#include "spindora/image/TwImageThread.h"
#include "spindora/project/ProjectLogging.h"
#include "spindora/project/TwPictureLoad.h"

#include <QFileInfo>
#include <QScopedValueRollback>
#include <QThread>

#include <algorithm>
#include <deque>
#include <exception>
#include <future>
#include <memory>
#include <system_error>

namespace {

constexpr int inputTypeQtvr = 2;

// A cell's picture decoded on a thread of its own for its thumbnail.
struct ThumbnailLoad {
    TwObjectImagePtr cell;
    TwPictureLoad picture;
    // The cell's thumbnails made when the load began: one made since was made meanwhile.
    int madeBefore;

    ThumbnailLoad(const TwObjectImagePtr& c, const TwPictureSource& s, int made)
        : cell(c)
        , picture(0, s)
        , madeBefore(made)
    {
    }
    const TwPictureSource& source() const { return picture.source(); }
    std::unique_ptr<TwImage> take(TwProgress* progress) { return picture.take(progress); }
};

} // namespace

bool TwObjectProject::updateThumbnails(TwProgress* progress)
{
    // A copy: a thumbnail's signals reach windows that may edit the grid meanwhile.
    const QVector<TwObjectImagePtr> cells = m_images;
    const bool made = makeThumbnails(cells, progress, tr("Loading Thumbnails"), true);
    if (inputType() != inputTypeQtvr) {
        const TwObjectImagePtr first = imageAt(0);
        // A first picture whose read was cancelled keeps the file time its load gave "$t".
        if (first && first->timestamp().isNull() && first->thumbnailCancelled())
            takeTimestampFromFirstPicture();
        else
            setTimestamp(first ? first->timestamp() : QDateTime());
    }
    if (progress)
        progress->finish();
    return made;
}

bool TwObjectProject::makeThumbnails(const QVector<TwObjectImagePtr>& cells, TwProgress* progress,
                                     const QString& text, bool noteCancelled)
{
    // From the start: the progress lets events through from its first call on.
    const QScopedValueRollback<bool> making(m_makingThumbnails, true);
    TwProgress* subProgress = nullptr;
    if (progress) {
        progress->setText(text);
        progress->setMaximum(cells.size());
        progress->start();
        subProgress = progress->subProgress();
    }
    bool cancelled = false;
    // The pictures of the next cells decode on loader threads, one a thread of the pool, while
    // the thumbnails are made here in cell order. A picture decoded whole (no reduced JPEG
    // decoding) may be large: at most two of them are ahead at a time. The sources are taken
    // here, on the cells' thread, when a decode starts.
    QVector<int> madeBefore;
    madeBefore.reserve(cells.size());
    for (const TwObjectImagePtr& cell : cells)
        madeBefore << cell->thumbnailsMade();
    const int depth = std::max(2, imageThreadCount());
    std::deque<std::unique_ptr<ThumbnailLoad>> ahead;
    int next = 0;
    const auto fill = [&] {
        while (next < cells.size() && int(ahead.size()) < depth) {
            const TwObjectImagePtr& cell = cells.at(next);
            TwPictureSource source = cell->project() ? cell->thumbnailSource() : TwPictureSource();
            const auto whole = [](const std::unique_ptr<ThumbnailLoad>& load) {
                return !load->source().isEmpty() && load->source().reduction <= 1;
            };
            if (!source.isEmpty() && source.reduction <= 1 && std::count_if(ahead.begin(), ahead.end(), whole) >= 2)
                return;
            ahead.push_back(std::make_unique<ThumbnailLoad>(cell, source, madeBefore.at(next)));
            ++next;
        }
    };
    const auto cancelFrom = [&](int i) {
        cancelled = true;
        // Their thumbnails are not made behind the user's back either (see
        // TwObjectImage::thumbnailCancelled).
        if (noteCancelled) {
            for (int j = i; j < cells.size(); ++j)
                cells.at(j)->noteThumbnailCancelled();
        }
        // Every decode running ahead stops at once, each within a band of rows, rather than
        // being waited for to its picture's last one after the other.
        for (const std::unique_ptr<ThumbnailLoad>& load : ahead)
            load->picture.stop();
    };
    // What a decode hands over must still be what the cell would decode now: a window may have
    // edited the grid or turned the pictures before the decode's turn or while a wait let the
    // events through. A cell made meanwhile (a refresh of the window's own) from what it holds now
    // is left as it is; one that changed otherwise is made from what it holds now.
    const auto handOver = [&](ThumbnailLoad& load) {
        const TwPictureSource now = load.cell->project() ? load.cell->pictureSource() : TwPictureSource();
        const bool madeMeanwhile =
            load.cell->thumbnailsMade() != load.madeBefore && load.cell->thumbnailDecodedAs(now);
        if (!madeMeanwhile && load.source().decodesAs(now))
            return true;
        load.picture.stop();
        if (!madeMeanwhile)
            load.cell->updateThumbnail(subProgress);
        return false;
    };
    for (int i = 0; i < cells.size(); ++i) {
        if (progress) {
            progress->increment();
            if (progress->isCancelled()) {
                cancelFrom(i);
                break;
            }
        }
        fill();
        std::unique_ptr<ThumbnailLoad> load = std::move(ahead.front());
        ahead.pop_front();
        fill();
        if (!handOver(*load))
            continue;
        // A picture decoded whole may take long (a large TIFF): the window answers meanwhile,
        // and a Cancel ends the load at once.
        if (progress && !load->picture.wait(progress)) {
            cancelFrom(i);
            break;
        }
        if (!handOver(*load))
            continue;
        load->cell->updateThumbnailFrom(load->source(), load->take(subProgress), subProgress);
    }
    // Decodes still running end before their futures go.
    ahead.clear();
    if (subProgress)
        subProgress->finish();
    return !cancelled;
}

bool TwObjectProject::updateChangedCells(int stateLimit, TwProgress* progress)
{
    const int cellsPerState = std::max(1, columns() * rows());
    QVector<TwObjectImagePtr> changed;
    for (int i = 0; i < m_images.size(); ++i) {
        if (stateLimit >= 1 && (i / cellsPerState) % std::max(1, states()) >= stateLimit)
            continue;
        const TwObjectImagePtr& cell = m_images.at(i);
        switch (cell->fileChange()) {
        case TwObjectImage::FileChange::Thumbnail:
            changed << cell;
            break;
        case TwObjectImage::FileChange::Encodings:
            cell->clearCachedEncodings();
            break;
        case TwObjectImage::FileChange::None:
            break;
        }
    }
    if (changed.isEmpty())
        return true;
    // Under the caller's progress, which shows its own text and steps again afterwards.
    const QString text = progress ? progress->text() : QString();
    const int maximum = progress ? progress->maximum() : 0;
    const int value = progress ? progress->value() : 0;
    const bool made = makeThumbnails(changed, progress, tr("Updating Changed Pictures"), false);
    if (!made) {
        // Their encodings go too: nothing made of the old versions goes out later.
        for (const TwObjectImagePtr& cell : qAsConst(changed))
            cell->clearCachedEncodings();
    }
    if (progress) {
        progress->setText(text);
        progress->setMaximum(maximum);
        progress->setValue(value);
    }
    return made;
}

void TwObjectProject::takeTimestampFromFirstPicture()
{
    if (inputType() == inputTypeQtvr)
        return;
    const TwObjectImagePtr first = imageAt(0);
    const QString file = first ? first->pictureSource().file : QString();
    setTimestamp(file.isEmpty() ? QDateTime() : QFileInfo(file).lastModified());
}

QSize TwObjectProject::outputSize(bool cropped) const
{
    const RtvConfigObjectCrop* crop =
        m_configuration && m_configuration->imageprocessing ? m_configuration->imageprocessing->crop : nullptr;
    if (cropped && crop && crop->enable())
        return QSize(crop->width(), crop->height());
    const TwObjectImagePtr first = image(0, 0, 0, 0);
    if (first) {
        // Loaded only while the size is unknown: a picture of any size, however small, is known
        // once it loaded. Loading again for a small one would announce a new thumbnail to the
        // windows, which ask for the output size again when they refresh.
        if (first->imageWidth() <= 0 || first->imageHeight() <= 0) {
            // A picture whose thumbnail the user cancelled is not decoded behind his back where
            // its file's header tells the size; nor is one that the thumbnails' load under way
            // reads, with its progress and Cancel, whose window asks meanwhile: the header's size
            // stands in until that read tells it.
            if (m_makingThumbnails) {
                const QSize stored = first->storedPictureSize();
                return stored.isValid() ? stored : QSize(1, 1);
            }
            const QSize stored = first->thumbnailCancelled() ? first->storedPictureSize() : QSize();
            if (stored.isValid())
                first->setImageSize(stored.width(), stored.height());
            else
                first->updateThumbnail(nullptr);
        }
        if (first->imageWidth() > 0 && first->imageHeight() > 0)
            return QSize(first->imageWidth(), first->imageHeight());
    }
    return QSize(1, 1);
}

QImage TwObjectProject::previewImage(int width, int height)
{
    const RtvConfigObjectControl* control = m_configuration ? m_configuration->control : nullptr;
    const TwObjectImagePtr cell = control ? image(control->startColumn(), control->startRow(), control->startState(), 0)
                                          : image(0, 0, 0, 0);
    if (!cell || width <= 0 || height <= 0)
        return TwProject::previewImage(width, height);

    if (width <= m_thumbnailSize && height <= m_thumbnailSize) {
        if (cell->thumbnail().isNull())
            cell->updateThumbnail(nullptr);
        const QImage thumbnail = cell->thumbnail();
        if (thumbnail.isNull())
            return TwProject::previewImage(width, height);
        return thumbnail.scaled(width, height, Qt::KeepAspectRatio, Qt::SmoothTransformation)
            .convertToFormat(QImage::Format_ARGB32);
    }

    const std::unique_ptr<TwImage> picture(cell->loadProcessedImage(nullptr));
    if (!picture || picture->width() <= 0 || picture->height() <= 0)
        return TwProject::previewImage(width, height);
    // Fitted into width x height with the picture's aspect ratio, in 64 bits against overflow.
    const qint64 pw = picture->width();
    const qint64 ph = picture->height();
    qint64 targetWidth = width;
    qint64 targetHeight = height;
    if (height >= ph * width / pw)
        targetHeight = ph * width / pw;
    else
        targetWidth = pw * height / ph;
    TwImage scaled;
    if (!scaled.scaled(picture.get(), nullptr, int(std::max<qint64>(1, targetWidth)),
                       int(std::max<qint64>(1, targetHeight)))) {
        qCWarning(lcProject, "The preview picture of %lld x %lld pixels could not be made", targetWidth, targetHeight);
        return TwProject::previewImage(width, height);
    }
    // A toolkit picture carries no profile: its pixels must be sRGB, as the thumbnail's are.
    return scaled.toQImage(QByteArray()).convertToFormat(QImage::Format_ARGB32);
}
