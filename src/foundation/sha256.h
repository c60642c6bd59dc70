#pragma once
// SHA-256 (FIPS 180-4), in one call or incrementally. Computed here, without a crypto library.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace qm {

/// The incremental SHA-256: a plain value of fixed size, used by one thread at a time.
/// Whole 64-byte blocks are hashed straight from the caller's buffer; only an incomplete
/// block is copied into the object.
class Sha256 {
public:
    Sha256();

    /// Adds the bytes (any length, also none) to the running hash.
    void Update(std::string_view bytes);

    /// Processes one 64-byte block into the state; `pending` and `total` are not touched.
    void Compress(const unsigned char* block);

    /// The 32-byte digest of everything added. The object is spent afterwards: start a
    /// fresh one for another message.
    [[nodiscard]] std::string Finish();

    /// `Finish` as 64 lower-case hex digits.
    [[nodiscard]] std::string HexDigest();

private:
    void CompressBlocks(const unsigned char* data, size_t blockCount);

    uint32_t m_state[8];          // the running hash value
    unsigned char m_block[64];    // input waiting to fill a block
    uint64_t m_pending = 0;       // bytes waiting in m_block, 0 to 63
    uint64_t m_total = 0;         // message bytes added so far
};

/// SHA-256 of the bytes as 64 lower-case hex digits.
[[nodiscard]] std::string Sha256Hex(std::string_view bytes);

/// SHA-256 of the bytes as 32 raw bytes.
[[nodiscard]] std::string Sha256Bytes(std::string_view bytes);

}
