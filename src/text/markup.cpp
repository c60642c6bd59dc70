// How a text becomes runs:
//
//   Parse(text)                     one pass over the bytes
//   | "\n"            -> a line-break run; mentions start again
//   | "\r"            -> nothing; mentions start again
//   | "[" ... "]"     -> ReadTag, when no "[", "\r" or "\n" comes before the "]"
//   |   | look the folded name up in kTags (sorted at compile time, indexed by first byte)
//   |   | colours, styles   -> change the list's state; no run
//   |   | fields            -> AddTagText: one tag text run spanning the tag
//   |   | objects           -> AddObject
//   |   | [raw]             -> one raw run up to "[/raw]", which the tag consumes
//   |   | one "/" in name   -> AddChoice (names and pronouns)
//   |   | anything else     -> nothing
//   | "[" otherwise   -> the one-byte text "["
//   | other bytes     -> AddText up to the next "[" or line end
//
// Adjacent plain text of the same style and colour merges into one run, so a paragraph
// without tags is a single run.
//
// The status bar parses every section of the shown pupil each frame, so the parser allocates
// nothing but the runs and their strings: names are folded into a buffer on the stack, the
// argument and the tag are views into the source, and a field value that comes back as a
// string is moved into its run rather than copied. The tables are constant, so parsing on
// the output worker needs no lock.

#include "text/markup.h"

#include "foundation/text.h"
#include "text/pronouns.h"

#include <algorithm>
#include <array>

