// Layout files as a hand edit, another program or the downloaded library may leave them, and
// layouts' section lists as a school server may hold them. A file read must rebuild into a
// section list whose every item is of a known kind and whose every field is a whole number or
// base64url, which writes and reads back as the same kinds; a layout written must stay one
// line per value and read back with as many kept sections as it has known kinds.
#include "design/files/layout_file.h"

#include "foundation/base64.h"
#include "page/layout_entries.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

bool IsDecimal(std::string_view field)
{
    if (field.starts_with('-'))
        field.remove_prefix(1);
    return !field.empty() && field.find_first_not_of("0123456789") == std::string_view::npos;
}

bool IsBase64Url(std::string_view field)
{
    return field.find_first_not_of(qm::base64UrlAlphabet) == std::string_view::npos;
}

bool IsKnownKind(std::string_view kind, bool advanced)
{
    if (!advanced)
        return kind == "F" || kind == "S" || kind == "G" || kind == "B" || kind == "<" || kind == ">";
    if (!IsDecimal(kind) || kind.starts_with('-') || kind.size() > 2)
        return false;
    const int number = std::atoi(std::string(kind).c_str());
    return number <= 17 && number != 13;
}

// The kinds of the items of a section list, each checked for its form.
std::vector<std::string> CheckedKinds(const std::string& list, bool advanced)
{
    std::string_view items = list;
    if (!advanced) {
        Check(!items.empty() && items[0] >= '0' && items[0] <= '2');
        items.remove_prefix(1);
    }
    std::vector<std::string> kinds;
    for (const qm::layout::Entry& entry : qm::layout::ParseEntries(items)) {
        Check(entry.on);
        Check(IsKnownKind(entry.fields[0], advanced));
        for (size_t i = 1; i < entry.fields.size(); ++i)
            Check(IsDecimal(entry.fields[i]) || IsBase64Url(entry.fields[i]));
        kinds.push_back(entry.fields[0]);
    }
    return kinds;
}

// Every line of a written file ends with CR LF, and no value holds a CR or LF of its own.
void CheckLines(std::string_view text)
{
    Check(!text.starts_with("\xEF\xBB\xBF"));
    for (size_t at = 0; at < text.size(); ++at) {
        if (text[at] == '\n')
            Check(at > 0 && text[at - 1] == '\r');
        if (text[at] == '\r')
            Check(at + 1 < text.size() && text[at + 1] == '\n');
    }
    Check(text.ends_with("\r\n"));
}

std::vector<qm::legacy::Subject> SchoolSubjects(size_t count)
{
    std::vector<qm::legacy::Subject> subjects;
    for (size_t i = 0; i < count; ++i)
        subjects.push_back({ std::int32_t(i + 1), "Subject " + std::to_string(i + 1), "languages,x,y", {} });
    return subjects;
}

}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    // The text as a layout file.
    qm::LayoutFile file;
    const std::string error = qm::ReadLayoutFile(text, file);
    if (error.empty()) {
        Check(!file.sections.empty());
        Check(file.subjects.size() <= 500);
        for (const qm::LayoutFile::Section& section : file.sections) {
            Check(section.contains("type"));
            Check(!section.at("type").empty() && section.at("type") != "*");
        }
        for (const qm::LayoutFile::Subject& subject : file.subjects)
            (void)subject.BankKey();
        std::vector<std::int32_t> ids;
        for (size_t i = 0; i < file.subjects.size(); ++i)
            ids.push_back(std::int32_t(i + 1));
        const bool advanced = file.advanced != 0;
        const std::string list = file.SectionList(ids);
        const std::vector<std::string> kinds = CheckedKinds(list, advanced);
        Check(kinds.size() <= file.sections.size());

        qm::legacy::Profile layout;
        layout.advanced = advanced ? 1 : 0;
        layout.orientation = file.orientation;
        layout.name = file.name;
        layout.sectionList = list;
        const std::string written = qm::WriteLayoutFile(layout, SchoolSubjects(ids.size()));
        CheckLines(written);
        qm::LayoutFile again;
        const std::string againError = qm::ReadLayoutFile(written, again);
        Check(againError.empty() == !kinds.empty());
        if (againError.empty()) {
            Check(again.advanced == layout.advanced && again.orientation == layout.orientation);
            Check(CheckedKinds(again.SectionList(ids), advanced) == kinds);
        }
    } else {
        Check(error == "Not a valid layout file!" || error == "No layout sections to import!");
    }

    // The text as a layout's section list, both forms.
    for (const std::int32_t advanced : { 0, 1 }) {
        qm::legacy::Profile layout;
        layout.advanced = advanced;
        layout.name = std::string(text.substr(0, 40));
        layout.sectionList = std::string(text);
        const std::string written = qm::WriteLayoutFile(layout, SchoolSubjects(4));
        CheckLines(written);
        qm::LayoutFile read;
        const std::string readError = qm::ReadLayoutFile(written, read);
        Check(readError.empty() || readError == "No layout sections to import!");
        if (readError.empty())
            (void)CheckedKinds(read.SectionList({ 1, 2, 3, 4 }), advanced != 0);
    }
    return 0;
}
