// Layout entries and their two text forms. The advanced form is the layout text that page
// layout reads; the simple form is one frame digit followed by entries in the same syntax but
// with a letter as the kind. Base64 fields are kept encoded in the entries and decoded only
// when asked for (Entry::Text), so that reading and writing a layout changes none of them.

#include "page/layout_entries.h"

#include "foundation/base64.h"
#include "foundation/text.h"
#include "page/grid_cell.h"
#include "page/grid_spec.h"
#include "page/leading_int.h"
#include "page/page_part.h"
#include "school/reply_fields.h"

#include <algorithm>

namespace qm {

// The tail after the last separator is added on the way out, even when empty, so the result has at
// least one piece and callers may read piece 0 without a check. For "a:" the second search starts
// at the end of the text, finds nothing and adds "".
std::vector<std::string> SplitFields(std::string_view text, char separator)
{
    std::vector<std::string> pieces;
    size_t at = 0;
    while (true) {
        const size_t end = text.find(separator, at);
        if (end == std::string_view::npos) {
            pieces.emplace_back(text.substr(at));
            return pieces;
        }
        pieces.emplace_back(text.substr(at, end - at));
        at = end + 1;
    }
}

}

namespace qm::layout {

namespace {

// Gives a view into the entry's own string, valid only until that field changes or `fields` is
// resized. A negative `n` is ruled out before the cast, which would turn it into a huge index.
std::string_view FieldOf(const Entry& entry, int n)
{
    if (n < 0 || size_t(n) >= entry.fields.size())
        return {};
    return entry.fields[size_t(n)];
}

std::string Encoded(std::string_view text)
{
    return Base64EncodeWith(text, base64UrlAlphabet, Base64Padding::No);
}

std::string DefaultGridText()
{
    return Encoded(GridText(GridSpec {}));
}

// Stores the fields as given, without the separator cleaning that Set does, so callers must pass
// only texts free of ',' and ':', such as numbers, kind letters and base64.
Entry Make(std::initializer_list<std::string> fields)
{
    Entry entry;
    entry.fields.assign(fields.begin(), fields.end());
    return entry;
}

// Takes an unsigned byte: each byte of a non-ASCII UTF-8 character is 128 or more and fails every
// range, so such a character is dropped whole.
bool IsNameByte(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == ' ' || c == '-'
        || c == '/' || c == '_';
}

}

std::int32_t Entry::Int(int n) const
{
    return ParseLeadingInt(TrimSpace(FieldOf(*this, n)));
}

std::string Entry::Text(int n) const
{
    // Layout fields are plain base64; the field reader also gives "null" as empty. Enciphered
    // values ("~" first) are read with the signed-in school's field key, never a built-in one.
    return legacy::FieldText(TrimSpace(FieldOf(*this, n)));
}

void Entry::Set(int n, std::string_view text)
{
    if (n < 0)
        return;
    // Copied before `fields` can grow, since `text` may be a view of one of this entry's own
    // fields.
    std::string value(text);
    std::replace(value.begin(), value.end(), ',', ' ');
    std::replace(value.begin(), value.end(), ':', ' ');
    // Only ever grows the list, so fields after `n` stay. Setting field 4 of an entry with two
    // fields makes it five long, with 2 and 3 empty.
    if (fields.size() <= size_t(n))
        fields.resize(size_t(n) + 1);
    fields[size_t(n)] = std::move(value);
}

void Entry::SetEncoded(int n, std::string_view text)
{
    // The base64url alphabet has neither ',' nor ':', so the replacing in Set leaves the encoded
    // text whole.
    Set(n, text.empty() ? std::string() : Encoded(text));
}

int Entry::Kind() const
{
    // The length check keeps a longer field 0 such as "Fx" from passing as its first letter's
    // kind.
    if (fields.empty() || fields[0].size() != 1)
        return kOtherEntry;
    switch (fields[0][0]) {
    case 'F':
        return kFrontEntry;
    case 'S':
        return kSubjectEntry;
    case '<':
        return kPreTextEntry;
    case '>':
        return kPostTextEntry;
    case 'G':
        return kGridEntry;
    case 'B':
        return kPageBreakEntry;
    default:
        return kOtherEntry;
    }
}

std::string Entry::KindText() const
{
    return fields.empty() ? std::string() : fields[0];
}

void Entry::SetInt(int n, std::int32_t value)
{
    Set(n, std::to_string(value));
}

std::vector<Entry> ParseEntries(std::string_view text)
{
    std::vector<Entry> entries;
    if (TrimSpace(text).empty())
        return entries;
    for (const std::string& rawPiece : SplitFields(text, ':')) {
        std::string piece = TrimSpace(rawPiece);
        if (piece.empty())
            continue;
        Entry entry;
        if (piece.front() == '*') {
            entry.on = false;
            // Trimmed again because spaces may follow the star: "* 5,1" gives a switched-off entry
            // whose field 0 is "5".
            piece = TrimSpace(std::string_view(piece).substr(1));
        }
        entry.fields = SplitFields(piece, ',');
        // SplitFields gives at least one piece, so field 0 exists here and in every entry this
        // returns; ParseLayoutFile relies on that.
        entry.fields[0] = TrimSpace(entry.fields[0]);
        entries.push_back(std::move(entry));
    }
    return entries;
}

std::string JoinFields(const std::vector<Entry>& entries)
{
    std::string text;
    for (const Entry& entry : entries) {
        if (!text.empty())
            text += ':';
        if (!entry.on)
            text += '*';
        for (size_t i = 0; i < entry.fields.size(); ++i) {
            if (i > 0)
                text += ',';
            text += entry.fields[i];
        }
    }
    return text;
}

SimpleLayout ParseLayoutFile(std::string_view text)
{
    SimpleLayout layout;
    if (text.empty())
        return layout;
    layout.frame = std::clamp(ParseLeadingInt(text.substr(0, 1)), 0, 2);
    // The first character is used up as the frame whatever it is: "2s,7" gives frame 2 and one
    // entry with fields "S" and "7".
    layout.entries = ParseEntries(text.substr(1));
    for (Entry& entry : layout.entries) {
        // Only field 0 is made capital, because Kind knows capitals only. The other fields may
        // hold base64, where changing a letter's case changes the decoded text.
        for (char& c : entry.fields[0]) {
            if (c >= 'a' && c <= 'z')
                c = char(c - 'a' + 'A');
        }
    }
    return layout;
}

std::string ItemText(std::int32_t frame, const std::vector<Entry>& entries)
{
    // The clamp also keeps the frame to one character, which is all ParseLayoutFile reads back; a
    // second digit would run into the first entry's kind.
    return std::to_string(std::clamp(frame, 0, 2)) + JoinFields(entries);
}

Entry NewSubjectEntry(std::int32_t subject)
{
    return Make({ "S", std::to_string(subject), "", "", "", "0", "0", "0", "0" });
}

Entry NewFrontEntry()
{
    // Heights are written in tenths of a millimetre, so 2500 is 250 mm.
    return Make({ "F", "", "2500", "1" });
}

Entry NewSubjectMarkEntry(SubjectMark mark)
{
    return Make({ mark == SubjectMark::Pre ? "<" : ">", "0", "" });
}

Entry NewGridEntry()
{
    return Make({ "G", "0", "", "400", DefaultGridText() });
}

// The field order must match what ReadPart reads for the same kind, one place further on as it
// counts from 1. It differs between kinds: a report has its subject in field 2, a pre or post text
// has its text there and the subject in field 3.
Entry NewSubjectEntries(std::int32_t kind, std::int32_t frame, std::int32_t subject)
{
    const std::string k = std::to_string(kind);
    const std::string f = std::to_string(frame);
    const std::string s = std::to_string(subject);
    switch (kind) {
    case page::kTitlePart:
    case page::kSubTitlePart:
        return Make({ k, f, s });
    case page::kPageHeaderPart:
    case page::kPageFooterPart:
    case page::kPageGapPart:
    case page::kNextColumnPart:
    case page::kEndColumnsPart:
        return Make({ k });
    case page::kReportPart:
        return Make({ k, f, s, "0", "0", "", "0", "0" });
    case page::kPreTextPart:
    case page::kPostTextPart:
        return Make({ k, f, "", s });
    case page::kCustomSurfacePart:
        return Make({ k, "0", "2500", "" });
    case page::kGridPart:
        return Make({ k, f, s, "400", DefaultGridText(), "" });
    case page::kColumnsPart:
        // The widths are encoded because their comma would otherwise split the field. Negative
        // widths are shares of the free room in ColumnRanges, so "-1,-1" makes two equal columns.
        return Make({ k, "80", Encoded("-1,-1") });
    case page::kGradesPart:
        return Make({ k, f, s, "", "0" });
    default:
        return Make({ k, f });
    }
}

std::string CleanName(std::string_view name)
{
    std::string kept;
    for (char c : name) {
        if (IsNameByte(static_cast<unsigned char>(c)))
            kept += c;
    }
    // Trimmed after the filtering, as a dropped character can leave a space at the edge: "! A"
    // becomes " A" and then "A".
    return TrimSpace(kept);
}

Table ParseTable(std::string_view text, int rows, int columns)
{
    // A grid has at most 30 rows and 30 columns (ParseGrid's limits); a size from anywhere
    // else can't make the table take all memory.
    rows = std::clamp(rows, 1, 30);
    columns = std::clamp(columns, 1, 30);
    const grid::Rows lines = grid::ParseRows(text);
    const std::vector<std::string> emptyRow(static_cast<size_t>(columns));
    Table table(static_cast<size_t>(rows), emptyRow);
    // Both loops stop at the shorter of table and text. With 2 rows and 2 columns, a text of one
    // line with cells a, b and c fills the first row with a and b, drops c and leaves the second
    // row empty.
    for (size_t r = 0; r < table.size() && r < lines.size(); ++r) {
        for (size_t c = 0; c < table[r].size() && c < lines[r].size(); ++c)
            table[r][c] = lines[r][c];
    }
    return table;
}

std::string TableText(const Table& table)
{
    std::string text;
    for (size_t r = 0; r < table.size(); ++r) {
        if (r > 0)
            text += "\r\n";
        for (size_t c = 0; c < table[r].size(); ++c) {
            if (c > 0)
                text += '\t';
            for (char ch : table[r][c]) {
                // A tab or line break kept inside a cell would be read back by ParseTable as a new
                // cell or row, shifting what follows.
                if (ch != '\t' && ch != '\r' && ch != '\n')
                    text += ch;
            }
        }
    }
    return text;
}

int FindStyleEntry(const std::vector<Entry>& entries)
{
    for (size_t i = 0; i < entries.size(); ++i) {
        const Entry& entry = entries[i];
        // Switched-off items and page gaps don't open a page, so the header may follow them.
        if (!entry.on || entry.Int(0) == page::kPageGapPart)
            continue;
        // The first entry that is on and no page gap settles the answer, so a page header further
        // down is never taken for the style entry.
        return entry.Int(0) == page::kPageHeaderPart ? int(i) : -1;
    }
    return -1;
}

void SetStyleText(std::vector<Entry>& entries, std::string_view settings)
{
    const std::string text = TrimSpace(settings);
    int at = FindStyleEntry(entries);
    if (at < 0) {
        // With no style entry there are no settings to remove, so the layout is left without an
        // added header.
        if (text.empty())
            return;
        entries.insert(entries.begin(), Make({ "1" }));
        at = 0;
    }
    // Taken only after the insert, which moves the entries and would leave an earlier reference
    // dangling.
    Entry& style = entries[size_t(at)];
    if (text.empty()) {
        // Cuts the entry down to its kind but keeps it in the list, so the page header itself
        // remains.
        style.fields.resize(1);
        return;
    }
    style.SetEncoded(1, text);
}

}
