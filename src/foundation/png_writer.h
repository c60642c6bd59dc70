#pragma once
// A PNG file of 8-bit RGB pixels, made quickly: every row filtered by its difference from the
// row above (PNG filter 2, "Up": a page's blank rows become zeros) and written as DEFLATE
// blocks of fixed Huffman codes, literals and runs of the byte before, in bands shared out
// among up to four threads (the caller's and helpers started at the first picture, then
// parked for the next). For pictures made often and read by machines (the page picture an AI
// looks at), where the time counts more than the last byte. Pure logic otherwise: any thread
// may call it, several at once.

#include <cstdint>
#include <string>
#include <string_view>

namespace qm {

/// The PNG file of `width` x `height` pixels, `pixels` holding their RGB bytes row by row from
/// the top; false (and `png` empty) when the sizes don't match or the data can't be deflated.
[[nodiscard]] bool WritePngRgb(int width, int height, std::string_view pixels, std::string& png);

}
