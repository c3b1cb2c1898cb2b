#include "spindora/output/flash/FlashWriterSupport.h"

#include "spindora/core/RtvConfigObjectOutputFlash.h"
#include "spindora/core/TwProgress.h"
#include "spindora/image/TwImage.h"
#include "spindora/output/flash/FlashLogging.h"
#include "spindora/output/swf/SwfFile.h"
#include "spindora/outputbase/TwImageEncoding.h"

#include <QCoreApplication>
#include <QDir>
#include <QVector>

#include <memory>

namespace {

void setGreyPalette(QImage& image)
{
    QVector<QRgb> table(256);
    for (int k = 0; k < 256; ++k)
        table[k] = qRgb(k, k, k);
    image.setColorTable(table);
}

} // namespace

QString flashStageScaling(const RtvConfigObjectOutputFlash* item)
{
    static const char* const keywords[] = {"no", "stage", "noborder", "exact", "showall"};
    const int scaling = item->scaling();
    return QLatin1String(scaling >= 0 && scaling <= 4 ? keywords[scaling] : keywords[1]);
}

QImage flashHotspotPicture(const TwObjectImagePtr& cell, const QSize& size, TwProgress* progress)
{
    QImage picture;
    if (cell) {
        const std::unique_ptr<TwImage> mask(cell->processedHotspotImage(progress));
        if (mask)
            picture = imageToMacPalette(mask->toQImage());
    }
    if (picture.isNull()) {
        picture = QImage(size, QImage::Format_Indexed8);
        picture.fill(0);
    }
    setGreyPalette(picture);
    if (picture.size() != size)
        picture = picture.scaled(size, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    return picture;
}

QString saveFlashMovie(SwfFile& movie, const QString& path, TwProgress* progress)
{
    qCDebug(lcFlash, "Save file: %s", qPrintable(path));
    if (progress) {
        progress->setText(QCoreApplication::translate("Flash Export", "Writing File"));
        progress->increment();
    }
    if (!movie.save(path, true))
        return QCoreApplication::translate("Flash Export", "The Flash movie \"%1\" cannot be written: %2")
            .arg(QDir::toNativeSeparators(path), movie.errorString());
    return QString();
}
