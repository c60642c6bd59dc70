// Custom surfaces: a box whose text is a small drawing language, one command a line (pictures,
// frames, circles, boxes, texts and text boxes placed by coordinates), drawn for the pupil.
//
// A command line is "keyword fields:words": the keyword before the first space, the comma
// fields up to the first ":" and the words after it. Lines are drawn from the last one up, so
// a command written earlier lies on top of those below it in the text. Nothing in a command
// text is an error: an unknown keyword draws nothing and a malformed number reads as 0.
//
// The text comes from the school's layouts, so every size it sets is kept within the
// readers' limits: no command can make a frame of millions of rings, a picture or box of
// kilometres, or a font of a million points.

#include "foundation/text.h"
#include "page/composer.h"

#include "text/markup.h"
#include "text/markup_context.h"
#include "text/translations.h"

#include <algorithm>
#include <cctype>
#include <locale.h> // newlocale
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string_view>
#include <utility>

namespace qm::page {

namespace {

std::string Lower(std::string_view text)
{
    return ToLower(std::string(text));
}

// The largest width, height, radius or line thickness a command may set: the longest length
// the page style may hold.
constexpr std::int64_t kMostSurfaceLength = kMostStyleLength;
// A frame is drawn as one ring a unit of its thickness: at most as many as a page border's.
constexpr std::int64_t kMostFrameRings = kMostLineWidth;
// The narrowest text box.
constexpr std::int64_t kLeastTextBoxWidth = 50;

// A justify field: lower-cased, without its spaces.
std::string Justify(std::string_view field)
{
    std::string justify;
    for (char c : field) {
        if (c != ' ')
            justify += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return justify;
}

std::int64_t Clamped(std::int64_t value, std::int64_t least, std::int64_t most)
{
    return std::clamp(value, least, most);
}

// A length a command gives: never negative, never beyond the readers' limit.
std::int64_t Length(std::int64_t value)
{
    return Clamped(value, 0, kMostSurfaceLength);
}

// A channel or alpha field: 0 to 255, `absent` when the field is empty.
int Channel(const std::string& field, int absent)
{
    if (field.empty())
        return absent;
    return static_cast<int>(Clamped(ReadInt(field), 0, 255));
}

std::uint32_t ColourOf(const std::string& red, const std::string& green, const std::string& blue)
{
    return Rgb(Channel(red, 0), Channel(green, 0), Channel(blue, 0));
}

locale_t CLocale()
{
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", locale_t(0));
    return locale;
}

// A whole number of a picture's size from a product of lengths, rounded, halves away from 0.
std::int64_t RoundedLength(double value)
{
    if (!std::isfinite(value))
        return 0;
    return static_cast<std::int64_t>(std::round(std::clamp(value, -double(kMostSurfaceLength), double(kMostSurfaceLength))));
}

// The lines of a command text: CR LF and a lone CR read as LF.
std::vector<std::string> CommandLines(std::string_view text)
{
    std::vector<std::string> lines(1);
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\r') {
            if (i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
            lines.emplace_back();
        } else if (c == '\n') {
            lines.emplace_back();
        } else {
            lines.back() += c;
        }
    }
    return lines;
}

// The font slot and colour a text or text box command names (its field lower-cased and
// trimmed). The names font tags know keep their meaning, "header" with its own slot's colour;
// with no name or one they don't know, the first custom font; "signature" the signature font
// in the first custom font's colour.
void SurfaceFont(const Composer& composer, const Style& style, std::string_view name, int& slot,
    std::uint32_t& colour)
{
    auto slotColour = [&](int chosen) { return style.fonts[static_cast<size_t>(chosen)].colour; };
    if (name == "signature") {
        slot = kSignatureFont;
        colour = slotColour(kCustomFont0);
        return;
    }
    slot = kHeaderFont;
    colour = slotColour(kHeaderFont);
    if (name.empty() || !composer.RegionFont(name, slot, colour)) {
        slot = kCustomFont0;
        colour = slotColour(kCustomFont0);
    }
}

}

std::string CustomSurfaceField(std::string_view fields, int n)
{
    return std::string(TrimmedView(FieldAt(fields, n, ',')));
}

int CustomSurfaceX(std::string_view field, const Box& box, int pageWidth, int leftMargin)
{
    std::string x = Lower(TrimmedView(field));
    bool inColumns = box.columnSet >= 0;
    auto whole = [](double value) {
        return static_cast<int>(std::clamp(value, double(std::numeric_limits<int>::min()),
            double(std::numeric_limits<int>::max())));
    };
    if (x.empty() || x == "l")
        return whole(box.left);
    if (x == "r")
        return whole(box.right);
    if (x == "c")
        return inColumns ? whole((double(box.left) + double(box.right)) / 2) : pageWidth / 2;
    std::int64_t number = ReadInt(x);
    if (!inColumns)
        return static_cast<int>(number);
    return whole(std::trunc(double(box.left)) + double(number) - double(leftMargin));
}

void RecordCommandPlace(Box& box, float yOffset, int line, std::string keyword, float x, float y, float width,
    float height)
{
    if (!(width > 0 && height > 0))
        return;
    CommandPlace place;
    place.x = x;
    place.y = y + yOffset;
    place.width = width;
    place.height = height;
    place.line = line;
    place.keyword = std::move(keyword);
    box.places.push_back(std::move(place));
}

void Composer::LayOutCustomSurface(Box& box, PieceSink* sink)
{
    const Part* part = PartOf(box);
    if (!part || !sink)
        return;
    // The text flow of text boxes reads the box by its index.
    std::int64_t index = -1;
    if (!boxes.empty() && &box >= boxes.data() && &box < boxes.data() + boxes.size())
        index = &box - boxes.data();

    MarkupContext context = box.section >= 0 && input->contextFor ? input->contextFor(box.section) : input->context;
    // 0 male, 1 female, 2 not known.
    int gender = 2;
    if (context.pupil)
        gender = context.pupil->gender == 1 ? 1 : context.pupil->gender == 2 ? 2 : 0;
    bool keep = input->keepPlaces;
    auto place = [&](int line, const std::string& keyword, float x, float y, float width, float height) {
        if (keep)
            RecordCommandPlace(box, sink->yOffset, line, keyword, x, y, width, height);
    };

    std::vector<std::string> lines = CommandLines(part->text);
    for (size_t n = lines.size(); n-- > 0;) {
        std::string_view line = TrimmedView(lines[n]);
        if (line.empty() || line.front() == ';')
            continue;
        const int lineNumber = static_cast<int>(n);
        size_t space = line.find(' ');
        std::string keyword = Lower(line.substr(0, space));
        std::string_view rest = space == std::string_view::npos ? std::string_view() : line.substr(space + 1);
        std::string_view fields = rest;
        std::string_view words;
        if (size_t colon = rest.find(':'); colon != std::string_view::npos) {
            fields = rest.substr(0, colon);
            words = rest.substr(colon + 1);
        }
        auto field = [&](int k) { return CustomSurfaceField(fields, k); };
        const std::int64_t x = CustomSurfaceX(field(1), box, pageWidth, style->left);
        const std::string yField = field(2);
        const std::int64_t y = ReadInt(yField);

        if (keyword == "logo" || keyword == "image" || keyword == "portrait" || keyword == "classphoto"
            || keyword == "formphoto") {
            std::string name = Lower(TrimmedView(words));
            std::string reference;
            bool portrait = keyword == "portrait";
            bool classPhoto = keyword == "classphoto" || keyword == "formphoto";
            if (!name.empty())
                reference = "image:" + name;
            else
                reference = portrait ? "portrait" : classPhoto ? "classphoto" : "logo";
            float naturalWidth = 0;
            float naturalHeight = 0;
            if (name.empty() && (portrait || classPhoto)
                && !metrics->PictureSize(reference, naturalWidth, naturalHeight)) {
                // The pupil's own picture isn't there: a placeholder on screen, else nothing.
                if (!(switches->onScreen && switches->placeholders))
                    continue;
                if (portrait)
                    reference = gender == 1 ? "female" : gender == 2 ? "malefemale" : "male";
                else
                    reference = "formlogo";
            }
            if (!metrics->PictureSize(reference, naturalWidth, naturalHeight)) {
                reference = "demo";
                if (!metrics->PictureSize(reference, naturalWidth, naturalHeight))
                    naturalWidth = naturalHeight = 256;
            }
            const std::int64_t naturalW = RoundedLength(naturalWidth);
            const std::int64_t naturalH = RoundedLength(naturalHeight);
            if (naturalW < 1 || naturalH < 1)
                continue;
            const std::string widthField = field(3);
            const std::string heightField = field(4);
            std::int64_t width = naturalW;
            std::int64_t height = naturalH;
            if (!widthField.empty()) {
                width = Clamped(ReadInt(widthField), -kMostSurfaceLength, kMostSurfaceLength);
                height = !heightField.empty()
                    ? Clamped(ReadInt(heightField), -kMostSurfaceLength, kMostSurfaceLength)
                    : RoundedLength(double(width) * double(naturalH) / double(naturalW));
            } else if (!heightField.empty()) {
                height = Clamped(ReadInt(heightField), -kMostSurfaceLength, kMostSurfaceLength);
                width = RoundedLength(double(naturalW) * double(height) / double(naturalH));
            } else {
                width = std::min(width, kMostSurfaceLength);
                height = std::min(height, kMostSurfaceLength);
            }
            if (width < 1 || height < 1)
                continue;
            float offsetX = 0;
            float offsetY = 0;
            metrics->PictureOffset(reference, offsetX, offsetY);
            float left = static_cast<float>(x - width / 2) + offsetX;
            float top = static_cast<float>(y - height / 2) + offsetY;
            sink->AddPicture(left, top, static_cast<float>(width), static_cast<float>(height), reference);
            place(lineNumber, keyword, left, top, static_cast<float>(width), static_cast<float>(height));
        } else if (keyword == "frame") {
            const std::string widthField = field(3);
            const std::string heightField = field(4);
            // Without a width the frame keeps x from both sides of the paper, and without a
            // height y from its top and bottom: it is centred on the paper that way.
            std::int64_t width = widthField.empty() ? pageWidth - 2 * x : ReadInt(widthField);
            std::int64_t height = heightField.empty() ? pageHeight - 2 * y : ReadInt(heightField);
            if (width < 1 || height < 1)
                continue;
            width = std::min(width, kMostSurfaceLength);
            height = std::min(height, kMostSurfaceLength);
            const std::int64_t centreX = widthField.empty() ? pageWidth / 2 : x;
            const std::int64_t centreY = heightField.empty() ? pageHeight / 2 : y;
            const std::int64_t left = centreX - width / 2;
            const std::int64_t top = centreY - height / 2;
            const std::string thicknessField = field(5);
            const std::int64_t rings = Clamped(thicknessField.empty() ? style->borderw : ReadInt(thicknessField), 0,
                kMostFrameRings);
            int red = static_cast<int>(style->borderc >> 16 & 0xFF);
            int green = static_cast<int>(style->borderc >> 8 & 0xFF);
            int blue = static_cast<int>(style->borderc & 0xFF);
            if (!field(6).empty() || !field(7).empty() || !field(8).empty()) {
                red = Channel(field(6), 0);
                green = Channel(field(7), 0);
                blue = Channel(field(8), 0);
            }
            const std::int64_t redStep = ReadInt(field(9));
            const std::int64_t greenStep = ReadInt(field(10));
            const std::int64_t blueStep = ReadInt(field(11));
            const bool shaded = redStep != 0 || greenStep != 0 || blueStep != 0;
            for (std::int64_t k = 1; k <= rings; ++k) {
                sink->AddRectangle(static_cast<float>(left - k), static_cast<float>(top - k),
                    static_cast<float>(width + 2 * k), static_cast<float>(height + 2 * k), Rgb(red, green, blue), 2,
                    255);
                // Each ring out is shaded by the steps.
                if (shaded) {
                    red = static_cast<int>(Clamped(red + redStep, 0, 255));
                    green = static_cast<int>(Clamped(green + greenStep, 0, 255));
                    blue = static_cast<int>(Clamped(blue + blueStep, 0, 255));
                }
            }
            place(lineNumber, keyword, static_cast<float>(left), static_cast<float>(top), static_cast<float>(width),
                static_cast<float>(height));
        } else if (keyword == "circle" || keyword == "box") {
            const bool circle = keyword == "circle";
            std::int64_t width = 0;
            std::int64_t height = 0;
            std::int64_t radius = 0;
            if (circle) {
                radius = Length(ReadInt(field(3)));
                width = height = 2 * radius;
            } else {
                const std::string heightField = field(4);
                width = Length(ReadInt(field(3)));
                height = heightField.empty() ? width : Length(ReadInt(heightField));
            }
            // Fields after the size: fill red, green, blue, alpha, line thickness, red, green,
            // blue, alpha.
            const int after = circle ? 4 : 5;
            const std::uint32_t fill = ColourOf(field(after), field(after + 1), field(after + 2));
            const auto fillAlpha = static_cast<std::uint8_t>(Channel(field(after + 3), 255));
            const std::int64_t thickness = Length(ReadInt(field(after + 4)));
            const std::uint32_t lineColour = ColourOf(field(after + 5), field(after + 6), field(after + 7));
            const auto lineAlpha = static_cast<std::uint8_t>(Channel(field(after + 8), 255));
            const float left = static_cast<float>(x - width / 2);
            const float top = static_cast<float>(y - height / 2);
            if (circle) {
                sink->AddCircle(static_cast<float>(x), static_cast<float>(y), static_cast<float>(radius), fill, 0,
                    fillAlpha, 0);
                if (thickness >= 1)
                    sink->AddCircle(static_cast<float>(x), static_cast<float>(y), static_cast<float>(radius),
                        lineColour, static_cast<float>(thickness), lineAlpha, 0);
            } else {
                sink->AddRectangle(left, top, static_cast<float>(width), static_cast<float>(height), fill, 0, fillAlpha);
                if (thickness >= 1)
                    sink->AddRectangle(left, top, static_cast<float>(width), static_cast<float>(height), lineColour,
                        static_cast<float>(thickness), lineAlpha);
            }
            place(lineNumber, keyword, left, top, static_cast<float>(width), static_cast<float>(height));
        } else if (keyword == "text") {
            std::string text = markup::ExpandField(words, context, false);
            std::replace(text.begin(), text.end(), '\r', '|');
            std::replace(text.begin(), text.end(), '\n', '|');

            int slot = kCustomFont0;
            std::uint32_t colour = 0;
            SurfaceFont(*this, *style, Lower(field(4)), slot, colour);
            FontSpec spec = style->fonts[static_cast<size_t>(slot)];
            const std::string sizeField = field(5);
            const std::string styleField = Lower(field(6));
            if (!sizeField.empty() || !styleField.empty()) {
                double points = strtod_l(sizeField.c_str(), nullptr, CLocale());
                if (points > 0 && std::isfinite(points))
                    spec.size = static_cast<float>(std::clamp(points, double(kLeastFontPoints), double(kMostFontPoints)));
                spec.bold = styleField.find('b') != std::string::npos;
                spec.italic = styleField.find('i') != std::string::npos;
                spec.underline = styleField.find('u') != std::string::npos;
                spec.strike = styleField.find('s') != std::string::npos;
            }
            FontChoice font;
            font.font = metrics->FindFont(spec.family, spec.bold, spec.italic);
            font.scale = spec.size * 4;
            font.deco = static_cast<std::uint8_t>((spec.underline ? 1 : 0) + (spec.strike ? 2 : 0));
            const std::string colourField = field(7);
            if (colourField.size() >= 7 && colourField[0] == '#')
                colour = ParseFontSpec(",,," + colourField).colour;
            colour = ShownColour(colour);

            const float lineHeight = LineHeightOf(font);
            const float firstTop = yField.empty() ? 0 : static_cast<float>(y) - lineHeight;
            const std::string justify = Justify(field(3));
            float lineTop = firstTop;
            float leftmost = 0;
            float furthest = 0;
            int count = 0;
            size_t start = 0;
            while (true) {
                size_t bar = text.find('|', start);
                std::string shown = text.substr(start, bar == std::string::npos ? std::string::npos : bar - start);
                if (input->translations)
                    shown = input->translations->Lookup(shown, style->translate);
                const float width = TextWidth(font, shown);
                float left = static_cast<float>(x);
                if (justify == "c")
                    left -= width / 2;
                else if (justify == "r")
                    left -= width;
                const float end = left + std::max(width, lineHeight / 2);
                leftmost = count == 0 ? left : std::min(leftmost, left);
                furthest = count == 0 ? end : std::max(furthest, end);
                if (!shown.empty())
                    AddText(sink, left, lineTop, font, colour, std::move(shown));
                lineTop += lineHeight;
                ++count;
                if (bar == std::string::npos)
                    break;
                start = bar + 1;
            }
            place(lineNumber, keyword, leftmost, firstTop, furthest - leftmost, static_cast<float>(count) * lineHeight);
        } else if (keyword == "textbox") {
            if (index < 0)
                continue;
            const std::int64_t asked = ReadInt(field(3));
            const std::int64_t width = std::min(asked > kLeastTextBoxWidth ? asked : kLeastTextBoxWidth,
                kMostSurfaceLength);
            const float most = static_cast<float>(std::max<std::int64_t>(pageWidth - width, 0));
            const float left = std::clamp(static_cast<float>(x) - static_cast<float>(width) / 2, 0.0f, most);
            const float right = left + static_cast<float>(width);

            // "|" starts a new line; the justify tag starts every line, so each is aligned.
            const std::string justify = Justify(field(5));
            const std::string_view tag = justify == "c" ? "[c]" : justify == "r" ? "[r]" : "";
            std::string text(tag);
            for (char c : words) {
                if (c == '|') {
                    text += '\n';
                    text += tag;
                } else {
                    text += c;
                }
            }
            markup::RunList runs(context);
            runs.Parse(text);
            std::vector<TextPiece> pieces = MakeTextPieces(runs.runs);

            int slot = kCustomFont0;
            std::uint32_t colour = 0;
            SurfaceFont(*this, *style, Lower(field(6)), slot, colour);
            colour = ShownColour(colour);

            const std::int64_t heightAsked = ReadInt(field(4));
            const bool given = heightAsked > 0;
            float height = 0;
            if (given)
                height = static_cast<float>(std::min(heightAsked, kMostSurfaceLength));
            else
                height = FlowText(static_cast<int>(index), pieces, 0, 0, left, right, slot, colour, 0xFFFFFF, true,
                    false, 0, nullptr).y;
            const float middle = yField.empty() ? height / 2 : static_cast<float>(y);
            const float top = middle - height / 2;
            // A limit of 0 would mean none: a box that ends above the surface's top still
            // stops after its first line.
            const float limit = given ? std::max(top + height, std::numeric_limits<float>::min()) : 0;
            FlowText(static_cast<int>(index), std::move(pieces), 0, top, left, right, slot, colour, 0xFFFFFF, true,
                false, limit, sink);
            place(lineNumber, keyword, left, top, static_cast<float>(width), height);
        }
    }
}

}
