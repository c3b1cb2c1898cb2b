// Feeds arbitrary bytes, as a file in a watched folder, to the picture probe that the capture asks
// before it takes the file. Whatever the bytes, the probe answers without crashing, and it never
// refuses a file that the image engine opens: a picture it turns away would never reach its cell.
// The whole read takes exactly what the engine loads (a file it passes that the loader refuses
// would replace a cell's picture with one that does not load), the same from the file and from
// its bytes, and never passes what the header check refuses.
#include "spindora/image/TwImage.h"
#include "spindora/image/TwPictureProbe.h"

#include "TwFuzzSupport.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TwFuzz::setUpHarness();
    // One folder for all runs; the suffix names no format, so the content decides, as it does for
    // a file a camera program names freely.
    static QTemporaryDir* folder = new QTemporaryDir;
    static const QString path = folder->filePath(QStringLiteral("picture.dat"));
    const QByteArray bytes(reinterpret_cast<const char*>(data), int(size));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != qint64(size) || !file.flush())
        std::abort();
    file.close();

    QString reason;
    const TwPictureProbe::Result result = TwPictureProbe::check(path, &reason);
    if (result == TwPictureProbe::Result::Unreadable || result == TwPictureProbe::Result::NotAFile)
        std::abort();  // the harness's own file always opens
    if ((result == TwPictureProbe::Result::Empty) != (size == 0))
        std::abort();
    static TwImage* image = new TwImage;
    const bool loads = size > 0 && image->load(path, nullptr);
    if (result == TwPictureProbe::Result::NoPicture) {
        if (reason.isEmpty() || loads)
            std::abort();
    }

    const TwPictureProbe::WholeRead whole = TwPictureProbe::readWhole(path, TwPictureProbe::WholeReadOptions());
    if (whole.size != qint64(size))
        std::abort();
    if ((whole.result == TwPictureProbe::Result::Picture) != loads)
        std::abort();
    if (whole.result == TwPictureProbe::Result::Picture && result != TwPictureProbe::Result::Picture)
        std::abort();
    if (TwPictureProbe::readWholeData(bytes, path, TwPictureProbe::WholeReadOptions()) != whole.result)
        std::abort();
    return 0;
}
