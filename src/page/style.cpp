// The page style's defaults, its keys, font specs and the paper table.
//
// Every reader here is forgiving, since the texts come from the school server and from
// layouts that people edit: an unreadable number reads as 0 (or up to its first non-digit),
// an unknown key is ignored, a damaged font spec takes the defaults of a new font and an
// unknown paper is A4. Numbers are read without the global locale.

#include "page/style.h"

#include "foundation/text.h"
#include "page/leading_int.h"

#include <algorithm>
#include <charconv> // to_chars
#include <cmath>
#include <cstdlib>  // strtod_l, strtol
#include <locale.h> // newlocale

namespace qm::page {

namespace {

locale_t CLocale()
{
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", locale_t(0));
    return locale;
}

// Field `n` (from 1) of a comma list; empty when there are fewer. Not trimmed.
std::string_view CommaPiece(std::string_view text, int n)
{
    size_t start = 0;
    for (int i = 1; i < n; ++i) {
        const size_t comma = text.find(',', start);
        if (comma == std::string_view::npos)
            return {};
        start = comma + 1;
    }
    const size_t end = text.find(',', start);
    return text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
}

// Two hexadecimal digits of a "#rrggbb" colour, read as C strtol reads them; an unreadable pair
// gives 0, and so does a signed one, which would otherwise spill into the other channels.
std::uint32_t HexPair(std::string_view pair)
{
    const std::string copy(pair);
    const long value = std::strtol(copy.c_str(), nullptr, 16);
    return value < 0 ? 0 : std::uint32_t(value) & 0xFF;
}

// A colour of the keys boxc, boxb and borderc: red in the low byte.
std::uint32_t KeyColour(std::string_view value)
{
    const std::uint32_t bgr = std::uint32_t(ParseLeadingInt(value));
    return (bgr & 0xFF) << 16 | (bgr & 0xFF00) | (bgr >> 16 & 0xFF);
}

// The font keys in the order they are applied; customf and custom0f both set custom font 0,
// and custom0f, the later one, wins.
struct FontKey {
    const char* key;
    int slot;
};
constexpr FontKey kFontKeys[] = {
    { "headerf", kHeaderFont },
    { "titlef", kTitleFont },
    { "subtitlef", kSubTitleFont },
    { "pref", kPreTextFont },
    { "reportf", kReportFont },
    { "postf", kPostTextFont },
    { "footerf", kFooterFont },
    { "commandf", kCommandFont },
    { "rulerf", kRulerFont },
    { "gridhf", kGridHeadingFont },
    { "gridtf", kGridTextFont },
    { "gradesf", kGradesFont },
    { "customf", kCustomFont0 },
    { "custom0f", kCustomFont0 },
    { "custom1f", kCustomFont0 + 1 },
    { "custom2f", kCustomFont0 + 2 },
    { "custom3f", kCustomFont0 + 3 },
    { "custom4f", kCustomFont0 + 4 },
    { "custom5f", kCustomFont0 + 5 },
    { "custom6f", kCustomFont0 + 6 },
    { "custom7f", kCustomFont0 + 7 },
    { "custom8f", kCustomFont0 + 8 },
    { "custom9f", kCustomFont0 + 9 },
    { "signaturef", kSignatureFont },
};

// The default font of each slot, as font spec texts.
constexpr const char* kDefaultFonts[kFontSlotCount] = {
    "Arial,10",                        // report
    "Arial,10",                        // header
    "Arial,10",                        // footer
    "Arial,10",                        // pre text
    "Arial,10",                        // post text
    "Courier New,,b,#a00000",          // commands
    "Courier New,6,b,#a00000",         // ruler
    "Arial,9,b",                       // grid headings
    "Arial,9",                         // grid text
    "Arial,8,,#002050",                // grades
    "Lucida Handwriting,12,,#101040",  // signature
    "Arial,20,b",                      // custom 0
    "Arial,18,b",
    "Arial,16,b",
    "Arial,14,b",
    "Arial,12,b",
    "Arial,10,b",
    "Arial,8,b",
    "Arial,24,b",
    "Arial,26,b",
    "Arial,28,b",                      // custom 9
    "Arial,11,b",                      // title
    "Arial,10,b",                      // sub title
};

}

Style::Style()
{
    for (int slot = 0; slot < kFontSlotCount; ++slot)
        fonts[size_t(slot)] = ParseFontSpec(kDefaultFonts[slot]);
}

// [SECTION] Paper

const std::vector<Paper>& PaperSizes()
{
    static const std::vector<Paper> table = {
        { "A4", 2100, 2970 },
        { "A5", 1480, 2100 },
        { "A3", 2970, 4200 },
        { "Letter", 2159, 2794 },
        { "Legal", 2159, 3556 },
    };
    return table;
}

Paper FindPaper(std::string_view name)
{
    const std::string wanted = ToLower(TrimSpace(name));
    for (const Paper& paper : PaperSizes()) {
        if (ToLower(paper.name) == wanted)
            return paper;
    }
    return PaperSizes().front();
}

std::string PaperNameForSize(std::int32_t width, std::int32_t height)
{
    const std::int64_t shorter = std::min(width, height);
    const std::int64_t longer = std::max(width, height);
    for (const Paper& paper : PaperSizes()) {
        if (std::llabs(paper.width - shorter) <= 30 && std::llabs(paper.height - longer) <= 30)
            return paper.name;
    }
    return std::string();
}

Paper PaperForPrinter(std::string_view name)
{
    return FindPaper(name == "Letter" || name == "Legal" ? "Letter" : "A4");
}

// [SECTION] Font specs

FontSpec ParseFontSpec(std::string_view text)
{
    FontSpec font;
    if (const std::string_view family = CommaPiece(text, 1); !family.empty())
        font.family = std::string(family);

    const std::string size(CommaPiece(text, 2));
    const double points = strtod_l(size.c_str(), nullptr, CLocale());
    // "inf" and "nan" read as numbers too: a font of no finite size can't be laid out, so
    // those take the default as 0 does. Other sizes are kept within the readers' limits, since
    // a negative or enormous size would give lines that never fill a page or never fit one.
    if (points != 0 && std::isfinite(points))
        font.size = float(std::clamp(points, double(kLeastFontPoints), double(kMostFontPoints)));

    const std::string letters = ToLower(std::string(CommaPiece(text, 3)));
    font.bold = letters.find('b') != std::string::npos;
    font.italic = letters.find('i') != std::string::npos;
    font.underline = letters.find('u') != std::string::npos;
    font.strike = letters.find('s') != std::string::npos;

    const std::string colour = TrimSpace(CommaPiece(text, 4));
    if (colour.size() >= 7 && colour[0] == '#') {
        const std::string_view digits(colour);
        font.colour = HexPair(digits.substr(1, 2)) << 16 | HexPair(digits.substr(3, 2)) << 8 | HexPair(digits.substr(5, 2));
    }
    return font;
}

std::string FontSpecText(const FontSpec& font)
{
    std::string out = font.family;
    out += ',';
    char number[64];
    const double size = font.size;
    std::to_chars_result written;
    if (std::isfinite(size) && size == std::floor(size) && std::fabs(size) < 2147483648.0)
        written = std::to_chars(number, number + sizeof number, std::int64_t(size));
    else
        written = std::to_chars(number, number + sizeof number, size, std::chars_format::general, 6);
    out.append(number, written.ptr);
    out += ',';
    if (font.bold)
        out += 'b';
    if (font.italic)
        out += 'i';
    if (font.underline)
        out += 'u';
    if (font.strike)
        out += 's';
    out += ",#";
    static constexpr char kHex[] = "0123456789abcdef";
    for (int shift = 20; shift >= 0; shift -= 4)
        out += kHex[(font.colour >> shift) & 0xF];
    return out;
}

// [SECTION] Keys

void ApplyStyleKeys(Style& style, const std::map<std::string, std::string>& keys)
{
    auto find = [&keys](const char* key) -> const std::string* {
        const auto found = keys.find(key);
        return found == keys.end() ? nullptr : &found->second;
    };
    auto setInt = [&](const char* key, std::int32_t& field) {
        if (const std::string* value = find(key))
            field = ParseLeadingInt(TrimSpace(*value));
    };
    auto setBool = [&](const char* key, bool& field) {
        if (const std::string* value = find(key))
            field = ParseLeadingInt(TrimSpace(*value)) != 0;
    };
    auto setText = [&](const char* key, std::string& field) {
        if (const std::string* value = find(key))
            field = TrimSpace(*value);
    };
    auto setColour = [&](const char* key, std::uint32_t& field) {
        if (const std::string* value = find(key))
            field = KeyColour(TrimSpace(*value));
    };
    // Lengths are stored as given, negative ones too, within the readers' limits.
    auto setLength = [&](const char* key, std::int32_t& field) {
        if (const std::string* value = find(key))
            field = std::clamp(ParseLeadingInt(TrimSpace(*value)), -kMostStyleLength, kMostStyleLength);
    };
    auto setLineWidth = [&](const char* key, std::int32_t& field) {
        if (const std::string* value = find(key))
            field = std::clamp(ParseLeadingInt(TrimSpace(*value)), 0, kMostLineWidth);
    };

    setLength("top", style.top);
    setLength("bottom", style.bottom);
    setLength("header", style.header);
    setLength("footer", style.footer);
    setLength("left", style.left);
    setLength("right", style.right);
    setInt("start", style.start);
    setBool("page0", style.page0);
    setBool("subbreaks", style.subbreaks);
    setBool("twospaces", style.twospaces);
    setBool("dumb", style.dumb);
    setInt("assessment", style.assessment);
    setInt("translate", style.translate);
    setText("oheader", style.oheader);
    setText("eheader", style.eheader);
    setText("fheader", style.fheader);
    setText("ofooter", style.ofooter);
    setText("efooter", style.efooter);
    setText("ffooter", style.ffooter);
    setLineWidth("boxw", style.boxw);
    setLength("boxm", style.boxm);
    setColour("boxc", style.boxc);
    setColour("boxb", style.boxb);
    setLineWidth("borderw", style.borderw);
    setLength("borderd", style.borderd);
    setColour("borderc", style.borderc);
    setBool("border0", style.border0);
    setBool("border1", style.border1);
    setInt("bullet", style.bullet);
    if (const std::string* value = find("paper"))
        style.paper = FindPaper(*value).name;
    for (const FontKey& font : kFontKeys) {
        if (const std::string* value = find(font.key))
            style.fonts[size_t(font.slot)] = ParseFontSpec(TrimSpace(*value));
    }
}

namespace {

std::string IntText(std::int64_t value)
{
    char number[24];
    const auto written = std::to_chars(number, number + sizeof number, value);
    return std::string(number, written.ptr);
}

// The value of a colour key: red in the low byte, as KeyColour reads it.
std::string KeyColourText(std::uint32_t colour)
{
    return IntText(std::int64_t((colour >> 16 & 0xFF) | (colour & 0xFF00) | (colour & 0xFF) << 16));
}

}

std::vector<KeyValue> StyleKeys(const Style& style)
{
    std::vector<KeyValue> keys;
    keys.reserve(53);
    auto number = [&keys](const char* key, std::int64_t value) { keys.emplace_back(key, IntText(value)); };
    auto text = [&keys](const char* key, const std::string& value) { keys.emplace_back(key, value); };
    auto colour = [&keys](const char* key, std::uint32_t value) { keys.emplace_back(key, KeyColourText(value)); };
    auto font = [&keys, &style](const char* key, int slot) { keys.emplace_back(key, FontSpecText(style.fonts[size_t(slot)])); };

    number("top", style.top);
    number("bottom", style.bottom);
    number("header", style.header);
    number("footer", style.footer);
    number("left", style.left);
    number("right", style.right);
    number("start", style.start);
    number("page0", style.page0);
    number("subbreaks", style.subbreaks);
    number("twospaces", style.twospaces);
    number("dumb", style.dumb);
    number("assessment", style.assessment);
    number("translate", style.translate);
    text("oheader", style.oheader);
    text("eheader", style.eheader);
    text("ofooter", style.ofooter);
    text("efooter", style.efooter);
    text("fheader", style.fheader);
    text("ffooter", style.ffooter);
    number("boxw", style.boxw);
    colour("boxc", style.boxc);
    colour("boxb", style.boxb);
    number("boxm", style.boxm);
    number("borderw", style.borderw);
    number("borderd", style.borderd);
    colour("borderc", style.borderc);
    number("border0", style.border0);
    number("border1", style.border1);
    number("bullet", style.bullet);
    font("headerf", kHeaderFont);
    font("titlef", kTitleFont);
    font("subtitlef", kSubTitleFont);
    font("pref", kPreTextFont);
    font("reportf", kReportFont);
    font("postf", kPostTextFont);
    font("footerf", kFooterFont);
    font("commandf", kCommandFont);
    font("rulerf", kRulerFont);
    font("gridhf", kGridHeadingFont);
    font("gridtf", kGridTextFont);
    font("gradesf", kGradesFont);
    static constexpr const char* kCustomKeys[10] = {
        "custom0f", "custom1f", "custom2f", "custom3f", "custom4f",
        "custom5f", "custom6f", "custom7f", "custom8f", "custom9f",
    };
    for (int i = 0; i < 10; ++i)
        font(kCustomKeys[i], kCustomFont0 + i);
    font("signaturef", kSignatureFont);
    text("paper", style.paper);
    return keys;
}

std::vector<KeyValue> ChangedStyleKeys(const Style& base, const Style& edited)
{
    const std::vector<KeyValue> before = StyleKeys(base);
    std::vector<KeyValue> after = StyleKeys(edited);
    std::vector<KeyValue> changed;
    for (size_t i = 0; i < after.size(); ++i) {
        if (i < before.size() && before[i].second == after[i].second)
            continue;
        changed.push_back(std::move(after[i]));
    }
    return changed;
}

Style StyleFromKeys(const std::map<std::string, std::string>& keys)
{
    Style style;
    ApplyStyleKeys(style, keys);
    return style;
}

Style StyleWithOverrides(const Style& base, const std::vector<Part>& parts)
{
    Style style = base;
    for (const Part& part : parts) {
        if (part.kind != kPageHeaderPart)
            continue;
        // Only the first page header carries the layout's own settings.
        const std::string text = TrimSpace(part.text);
        if (!text.empty())
            ApplyStyleKeys(style, ParseKeyValueMap(text));
        break;
    }
    return style;
}

}

