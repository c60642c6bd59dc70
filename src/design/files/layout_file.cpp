// Layout files: the writer, the reader and the section list built from a read file.
//
//   WriteLayoutFile(layout, subjects)
//     ParseEntries()          the sections of the layout's text (switched-off ones left out)
//     FileSubjectIds()        the school subjects they use, each once, in order of first use
//     [Settings] [SubjectN] [SectionN]   one block each, keys as KindKeys() lists them
//   ReadLayoutFile(text, file)
//     lines at CR, LF or CR LF; block headers, comments and "key = value" lines
//   LayoutFile::SectionList(subjectIds)
//     one item per section of a known kind, rebuilt from KindKeys(): whole numbers in decimal,
//     texts in base64url, so no value of the file can add a field or an item
//
// One table (KindKeys) gives, for every kind of both layout forms, the keys in the order they
// are written and the field of the item each one comes from and goes back to. The fields of
// an item are exactly its keys' fields in order, 1, 2, 3, ..., so the table serves both ways.

#include "design/files/layout_file.h"

#include "foundation/base64.h"
#include "foundation/text.h"
#include "page/layout_entries.h"
#include "page/leading_int.h"

#include <algorithm>
#include <array>
#include <span>

namespace qm {

namespace {

// [SECTION] The kinds and their keys

enum class Form {
    Text,          // a free text: decoded for the file, base64url in the item
    Number,        // a whole number, always written
    NumberNotZero, // a whole number, written only when it isn't 0
    Border,        // the box style: the number and its name as a remark
    Subject,       // the position in the file's subject list and the subject's name as a remark
};

struct Key {
    std::string_view name; // as written; the reader compares it in lower case
    int field;             // the item's field it comes from and goes back to
    Form form;
};

struct Kind {
    std::string_view type;  // the "Type" value without its remark
    std::string_view label; // the remark after it
    std::span<const Key> keys;
};

constexpr Key kFrontKeys[] = { { "Text", 1, Form::Text }, { "Height", 2, Form::NumberNotZero }, { "Break", 3, Form::Number } };
constexpr Key kSimpleGridKeys[] = {
    { "Text", 2, Form::Text }, { "Grid", 4, Form::Text }, { "Height", 3, Form::Number }, { "Subject", 1, Form::Subject }
};
constexpr Key kSimpleSubjectKeys[] = {
    { "PreText", 2, Form::Text },
    { "Text", 3, Form::Text },
    { "PostText", 4, Form::Text },
    { "MinHeight", 5, Form::NumberNotZero },
    { "MaxHeight", 6, Form::NumberNotZero },
    { "MinWords", 7, Form::NumberNotZero },
    { "MaxWords", 8, Form::NumberNotZero },
    { "Subject", 1, Form::Subject },
};
constexpr Key kSimpleMarkKeys[] = { { "Text", 2, Form::Text }, { "Subject", 1, Form::Subject } };

// The simple kinds, by their letter in lower case.
struct SimpleKind {
    char letter;
    Kind kind;
};
constexpr SimpleKind kSimpleKinds[] = {
    { 'f', { "F", "Front Page", kFrontKeys } },
    { 'g', { "G", "Grid", kSimpleGridKeys } },
    { 's', { "S", "Subject", kSimpleSubjectKeys } },
    { 'b', { "B", "Break", {} } },
    { '<', { "<", "Pre Text", kSimpleMarkKeys } },
    { '>', { ">", "Post Text", kSimpleMarkKeys } },
};

// A Header item's field 1 is the layout's own page settings (margins, headers and footers,
// fonts) when it opens the layout, "key=value" lines over the school's. Readers that don't
// know the key skip it, as they skip every key they don't know.
constexpr Key kHeaderKeys[] = { { "PageSettings", 1, Form::Text } };
constexpr Key kBorderKeys[] = { { "Border", 1, Form::Border } };
constexpr Key kBorderSubjectKeys[] = { { "Border", 1, Form::Border }, { "Subject", 2, Form::Subject } };
constexpr Key kReportKeys[] = {
    { "Border", 1, Form::Border },
    { "Text", 5, Form::Text },
    { "MinHeight", 3, Form::NumberNotZero },
    { "MaxHeight", 4, Form::NumberNotZero },
    { "MinWords", 6, Form::NumberNotZero },
    { "MaxWords", 7, Form::NumberNotZero },
    { "Subject", 2, Form::Subject },
};
constexpr Key kTextMarkKeys[] = { { "Border", 1, Form::Border }, { "Text", 2, Form::Text }, { "Subject", 3, Form::Subject } };
constexpr Key kSurfaceKeys[] = { { "Border", 1, Form::Border }, { "Text", 3, Form::Text }, { "Height", 2, Form::NumberNotZero } };
constexpr Key kGridKeys[] = {
    { "Border", 1, Form::Border },
    { "Grid", 4, Form::Text },
    { "Text", 5, Form::Text },
    { "Height", 3, Form::Number },
    { "Subject", 2, Form::Subject },
};
constexpr Key kColumnsKeys[] = { { "Gap", 1, Form::Number }, { "Widths", 2, Form::Text } };
constexpr Key kGradesKeys[] = {
    { "Border", 1, Form::Border }, { "Grades", 3, Form::Text }, { "Style", 4, Form::Number }, { "Subject", 2, Form::Subject }
};

// The advanced kinds by number; kind 13 is no kind.
constexpr std::array<Kind, 18> kAdvancedKinds = { {
    { "0", "Title", kBorderSubjectKeys },
    { "1", "Header", kHeaderKeys },
    { "2", "Footer", {} },
    { "3", "Subject Start", kBorderKeys },
    { "4", "Blank Line", kBorderKeys },
    { "5", "Sub-Heading", kBorderSubjectKeys },
    { "6", "Report Text", kReportKeys },
    { "7", "Subject End", kBorderKeys },
    { "8", "Page Gap", {} },
    { "9", "Pre Text", kTextMarkKeys },
    { "10", "Post Text", kTextMarkKeys },
    { "11", "Custom Surface", kSurfaceKeys },
    { "12", "Grid", kGridKeys },
    { {}, {}, {} },
    { "14", "Columns Start", kColumnsKeys },
    { "15", "Next Column", {} },
    { "16", "Columns End", {} },
    { "17", "Grades", kGradesKeys },
} };

const Kind* SimpleKindOf(std::string_view letter)
{
    const std::string lower = ToLower(std::string(letter));
    if (lower.size() != 1)
        return nullptr;
    for (const SimpleKind& simple : kSimpleKinds) {
        if (simple.letter == lower[0])
            return &simple.kind;
    }
    return nullptr;
}

const Kind* AdvancedKindOf(std::int32_t number)
{
    if (number < 0 || size_t(number) >= kAdvancedKinds.size() || kAdvancedKinds[size_t(number)].type.empty())
        return nullptr;
    return &kAdvancedKinds[size_t(number)];
}

// The field of a simple item that holds its subject id; advanced kinds keep it where their
// "Subject" key says. Grades items are left out: their subject doesn't enter the file's list.
int SubjectField(const layout::Entry& entry, bool advanced)
{
    if (!advanced) {
        const std::string letter = ToLower(entry.fields[0]);
        return letter == "g" || letter == "s" || letter == "<" || letter == ">" ? 1 : -1;
    }
    switch (entry.Int(0)) {
    case 0:
    case 5:
    case 6:
    case 12:
        return 2;
    case 9:
    case 10:
        return 3;
    default:
        return -1;
    }
}

// [SECTION] Small text helpers

// C atol over the text, saturated at the bounds of 32 bits rather than overflowing.
std::int32_t WholeNumber(std::string_view text)
{
    size_t at = 0;
    while (at < text.size() && (text[at] == ' ' || (text[at] >= '\t' && text[at] <= '\r')))
        ++at;
    return ParseLeadingInt(text.substr(at));
}

std::string Decimal(std::int64_t number)
{
    return std::to_string(number);
}

void ReplaceAll(std::string& text, std::string_view from, std::string_view to)
{
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

// A value on one line: CR becomes "§", LF "±" (UTF-8), so that no text can end its line and
// start a block or key of its own.
std::string OneLine(std::string_view text)
{
    std::string line;
    line.reserve(text.size());
    for (const char c : text) {
        if (c == '\r')
            line += "\xC2\xA7";
        else if (c == '\n')
            line += "\xC2\xB1";
        else
            line += c;
    }
    return line;
}

// The comma field `n` of `text` as it stands; empty when there are fewer.
std::string CommaFieldOf(std::string_view text, size_t n)
{
    const std::vector<std::string> fields = SplitFields(text, ',');
    return n < fields.size() ? fields[n] : std::string();
}

bool IsBlank(std::string_view text)
{
    return TrimSpace(text).empty();
}

// [SECTION] Writing

class FileWriter {
public:
    void Block(std::string_view name)
    {
        if (!text.empty())
            text += "\r\n";
        text += '[';
        text += name;
        text += "]\r\n";
    }
    void Line(std::string_view key, std::string_view value)
    {
        text += key;
        text += " = ";
        text += OneLine(value);
        text += "\r\n";
    }
    void Line(std::string_view key, std::string_view value, std::string_view remark)
    {
        Line(key, std::string(value) + "\t; " + std::string(remark));
    }

    std::string text;
};

const legacy::Subject* FindSubject(const std::vector<legacy::Subject>& subjects, std::int32_t id)
{
    for (const legacy::Subject& subject : subjects) {
        if (subject.id == id)
            return &subject;
    }
    return nullptr;
}

std::vector<std::int32_t> FileSubjectIds(const std::vector<layout::Entry>& sections, bool advanced,
                                         const std::vector<legacy::Subject>& subjects)
{
    std::vector<std::int32_t> ids;
    for (const layout::Entry& section : sections) {
        const int field = SubjectField(section, advanced);
        if (field < 0)
            continue;
        const std::int32_t id = section.Int(field);
        if (FindSubject(subjects, id) && std::find(ids.begin(), ids.end(), id) == ids.end())
            ids.push_back(id);
    }
    return ids;
}

void WriteSubject(FileWriter& out, const legacy::Subject& subject)
{
    const std::string name = subject.name.starts_with('!') ? subject.name.substr(1) : subject.name;
    const std::string firstField = TrimSpace(CommaFieldOf(subject.bank, 0));
    const std::string bank = firstField.empty() ? name : firstField;
    if (!name.empty())
        out.Line("Name", name);
    if (bank != name)
        out.Line("Bank", bank);
    if (ToLower(bank.substr(0, 9)) != "languages")
        return;
    const std::string language = CommaFieldOf(subject.bank, 1);
    const std::string country = CommaFieldOf(subject.bank, 2);
    if (IsBlank(country))
        return;
    out.Line("Country", country);
    if (!IsBlank(language) && language != name)
        out.Line("Language", language);
}

void WriteSection(FileWriter& out, const layout::Entry& section, bool advanced, const std::vector<std::int32_t>& fileIds,
                  const std::vector<legacy::Subject>& subjects)
{
    const Kind* kind = nullptr;
    if (advanced) {
        const std::int32_t number = section.Int(0);
        kind = AdvancedKindOf(number);
        if (!kind) {
            out.Line("Type", Decimal(number), "Unknown!");
            return;
        }
    } else {
        kind = SimpleKindOf(section.fields[0]);
        // A simple item of another letter has no kind to name; the block stays empty and the
        // reader drops it.
        if (!kind)
            return;
    }
    out.Line("Type", kind->type, kind->label);
    for (const Key& key : kind->keys) {
        switch (key.form) {
        case Form::Text: {
            const std::string text = section.Text(key.field);
            if (!text.empty())
                out.Line(key.name, text);
            break;
        }
        case Form::Number:
        case Form::NumberNotZero: {
            const std::int32_t number = section.Int(key.field);
            if (key.form == Form::Number || number != 0)
                out.Line(key.name, Decimal(number));
            break;
        }
        case Form::Border: {
            const std::int32_t border = section.Int(key.field);
            out.Line(key.name, Decimal(border), BorderName(border));
            break;
        }
        case Form::Subject: {
            const std::int32_t id = section.Int(key.field);
            const auto found = std::find(fileIds.begin(), fileIds.end(), id);
            const size_t position = found == fileIds.end() ? 0 : size_t(found - fileIds.begin()) + 1;
            const legacy::Subject* subject = FindSubject(subjects, id);
            out.Line(key.name, Decimal(std::int64_t(position)), subject ? std::string_view(subject->name) : "- - -");
            break;
        }
        }
    }
}

// [SECTION] Reading

enum class Block {
    None,     // before the first block: key lines are ignored
    Settings,
    Subject,  // keys go to subject `subjectIndex`, or nowhere when that is out of range
    Section,  // keys go to the last section
};

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr size_t kMostSubjects = 500;

// The value with its remark cut off and the blanks around it taken away.
std::string_view PlainValue(std::string_view raw)
{
    std::string_view plain = raw.substr(0, raw.find(';'));
    while (!plain.empty() && (plain.back() == ' ' || plain.back() == '\t'))
        plain.remove_suffix(1);
    while (!plain.empty() && plain.front() == '\t')
        plain.remove_prefix(1);
    return plain;
}

// Section keys whose values are free texts, which may hold ";" and end in blanks.
bool IsRawSectionKey(std::string_view key)
{
    return key == "text" || key == "pretext" || key == "posttext" || key == "grid" || key == "pagesettings";
}

bool IsKeptSection(const LayoutFile::Section& section)
{
    const auto type = section.find("type");
    return type != section.end() && !type->second.empty() && type->second != "*";
}

// [SECTION] Building the section list

// A text of the file as an item's field: its marks turned back into LF and CR, in base64url.
std::string EncodedText(const std::string& text)
{
    std::string bytes = text;
    ReplaceAll(bytes, "\xC2\xB1", "\n");
    ReplaceAll(bytes, "\xC2\xA7", "\r");
    return bytes.empty() ? std::string() : Base64EncodeWith(bytes, base64UrlAlphabet, Base64Padding::No);
}

std::string_view ValueOf(const LayoutFile::Section& section, std::string_view key)
{
    const auto found = section.find(ToLower(std::string(key)));
    return found == section.end() ? std::string_view() : std::string_view(found->second);
}

// The kind a read section's "type" names; null for none this reader knows.
const Kind* KindOf(const LayoutFile::Section& section, bool advanced)
{
    const std::string_view type = ValueOf(section, "type");
    return advanced ? AdvancedKindOf(WholeNumber(type)) : SimpleKindOf(type);
}

std::string SectionItem(const LayoutFile::Section& section, bool advanced, const std::vector<std::int32_t>& subjectIds)
{
    const Kind* kind = KindOf(section, advanced);
    if (!kind)
        return {};
    // Every field is made here from a whole number or base64url, never copied from the file,
    // so a value can't carry a "," or ":" into the section list.
    std::vector<std::string> fields(kind->keys.size() + 1);
    fields[0] = kind->type;
    for (const Key& key : kind->keys) {
        const std::string_view value = ValueOf(section, key.name);
        std::string field;
        switch (key.form) {
        case Form::Text:
            field = EncodedText(std::string(value));
            break;
        case Form::Number:
        case Form::NumberNotZero:
        case Form::Border:
            field = Decimal(WholeNumber(value));
            break;
        case Form::Subject: {
            const std::int32_t position = WholeNumber(value);
            const bool known = position >= 1 && size_t(position) <= subjectIds.size();
            field = Decimal(known ? subjectIds[size_t(position) - 1] : 0);
            break;
        }
        }
        fields[size_t(key.field)] = std::move(field);
    }
    std::string item = fields[0];
    for (size_t i = 1; i < fields.size(); ++i)
        item += ',' + fields[i];
    while (!item.empty() && item.back() == ',')
        item.pop_back();
    return item;
}

}

std::string_view BorderName(std::int32_t border)
{
    switch (border) {
    case 0:
        return "None";
    case 1:
        return "Square";
    case 2:
        return "Round";
    default:
        return "Unknown!";
    }
}

std::string LayoutFile::Subject::BankKey() const
{
    std::string key = bank.empty() ? name : bank;
    if (ToLower(key) == "languages")
        key += "," + language + "," + country;
    return key;
}

std::string WriteLayoutFile(const legacy::Profile& layout, const std::vector<legacy::Subject>& subjects)
{
    const bool advanced = layout.advanced != 0;
    std::string_view list = layout.sectionList;
    std::int32_t border = 0;
    if (!advanced && !list.empty()) {
        border = WholeNumber(list.substr(0, 1));
        list.remove_prefix(1);
    }
    std::vector<layout::Entry> sections = layout::ParseEntries(list);
    std::erase_if(sections, [](const layout::Entry& entry) { return !entry.on; });
    const std::vector<std::int32_t> fileIds = FileSubjectIds(sections, advanced, subjects);

    FileWriter out;
    out.Block("Settings");
    out.Line("Advanced", advanced ? "1" : "0");
    out.Line("Orientation", Decimal(layout.orientation));
    out.Line("Name", layout.name);
    out.Line("NoSubjects", Decimal(std::int64_t(fileIds.size())));
    out.Line("NoSections", Decimal(std::int64_t(sections.size())));
    if (!advanced)
        out.Line("Border", Decimal(border), BorderName(border));

    for (size_t i = 0; i < fileIds.size(); ++i) {
        out.Block("Subject" + Decimal(std::int64_t(i + 1)));
        WriteSubject(out, *FindSubject(subjects, fileIds[i]));
    }
    for (size_t i = 0; i < sections.size(); ++i) {
        out.Block("Section" + Decimal(std::int64_t(i + 1)));
        WriteSection(out, sections[i], advanced, fileIds, subjects);
    }
    return out.text;
}

std::string ReadLayoutFile(std::string_view text, LayoutFile& file)
{
    file = LayoutFile {};
    if (text.starts_with(kByteOrderMark))
        text.remove_prefix(kByteOrderMark.size());
    if (text.size() < 10 || ToLower(std::string(text)).find("[settings]") == std::string::npos)
        return "Not a valid layout file!";

    std::string lines(text);
    std::replace(lines.begin(), lines.end(), '\r', '\n');

    Block block = Block::None;
    size_t subjectIndex = 0;
    for (const std::string& line : SplitFields(lines, '\n')) {
        const std::string t = ToLower(TrimSpace(line));
        if (t.empty())
            continue;
        if (t == "[settings]") {
            block = Block::Settings;
            continue;
        }
        if (t.starts_with("[subject")) {
            block = Block::Subject;
            const std::int32_t n = WholeNumber(std::string_view(t).substr(8));
            subjectIndex = n >= 1 && size_t(n) <= kMostSubjects ? size_t(n) : 0;
            if (subjectIndex > file.subjects.size())
                file.subjects.resize(subjectIndex);
            continue;
        }
        if (t.starts_with("[section")) {
            block = Block::Section;
            file.sections.emplace_back();
            continue;
        }
        // Comments, and block names this reader doesn't know, which leave the block as it was.
        if (t.starts_with(';') || t.starts_with('['))
            continue;
        const size_t equals = line.find('=');
        if (equals == std::string::npos || block == Block::None)
            continue;
        const std::string key = ToLower(TrimSpace(std::string_view(line).substr(0, equals)));
        std::string_view raw = std::string_view(line).substr(equals + 1);
        if (raw.starts_with(' '))
            raw.remove_prefix(1);
        const std::string_view plain = PlainValue(raw);

        switch (block) {
        case Block::None:
            break;
        case Block::Settings:
            if (key == "advanced")
                file.advanced = WholeNumber(plain);
            else if (key == "orientation")
                file.orientation = WholeNumber(plain);
            else if (key == "border")
                file.border = WholeNumber(plain);
            else if (key == "name")
                file.name = raw;
            break;
        case Block::Subject: {
            if (subjectIndex == 0)
                break;
            LayoutFile::Subject& subject = file.subjects[subjectIndex - 1];
            if (key == "name") {
                subject.name = raw;
                if (subject.bank.empty())
                    subject.bank = raw;
                if (subject.language.empty())
                    subject.language = raw;
            } else if (key == "bank") {
                subject.bank = raw;
            } else if (key == "country") {
                subject.country = raw;
            } else if (key == "language") {
                subject.language = raw;
            }
            break;
        }
        case Block::Section:
            if (!key.empty())
                file.sections.back()[key] = IsRawSectionKey(key) ? raw : plain;
            break;
        }
    }

    std::erase_if(file.sections, [](const LayoutFile::Section& section) { return !IsKeptSection(section); });
    if (file.sections.empty())
        return "No layout sections to import!";
    return {};
}

std::vector<bool> ReferencedFileSubjects(const LayoutFile& file)
{
    // The subject keys of the sections that make an item, as SectionList reads them.
    std::vector<bool> used(file.subjects.size(), false);
    for (const LayoutFile::Section& section : file.sections) {
        const Kind* kind = KindOf(section, file.advanced != 0);
        if (!kind)
            continue;
        for (const Key& key : kind->keys) {
            if (key.form != Form::Subject)
                continue;
            const std::int32_t position = WholeNumber(ValueOf(section, key.name));
            if (position >= 1 && size_t(position) <= used.size())
                used[size_t(position) - 1] = true;
        }
    }
    return used;
}

std::string LayoutFile::SectionList(const std::vector<std::int32_t>& subjectIds) const
{
    std::string list;
    if (!advanced) {
        // Only one digit has room before the items, and the page layout reads 0 to 2; a border
        // outside them (a hand-edited file's -1 or 12) would put a sign or a wrong digit there.
        list = Decimal(std::clamp(border, 0, 2));
    }
    bool first = true;
    for (const Section& section : sections) {
        const std::string item = SectionItem(section, advanced != 0, subjectIds);
        if (item.empty())
            continue;
        if (!first)
            list += ':';
        list += item;
        first = false;
    }
    return list;
}

}
