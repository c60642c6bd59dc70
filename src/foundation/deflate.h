#pragma once
// Raw DEFLATE (RFC 1951, no zlib header or trailer) as ZIP entries hold it: the inflater
// that ZIP readers pass to qm::zip::ReadEntries and the compressor that ZIP writers give
// to qm::zip::Writer, both run on zlib; the zlib streams of the PDF pictures; and the walk that
// checks a stream before stb's inflater, which the picture decoders use, is given it.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace qm {

// The most that one call of InflateRaw produces. Outside data states the size, so a
// stated size above this, or an unstated one that would decode to more, is refused
// rather than allowed to pick the allocation.
inline constexpr std::uint32_t kMaxInflatedSize = 256u << 20;

// Inflates `compressed` into `out`. `statedSize` is the uncompressed size that the archive
// states; when it isn't 0 the result must have exactly that length. 0 means "not known":
// any length up to kMaxInflatedSize is accepted. False when the data doesn't decode (by
// CheckRawDeflate's rules), has another length than stated, or is too large; `out` is then
// left as it was. zlib decodes it.
[[nodiscard]] bool InflateRaw(std::string_view compressed, std::uint32_t statedSize, std::string& out);

// Inflates `compressed` into `out`, which has room for exactly `size` bytes, with this
// thread's zlib stream: true when the stream ends within `compressed` having decoded exactly
// that many (bytes after its last block are not looked at); false for a stream zlib refuses,
// one that ends sooner or one that goes on past `size`, `out` then holding what was decoded.
// For a caller that knows the length it needs and keeps a buffer for it (a picture's rows).
[[nodiscard]] bool InflateRawExactly(std::string_view compressed, char* out, std::size_t size);

// Walks a raw DEFLATE stream through its blocks and Huffman codes without writing anything
// out, refusing what zlib's inflater refuses: the reserved block type, a stored block whose
// length check fails, more than 286 literal/length or 30 distance codes, code-length sets
// that are over-subscribed or incomplete (bar a lone one-bit literal/length or distance
// code), a repeat with nothing to repeat or past the last length, a missing end-of-block
// code, a bit pattern that is no code, the length symbols 286 and 287 and the distance
// codes 30 and 31 (which stand for nothing), a distance reaching back before the first
// byte, and a stream that ends before its last block does. Bytes after the last block are
// not looked at. True with `size` set to the decoded length when the stream is sound and
// decodes to at most `maxSize` bytes; otherwise false with `error` set to a lower-case
// fragment saying why (zlib's own words where it has them: "invalid distance code").
[[nodiscard]] bool CheckRawDeflate(std::string_view compressed, std::uint64_t maxSize, std::uint64_t& size, std::string& error);

// The raw DEFLATE form of `bytes` (zlib at its fastest level), or an empty string when it
// can't be compressed (the ZIP writer then stores the entry).
[[nodiscard]] std::string DeflateRaw(std::string_view bytes);

// A zlib stream of `bytes` (two-byte header, DEFLATE data, Adler-32), by the same compressor;
// false when it can't be made.
[[nodiscard]] bool CompressZlib(std::string_view bytes, std::string& stream);

/// A zlib stream made piece by piece by the same compressor, for data too large to hold a
/// second time whole (a page picture, filtered a band of rows at a time): Add the pieces in
/// order, then Finish: a zlib stream of the pieces joined. One thread.
class ZlibStream {
public:
    ZlibStream();
    ~ZlibStream();
    ZlibStream(const ZlibStream&) = delete;
    ZlibStream& operator=(const ZlibStream&) = delete;

    /// Compresses `bytes` onto the stream; false once anything has failed.
    [[nodiscard]] bool Add(std::string_view bytes);
    /// Ends the stream and moves it into `stream`; false (and `stream` left alone) when it
    /// failed. The next Add starts a new stream.
    [[nodiscard]] bool Finish(std::string& stream);

private:
    bool Flush(int mode);

    struct State;
    std::unique_ptr<State> state;
};

}
