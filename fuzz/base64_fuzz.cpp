// Base64 on arbitrary bytes: decoding any text is safe, and every encoding of the bytes in
// either alphabet decodes back to them.

#include "foundation/base64.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string_view bytes((const char*)data, size);

    std::string decoded;
    (void)qm::Base64Decode(bytes, decoded);
    if (decoded.size() > size)
        std::abort();

    for (auto alphabet : { qm::base64StandardAlphabet, qm::base64UrlAlphabet }) {
        for (auto padding : { qm::Base64Padding::Yes, qm::Base64Padding::No }) {
            std::string encoded = qm::Base64EncodeWith(bytes, alphabet, padding);
            if (!qm::Base64Decode(encoded, decoded) || decoded != bytes)
                std::abort();
        }
    }
    return 0;
}
