#pragma once
// The 64-bit Fowler-Noll-Vo hash, FNV-1a variant, over the bytes of a text: a cheap hash for
// keys of caches kept in memory (never for anything that must resist a chosen input).

#include <cstdint>
#include <string_view>

namespace qm {

/// The hash of the empty text, where every hash starts.
inline constexpr std::uint64_t kFnv1a64Start = 14695981039346656037ull;

/// Goes on from `hash` over the bytes of `bytes`.
[[nodiscard]] constexpr std::uint64_t Fnv1a64(std::string_view bytes, std::uint64_t hash = kFnv1a64Start)
{
    for (const char c : bytes) {
        hash ^= std::uint64_t(static_cast<unsigned char>(c));
        hash *= 1099511628211ull;
    }
    return hash;
}

}
