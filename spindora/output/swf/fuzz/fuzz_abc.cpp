// Feeds arbitrary bytes to the ABC reader. A block it accepts must be written out as a block it
// accepts again, giving the same bytes; and adding an asset class and replacing a method's code,
// as the asset repository does, must keep the block readable.
#include "spindora/core/fuzz/TwFuzzLog.h"
#include "spindora/output/swf/AbcFile.h"

#include <QByteArray>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TwFuzz::silenceLog();
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), int(size));
    AbcFile abc;
    if (!abc.parse(bytes)) {
        if (abc.errorString().isEmpty() || !abc.methods.isEmpty() || !abc.strings.isEmpty())
            std::abort();
        return 0;
    }
    const QByteArray written = abc.serialize();
    AbcFile again;
    if (!again.parse(written) || again.serialize() != written)
        std::abort();

    if (again.addBitmapDataClass("TWRPimgfuzzClass") >= 0 || again.addSoundClass("TWRPsndfuzzClass") >= 0) {
        again.setMethodCode("ImageRepository", "getImage", QByteArray("\xd0\x30\x47", 3));
        const QByteArray edited = again.serialize();
        AbcFile third;
        if (!third.parse(edited))
            std::abort();
    }
    return 0;
}
