// The RTF writer. Everything written is ASCII: the text escapes below are the only way a
// pupil's or the school's words reach the document, so no text can open or close a group or
// start a control word of its own.

#include "output/rtf/rtf_writer.h"

#include "page/hidden_items.h"
#include "page/open_class_layout.h"
#include "text/markup.h"

namespace qm::rtf {

namespace {

// RTF readers skip a bare line break in the text, but after a control word such as "\line" it also
// ends the word, so that letters following it can't join on.
constexpr const char* kLineEnd = "\r\n";

// The character that starts at `i`, and the position after it. A byte that doesn't start a
// whole, well-formed sequence is the character of its own value, and reading goes on with the
// byte after it.
std::uint32_t NextCharacter(std::string_view text, size_t& i)
{
    // Unsigned, so that a byte above 127 returned as a character of its own doesn't turn into a
    // huge number by sign extension.
    const auto lead = static_cast<unsigned char>(text[i]);
    size_t continuation = 0;
    std::uint32_t code = lead;
    if ((lead & 0xE0) == 0xC0) {
        continuation = 1;
        code = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        continuation = 2;
        code = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        continuation = 3;
        code = lead & 0x07;
    }
    // Plain ASCII and stray continuation bytes both have a count of 0 and end here, as does a
    // sequence cut off by the end of the text: a lone C3 gives 0xC3.
    if (continuation == 0 || i + continuation >= text.size()) {
        ++i;
        return lead;
    }
    for (size_t k = 1; k <= continuation; ++k) {
        const auto next = static_cast<unsigned char>(text[i + k]);
        if ((next & 0xC0) != 0x80) {
            ++i;
            return lead;
        }
        // Each continuation byte adds six bits: C3 A9 starts as 3 and becomes 3 x 64 + 41 = 233.
        code = (code << 6) | (next & 0x3F);
    }
    // Moved only once every byte has been checked; the failure paths step over the lead byte
    // alone, so the bytes after it are read again.
    i += continuation + 1;
    return code;
}

// Points into `data`, so it holds only as long as the reports aren't changed; null when the pupil
// has no report entry.
const std::vector<Section>* PupilSections(const ClassData& data, int pupil)
{
    if (pupil < 0 || size_t(pupil) >= data.reports.size())
        return nullptr;
    return &data.reports[size_t(pupil)].sections;
}

// No list, or an item past the list's end, counts as shown.
bool IsHidden(const std::vector<bool>* hidden, size_t item)
{
    return hidden && item < hidden->size() && (*hidden)[item];
}

// A heading paragraph: bold, ending "\par }".
void AppendHeading(std::string& out, std::string_view text)
{
    // The group keeps the bold from running on into what follows, and the blank ends the control
    // word without being shown.
    out += "{\\b ";
    out += EscapeText(text);
    out += "\\par }";
    out += kLineEnd;
}

// A text paragraph: the runs in a group of their own, ending "\par}".
void AppendTextParagraph(std::string& out, std::string_view text, const MarkupContext& context)
{
    out += '{';
    out += WriteRuns(text, context);
    out += "\\par}";
    out += kLineEnd;
}

}

void AppendUnicodeEscape(std::string& out, std::uint16_t unit)
{
    const int value = unit >= 0x8000 ? int(unit) - 65536 : int(unit);
    out += "\\u";
    out += std::to_string(value);
    out += '?';
}

std::string EscapeText(std::string_view text)
{
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    size_t i = 0;
    while (i < text.size()) {
        const std::uint32_t c = NextCharacter(text, i);
        switch (c) {
        case '\\':
        case '{':
        case '}':
            out += '\\';
            out += char(c);
            continue;
        case '\r':
            // CR LF is one line end.
            if (i < text.size() && text[i] == '\n')
                ++i;
            [[fallthrough]];
        case '\n':
            out += "\\line";
            out += kLineEnd;
            continue;
        case '\t':
            // The blank belongs to the control word; without it a following letter would change
            // the word.
            out += "\\tab ";
            continue;
        default:
            break;
        }
        if (c < 128) {
            out += char(c);
        } else if (c <= 0xFFFF) {
            AppendUnicodeEscape(out, std::uint16_t(c));
        } else {
            AppendUnicodeEscape(out, std::uint16_t(((c - 0x10000) >> 10) + 0xD800));
            AppendUnicodeEscape(out, std::uint16_t((c & 0x3FF) | 0xDC00));
        }
    }
    return out;
}

// Parses the markup into runs for the given context and writes each text run with its styles. A
// styled run gets a group of its own, so its styles end at the closing brace and needn't be
// switched off: bold italic "Hi" becomes "{\b\i Hi}".
std::string WriteRuns(std::string_view text, const MarkupContext& context)
{
    markup::RunList list(context);
    list.Parse(text);
    std::string out;
    for (const markup::Run& run : list.runs) {
        if (run.lineBreak) {
            out += "\\line";
            out += kLineEnd;
            continue;
        }
        // Runs of any other kind leave nothing in the document.
        if ((run.kind != markup::KindText && run.kind != markup::KindRaw) || run.text.empty())
            continue;
        std::string words;
        if (run.style & markup::StyleBold)
            words += "\\b";
        if (run.style & markup::StyleItalic)
            words += "\\i";
        if (run.style & markup::StyleUnderline)
            words += "\\ul";
        if (run.style & markup::StyleStrikethrough)
            words += "\\strike";
        if (words.empty()) {
            out += EscapeText(run.text);
            continue;
        }
        out += '{';
        out += words;
        // Ends the last control word; otherwise bold "cat" would read as the unknown word "\bcat".
        out += ' ';
        out += EscapeText(run.text);
        out += '}';
    }
    return out;
}

// Gives one flag per layout part, in the order of the parts, so that WriteReport and SubjectText
// can test an item by its position.
std::vector<bool> ReportHiddenItems(const ClassData& data, int pupil)
{
    const OpenLayout& layout = PupilLayout(data, pupil);
    // The class's rule alone decides: the pupil's own teacher gets no exception in an export.
    if (data.subjectRule != 2)
        return std::vector<bool>(layout.parts.size(), false);
    return layout::HiddenItems(layout.parts, data.otherSubjects);
}

// Walks the pupil's layout in order, writing titles as headings and texts as paragraphs. The
// result is a fragment without the document's header or closing brace, which WriteDocument adds; a
// position that is no pupil gives an empty string.
std::string WriteReport(const ClassData& data, const SchoolInfo& school, int pupil, bool surnameFirst)
{
    if (pupil < 0 || size_t(pupil) >= data.pupils.size())
        return std::string();
    const Pupil& person = data.pupils[size_t(pupil)];
    const OpenLayout& layout = PupilLayout(data, pupil);
    const std::vector<bool> hidden = ReportHiddenItems(data, pupil);
    const MarkupContext context = MakeMarkupContext(data, school, pupil, -1, surnameFirst);
    const std::vector<Section>* sections = PupilSections(data, pupil);

    // The heading names the pupil as they are known, whatever the name order setting.
    std::string heading = person.knownAs.empty() ? person.forename : person.knownAs;
    if (!person.surname.empty())
        heading += " " + person.surname;
    heading += "'s " + data.reportSetName + " report.";
    std::string out;
    AppendHeading(out, heading);

    int sectionNumber = 0;
    for (size_t i = 0; i < layout.parts.size(); ++i) {
        const page::Part& part = layout.parts[i];
        switch (part.kind) {
        case page::kTitlePart:
        case page::kSubTitlePart: {
            // A title written "!Name" shows the name alone.
            std::string_view title = part.text;
            if (!title.empty() && title.front() == '!')
                title.remove_prefix(1);
            if (!title.empty())
                AppendHeading(out, title);
            break;
        }
        case page::kReportPart: {
            // The number is taken before any test, so a hidden section still uses up its place and
            // later ones keep their own text. With a report, a grid and a report, the two reports
            // are sections 0 and 2.
            const int number = sectionNumber++;
            if (IsHidden(&hidden, i) || !sections || size_t(number) >= sections->size())
                break;
            // Markup in a section is resolved with that section's number, whereas pre and post
            // texts use the context made with -1.
            const MarkupContext sectionContext = MakeMarkupContext(data, school, pupil, number, surnameFirst);
            AppendTextParagraph(out, (*sections)[size_t(number)].text, sectionContext);
            break;
        }
        case page::kPreTextPart:
        case page::kPostTextPart:
            if (!IsHidden(&hidden, i))
                AppendTextParagraph(out, part.text, context);
            break;
        case page::kGridPart:
            // A grid is a section of its own, but its cells aren't written.
            ++sectionNumber;
            break;
        default:
            break;
        }
    }
    return out;
}

// Wraps finished reports into one document. The three info texts are escaped here, but the reports
// are inserted as they are, so they must already be RTF with balanced braces, as WriteReport
// returns them.
std::string WriteDocument(std::string_view title, std::string_view subject, std::string_view company,
    const std::vector<std::string>& reports)
{
    std::string out = "{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1 ";
    out += kLineEnd;
    out += "{\\fonttbl{\\f0\\fswiss Arial;}}";
    out += kLineEnd;
    out += "{\\info{\\title " + EscapeText(title) + "}{\\subject " + EscapeText(subject) + "}{\\company "
        + EscapeText(company) + "}}";
    out += kLineEnd;
    // \fs counts half points, so 22 is 11 point.
    out += "\\f0\\fs22 ";
    for (size_t i = 0; i < reports.size(); ++i) {
        // The break goes between reports only, so there is no empty page before the first or after
        // the last.
        if (i > 0) {
            out += "\\page";
            out += kLineEnd;
        }
        out += reports[i];
    }
    out += "\\par }";
    return out;
}

// Reduces a name to the form in which subjects are compared: "Art_and Design" and "art and design"
// both give "artanddesign". Only ASCII letters are lowered; other bytes stay as they are.
std::string MatchKey(std::string_view name)
{
    std::string key;
    key.reserve(name.size());
    for (char c : name) {
        if (c == ' ' || c == '>' || c == '_')
            continue;
        key += c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
    }
    return key;
}

// Joins the texts of every part whose subject matches `name`, with nothing between them. `found`
// is only ever set to true, so the caller must start it at false.
std::string SubjectText(const SubjectRequest& request, std::string_view name, bool& found)
{
    std::string out;
    if (!request.layout || !request.subjectNames)
        return out;
    const std::string key = MatchKey(name);
    // Lets "[English]" also find a subject named "English Text", whose key is "englishtext".
    const std::string keyText = key + "text";
    int sectionNumber = 0;
    const std::vector<page::Part>& parts = request.layout->parts;
    for (size_t i = 0; i < parts.size(); ++i) {
        const page::Part& part = parts[i];
        int number = -1; // the item's section; -1 for a pre or post text
        if (part.kind == page::kReportPart) {
            number = sectionNumber++;
        } else if (part.kind == page::kGridPart) {
            // Grids are counted just as in WriteReport, or the sections after one would take the
            // wrong text.
            ++sectionNumber;
            continue;
        } else if (part.kind != page::kPreTextPart && part.kind != page::kPostTextPart) {
            continue;
        }
        const auto named = request.subjectNames->find(part.subject);
        if (named == request.subjectNames->end())
            continue;
        const std::string subjectKey = MatchKey(named->second);
        if (subjectKey != key && subjectKey != keyText)
            continue;
        // Set before the hidden and missing-text tests, so that FillIn replaces a known subject's
        // placeholder with nothing instead of leaving it visible.
        found = true;
        if (IsHidden(request.hidden, i))
            continue;
        if (number < 0) {
            if (request.context)
                out += WriteRuns(part.text, *request.context);
            continue;
        }
        if (!request.sections || size_t(number) >= request.sections->size() || !request.data || !request.school)
            continue;
        const MarkupContext sectionContext
            = MakeMarkupContext(*request.data, *request.school, request.pupil, number, request.surnameFirst);
        out += WriteRuns((*request.sections)[size_t(number)].text, sectionContext);
    }
    return out;
}

}
