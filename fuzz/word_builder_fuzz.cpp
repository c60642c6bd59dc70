// The layout builder on arbitrary documents. The input is parts separated by NUL bytes:
// word/document.xml, docProps/core.xml, word/_rels/document.xml.rels, then the school's
// subject names one a line. The import either fails with a message and no items, or gives
// items whose subject numbers are the school's, placeholders of its new subjects or none,
// pictures with bytes, and the custom-surface note last; after a remap with no subject added
// no placeholder is left.

#include "design/word/word_builder.h"

#include "page/page_part.h"

#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace qm::wordlayout;

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

int SubjectField(int kind)
{
    switch (kind) {
    case qm::page::kTitlePart:
    case qm::page::kReportPart:
    case qm::page::kGridPart:
    case qm::page::kGradesPart:
        return 2;
    case qm::page::kPreTextPart:
    case qm::page::kPostTextPart:
        return 3;
    default:
        return 0;
    }
}

}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> parts;
    size_t start = 0;
    while (parts.size() < 3) {
        const size_t end = input.find('\0', start);
        parts.emplace_back(input.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos)
            break;
        start = end + 1;
    }
    const std::string_view rest = parts.size() == 3 && start <= input.size() ? input.substr(start) : std::string_view();

    Package package;
    package["word/document.xml"] = parts[0];
    if (parts.size() > 1)
        package["docProps/core.xml"] = parts[1];
    if (parts.size() > 2)
        package["word/_rels/document.xml.rels"] = parts[2];
    package["word/media/image1.png"] = "png";

    std::vector<qm::legacy::Subject> subjects;
    std::set<std::int32_t> ids;
    size_t from = 0;
    while (from < rest.size() && subjects.size() < 50) {
        size_t end = rest.find('\n', from);
        if (end == std::string_view::npos)
            end = rest.size();
        const std::int32_t id = static_cast<std::int32_t>(subjects.size()) + 1;
        subjects.push_back({ id, std::string(rest.substr(from, end - from)), "", "" });
        ids.insert(id);
        from = end + 1;
    }
    const std::vector<qm::page::Grade> grades = { { true, "Effort", "1,2,3" }, { true, "Attainment", "A,B" } };

    ImportState state = Import(package, subjects, "fuzz", grades);
    if (!state.error.empty() && state.notes.empty()) {
        // Refused by the reader: nothing else is filled in.
        Check(state.entries.empty() && state.pictures.empty() && state.newSubjects.empty());
        return 0;
    }
    Check(!state.name.empty());
    Check(!state.notes.empty() && state.notes.back().starts_with("Text on custom surfaces"));
    Check(state.error.empty() != state.entries.empty());
    Check(state.newSubjects.size() <= kMostNewSubjects);
    for (const TemplatePicture& picture : state.pictures)
        Check(!picture.bytes.empty() && !picture.name.empty());
    for (const std::string& name : state.newSubjects) {
        Check(!name.empty() && name.front() != '!' && name.front() != ';' && name.front() != '>');
        for (char c : name)
            Check(static_cast<unsigned char>(c) >= 0x20 && c != 0x7F);
    }
    for (const qm::layout::Entry& entry : state.entries) {
        const int kind = entry.Int(0);
        Check(kind >= 0 && kind <= 17 && kind != qm::page::kContinuationPart);
        const int field = SubjectField(kind);
        if (field == 0)
            continue;
        const std::int32_t subject = entry.Int(field);
        Check(subject == 0 || ids.contains(subject)
            || (subject >= kNewSubjectBase
                && static_cast<size_t>(subject - kNewSubjectBase) < state.newSubjects.size()));
    }

    std::vector<qm::layout::Entry> entries = state.entries;
    RemapNewSubjects(entries, std::vector<std::int32_t>(state.newSubjects.size(), 0), state.newSubjects);
    for (const qm::layout::Entry& entry : entries) {
        const int field = SubjectField(entry.Int(0));
        Check(field == 0 || entry.Int(field) < kNewSubjectBase);
        Check(entry.Int(0) != qm::page::kGradesPart || entry.Int(2) != 0);
    }
    return 0;
}
