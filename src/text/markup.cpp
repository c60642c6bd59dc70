// How a text becomes runs:
//
//   Parse(text)
//   | "\n"            -> a line-break run; mentions start again
//   | "\r"            -> nothing; mentions start again
//   | "[" ... "]"     -> ReadTag: styles and colours change state, fields and choices add tag
//   |                    text, objects add object runs, [raw] swallows up to [/raw]
//   | other bytes     -> AddText up to the next "[" or line end
//
// Adjacent plain text of the same style and colour merges into one run, so a paragraph
// without tags is a single run.

#include "text/markup.h"
#include "foundation/text.h"

#include <cctype>

namespace qm::markup {

namespace {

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

std::string Lower(std::string_view text)
{
    return ToLower(std::string(text));
}

// Position of `needle` in `text` at or after `from`, ignoring ASCII case; npos when none.
size_t FindNoCase(std::string_view text, std::string_view needle, size_t from)
{
    const std::string lowerText = Lower(text);
    return lowerText.find(Lower(needle), from);
}

struct ColourName {
    std::string_view name;
    std::uint32_t colour;
};

constexpr ColourName kColours[] = {
    { "red", 0xA80000 },
    { "green", 0x008040 },
    { "blue", 0x004080 },
    { "purple", 0x400080 },
    { "pink", 0xF04080 },
    { "black", 1 },
};

bool IsAttendanceName(std::string_view name)
{
    static constexpr std::string_view names[] = { "attended", "authorised", "unauthorised", "late", "absences",
        "total", "attended%", "authorised%", "unauthorised%", "late%", "absences%" };
    for (std::string_view each : names) {
        if (name == each)
            return true;
    }
    return false;
}

std::string Alternative(std::string_view text, int kind)
{
    std::vector<std::string_view> parts;
    size_t at = 0;
    while (true) {
        size_t slash = text.find('/', at);
        parts.push_back(text.substr(at, slash == std::string_view::npos ? std::string_view::npos : slash - at));
        if (slash == std::string_view::npos)
            break;
        at = slash + 1;
    }
    if (kind >= 0 && size_t(kind) < parts.size() && !parts[size_t(kind)].empty() && kind <= 2)
        return std::string(parts[size_t(kind)]);
    return TheyForm(text, kind);
}

std::string NameForm(std::string_view text, const std::string& name)
{
    const std::string lower = Lower(text);
    if (lower == "his/hers")
        return name + "s";
    if (lower == "his/her") {
        const bool endsInS = !name.empty() && (name.back() == 's' || name.back() == 'S');
        return name + (endsInS ? "'" : "'s");
    }
    return name;
}

}

void RunList::Parse(std::string_view text)
{
    size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c == '\n') {
            Run run;
            run.lineBreak = 1;
            run.sourceStart = i;
            run.sourceEnd = i + 1;
            runs.push_back(std::move(run));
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
            const size_t close = text.find_first_of("[]\r\n", i + 1);
            if (close != std::string_view::npos && text[close] == ']') {
                tagStart = i;
                tagEnd = close + 1;
                size_t consumed = 0;
                ReadTag(text.substr(i + 1, close - i - 1), text.substr(close + 1), consumed);
                i = close + 1 + consumed;
                continue;
            }
            AddText(text.substr(i, 1), i);
            ++i;
            continue;
        }
        size_t end = text.find_first_of("[\r\n", i);
        if (end == std::string_view::npos)
            end = text.size();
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
        if (!last.lineBreak && !last.fromTag && !last.pupilWord && last.kind == 0 && last.style == style
            && last.colour == colour && last.sourceEnd == position) {
            last.text.append(text);
            last.sourceEnd = position + text.size();
            return;
        }
    }
    Run run;
    run.text = std::string(text);
    run.style = style;
    run.colour = colour;
    run.sourceStart = position;
    run.sourceEnd = position + text.size();
    runs.push_back(std::move(run));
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
    Run run;
    run.text = std::string(text);
    run.style = style;
    run.colour = colour;
    run.pupilWord = pupilWord ? 1 : 0;
    run.fromTag = 1;
    run.sourceStart = tagStart;
    run.sourceEnd = tagEnd;
    runs.push_back(std::move(run));
}

