#pragma once
// Rich Text Format from pupils' reports: one document of one or more reports for the Word
// export, and the text of one subject for one pupil for the fill-in of a school's own RTF
// document. The text is plain and portable: every character outside ASCII becomes a Unicode
// escape, everything is in one font (Arial, 11 point), and of a section's formatting only bold,
// italic, underline, strike-through, line breaks and tabs are kept. Pictures, grids, ticks, page
// numbers, fonts, sizes and colours are not written.
// Pure functions: no ImGui, no qm::App, no files.

#include "school/class_data.h"
#include "text/markup_context.h"

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace qm::rtf {

/// Subject id to the subject's stored name ("Core>English" and all).
using SubjectNames = std::map<std::int32_t, std::string>;

/// Appends the escape of one UTF-16 code unit, read as a signed 16-bit number: "\u233?",
/// "\u-3?" for U+FFFD. The document declares one fallback character ("\uc1").
void AppendUnicodeEscape(std::string& out, std::uint16_t unit);

/// A UTF-8 text made safe for RTF: "\", "{" and "}" escaped, line ends as "\line" and CR LF,
/// tabs as "\tab ", everything from 128 up as Unicode escapes (surrogate pairs above U+FFFF).
/// A byte that doesn't start a whole UTF-8 character stands for the character of its value.
[[nodiscard]] std::string EscapeText(std::string_view text);

/// The runs of a text with markup for one context: its words with their bold, italic,
/// underline and strike-through, and its line breaks; objects write nothing. No paragraph marks.
[[nodiscard]] std::string WriteRuns(std::string_view text, const MarkupContext& context);

/// Which items of the pupil's layout are hidden from the signed-in teacher: computed only when
/// the class hides other subjects' sections (rule 2), else all false. One flag per layout part.
[[nodiscard]] std::vector<bool> ReportHiddenItems(const ClassData& data, int pupil);

/// One pupil's report as paragraphs: a heading with the pupil's name and the report set, the
/// layout's titles and sub-headings, the report texts and the pre and post texts. Empty for a
/// position that is no pupil.
[[nodiscard]] std::string WriteReport(const ClassData& data, const SchoolInfo& school, int pupil, bool surnameFirst);

/// A whole document of `reports`, a page break between two of them.
[[nodiscard]] std::string WriteDocument(std::string_view title, std::string_view subject, std::string_view company,
    const std::vector<std::string>& reports);

/// A name as a key for matching subject names: ASCII letters lower-cased, every space, ">" and
/// "_" removed.
[[nodiscard]] std::string MatchKey(std::string_view name);

/// What SubjectText reads for one pupil. Refers to its inputs without owning them.
struct SubjectRequest {
    const OpenLayout* layout = nullptr;          // the pupil's layout
    const SubjectNames* subjectNames = nullptr;
    const std::vector<bool>* hidden = nullptr;   // one flag per part of the layout; null: none hidden
    const std::vector<Section>* sections = nullptr; // the pupil's sections; null: none
    const ClassData* data = nullptr;
    const SchoolInfo* school = nullptr;
    int pupil = -1;
    bool surnameFirst = true;
    const MarkupContext* context = nullptr;      // the pupil's, without a section
};

/// The runs of every item of the pupil's layout that belongs to the subject called `name`
/// (compared by MatchKey, also with "text" after it), one after the other with nothing
/// between them. `found` is set when the layout has such an item, hidden or not.
[[nodiscard]] std::string SubjectText(const SubjectRequest& request, std::string_view name, bool& found);

}
