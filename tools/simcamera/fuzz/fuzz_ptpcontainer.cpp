// Feeds arbitrary bytes to the PTP-USB container reader as the bulk-in transfers of a device: the
// first byte picks the packet size and the data limit, the rest is read container after container
// in the transfer sizes the reader asks for. Nothing may crash, hang, or hold more than arrived.
#include "platform/ptpusb/ptpcontainer.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const size_t packet = (data[0] & 1) ? 64 : 512;
    const uint64_t maxLength = (data[0] & 2) ? 512 : (1u << 20);
    const size_t maxTransfer = (data[0] & 4) ? 4096 : (1u << 16);
    ++data;
    --size;
    size_t at = 0;
    // Each round consumes at least one byte or ends, so the loop is bounded by the input.
    while (at < size) {
        platform::PtpContainerReader reader(packet, maxLength);
        const size_t start = at;
        while (reader.GetState() == platform::PtpContainerReader::State::NeedMore && at < size) {
            const size_t ask = reader.NextReadSize(maxTransfer);
            if (ask == 0 || ask % packet != 0 || ask > maxTransfer + packet)
                std::abort();
            // A transfer ends early where the input has a short packet's worth left.
            const size_t n = std::min(ask, size - at);
            reader.Feed(data + at, n, ask);
            at += n;
        }
        if (reader.Received() > at - start)
            std::abort();
        if (reader.GetState() == platform::PtpContainerReader::State::Complete) {
            if (reader.Length() > maxLength || reader.Length() != reader.Received())
                std::abort();
            const platform::PtpContainer c = reader.Take();
            if (c.payload.size() > size || c.parameters.size() > platform::ptpMaxParameters)
                std::abort();
        }
        if (at == start)
            break;
    }
    return 0;
}