void RunList::AddObject(std::uint8_t kind, std::string argument)
{
    Run run;
    run.style = style;
    run.colour = colour;
    run.fromTag = 1;
    run.kind = kind;
    run.argument = std::move(argument);
    run.sourceStart = tagStart;
    run.sourceEnd = tagEnd;
    runs.push_back(std::move(run));
}

void RunList::ReadTag(std::string_view tag, std::string_view rest, size_t& consumed)
{
    consumed = 0;
    const size_t comma = tag.find(',');
    const std::string name = Lower(TrimWhite(tag.substr(0, comma)));
    std::string_view argumentView;
    if (comma != std::string_view::npos) {
        const size_t second = tag.find(',', comma + 1);
        argumentView = TrimWhite(tag.substr(comma + 1, second == std::string_view::npos ? std::string_view::npos : second - comma - 1));
    }
    const std::string argument(argumentView);
    const std::string wholeTag(tag);
    const MarkupContext& ctx = *context;

    for (const ColourName& each : kColours) {
        if (name == each.name) {
            colour = each.colour;
            return;
        }
        if (name.size() == each.name.size() + 1 && name[0] == '/' && std::string_view(name).substr(1) == each.name) {
            colour = 0;
            return;
        }
    }
    static constexpr std::string_view styles = "bius";
    if (name.size() == 1 && styles.find(name[0]) != std::string_view::npos) {
        style |= std::uint8_t(1u << styles.find(name[0]));
        return;
    }
    if (name.size() == 2 && name[0] == '/' && styles.find(name[1]) != std::string_view::npos) {
        style &= std::uint8_t(~(1u << styles.find(name[1])));
        return;
    }
    if (name == "raw") {
        const size_t end = FindNoCase(rest, "[/raw]", 0);
        const std::string_view raw = rest.substr(0, end);
        consumed = end == std::string_view::npos ? rest.size() : end + 6;
        tagEnd += consumed;
        if (!raw.empty()) {
            Run run;
            run.text = std::string(raw);
            run.style = style;
            run.colour = colour;
            run.fromTag = 1;
            run.kind = 12;
            run.argument = Lower(argument);
            run.sourceStart = tagStart;
            run.sourceEnd = tagEnd;
            runs.push_back(std::move(run));
        }
        return;
    }
    const Pupil* pupil = ctx.pupil;
    if (name == "name") {
        AddTagText(FullName(ctx), false);
        return;
    }
    if (name == "forename") {
        AddTagText(pupil ? pupil->forename : std::string(), true);
        ++mentions;
        return;
    }
    if (name == "knownas") {
        AddTagText(KnownAsName(ctx), true);
        ++mentions;
        return;
    }
    if (name == "surname") {
        AddTagText(pupil ? pupil->surname : std::string(), false);
        return;
    }
    if (name == "upn") {
        AddTagText(pupil ? pupil->upn : std::string(), false);
        return;
    }
    const struct {
        std::string_view tag;
        const std::string* value;
    } fields[] = {
        { "subject", &ctx.subject },
        { "language", &ctx.language },
        { "country", &ctx.country },
        { "form", &ctx.form },
        { "class", &ctx.form },
        { "year", &ctx.year },
        { "report", &ctx.report },
        { "school", &ctx.school },
        { "head", &ctx.head },
        { "headteacher", &ctx.head },
        { "deputy", &ctx.deputy },
        { "deputyhead", &ctx.deputy },
    };
    for (const auto& field : fields) {
        if (name == field.tag) {
            AddTagText(*field.value, false);
            return;
        }
    }
    if (name == "sessions") {
        AddTagText(ctx.sessions ? "sessions" : "days", false);
        return;
    }
    if (name == "teachers") {
        AddTagText(ctx.teachers.size() >= 2 ? "s" : "", false);
        return;
    }
    if (name == "teacher" || name == "classteacher") {
        AddTagText(JoinNames(ctx.teachers), false);
        return;
    }
    if (name == "$") {
        AddTagText(Lower(argument), false);
        return;
    }
    if (IsAttendanceName(name)) {
        AddTagText(AttendanceField(name, ctx.attendance), false);
        return;
    }
    if (name == "smile" || name == "bullet" || name == "tick" || name == "cross") {
        AddObject(1, Lower(TrimWhite(tag)));
        return;
    }
    if (name == "r") {
        AddObject(2, Lower(argument));
        return;
    }
    if (name == "c") {
        AddObject(3, std::string());
        return;
    }
    if (name == "/r" || name == "/c") {
        AddObject(4, std::string());
        return;
    }
    if (name == "pageno") {
        AddObject(5, wholeTag);
        return;
    }
    if (name == "pageno+1") {
        AddObject(6, wholeTag);
        return;
    }
    if (name == "font") {
        AddObject(7, Lower(argument));
        return;
    }
    if (name == "/font") {
        AddObject(8, std::string());
        return;
    }
    if (name == "logo" || name == "image") {
        AddObject(9, wholeTag);
        return;
    }
    if (name == "portrait") {
        AddObject(10, std::string());
        return;
    }
    if (name == "signature") {
        AddObject(11, Lower(argument));
        return;
    }
    if (name == "date" || name == "dob" || name == "age") {
        AddTagText(DateField(name, Lower(argument), ctx), false);
        return;
    }
    if (name == "grades") {
        AddObject(13, wholeTag);
        return;
    }
    if (name == "grid") {
        AddObject(14, wholeTag);
        return;
    }
    size_t slashes = 0;
    for (char c : name)
        slashes += c == '/';
    if (slashes == 1)
        AddChoice(tag);
    // Anything else disappears from the output.
}

