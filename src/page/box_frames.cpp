// Frames round the boxes of a framed subject, and, on screen, the markers and buttons beside
// report and grid boxes: the status marker, the assessment marker and the section's buttons.
//
// A framed subject runs from its "Subject start" box over its content boxes to its "Subject
// end" box. The content boxes draw the two sides; the start box draws the top of the frame at
// its bottom and the end box the bottom of the frame at its top, so the frame closes whatever
// lies between them, and a report broken over pages is closed and opened again by the start
// and end boxes the page break puts round it. A round frame's corners are half rings and half
// discs centred on the box's edge: the renderers clip every piece to its box, which keeps the
// quarter inside it.
//
// Markers and buttons are drawn in box coordinates like everything else, but their rectangles
// are kept in page coordinates (the box's y added) for the page view to hit-test.

#include "page/composer.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace qm::page {

// The marker font: Arial at 21.328 tenths of a millimetre per em, about 6 points. The page
// view draws it no smaller than it can be read at (writing/draw_page.cpp).
static constexpr float kMarkerScale = kMarkerFontScale;
static constexpr float kMarkerWidth = 25;
static constexpr float kMarkerOutline = 3;
static constexpr std::uint32_t kBlack = 0x000000;

// Colours of the markers.
static constexpr std::uint32_t kRed = 0xFF8080;
static constexpr std::uint32_t kAmber = 0xFFD070;
static constexpr std::uint32_t kGreen = 0x40A040;
static constexpr std::uint32_t kWhite = 0xFFFFFF;

// The icons beside the page.
static constexpr float kLeastIcon = 24;
static constexpr float kMostIcon = 40;
static constexpr float kCopyIcon = 25;

// [SECTION] Frames

void Composer::DrawBoxFrame(const Box& box, std::uint32_t lineColour, std::uint32_t fillColour, PieceSink& sink)
{
    float w = static_cast<float>(style->boxw);
    float m = static_cast<float>(style->boxm);
    float left = box.left;
    float right = box.right;
    float height = box.height;

    // A content box draws the sides; its background was filled by the box layout.
    if (box.kind != kSubjectStartPart && box.kind != kSubjectEndPart) {
        sink.AddRectangle(left, 0, w, height, lineColour, 0, 255);
        sink.AddRectangle(right - w, 0, w, height, lineColour, 0, 255);
        return;
    }

    // The start box closes the frame's top at its bottom, the end box its bottom at its top:
    // the band is the strip between the line and the text, the rule the line itself.
    bool start = box.kind == kSubjectStartPart;
    float bandTop = start ? height - m : 0;
    float ruleTop = start ? height - w - m : m;
    if (box.frame == 1) {
        sink.AddRectangle(left + w, bandTop, right - left - 2 * w, m, fillColour, 0, 255);
        sink.AddRectangle(left, ruleTop, right - left, w, lineColour, 0, 255);
        sink.AddRectangle(left, bandTop, w, m, lineColour, 0, 255);
        sink.AddRectangle(right - w, bandTop, w, m, lineColour, 0, 255);
        return;
    }
    if (box.frame != 2)
        return;

    // Round: the corners' centres lie on the box's edge, one line and one margin inside the
    // sides, so the ring's outer edge meets the side's outer edge and its inner edge the band.
    float centreY = start ? height : 0;
    float x1 = left + w + m;
    float x2 = right - w - m;
    float ringRadius = w / 2 + m;
    sink.AddCircle(x1, centreY, ringRadius, lineColour, w, 255, 1);
    sink.AddCircle(x1, centreY, m, fillColour, 0, 255, 1);
    sink.AddCircle(x2, centreY, ringRadius, lineColour, w, 255, 2);
    sink.AddCircle(x2, centreY, m, fillColour, 0, 255, 2);
    sink.AddRectangle(x1, bandTop, x2 - x1, m, fillColour, 0, 255);
    sink.AddRectangle(x1, ruleTop, x2 - x1, w, lineColour, 0, 255);
}

// [SECTION] Status marker

// The state colour of a section: not started without one, or while its text is empty or
// still the report item's starting text.
static std::uint32_t StateColour(const Section* section, const Part* part)
{
    if (!section)
        return kRed;
    if (section->state == 2)
        return kGreen;
    if (section->text.empty() || (part && section->text == part->text))
        return kRed;
    return kAmber;
}

