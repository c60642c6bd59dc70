#pragma once
// The JPEG page encoder's own front end: RGB rows to the quantised DCT coefficients of a
// baseline JPEG with 4:2:0 chroma, as libjpeg's compressor works them out with its defaults
// (its integer colour conversion, 2x2 averaging, the accurate integer DCT), sixteen rows at a
// time. A block whose samples are all the same (most of a report page) gets its coefficients
// straight away: the DC term alone. libjpeg entropy-codes the coefficients
// (jpeg_write_coefficients). Pure logic: no libjpeg.

#include <cstdint>

namespace qm {

/// One 8x8 block of coefficients in natural order, as libjpeg stores it (JBLOCK).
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
    /// The quantisation steps of luma and chroma, in natural order (libjpeg's quantval).
    void SetQuantTables(const std::uint16_t* luma, const std::uint16_t* chroma);

    /// Forgets the symbols counted so far, for a new picture.
    void StartPicture();

    /// Codes sixteen rows of `width` RGB pixels (pointers in `rows`, of which the first
    /// `rowCount` are the picture's; the rest repeat its last row). `lumaTop` and `lumaBottom` take the two rows of luma
    /// blocks (ceil(width / 8) each; `lumaBottom` null where the picture ends in the top eight
    /// rows), `cb` and `cr` one row of chroma blocks each (ceil(width / 16)). Columns past the
    /// right edge repeat the last pixel, and chroma rows past the bottom the last chroma row, as
    /// libjpeg pads. The Huffman symbols the blocks will
    /// be written with are counted as they come, blocks past the picture's edge too (libjpeg
    /// writes them with the DC of the block before and no AC), so that rows must come top to
    /// bottom.
    void CodeRows(const std::uint8_t* const rows[16], int rowCount, int width, JpegBlock* lumaTop, JpegBlock* lumaBottom,
                  JpegBlock* cb, JpegBlock* cr);

    /// The optimal Huffman tables for the symbols counted, made as libjpeg makes them
    /// (codes no longer than 16 bits, no code of all ones): DC and AC, luma [0] and chroma [1].
    void MakeHuffmanTables(JpegHuffmanTable dc[2], JpegHuffmanTable ac[2]) const;

private:
    struct Divisors {
        std::uint32_t half[64] {};       // rounding: half the divisor
        std::uint64_t reciprocal[64] {}; // 2^32 / divisor, rounded up
    };

    // Returns true when the block came out as a DC term alone.
    bool CodeBlock(const std::uint8_t* samples, int stride, const Divisors& divisors, JpegBlock& out) const;
    static void Quantise(const std::int32_t* dct, const Divisors& divisors, JpegBlock& out);
    static void Constant(int sample, const Divisors& divisors, JpegBlock& out);

    // Symbol counting, component 0 luma, 1 and 2 chroma.
    void CountDc(int component, int dc);
    void CountBlock(int component, const JpegBlock& block, bool dcOnly);

    Divisors luma;
    Divisors chroma;
    int lastDc[3] {};
    long dcCounts[2][257] {};
    long acCounts[2][257] {};
};

}
