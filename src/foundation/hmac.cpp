#include "foundation/hmac.h"

#include "foundation/sha256.h"

#include <cstring>

namespace qm {

std::string HmacSha256(std::string_view key, std::string_view message)
{
    constexpr size_t kBlockSize = 64;
    unsigned char paddedKey[kBlockSize] = {};
    if (key.size() > kBlockSize) {
        std::string hashedKey = Sha256Bytes(key);
        std::memcpy(paddedKey, hashedKey.data(), hashedKey.size());
    } else if (!key.empty()) {
        std::memcpy(paddedKey, key.data(), key.size());
    }

    char innerPad[kBlockSize], outerPad[kBlockSize];
    for (size_t i = 0; i < kBlockSize; ++i) {
        innerPad[i] = char(paddedKey[i] ^ 0x36);
        outerPad[i] = char(paddedKey[i] ^ 0x5c);
    }

    // The pad and the message are fed one after the other rather than joined, so a long
    // message is not copied.
    Sha256 inner;
    inner.Update(std::string_view(innerPad, kBlockSize));
    inner.Update(message);
    std::string innerHash = inner.Finish();

    Sha256 outer;
    outer.Update(std::string_view(outerPad, kBlockSize));
    outer.Update(innerHash);
    return outer.Finish();
}

}