float Composer::DrawStatusMarker(Box& box, PieceSink& sink)
{
    // In the left margin beside the first column (outside the paper with the side buttons),
    // else in the gap left of the box's column.
    float left = box.columnSet < 0 || box.column <= 0 ? (switches->sideIcons ? -29.0f : 1.0f) : box.left - 33;
    float top = 2;
    float height = box.height - 4;
    const Section* section = SectionOf(box);
    const Part* part = PartOf(box);
    std::uint32_t state = StateColour(section, part);

    // A report item with word limits shows the state in the top half and the words below.
    std::int32_t minWords = part ? part->minWords : 0;
    std::int32_t maxWords = part ? part->maxWords : 0;
    if (minWords > 0 || maxWords > 0) {
        std::uint32_t words = kGreen;
        if (box.words < minWords)
            words = kAmber;
        else if (maxWords > 0 && box.words >= maxWords)
            words = kRed;
        float upper = height * 0.505f;
        sink.AddRectangle(left, top, kMarkerWidth, upper, state, 0, 255);
        sink.AddRectangle(left, top + upper, kMarkerWidth, height - upper, words, 0, 255);
    } else {
        sink.AddRectangle(left, top, kMarkerWidth, height, state, 0, 255);
    }
    sink.AddRectangle(left, top, kMarkerWidth, height, kBlack, kMarkerOutline, 255);
    box.statusRect = { left, box.y + top, kMarkerWidth, height };

    if (switches->wordCount && box.kind == kReportPart && box.words > 0) {
        DrawVerticalText(sink, left + kMarkerWidth / 2, 0, box.height, std::to_string(box.words));
        return 0;
    }
    return box.y + top;
}

// [SECTION] Vertical text

// The byte length of the UTF-8 character at `at`: its lead byte and the continuation bytes
// after it.
static size_t CharacterLength(std::string_view text, size_t at)
{
    size_t end = at + 1;
    while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        ++end;
    return end - at;
}

void Composer::DrawVerticalText(PieceSink& sink, float centreX, float top, float height, std::string_view text)
{
    FontChoice font { metrics->FindFont("Arial", false, false), kMarkerScale, 0 };
    float step = metrics->Ascent(font.font) * kMarkerScale;
    size_t characters = 0;
    for (size_t at = 0; at < text.size(); at += CharacterLength(text, at))
        ++characters;
    float y = std::max(6.0f, (height - 4 - static_cast<float>(characters) * step) / 2);
    for (size_t at = 0; at < text.size();) {
        size_t length = CharacterLength(text, at);
        std::string character(text.substr(at, length));
        float width = TextWidth(font, character);
        AddText(&sink, centreX - width / 2, top + y, font, kBlack, std::move(character));
        at += length;
        y += step;
        // A character that would start below the marker isn't written.
        if (y > height)
            break;
    }
}

// [SECTION] Assessment marker and buttons

void PlaceMarginButtons(const std::vector<MarginButton>& buttons, bool leftSide, float wanted, const Box& box,
    float pageWidth, PieceSink& sink)
{
    if (buttons.empty())
        return;
    auto n = static_cast<std::int64_t>(buttons.size());
    float room = std::max(box.height - 4, wanted);
    // As many rows as fit at the wanted size, then as few columns as hold them all, then the
    // rows shared out evenly between the columns.
    auto rows = static_cast<std::int64_t>(std::trunc((room + 2) / (wanted + 2)));
    rows = std::clamp<std::int64_t>(rows, 1, n);
    std::int64_t columns = (n + rows - 1) / rows;
    rows = (n + columns - 1) / columns;
    float size = std::max((room - 2 * static_cast<float>(rows - 1)) / static_cast<float>(rows), wanted);
    if (size > kMostIcon)
        size = kMostIcon;

    for (std::int64_t i = 0; i < n; ++i) {
        std::int64_t column = i / rows;
        std::int64_t row = i % rows;
        // Each column is centred on the box: the last may hold fewer icons.
        std::int64_t inColumn = std::min(rows, n - column * rows);
        auto c = static_cast<float>(column);
        float x = leftSide ? -33 - (c + 1) * size - c * 4 : pageWidth + 33 + c * (size + 4);
        float y = (box.height - (static_cast<float>(inColumn) * size + 2 * static_cast<float>(inColumn - 1))) / 2
            + static_cast<float>(row) * (size + 2);
        const MarginButton& button = buttons[static_cast<size_t>(i)];
        sink.AddPicture(x, y, size, size, std::string(button.first));
        if (button.second)
            *button.second = { x, box.y + y, size, size };
    }
}

