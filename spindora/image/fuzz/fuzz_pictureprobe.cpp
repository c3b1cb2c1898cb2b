// Feeds arbitrary bytes, as a file in a watched folder, to the picture probe that the capture asks
// before it takes the file. Whatever the bytes, the probe answers without crashing, and it never
// refuses a file that the image engine opens: a picture it turns away would never reach its cell.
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
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)
        || file.write(reinterpret_cast<const char*>(data), qint64(size)) != qint64(size) || !file.flush())
        std::abort();
    file.close();

    QString reason;
    const TwPictureProbe::Result result = TwPictureProbe::check(path, &reason);
    if (result == TwPictureProbe::Result::Unreadable)
        std::abort();  // the harness's own file always opens
    if ((result == TwPictureProbe::Result::Empty) != (size == 0))
        std::abort();
    if (result == TwPictureProbe::Result::NoPicture) {
        if (reason.isEmpty())
            std::abort();
        static TwImage* image = new TwImage;
        if (image->load(path, nullptr))
            std::abort();
    }
    return 0;
}
