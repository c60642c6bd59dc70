#pragma once
// The AES-256 block cipher of FIPS-197 (14 rounds) in the deciphering direction only: some
// values that the school server sends are enciphered with it, and their reader does its
// own chaining of blocks. The program never enciphers with AES.

#include <cstdint>

namespace qm::aes {

inline constexpr int kKeySize = 32;
inline constexpr int kBlockSize = 16;
inline constexpr int kScheduleSize = 240; // 15 round keys of 16 bytes, in round order

// The key expansion of FIPS-197 for a 32-byte key (Nk = 8, 60 words): round key r is
// schedule[16 * r] to schedule[16 * r + 15].
void ExpandKey(const std::uint8_t* key, std::uint8_t* schedule);

// Deciphers one 16-byte block in place with a schedule made by ExpandKey. Any thread may
// call it at any time.
void DecryptBlock(std::uint8_t* block, const std::uint8_t* schedule);

}