void RunList::AddChoice(std::string_view tag)
{
    const Pupil* pupil = context->pupil;
    const int kind = pupil ? pupil->gender : 2;
    const std::string name = pupil ? (pupil->knownAs.empty() ? pupil->forename : pupil->knownAs) : std::string();
    std::string result;
    if (!tag.empty() && tag[0] == '*') {
        result = NameForm(tag.substr(1), name);
    } else if (!tag.empty() && tag[0] == '=') {
        result = Alternative(tag.substr(1), kind);
    } else {
        const std::string lower = Lower(tag);
        if (lower == "himself/herself" || lower == "him/her" || mentions > 0)
            result = Alternative(tag, kind);
        else
            result = NameForm(tag, name);
    }
    ++mentions;
    AddTagText(result, true);
}

std::string ExpandText(std::string_view text, const MarkupContext& context)
{
    RunList list(context);
    list.Parse(text);
    std::string out;
    for (const Run& run : list.runs) {
        if (run.lineBreak)
            out += '\n';
        else if (run.kind == 0 || run.kind == 12)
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
            if (c <= 32) {
                inWord = false;
            } else if (!inWord && std::isalnum(c) && c < 128) {
                inWord = true;
                ++count;
            }
        }
    };
    for (const Run& run : runs)
        scan(run.lineBreak ? std::string_view(" ") : std::string_view(run.text));
    return count;
}

std::string TheyForm(std::string_view pair, int kind)
{
    if (kind != 2)
        return std::string();
    static constexpr std::pair<std::string_view, std::string_view> exact[] = {
        { "He/She", "They" },
        { "His/Her", "Their" },
        { "His/Hers", "Theirs" },
        { "Him/Her", "Them" },
        { "Himself/Herself", "Themself" },
    };
    for (const auto& [from, to] : exact) {
        if (pair == from)
            return std::string(to);
    }
    static constexpr std::pair<std::string_view, std::string_view> folded[] = {
        { "he/she", "they" },
        { "his/her", "their" },
        { "his/hers", "theirs" },
        { "him/her", "them" },
        { "himself/herself", "themself" },
        { "boy/girl", "boy" },
    };
    const std::string lower = Lower(pair);
    for (const auto& [from, to] : folded) {
        if (lower == from)
            return std::string(to);
    }
    return "????????";
}

}
