#pragma once
// SHA-512 (FIPS 180-4), the hash inside Ed25519 signature checks. Our own code: the program
// uses no cryptographic library for it.

#include <cstdint>
#include <string>
#include <string_view>

namespace qm {

// The incremental form: add bytes in pieces, then finish once. A plain value of fixed size,
// used by one thread at a time.
class Sha512 {
public:
    Sha512();
    void Update(std::string_view bytes);
    // The 64-byte digest of everything added; the object is spent afterwards.
    [[nodiscard]] std::string Finish();

private:
    void Compress(const unsigned char* block);

    std::uint64_t m_state[8];
    unsigned char m_block[128];
    std::size_t m_pending = 0; // bytes waiting in m_block (0 to 127)
    std::uint64_t m_total = 0; // message bytes added so far
};

}

namespace qm::ed25519 {

// The 64-byte SHA-512 digest of the bytes.
[[nodiscard]] std::string Sha512(std::string_view bytes);

}
