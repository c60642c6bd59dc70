#pragma once
// Filling in a school's own RTF document for one pupil: every placeholder in square brackets
// becomes the pupil's value of that markup field ("[forename]", "[he/she]") or the pupil's text
// for the subject of that name ("[English]"). A word processor often splits a placeholder with
// its own codes ("{\b [}{forename}{\b0 ]}"); those are kept, after the value.
// Pure logic: no ImGui, no qm::App, no files.

#include "output/rtf/rtf_writer.h"

#include <string>
#include <string_view>

namespace qm::rtf {

/// The inside of a placeholder (between "[" and "]") split into the name it spells and the
/// codes of the document inside it: control words (with their number and the blank after
/// them) and control symbols are codes; outside them "{", "}", CR and LF are codes and every
/// other byte is the name.
struct PlaceholderParts {
    std::string name;
    std::string codes;
};
[[nodiscard]] PlaceholderParts SplitPlaceholder(std::string_view inside);

/// `document` with its placeholders filled in for pupil `pupil`; the text outside placeholders
/// is copied byte for byte. A position that is no pupil gives the document unchanged.
[[nodiscard]] std::string FillIn(std::string_view document, const ClassData& data, const SchoolInfo& school, int pupil,
    bool surnameFirst, const SubjectNames& subjectNames);

}
