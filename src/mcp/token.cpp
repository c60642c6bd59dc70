// The AI-access token, from the kernel's random source.

#include "mcp/token.h"

#include <sys/random.h>

#include <cerrno>
#include <cstdint>

namespace qm::mcp {

std::string NewToken()
{
    unsigned char bytes[kTokenLength / 2];
    size_t got = 0;
    while (got < sizeof bytes) {
        ssize_t n = ::getrandom(bytes + got, sizeof bytes - got, 0);
        if (n > 0)
            got += size_t(n);
        else if (n < 0 && errno != EINTR)
            break;
    }
    // getrandom blocks until the pool is ready and never fails for 24 bytes on a kernel this
    // program runs on; were it ever to, no token is better than a guessable one.
    if (got < sizeof bytes)
        return {};
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string token;
    token.reserve(kTokenLength);
    for (unsigned char byte : bytes) {
        token += kDigits[byte >> 4];
        token += kDigits[byte & 0x0f];
    }
    return token;
}

}
