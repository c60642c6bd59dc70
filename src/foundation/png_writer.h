#pragma once
// A PNG file of 8-bit RGB pixels, made quickly: every row filtered by its difference from the
// row above (PNG filter 2, "Up": a page's blank rows become zeros) and written as DEFLATE
// blocks of fixed Huffman codes, literals and runs of the byte before, with long stretches of
// literals (a picture's colours) copied into stored blocks between them. A whole picture is
// written in bands shared out among up to four threads (the caller's and helpers started at
// the first picture, then parked for the next); a picture drawn band by band (the page picture
// an AI looks at) is written a band at a time on the caller's thread as it is drawn. For
// pictures made often and read by machines, where the time counts more than the last byte.
// Pure logic otherwise: any thread may call either, several at once.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace qm {

/// The PNG file of `width` x `height` pixels, `pixels` holding their RGB bytes row by row from
/// the top; false (and `png` empty) when the sizes don't match or the data can't be deflated.
[[nodiscard]] bool WritePngRgb(int width, int height, std::string_view pixels, std::string& png);

/// The same kind of file made a band of rows at a time from the top, on the caller's thread,
/// as a picture is drawn band by band: each band is deflated while it is still in the core's
/// cache, and the picture is never held whole. The pixels come out as WritePngRgb's would.
class PngBandWriter {
public:
    /// A picture of `width` x `height` pixels; a size WritePngRgb wouldn't take gives a writer
    /// that takes no rows and finishes with false.
    PngBandWriter(int width, int height);
    ~PngBandWriter();
    PngBandWriter(const PngBandWriter&) = delete;
    PngBandWriter& operator=(const PngBandWriter&) = delete;

    /// The next `count` rows, their RGB bytes row by row; they may change once this returns.
    /// False (and nothing taken) for no rows or more than the picture has left. `same` (`count`
    /// flags, or null) marks the rows the caller knows to be the same as the row above (the
    /// first row's above is the last row given before): those are written as such without
    /// being read. The picture's first row is read whatever its flag; any other row marked must
    /// be the same as the row above, or the file won't show it.
    bool AddRows(const unsigned char* rows, int count, const bool* same = nullptr);
    /// The PNG file once every row has been given; false (and `png` empty) before that. The
    /// writer takes nothing more afterwards.
    [[nodiscard]] bool Finish(std::string& png);

private:
    struct Making;
    std::unique_ptr<Making> making;
};

}
