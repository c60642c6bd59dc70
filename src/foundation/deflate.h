#pragma once
// Raw DEFLATE (RFC 1951, no zlib header or trailer) as ZIP entries hold it: the inflater
// that ZIP readers pass to qm::zip::ReadEntries and the compressor that ZIP writers give
// to qm::zip::Writer. Both run on stb's zlib coders.

#include <cstdint>
#include <string>
#include <string_view>

namespace qm {

// The most that one call of InflateRaw produces. Outside data states the size, so a
// stated size above this, or an unstated one that would decode to more, is refused
// rather than allowed to pick the allocation.
inline constexpr std::uint32_t kMaxInflatedSize = 256u << 20;

// Inflates `compressed` into `out`. `statedSize` is the uncompressed size that the archive
// states; when it isn't 0 the result must have exactly that length. 0 means "not known":
// any length is accepted while the growing (doubling) buffer stays within
// kMaxInflatedSize. False when the data doesn't decode, has another length than stated, or
// is too large; `out` is then left as it was.
[[nodiscard]] bool InflateRaw(std::string_view compressed, std::uint32_t statedSize, std::string& out);

// The raw DEFLATE form of `bytes` (stb_image_write's compressor at quality 6), or an empty
// string when it can't be compressed (the ZIP writer then stores the entry).
[[nodiscard]] std::string DeflateRaw(std::string_view bytes);

}