// The assessment marker's word: "BELOW", "AT" or "ABOVE", or the section's own assessment
// text when it has one.
static std::string AssessmentText(const Section* section)
{
    if (!section)
        return {};
    if (!section->assessText.empty())
        return section->assessText;
    switch (section->assessment) {
    case 0:
        return "BELOW";
    case 1:
        return "AT";
    case 2:
        return "ABOVE";
    default:
        return {};
    }
}

// The assessment marker's colour: the school's traffic lights with the assessment setting 1,
// the status marker's colours with any other.
static std::uint32_t AssessmentColour(const Section* section, std::int32_t setting)
{
    static constexpr std::uint32_t vivid[] = { 0xF22121, 0xFEAA00, 0x74AA01 };
    static constexpr std::uint32_t soft[] = { kRed, kAmber, kGreen };
    if (!section || section->assessment < 0 || section->assessment > 2)
        return kWhite;
    auto index = static_cast<size_t>(section->assessment);
    return setting == 1 ? vivid[index] : soft[index];
}

void Composer::DrawMarginMarkers(Box& box, PieceSink& sink)
{
    bool inColumnSet = box.columnSet >= 0;
    bool unbrokenSet = inColumnSet && !box.columnsBroken;
    float width = static_cast<float>(pageWidth);
    float x0 = unbrokenSet ? box.right + 34 : width;
    float height = box.height;
    bool report = box.kind == kReportPart;
    bool firstColumn = box.columnSet < 0 || box.column <= 0;
    const Section* section = SectionOf(box);

    // The assessment marker.
    bool assessed = report && (style->assessment != 0 || switches->attainment);
    if (assessed) {
        std::string text = AssessmentText(section);
        std::uint32_t colour = AssessmentColour(section, style->assessment);
        FontChoice font { metrics->FindFont("Arial", false, false), kMarkerScale, 0 };
        std::string label = text.empty() ? std::string() : "  " + text + "  ";
        float labelWidth = label.empty() ? 0 : TextWidth(font, label);
        auto bar = [&](float x) {
            sink.AddRectangle(x, 2, kMarkerWidth, height - 4, colour, 0, 255);
            sink.AddRectangle(x, 2, kMarkerWidth, height - 4, kBlack, kMarkerOutline, 255);
            box.attainmentRect = { x, box.y + 2, kMarkerWidth, height - 4 };
            if (!text.empty())
                DrawVerticalText(sink, x + kMarkerWidth / 2, 0, height, text);
        };
        if (inColumnSet) {
            bar(box.right + 8);
        } else if (switches->sideIcons) {
            bar(x0 + 4);
        } else if (labelWidth > 0 && labelWidth <= static_cast<float>(style->right) && style->assessment != 0) {
            // A label across the top of the box, in the page's right margin.
            float x = x0 - labelWidth - 1;
            sink.AddRectangle(x, 2, labelWidth, kMarkerWidth, colour, 0, 255);
            sink.AddRectangle(x, 2, labelWidth, kMarkerWidth, kBlack, kMarkerOutline, 255);
            AddText(&sink, x, 2 + (kMarkerWidth - metrics->Ascent(font.font) * kMarkerScale) / 2, font, kBlack,
                label);
            box.attainmentRect = { x, box.y + 2, labelWidth, kMarkerWidth };
        } else {
            bar(x0 - 26);
        }
        // Where the school records attainment the margin is the marker's alone.
        if (style->assessment != 0 && !switches->sideIcons)
            return;
    }

    // The buttons.
    if (switches->sideIcons) {
        float wanted = box.lineHeight > 0 ? box.lineHeight : kLeastIcon;
        wanted = std::min(wanted, kMostIcon);
        if (report && firstColumn)
            PlaceMarginButtons({ { "larger", &box.largerRect }, { "smaller", &box.smallerRect } }, true, wanted, box,
                width, sink);
        if (!unbrokenSet) {
            if (report && switches->aiAllowed)
                PlaceMarginButtons({ { "ai", &box.aiRect }, { "copy", &box.copyRect } }, false, wanted, box, width,
                    sink);
            else
                PlaceMarginButtons({ { "copy", &box.copyRect } }, false, wanted, box, width, sink);
        }
        return;
    }
    float x = inColumnSet ? box.right + 8 : x0 - 29;
    if (assessed)
        x -= 31;
    float y = (height - kCopyIcon) / 2;
    sink.AddPicture(x, y, kCopyIcon, kCopyIcon, "copy");
    box.copyRect = { x, box.y + y, kCopyIcon, kCopyIcon };
}

}
