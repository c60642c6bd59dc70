// UTF-8 <-> UTF-16 on arbitrary bytes: whatever comes in, what comes out is well-formed, so a
// second conversion in either direction changes nothing.

#include "platform/unicode.h"

#include <cstdint>
#include <cstdlib>

using qm::platform::Utf16ToUtf8;
using qm::platform::Utf8ToUtf16;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string_view bytes((const char*)data, size);

    std::u16string utf16 = Utf8ToUtf16(bytes);
    std::string utf8 = Utf16ToUtf8(utf16);
    if (Utf8ToUtf16(utf8) != utf16)
        std::abort();

    std::u16string units;
    for (size_t i = 0; i + 1 < size; i += 2)
        units += char16_t(data[i] | (data[i + 1] << 8));
    std::string fromUnits = Utf16ToUtf8(units);
    if (Utf16ToUtf8(Utf8ToUtf16(fromUnits)) != fromUnits)
        std::abort();
    return 0;
}
