#pragma once
// Spans laid out by hand with fixed text measures, for the tests of caret stops over a laid-out
// text (the on-page section editor, typing on the layout preview): every byte is half an em,
// and spans are 40 units per em, so 20 a byte, on lines 50 high. Also a caret stop as the
// tests compare it.

#include "page/page_layout.h"

#include <cstddef>
#include <ostream>
#include <string>

namespace qm::test {

constexpr float kEm = 40;
constexpr float kByte = 20;
constexpr float kLine = 50;

/// The span of `text` at (x, y), standing for the bytes of the source from `start` on.
inline page::Span Word(const std::string& text, size_t start, float x, float y)
{
    page::Span span;
    span.x = x;
    span.y = y;
    span.width = kByte * float(text.size());
    span.height = kLine;
    span.font = 0;
    span.scale = kEm;
    span.text = text;
    span.sourceStart = start;
    span.sourceEnd = start + text.size();
    return span;
}

/// A span that shows `shown` for the source's bytes from `start` to `end` (a name tag), which
/// the caret steps over whole.
inline page::Span Atomic(const std::string& shown, size_t start, size_t end, float x, float y)
{
    page::Span span = Word(shown, start, x, y);
    span.sourceEnd = end;
    span.atomic = true;
    return span;
}

/// A blank or tab of the source at `start`, stretched to `width`.
inline page::Span Filler(size_t start, float x, float width, float y)
{
    page::Span span = Word(" ", start, x, y);
    span.width = width;
    span.filler = true;
    return span;
}

/// A line break of `bytes` bytes of the source at `start`.
inline page::Span LineBreak(size_t start, size_t bytes, float x, float y)
{
    page::Span span = Word("", start, x, y);
    span.sourceEnd = start + bytes;
    span.lineBreak = true;
    return span;
}

/// A caret stop: the position in the source and where the caret stands.
struct Stop {
    size_t position;
    float x;
    float y;
    bool operator==(const Stop& other) const
    {
        return position == other.position && x == other.x && y == other.y;
    }
};

inline std::ostream& operator<<(std::ostream& out, const Stop& stop)
{
    return out << "{" << stop.position << " @" << stop.x << "," << stop.y << "}";
}

}
