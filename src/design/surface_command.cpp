// Drawing command lines as the custom-surface designer edits them, and the drag arithmetic.
//
// A drag always starts again from the line and the element's rectangle as they were when the
// button went down, so each frame's result follows the mouse's whole movement and no rounding
// piles up. Resizing keeps the edge opposite the dragged one where it was, also when the size
// stops at its least; an element whose x is anchored ("l", "c", "r" or empty) can't move
// across the page, so it grows on both sides at once and stays centred.

#include "design/surface_command.h"

#include "foundation/text.h"
#include "page/leading_int.h"

#include <algorithm>
#include <cctype>
#include <charconv> // to_chars
#include <cmath>
#include <cstdint>

namespace qm {

namespace {

std::string Lower(std::string_view text)
{
    return ToLower(std::string(text));
}

bool IsPictureWord(std::string_view word)
{
    return word == "logo" || word == "image" || word == "portrait" || word == "classphoto" || word == "formphoto";
}

// A size argument, or `fallback` (the element's size as drawn) when the argument is empty.
double SizeOr(const SurfaceCommand& command, size_t index, double fallback)
{
    const std::string& argument = command.Argument(index);
    return argument.empty() ? fallback : SurfaceNumber(argument);
}

}

SurfaceCommand SurfaceCommand::Parse(std::string_view line)
{
    SurfaceCommand command;
    const size_t space = line.find(' ');
    if (space == std::string_view::npos) {
        command.word = std::string(line);
        return command;
    }
    command.word = std::string(line.substr(0, space));
    std::string_view rest = line.substr(space + 1);
    std::string_view fields = rest;
    if (const size_t colon = rest.find(':'); colon != std::string_view::npos) {
        fields = rest.substr(0, colon);
        command.words = std::string(rest.substr(colon));
    }
    size_t start = 0;
    while (true) {
        const size_t comma = fields.find(',', start);
        command.arguments.emplace_back(TrimmedView(fields.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start)));
        if (comma == std::string_view::npos)
            break;
        start = comma + 1;
    }
    return command;
}

std::string SurfaceCommand::LowerWord() const
{
    return Lower(word);
}

const std::string& SurfaceCommand::Argument(size_t index) const
{
    static const std::string none;
    return index < arguments.size() ? arguments[index] : none;
}

int SurfaceCommand::ResizableEdges() const
{
    const std::string lower = LowerWord();
    if (lower == "box" || lower == "frame" || lower == "circle" || lower == "textbox")
        return kAllEdges;
    if (!IsPictureWord(lower))
        return 0;
    const bool width = !Argument(2).empty();
    const bool height = !Argument(3).empty();
    if (width && height)
        return kAllEdges;
    if (height)
        return kTopEdge | kBottomEdge;
    return kLeftEdge | kRightEdge;
}

void SurfaceCommand::SetNumber(size_t index, double value)
{
    if (arguments.size() <= index)
        arguments.resize(index + 1);
    // Far beyond any length on paper; keeps the conversion defined.
    constexpr double most = 1e15;
    const double rounded = std::isfinite(value) ? std::round(std::clamp(value, -most, most)) : 0;
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, static_cast<std::int64_t>(rounded));
    arguments[index].assign(buffer, result.ptr);
}

std::string SurfaceCommand::Text() const
{
    std::string line = word;
    for (size_t i = 0; i < arguments.size(); ++i) {
        line += i == 0 ? ' ' : ',';
        line += arguments[i];
    }
    line += words;
    return line;
}

bool IsMarginX(std::string_view text)
{
    const std::string lower = Lower(text);
    return lower.empty() || lower == "l" || lower == "c" || lower == "r";
}

std::string SurfaceLinesText(std::vector<std::string> lines)
{
    while (!lines.empty() && lines.back().empty())
        lines.pop_back();
    std::string text;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i > 0)
            text += "\r\n";
        text += lines[i];
    }
    return text;
}

double SurfaceNumber(std::string_view argument)
{
    return ParseLeadingInt(argument);
}

int EdgesUnderPointer(const float rect[4], int resizable, float px, float py, float zone)
{
    const float x = rect[0];
    const float y = rect[1];
    const float width = rect[2];
    const float height = rect[3];
    const float zx = std::min(width / 3, zone);
    const float zy = std::min(height / 3, zone);
    int edges = 0;
    if ((resizable & kLeftEdge) && px < x + zx)
        edges |= kLeftEdge;
    else if ((resizable & kRightEdge) && px > x + width - zx)
        edges |= kRightEdge;
    if ((resizable & kTopEdge) && py < y + zy)
        edges |= kTopEdge;
    else if ((resizable & kBottomEdge) && py > y + height - zy)
        edges |= kBottomEdge;
    return edges;
}

std::string DraggedCommandLine(std::string_view startLine, float startWidth, float startHeight, int edges, double dx,
    double dy)
{
    SurfaceCommand command = SurfaceCommand::Parse(startLine);
    if (command.arguments.size() < 2)
        command.arguments.resize(2);
    const std::string word = command.LowerWord();
    const bool anchored = IsMarginX(command.arguments[0]);
    const double x = SurfaceNumber(command.arguments[0]);
    const double y = SurfaceNumber(command.arguments[1]);

    if (edges == 0) {
        if (!anchored)
            command.SetNumber(0, x + dx);
        // A text without a y stands at the top of the surface; it stays that way.
        if (!(word == "text" && command.arguments[1].empty()))
            command.SetNumber(1, y + dy);
        return command.Text();
    }

    const bool horizontal = (edges & (kLeftEdge | kRightEdge)) != 0;
    const bool vertical = (edges & (kTopEdge | kBottomEdge)) != 0;
    // +1 when the dragged edge is the right (bottom) one, -1 for the left (top) one: the
    // middle moves half the change of size that way, so the other edge stays put.
    const double sideX = (edges & kRightEdge) ? 1 : -1;
    const double sideY = (edges & kBottomEdge) ? 1 : -1;
    const double hor = (edges & kRightEdge) ? dx : (edges & kLeftEdge) ? -dx : 0;
    const double ver = (edges & kBottomEdge) ? dy : (edges & kTopEdge) ? -dy : 0;

    if (word == "circle") {
        const double radius = SizeOr(command, 2, double(startWidth) / 2);
        const double change = !horizontal ? ver / 2 : anchored ? hor : hor / 2;
        const double newRadius = std::max(kLeastSurfaceSize, radius + change);
        command.SetNumber(2, newRadius);
        if (horizontal && !anchored)
            command.SetNumber(0, x + sideX * (newRadius - radius));
        else if (!horizontal)
            command.SetNumber(1, y + sideY * (newRadius - radius));
        return command.Text();
    }

    if (horizontal) {
        const double width = SizeOr(command, 2, startWidth);
        if (anchored) {
            command.SetNumber(2, std::max(kLeastSurfaceSize, width + 2 * hor));
        } else {
            const double newWidth = std::max(kLeastSurfaceSize, width + hor);
            command.SetNumber(2, newWidth);
            command.SetNumber(0, x + sideX * (newWidth - width) / 2);
        }
    }
    if (vertical) {
        double height = SizeOr(command, 3, startHeight);
        // A text box of height 0 is as tall as its words: it is resized from that height.
        if (word == "textbox" && height <= 0)
            height = startHeight;
        const double newHeight = std::max(kLeastSurfaceSize, height + ver);
        command.SetNumber(3, newHeight);
        command.SetNumber(1, y + sideY * (newHeight - height) / 2);
    }
    return command.Text();
}

}
