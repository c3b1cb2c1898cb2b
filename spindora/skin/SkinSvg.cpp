// SVG rendering goes through Qt Svg's image-format plugin rather than QSvgRenderer: the Qt 5
// library libQt5Svg itself needs libQt5Widgets (for QSvgWidget), and the skin model links no
// widgets. The plugin is loaded only when an SVG is rendered.
#include "spindora/skin/SkinElementKinds.h"

#include "spindora/image/TwImage.h"
#include "spindora/skin/SkinLogging.h"

#include <QBuffer>
#include <QImageReader>

#include <zlib.h>

namespace {

// No SVG of a skin comes near this; a gzip bomb stops here.
constexpr int maxInflatedSvg = 32 << 20;

// Without the plugin every SVG renders as nothing; say so once, where it is visible.
bool svgPluginPresent()
{
    static const bool present = [] {
        const bool found = QImageReader::supportedImageFormats().contains("svg");
        if (!found)
            qCWarning(lcSkin) << "Qt's SVG image plugin (package libqt5svg5) is missing: SVG elements render empty";
        return found;
    }();
    return present;
}

} // namespace

QByteArray gunzipBounded(const QByteArray& data)
{
    z_stream stream {};
    // 16 + MAX_WBITS: a gzip header and trailer around the deflate stream.
    if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK)
        return QByteArray();
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    stream.avail_in = uInt(data.size());
    QByteArray out;
    char chunk[16384];
    int status = Z_OK;
    while (status == Z_OK) {
        stream.next_out = reinterpret_cast<Bytef*>(chunk);
        stream.avail_out = sizeof chunk;
        status = inflate(&stream, Z_NO_FLUSH);
        if (status != Z_OK && status != Z_STREAM_END)
            break;
        const int produced = int(sizeof chunk - stream.avail_out);
        if (out.size() + produced > maxInflatedSvg) {
            status = Z_MEM_ERROR;
            break;
        }
        out.append(chunk, produced);
        if (status == Z_OK && produced == 0 && stream.avail_in == 0)
            status = Z_BUF_ERROR; // cut short
    }
    inflateEnd(&stream);
    return status == Z_STREAM_END ? out : QByteArray();
}

QImage renderSvgToImage(const QByteArray& svg, int width, int height)
{
    if (svg.isNull())
        return QImage();
    QByteArray data = svg;
    if (data.startsWith("\x1f\x8b")) {
        data = gunzipBounded(svg);
        if (data.isEmpty())
            qCWarning(lcSkin) << "compressed SVG data that does not inflate: nothing rendered";
    }
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "svg");
    reader.setDecideFormatFromContent(false);
    QSize size(width, height);
    if (width <= 0 || height <= 0)
        size = data.isEmpty() ? QSize() : reader.size();
    if (!size.isValid() || size.isEmpty())
        return QImage();
    QString reason;
    if (!TwImage::isSizeAllowed(size.width(), size.height(), 1, &reason)) {
        qCWarning(lcSkin) << "SVG not rendered:" << reason;
        return QImage();
    }
    QImage image(size, QImage::Format_ARGB32);
    if (image.isNull())
        return QImage();
    image.fill(0);
    if (data.isEmpty() || !svgPluginPresent())
        return image;
    reader.setScaledSize(size);
    QImage rendered;
    if (reader.read(&rendered) && rendered.size() == size)
        image = rendered.convertToFormat(QImage::Format_ARGB32);
    return image;
}
