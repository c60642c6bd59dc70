#pragma once
// A PNG file of 8-bit RGB pixels, made quickly: every row filtered by its difference from the
// row above (PNG filter 2, "Up": a page's blank rows become zeros) and written as DEFLATE
// blocks of fixed Huffman codes, literals and runs of the byte before, with long stretches of
// literals (a picture's colours) copied into stored blocks between them. A whole picture is
// written in bands shared out among up to four threads (the caller's and helpers started at
// the first picture, then parked for the next); a picture drawn band by band (the page picture
// an AI looks at) is written a band at a time as it is drawn, on the drawing thread, or in
// parts drawn on several threads at once. For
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

/// The same kind of file made a band of rows at a time from the top, as a picture is drawn
/// band by band: each band is deflated while it is still in the core's cache, and the picture
/// is never held whole. The pixels come out as WritePngRgb's would.
///
/// The picture may be cut into parts of `partRows` rows each (the last may have fewer), each
/// written as a piece of the file's stream of its own, so that the parts can be drawn and given
/// on threads of their own at the same time (AddPartRows): calls for different parts may run
/// at once, calls for one part one after another. Without parts the picture is one part.
class PngBandWriter {
public:
    /// A picture of `width` x `height` pixels, in parts of `partRows` rows, or one part for 0;
    /// a size WritePngRgb wouldn't take, or a negative `partRows`, gives a writer that takes no
    /// rows and finishes with false.
    PngBandWriter(int width, int height, int partRows = 0);
    ~PngBandWriter();
    PngBandWriter(const PngBandWriter&) = delete;
    PngBandWriter& operator=(const PngBandWriter&) = delete;

    /// How many parts the picture is cut into (0 for a writer that takes no rows), and the first
    /// row of part `part` (the picture's height past the last part).
    [[nodiscard]] int Parts() const;
    [[nodiscard]] int PartRow(int part) const;

    /// The next `count` rows of the picture, from the top, their RGB bytes row by row; they may
    /// change once this returns. False (and nothing taken) for no rows or more than the picture
    /// has left. `same` (`count` flags, or null) marks the rows the caller knows to be the same
    /// as the row above (the first row's above is the last row given before): those are written
    /// as such without being read. The picture's first row is read whatever its flag; any other
    /// row marked must be the same as the row above, or the file won't show it. Rows given this
    /// way go to the parts one after another, on one thread.
    bool AddRows(const unsigned char* rows, int count, const bool* same = nullptr);
    /// The next `count` rows of part `part` (from its first row on), as AddRows takes them.
    /// `above` is the row above the part's first row (the last row of the part before), and
    /// must be given with a part's first rows unless the part is the first; it is read before
    /// this returns. False (and nothing taken) for a part there isn't, no rows, more rows than
    /// the part has left, or a missing row above.
    bool AddPartRows(int part, const unsigned char* above, const unsigned char* rows, int count,
                     const bool* same = nullptr);
    /// The PNG file once every row has been given; false (and `png` empty) before that. The
    /// writer takes nothing more afterwards.
    [[nodiscard]] bool Finish(std::string& png);
    /// As Finish, but only the file's zlib stream (its IDAT data: the header, the filtered rows
    /// deflated, the Adler-32), as a PDF image's FlateDecode stream with the PNG predictors holds it.
    [[nodiscard]] bool FinishStream(std::string& zlib);

private:
    struct Making;
    // The rows, every one deflated, with their length in `deflated`; null (and the writer
    // ended) when rows are missing.
    Making* Whole(size_t& deflated);
    std::unique_ptr<Making> making;
};

}
