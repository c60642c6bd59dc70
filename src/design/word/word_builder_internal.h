#pragma once
// Helpers shared by the layout builder's source files.

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace qm::wordlayout::detail {

/// The furthest a length the builder adds up may reach either way (10 km in tenths of a
/// millimetre). A document's lengths come from its XML and may be anything a 32-bit number
/// holds; sums of them stay within this, so no sum overflows and a silly document only makes
/// silly sizes.
inline constexpr std::int64_t kMostLength = 100000000;

/// A length worked out in floating point (from font sizes, which a document may give as
/// anything, infinity included), truncated and kept within kMostLength either way.
[[nodiscard]] inline int ToLength(double value)
{
    if (std::isnan(value))
        return 0;
    return static_cast<int>(std::clamp<double>(value, -static_cast<double>(kMostLength), static_cast<double>(kMostLength)));
}

/// a + b, kept within kMostLength either way.
[[nodiscard]] inline int AddLengths(std::int64_t a, std::int64_t b)
{
    return static_cast<int>(std::clamp<std::int64_t>(a + b, -kMostLength, kMostLength));
}

}