namespace qm::markup {

namespace {

constexpr size_t npos = std::string_view::npos;

bool IsWhite(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

std::string_view TrimWhite(std::string_view text)
{
    while (!text.empty() && IsWhite(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsWhite(text.back()))
        text.remove_suffix(1);
    return text;
}

constexpr char LowerByte(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

// What a byte does to word counting: 32 and below end a word, ASCII letters and digits start
// one when none is open, and every other byte does neither.
enum class WordByte : std::uint8_t { Neither, Ends, Starts };
constexpr auto kWordBytes = [] {
    std::array<WordByte, 256> bytes {};
    for (int c = 0; c <= 32; ++c)
        bytes[size_t(c)] = WordByte::Ends;
    for (int c = '0'; c <= '9'; ++c)
        bytes[size_t(c)] = WordByte::Starts;
    for (int c = 'a'; c <= 'z'; ++c) {
        bytes[size_t(c)] = WordByte::Starts;
        bytes[size_t(c - 'a' + 'A')] = WordByte::Starts;
    }
    return bytes;
}();

// A lower-case copy that becomes a run's text or argument.
std::string LowerCopy(std::string_view text)
{
    std::string copy(text);
    for (char& c : copy)
        c = LowerByte(c);
    return copy;
}

// A lower-case view of a short text, folded into `buffer`; a longer one goes to `spill`.
template <size_t N>
std::string_view LowerShort(std::string_view text, char (&buffer)[N], std::string& spill)
{
    if (text.size() > N) {
        spill = LowerCopy(text);
        return spill;
    }
    for (size_t i = 0; i < text.size(); ++i)
        buffer[i] = LowerByte(text[i]);
    return std::string_view(buffer, text.size());
}

// Bytes that end a stretch of plain text, and those that end the search for a tag's "]".
constexpr std::array<bool, 256> MakeStops(std::string_view bytes)
{
    std::array<bool, 256> stops {};
    for (char c : bytes)
        stops[static_cast<unsigned char>(c)] = true;
    return stops;
}
constexpr auto kTextStops = MakeStops("[\r\n");
constexpr auto kTagStops = MakeStops("[]\r\n");

// Where "[/raw]" starts in `text`, whatever its case; npos when it doesn't occur.
size_t FindRawEnd(std::string_view text)
{
    constexpr std::string_view close = "[/raw]";
    for (size_t at = text.find('['); at != npos; at = text.find('[', at + 1)) {
        if (text.size() - at >= close.size() && EqualsIgnoringCase(text.substr(at, close.size()), close))
            return at;
    }
    return npos;
}

// [SECTION] The tag table

enum class Action : std::uint8_t {
    Colour,       // value: the colour
    ColourOff,
    StyleOn,      // value: the style bit
    StyleOff,
    Raw,
    FullName,
    Forename,
    KnownAs,
    Surname,
    Upn,
    ContextText,  // field: the context's text
    Sessions,
    Teachers,
    Teacher,
    Dollar,
    Attendance,
    Date,
    Object,       // value: the kind; argument: how the run's argument is made
};

enum class Argument : std::uint8_t {
    None,
    Lower,        // the argument in lower case
    WholeTag,     // the tag text exactly as written
    TrimmedTag,   // the tag text trimmed, in lower case
};

struct TagEntry {
    std::string_view name;
    Action action;
    std::uint32_t value = 0;
    Argument argument = Argument::None;
    const std::string MarkupContext::*field = nullptr;
};

constexpr TagEntry Object(std::string_view name, std::uint8_t kind, Argument argument = Argument::None)
{
    return { name, Action::Object, kind, argument };
}

constexpr TagEntry Field(std::string_view name, const std::string MarkupContext::*field)
{
    return { name, Action::ContextText, 0, Argument::None, field };
}

// Every tag name the parser knows, folded to lower case. The names are all different, so the
// order of a first-match table doesn't matter; a name that isn't here is a choice when it
// holds exactly one "/".
constexpr auto kTags = [] {
    std::array tags {
        TagEntry { "red", Action::Colour, 0xA80000 },
        TagEntry { "green", Action::Colour, 0x008040 },
        TagEntry { "blue", Action::Colour, 0x004080 },
        TagEntry { "purple", Action::Colour, 0x400080 },
        TagEntry { "pink", Action::Colour, 0xF04080 },
        TagEntry { "black", Action::Colour, 1 }, // 0 would mean the default colour
        TagEntry { "/red", Action::ColourOff },
        TagEntry { "/green", Action::ColourOff },
        TagEntry { "/blue", Action::ColourOff },
        TagEntry { "/purple", Action::ColourOff },
        TagEntry { "/pink", Action::ColourOff },
        TagEntry { "/black", Action::ColourOff },
        TagEntry { "b", Action::StyleOn, StyleBold },
        TagEntry { "i", Action::StyleOn, StyleItalic },
        TagEntry { "u", Action::StyleOn, StyleUnderline },
        TagEntry { "s", Action::StyleOn, StyleStrikethrough },
        TagEntry { "/b", Action::StyleOff, StyleBold },
        TagEntry { "/i", Action::StyleOff, StyleItalic },
        TagEntry { "/u", Action::StyleOff, StyleUnderline },
        TagEntry { "/s", Action::StyleOff, StyleStrikethrough },
        TagEntry { "raw", Action::Raw },
        TagEntry { "name", Action::FullName },
        TagEntry { "forename", Action::Forename },
        TagEntry { "knownas", Action::KnownAs },
        TagEntry { "surname", Action::Surname },
        TagEntry { "upn", Action::Upn },
        Field("subject", &MarkupContext::subject),
        Field("language", &MarkupContext::language),
        Field("country", &MarkupContext::country),
        Field("form", &MarkupContext::form),
        Field("class", &MarkupContext::form),
        Field("year", &MarkupContext::year),
        Field("report", &MarkupContext::report),
        Field("school", &MarkupContext::school),
        TagEntry { "sessions", Action::Sessions },
        TagEntry { "teachers", Action::Teachers },
        TagEntry { "teacher", Action::Teacher },
        TagEntry { "classteacher", Action::Teacher },
        Field("head", &MarkupContext::head),
        Field("headteacher", &MarkupContext::head),
        Field("deputy", &MarkupContext::deputy),
        Field("deputyhead", &MarkupContext::deputy),
        TagEntry { "$", Action::Dollar },
        TagEntry { "attended", Action::Attendance },
        TagEntry { "authorised", Action::Attendance },
        TagEntry { "unauthorised", Action::Attendance },
        TagEntry { "late", Action::Attendance },
        TagEntry { "absences", Action::Attendance },
        TagEntry { "total", Action::Attendance },
        TagEntry { "attended%", Action::Attendance },
        TagEntry { "authorised%", Action::Attendance },
        TagEntry { "unauthorised%", Action::Attendance },
        TagEntry { "late%", Action::Attendance },
        TagEntry { "absences%", Action::Attendance },
        Object("smile", KindSymbol, Argument::TrimmedTag),
        Object("bullet", KindSymbol, Argument::TrimmedTag),
        Object("tick", KindSymbol, Argument::TrimmedTag),
        Object("cross", KindSymbol, Argument::TrimmedTag),
        Object("r", KindRight, Argument::Lower),
        Object("c", KindCentre),
        Object("/r", KindEndAlignment),
        Object("/c", KindEndAlignment),
        Object("pageno", KindPageNumber, Argument::WholeTag),
        Object("pageno+1", KindPageNumberNext, Argument::WholeTag),
        Object("font", KindFont, Argument::Lower),
        Object("/font", KindEndFont),
        Object("logo", KindPicture, Argument::WholeTag),
        Object("image", KindPicture, Argument::WholeTag),
        Object("portrait", KindPortrait),
        Object("signature", KindSignature, Argument::Lower),
        TagEntry { "date", Action::Date },
        TagEntry { "dob", Action::Date },
        TagEntry { "age", Action::Date },
        Object("grades", KindGrades, Argument::WholeTag),
        Object("grid", KindGrid, Argument::WholeTag),
    };
    std::sort(tags.begin(), tags.end(), [](const TagEntry& a, const TagEntry& b) { return a.name < b.name; });
    return tags;
}();

constexpr size_t LongestTagName()
{
    size_t longest = 0;
    for (const TagEntry& tag : kTags)
        longest = std::max(longest, tag.name.size());
    return longest;
}
constexpr size_t kLongestTagName = LongestTagName();

static_assert(std::adjacent_find(kTags.begin(), kTags.end(),
                  [](const TagEntry& a, const TagEntry& b) { return a.name == b.name; })
        == kTags.end(),
    "every tag name is listed once");

// For each first byte, where the names that start with it begin and end in kTags; a name is
// then found among a handful of neighbours by its length and bytes.
struct FirstByteRange {
    std::uint8_t begin = 0;
    std::uint8_t end = 0;
};
static_assert(kTags.size() < 256);
constexpr auto kTagsByFirstByte = [] {
    std::array<FirstByteRange, 256> ranges {};
    for (size_t i = kTags.size(); i-- > 0;) {
        FirstByteRange& range = ranges[static_cast<unsigned char>(kTags[i].name[0])];
        if (range.end == 0)
            range.end = std::uint8_t(i + 1);
        range.begin = std::uint8_t(i);
    }
    return ranges;
}();

const TagEntry* FindTag(std::string_view name)
{
    if (name.empty())
        return nullptr;
    const FirstByteRange range = kTagsByFirstByte[static_cast<unsigned char>(name[0])];
    for (size_t i = range.begin; i < range.end; ++i) {
        const std::string_view candidate = kTags[i].name;
        if (candidate.size() == name.size() && std::equal(candidate.begin() + 1, candidate.end(), name.begin() + 1))
            return &kTags[i];
    }
    return nullptr;
}

}

// [SECTION] Parsing

void RunList::Parse(std::string_view text)
{
    const size_t size = text.size();
    size_t i = 0;
    while (i < size) {
        const char c = text[i];
        if (c == '\n') {
            // A line break carries neither style nor colour; both stay in force after it.
            Run& run = runs.emplace_back();
            run.lineBreak = 1;
            run.sourceStart = i;
            run.sourceEnd = i + 1;
            mentions = 0;
            ++i;
            continue;
        }
        if (c == '\r') {
            mentions = 0;
            ++i;
            continue;
        }
        if (c == '[') {
            size_t close = i + 1;
            while (close < size && !kTagStops[static_cast<unsigned char>(text[close])])
                ++close;
            if (close < size && text[close] == ']') {
                tagStart = i;
                tagEnd = close + 1;
                size_t consumed = 0;
                ReadTag(text.substr(i + 1, close - i - 1), text.substr(close + 1), consumed);
                i = close + 1 + consumed;
                continue;
            }
            // No usable "]": the bracket is text, and joins the text after it.
            AddText(text.substr(i, 1), i);
            ++i;
            continue;
        }
        size_t end = i + 1;
        while (end < size && !kTextStops[static_cast<unsigned char>(text[end])])
            ++end;
        AddText(text.substr(i, end - i), i);
        i = end;
    }
}

void RunList::AddText(std::string_view text, std::uint64_t position)
{
    if (text.empty())
        return;
    if (!runs.empty()) {
        Run& last = runs.back();
        if (!last.lineBreak && !last.fromTag && !last.pupilWord && last.kind == KindText && last.style == style
            && last.colour == colour && last.sourceEnd == position) {
            last.text.append(text);
            last.sourceEnd = position + text.size();
            return;
        }
    }
    Run& run = runs.emplace_back();
    run.text.assign(text);
    run.style = style;
    run.colour = colour;
    run.sourceStart = position;
    run.sourceEnd = position + text.size();
}

void RunList::AddTagText(std::string_view text, bool pupilWord)
{
    if (text.empty())
        return;
    if (!runs.empty()) {
        Run& last = runs.back();
        if (last.fromTag && last.sourceStart == tagStart && last.sourceEnd == tagEnd) {
            last.text.append(text);
            return;
        }
    }
    AddTagText(std::string(text), pupilWord);
}

void RunList::AddTagText(std::string&& text, bool pupilWord)
{
    if (text.empty())
        return;
    if (!runs.empty()) {
        Run& last = runs.back();
        if (last.fromTag && last.sourceStart == tagStart && last.sourceEnd == tagEnd) {
            last.text.append(text);
            return;
        }
    }
    Run& run = runs.emplace_back();
    run.text = std::move(text);
    run.style = style;
    run.colour = colour;
    run.pupilWord = pupilWord ? 1 : 0;
    run.fromTag = 1;
    run.sourceStart = tagStart;
    run.sourceEnd = tagEnd;
}

void RunList::AddObject(std::uint8_t kind, std::string argument)
{
    Run& run = runs.emplace_back();
    run.style = style;
    run.colour = colour;
    run.fromTag = 1;
    run.kind = kind;
    run.argument = std::move(argument);
    run.sourceStart = tagStart;
    run.sourceEnd = tagEnd;
}

void RunList::ReadTag(std::string_view tag, std::string_view rest, size_t& consumed)
{
    consumed = 0;
    const size_t comma = tag.find(',');
    const std::string_view writtenName = TrimWhite(tag.substr(0, comma));
    std::string_view argument;
    if (comma != npos) {
        const size_t second = tag.find(',', comma + 1);
        argument = TrimWhite(tag.substr(comma + 1, second == npos ? npos : second - comma - 1));
    }

    // A name longer than every known one can only be a choice.
    const TagEntry* entry = nullptr;
    char folded[kLongestTagName];
    if (writtenName.size() <= kLongestTagName) {
        for (size_t i = 0; i < writtenName.size(); ++i)
            folded[i] = LowerByte(writtenName[i]);
        entry = FindTag(std::string_view(folded, writtenName.size()));
    }
    if (!entry) {
        // Choices see the whole tag as written: case, blanks, prefix and every comma part.
        if (std::count(writtenName.begin(), writtenName.end(), '/') == 1)
            AddChoice(tag);
        return;
    }

    const MarkupContext& ctx = *context;
    const Pupil* pupil = ctx.pupil;
    switch (entry->action) {
    case Action::Colour:
        colour = entry->value;
        return;
    case Action::ColourOff:
        colour = 0;
        return;
    case Action::StyleOn:
        style = std::uint8_t(style | entry->value);
        return;
    case Action::StyleOff:
        style = std::uint8_t(style & ~entry->value);
        return;
    case Action::Raw: {
        // The raw text is taken as written, brackets and line breaks included; the tag's span
        // covers it and its closing tag.
        const size_t end = FindRawEnd(rest);
        const std::string_view raw = rest.substr(0, end);
        consumed = end == npos ? rest.size() : end + 6;
        tagEnd += consumed;
        if (raw.empty())
            return;
        Run& run = runs.emplace_back();
        run.text.assign(raw);
        run.style = style;
        run.colour = colour;
        run.fromTag = 1;
        run.kind = KindRaw;
        run.argument = LowerCopy(argument);
        run.sourceStart = tagStart;
        run.sourceEnd = tagEnd;
        return;
    }
    case Action::FullName:
        AddTagText(FullName(ctx), false);
        return;
    case Action::Forename:
        if (pupil)
            AddTagText(std::string_view(pupil->forename), true);
        ++mentions; // also without a pupil, so that the next choice reads as a pronoun
        return;
    case Action::KnownAs:
        AddTagText(KnownAsName(ctx), true);
        ++mentions;
        return;
    case Action::Surname:
        if (pupil)
            AddTagText(std::string_view(pupil->surname), false);
        return;
    case Action::Upn:
        if (pupil)
            AddTagText(std::string_view(pupil->upn), false);
        return;
    case Action::ContextText:
        AddTagText(std::string_view(ctx.*entry->field), false);
        return;
    case Action::Sessions:
        AddTagText(std::string_view(ctx.sessions ? "sessions" : "days"), false);
        return;
    case Action::Teachers:
        // So that "teacher[teachers]" reads as a plural when there are several.
        if (ctx.teachers.size() >= 2)
            AddTagText(std::string_view("s"), false);
        return;
    case Action::Teacher:
        AddTagText(JoinNames(ctx.teachers), false);
        return;
    case Action::Dollar:
        AddTagText(LowerCopy(argument), false);
        return;
    case Action::Attendance:
        AddTagText(AttendanceField(entry->name, ctx.attendance), false);
        return;
    case Action::Date: {
        char format[16];
        std::string spill;
        AddTagText(DateField(entry->name, LowerShort(argument, format, spill), ctx), false);
        return;
    }
    case Action::Object:
        switch (entry->argument) {
        case Argument::None:
            AddObject(std::uint8_t(entry->value), std::string());
            return;
        case Argument::Lower:
            AddObject(std::uint8_t(entry->value), LowerCopy(argument));
            return;
        case Argument::WholeTag:
            AddObject(std::uint8_t(entry->value), std::string(tag));
            return;
        case Argument::TrimmedTag:
            AddObject(std::uint8_t(entry->value), LowerCopy(TrimWhite(tag)));
            return;
        }
        return;
    }
}

void RunList::AddChoice(std::string_view tag)
{
    std::string text = ChoiceText(tag, context->pupil, mentions);
    ++mentions; // whatever the choice shows, even nothing
    AddTagText(std::move(text), true);
}

// [SECTION] Read-outs

std::string ExpandText(std::string_view text, const MarkupContext& context)
{
    RunList list(context);
    list.Parse(text);
    size_t length = 0;
    for (const Run& run : list.runs)
        length += run.lineBreak ? 1 : run.text.size();
    std::string out;
    out.reserve(length);
    for (const Run& run : list.runs) {
        // Object runs have no text, so every run's text is what the pupil reads.
        if (run.lineBreak)
            out += '\n';
        else
            out += run.text;
    }
    return out;
}

int CountWords(const std::vector<Run>& runs)
{
    int count = 0;
    bool inWord = false;
    auto scan = [&](std::string_view text) {
        for (unsigned char c : text) {
            const WordByte what = kWordBytes[c];
            count += what == WordByte::Starts && !inWord;
            inWord = what == WordByte::Starts || (inWord && what != WordByte::Ends);
        }
    };
    for (const Run& run : runs)
        scan(run.lineBreak ? std::string_view(" ") : std::string_view(run.text));
    return count;
}

}
