#include "spindora/output/flash/FlashHotspotPicture.h"

#include "spindora/image/TwImage.h"
#include "spindora/output/TwImageEncoding.h"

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
        setGreyPalette(picture);
        picture.fill(0);
    }
    setGreyPalette(picture);
    if (picture.size() != size)
        picture = picture.scaled(size, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    return picture;
}
