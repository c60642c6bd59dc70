// Expanding simple section lists into layout text, and the page parts of a layout record.
//
// A simple list is what the simple layout editor writes: one digit for the frame of subject
// boxes, then entries whose kind is a letter (F front page, S subject, < pre text, > post
// text, G grid, B page break) and whose subjects are the school's ids. Page layout reads only
// layout text, so each entry becomes the items it stands for. A subject box (subject start
// ... subject end) is open from a subject to the next subject, page break or front page; a
// sub-subject ("Area>Sub-area") continues the box that is open.

#include "page/section_list.h"

#include "foundation/text.h"
#include "page/layout_text.h"
#include "school/reply_fields.h"
#include "school/subjects.h"
#include "text/text_functions.h"

#include <algorithm>

namespace qm::legacy {

namespace {

std::string_view FieldAt(const std::vector<std::string>& fields, size_t n)
{
    return n < fields.size() ? std::string_view(fields[n]) : std::string_view();
}

// A number of the simple list, as the layout text writes it back.
std::string Number(const std::vector<std::string>& fields, size_t n)
{
    return std::to_string(text::ClampToInt32(text::ToInt(FieldAt(fields, n))));
}

const Subject* FindSubject(const std::vector<Subject>& subjects, std::int64_t id)
{
    const auto found = std::find_if(subjects.begin(), subjects.end(), [id](const Subject& s) { return s.id == id; });
    return found == subjects.end() ? nullptr : &*found;
}

// Appends one item, its fields joined with "," and ended by ":".
void Add(std::string& out, std::initializer_list<std::string_view> fields)
{
    bool first = true;
    for (std::string_view field : fields) {
        if (!first)
            out += ',';
        out += field;
        first = false;
    }
    out += ':';
}

}

std::string ExpandSectionList(std::string_view sectionList, const std::vector<Subject>& subjects)
{
    // The frame digit: frames above 2 have no top or bottom lines, so they are read as round,
    // as the simple editor reads them.
    std::int64_t frame = sectionList.empty() ? 0 : text::ToInt(sectionList.substr(0, 1));
    frame = std::clamp<std::int64_t>(frame, 0, 2);
    const std::string box = std::to_string(frame);
    if (!sectionList.empty())
        sectionList.remove_prefix(1);

    std::string out = "1:";
    bool open = false; // a subject box is open
    auto closeBox = [&] {
        if (!open)
            return;
        Add(out, { "7", box });
        open = false;
    };

    for (const std::string& rawPiece : text::Split(sectionList, ':')) {
        const std::string piece = TrimSpace(rawPiece);
        if (piece.empty() || piece.front() == '*')
            continue;
        const std::vector<std::string> fields = text::Split(piece, ',');
        const std::string letter = ToLower(TrimSpace(FieldAt(fields, 0)));

        if (letter == "f") {
            closeBox();
            Add(out, { "11", "0", Number(fields, 2), FieldAt(fields, 1) });
            if (text::ToInt(FieldAt(fields, 3)) != 0)
                out += "2:8:1:";
            continue;
        }
        if (letter == "b") {
            closeBox();
            out += "2:8:1:";
            continue;
        }
        if (letter != "s" && letter != "<" && letter != ">" && letter != "g")
            continue;

        const std::int64_t idValue = text::ToInt(FieldAt(fields, 1));
        const std::string id = std::to_string(text::ClampToInt32(idValue));
        const Subject* subject = nullptr;
        if (idValue != 0) {
            subject = FindSubject(subjects, idValue);
            // An entry for a subject the school no longer has leaves no trace.
            if (!subject)
                continue;
        }
        const bool subSubject = subject && subject->name.find('>') != std::string::npos;
        const bool hasTitle = subject && TrimSpace(subject->name).rfind(';', 0) != 0;

        // Subject boxes.
        if (!subSubject) {
            closeBox();
            if (subject && frame != 0) {
                Add(out, { "3", box });
                open = true;
            }
        } else if (frame != 0 && !open) {
            Add(out, { "3", box });
            open = true;
        }

        // Title.
        if (hasTitle)
            Add(out, { subSubject ? "5" : "0", box, id });

        // The entry's own items. A pre or post text counts only when it holds something once
        // decoded ("null" is an old layout's empty text).
        if (letter == "g") {
            Add(out, { "12", box, id, Number(fields, 3), FieldAt(fields, 4), FieldAt(fields, 2) });
        } else if (letter == ">") {
            Add(out, { "10", box, FieldAt(fields, 2), id });
        } else if (letter == "<") {
            Add(out, { "9", box, FieldAt(fields, 2), id });
        } else if (subject) {
            const std::string_view pre = FieldAt(fields, 2);
            const std::string_view report = FieldAt(fields, 3);
            const std::string_view post = FieldAt(fields, 4);
            if (!layout::DecodeField(pre).empty())
                Add(out, { "9", box, pre, id });
            // A report text beginning with ";" means the subject has no report box.
            if (FieldText(TrimSpace(report)).rfind(';', 0) != 0)
                Add(out, { "6", box, id, Number(fields, 5), Number(fields, 6), report, Number(fields, 7), Number(fields, 8) });
            if (!layout::DecodeField(post).empty())
                Add(out, { "10", box, post, id });
        }
    }
    closeBox();

    while (!out.empty() && out.back() == ':')
        out.pop_back();
    return out;
}

std::vector<page::Part> ProfileEntries(const Profile& profile, const std::vector<Subject>& subjects)
{
    std::vector<page::Part> parts = layout::ParseParts(
        profile.advanced != 0 ? profile.sectionList : ExpandSectionList(profile.sectionList, subjects));
    for (page::Part& part : parts) {
        if (part.kind == page::kTitlePart || part.kind == page::kSubTitlePart)
            part.text = SubjectName(subjects, part.subject);
    }
    return parts;
}

}
