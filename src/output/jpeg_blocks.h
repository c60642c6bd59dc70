#pragma once
// The JPEG page encoder: RGB rows to the quantised DCT coefficients of a baseline JPEG with
// 4:2:0 chroma, as libjpeg's compressor works them out with its defaults
// (its integer colour conversion, 2x2 averaging, the accurate integer DCT), sixteen rows at a
// time. A block whose samples are all the same (most of a report page) gets its coefficients
// straight away: the DC term alone. The blocks are kept as the Huffman symbols they will be
// written with, not as coefficients, and the file is written from them once the page's optimal
// tables are known: byte for byte what libjpeg writes. Pure logic: no libjpeg.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace qm {

/// One 8x8 block of quantised coefficients in zigzag order, the order they are written in.
using JpegBlock = std::int16_t[64];

/// A Huffman table as a JPEG file gives it: how many codes of each length 1 to 16 (bits[0]
/// unused), then the symbols in order of their codes.
struct JpegHuffmanTable {
    std::uint8_t bits[17] {};
    std::uint8_t values[256] {};
    int count = 0; // symbols in `values`
};

class JpegBlockCoder {
public:
    JpegBlockCoder();
    ~JpegBlockCoder();
    JpegBlockCoder(const JpegBlockCoder&) = delete;
    JpegBlockCoder& operator=(const JpegBlockCoder&) = delete;

    /// The quantisation steps of luma and chroma, in natural order (libjpeg's quantval), each
    /// at most 255 (a baseline file's 8-bit tables).
    void SetQuantTables(const std::uint16_t* luma, const std::uint16_t* chroma);

    /// Starts a picture of `width` by `height` pixels: what was coded before is forgotten.
    void StartPicture(int width, int height);

    /// Codes the next sixteen rows of the picture (pointers in `rows`, of which the first
    /// `rowCount` are the picture's; the rest repeat its last row). Columns past the right edge
    /// repeat the last pixel, and chroma rows past the bottom the last chroma row, as libjpeg
    /// pads; blocks past the picture's own blocks get the DC before them and no AC, as libjpeg
    /// writes them. Each block is kept as the Huffman symbols and extra bits it will be written
    /// with (a block of one DC term in one word), and the symbols are counted for the tables,
    /// so rows must come top to bottom.
    void CodeRows(const std::uint8_t* const rows[16], int rowCount);

    /// The optimal Huffman tables for the symbols counted, made as libjpeg makes them
    /// (codes no longer than 16 bits, no code of all ones): DC and AC, luma [0] and chroma [1].
    void MakeHuffmanTables(JpegHuffmanTable dc[2], JpegHuffmanTable ac[2]) const;

    /// The whole file of the picture coded so far, as libjpeg writes a baseline JFIF file with
    /// these tables: SOI, JFIF APP0, the two quantisation tables, SOF0, the four Huffman
    /// tables, SOS, the entropy-coded blocks and EOI, into `out` from its start.
    void WriteFile(std::string& out);

private:
    struct Divisors {
        std::uint32_t half[64] {};       // rounding: half the divisor
        std::uint64_t reciprocal[64] {}; // 2^32 / divisor, rounded up
    };

    // Returns true when the block came out as a DC term alone: then only out[0] is set.
    bool CodeBlock(const std::uint8_t* samples, int stride, const Divisors& divisors, JpegBlock& out) const;
    static void Quantise(const std::int32_t* dct, const Divisors& divisors, JpegBlock& out);
    // The quantised DC term of a block whose samples are all `sample`.
    static int ConstantDc(int sample, const Divisors& divisors);

    // The words of a block, component 0 luma, 1 and 2 chroma, appended and counted.
    void AddDcOnly(int component, int dc);
    void AddBlock(int component, const JpegBlock& block, bool dcOnly);
    std::uint32_t* Room(std::size_t count)
    {
        return count <= wordCapacity - wordCount ? words.get() + wordCount : Grow(count);
    }
    std::uint32_t* Grow(std::size_t count);

    Divisors luma;
    Divisors chroma;
    std::uint8_t lumaSteps[64] {};
    std::uint8_t chromaSteps[64] {};
    int width = 0;
    int height = 0;
    int lastDc[3] {};
    long dcCounts[2][257] {};
    long acCounts[2][257] {};
    std::uint64_t extraBits = 0; // the extra bits of every word so far

    // The words in file order, kept from picture to picture.
    std::unique_ptr<std::uint32_t[]> words;
    std::size_t wordCount = 0;
    std::size_t wordCapacity = 0;
    // The entropy-coded bytes before they are copied out, kept likewise.
    std::unique_ptr<std::uint8_t[]> scan;
    std::size_t scanCapacity = 0;
};

}
