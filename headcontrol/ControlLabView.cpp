/*
 * Converts the counted strings of a LabVIEW array to wide strings in one pass, checking the count
 * and each length before the data behind them is read. The results gather in a local list that
 * replaces the caller's only after the last string has converted, so a failure at the third string
 * also drops the first two.
 */
#include "headcontrol/ControlLabView.h"

#include "headcontrol/ControlText.h"

#include <cstddef>
#include <cstring>

namespace headcontrol {

// With 8-byte pointers an offset of 4 would stop the build; with 4-byte pointers the second
// condition holds and every offset passes.
static_assert(offsetof(VANTORcontrol_LStrArray, elt) % 8 == 0 || sizeof(void*) < 8,
              "the string handles follow the count at the next 8-byte boundary");

bool ArgumentsOfLabViewArray(VANTORcontrol_LStrArrayHandle array, std::vector<std::wstring>& out, std::string& error)
{
    std::vector<std::wstring> arguments;
    const VANTORcontrol_LStrArray* block = array ? *array : nullptr;
    if (block) {
        const int32_t count = block->dimSize;
        if (count < 0) {
            error = Format("LabVIEW string array with a negative count (%d)", count);
            return false;
        }
        if (count > VANTORCONTROL_LABVIEW_MAX_STRINGS) {
            error = Format("LabVIEW string array with too many strings (%d, at most %d)", count,
                           VANTORCONTROL_LABVIEW_MAX_STRINGS);
            return false;
        }
        // The handles sit behind the count; read them through the block's address, as the
        // declared one-element array only names the first.
        const auto* handles = reinterpret_cast<const VANTORcontrol_LStrHandle*>(
            reinterpret_cast<const unsigned char*>(block) + offsetof(VANTORcontrol_LStrArray, elt));
        for (int32_t i = 0; i < count; ++i) {
            // A null at either level leaves the bytes empty but still adds an argument, so later
            // strings keep their positions.
            const VANTORcontrol_LStr* string = handles[i] ? *handles[i] : nullptr;
            std::string bytes;
            if (string) {
                const int32_t length = string->cnt;
                if (length < 0) {
                    error = Format("LabVIEW string %d has a negative length (%d)", i, length);
                    return false;
                }
                if (length > VANTORCONTROL_LABVIEW_MAX_LENGTH) {
                    error = Format("LabVIEW string %d is too long (%d bytes, at most %d)", i, length,
                                   VANTORCONTROL_LABVIEW_MAX_LENGTH);
                    return false;
                }
                const auto* text = reinterpret_cast<const char*>(string) + offsetof(VANTORcontrol_LStr, str);
                bytes.assign(text, static_cast<size_t>(length));
            }
            std::wstring wide;
            // A zero byte is valid UTF-8, so it is looked for separately; code reading the
            // argument as a C string would stop there.
            if (bytes.find('\0') != std::string::npos || !WideOfUtf8(bytes, wide)) {
                error = Format("LabVIEW string %d is not UTF-8 text", i);
                return false;
            }
            arguments.push_back(std::move(wide));
        }
    }
    out = std::move(arguments);
    return true;
}

}  // namespace headcontrol