namespace qm {

std::map<std::string, std::string> ParseKeyValueMap(std::string_view text)
{
    std::map<std::string, std::string> pairs;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos)
            end = text.size();
        const std::string_view line = text.substr(start, end - start);
        start = end + 1;
        const size_t equals = line.find('=');
        if (equals == std::string_view::npos)
            continue;
        pairs[ToLower(TrimSpace(line.substr(0, equals)))] = TrimSpace(line.substr(equals + 1));
    }
    return pairs;
}

namespace {

// A pair's key as it is written and matched: without CR, LF or "=", which would split the
// line or move where the reader cuts it into key and value.
std::string CleanKey(std::string_view key)
{
    std::string out;
    for (char c : key) {
        if (c != '\r' && c != '\n' && c != '=')
            out += c;
    }
    return out;
}

// A pair's value as it is written: without CR or LF. An "=" stays, since the reader cuts a
// line at its first "=" only, and markup such as [=He/She] holds one.
std::string CleanValue(std::string_view value)
{
    std::string out;
    for (char c : value) {
        if (c != '\r' && c != '\n')
            out += c;
    }
    return out;
}

}

std::string MergeKeyValueText(std::string_view text, const std::vector<std::pair<std::string, std::string>>& pairs)
{
    std::vector<std::string> keys; // each pair's key as matched
    keys.reserve(pairs.size());
    for (const auto& pair : pairs)
        keys.push_back(ToLower(CleanKey(pair.first)));
    std::vector<bool> used(pairs.size(), false);
    auto pairLine = [&pairs](size_t i) { return CleanKey(pairs[i].first) + '=' + CleanValue(pairs[i].second) + '\r'; };

    std::string out;
    size_t start = 0;
    while (start < text.size()) {
        // A line ends at a CR, an LF or a CR LF pair; empty lines are dropped.
        size_t end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos)
            end = text.size();
        const std::string_view line = text.substr(start, end - start);
        start = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
        if (line.empty())
            continue;

        const std::string key = ToLower(TrimSpace(line.substr(0, line.find('='))));
        const auto match = std::find(keys.begin(), keys.end(), key);
        if (match == keys.end()) {
            out += line;
            out += '\r';
            continue;
        }
        const size_t i = size_t(match - keys.begin());
        if (used[i])
            continue; // a second line of a key already written
        used[i] = true;
        out += pairLine(i);
    }
    for (size_t i = 0; i < pairs.size(); ++i) {
        if (!used[i])
            out += pairLine(i);
    }
    return out;
}

}
