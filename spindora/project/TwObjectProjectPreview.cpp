// Whole-project pictures and sizes of the object project: refreshing every thumbnail, the size of
// the output pictures and the preview picture of the start view.
#include "spindora/project/TwObjectProject.h"

#include "spindora/core/RtvConfigObject.h"
#include "spindora/core/RtvConfigObjectControl.h"
#include "spindora/core/RtvConfigObjectImageProcessing.h"
#include "spindora/core/TwProgress.h"
#include "spindora/image/TwImage.h"
#include "spindora/project/ProjectLogging.h"

#include <memory>

namespace {

constexpr int inputTypeQtvr = 2;
// A first picture narrower than this is taken as not yet known (or not usable) for the output size.
constexpr int smallestPictureWidth = 10;

} // namespace

bool TwObjectProject::updateThumbnails(TwProgress* progress)
{
    TwProgress* subProgress = nullptr;
    if (progress) {
        progress->setText(tr("Loading Thumbnails"));
        progress->setMaximum(m_images.size());
        progress->start();
        subProgress = progress->subProgress();
    }
    bool cancelled = false;
    // A copy: a thumbnail's signals reach windows that may edit the grid meanwhile.
    const QVector<TwObjectImagePtr> cells = m_images;
    for (const TwObjectImagePtr& cell : cells) {
        if (progress) {
            progress->increment();
            if (progress->isCancelled()) {
                cancelled = true;
                break;
            }
        }
        cell->updateThumbnail(subProgress);
    }
    if (inputType() != inputTypeQtvr) {
        const TwObjectImagePtr first = imageAt(0);
        setTimestamp(first ? first->timestamp() : QDateTime());
    }
    if (subProgress)
        subProgress->finish();
    if (progress)
        progress->finish();
    return !cancelled;
}

QSize TwObjectProject::outputSize(bool cropped) const
{
    const RtvConfigObjectCrop* crop =
        m_configuration && m_configuration->imageprocessing ? m_configuration->imageprocessing->crop : nullptr;
    if (cropped && crop && crop->enable())
        return QSize(crop->width(), crop->height());
    const TwObjectImagePtr first = image(0, 0, 0, 0);
    if (first) {
        if (first->imageWidth() < smallestPictureWidth)
            first->updateThumbnail(nullptr);
        if (first->imageWidth() >= smallestPictureWidth)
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
