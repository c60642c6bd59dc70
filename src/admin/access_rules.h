#pragma once
// The texts of a teacher record that hold the teacher's rights: the class access text (which
// classes they may open, in the current report set and in the others) and the comma lists of
// subject names, with their readers and writers. Pure logic: no ImGui, no qm::App.
//
// NOTE: these rules only decide what the program offers and shows. The school server holds
// every pupil's sections and must refuse what a teacher may not read or change; hiding a
// class or a subject here is a convenience for the teacher, not a protection of the data.
//
// The access text is a current part, optionally followed by "|" and a past part:
//     7A,*7B|*
// The current part applies to the school's current report set, the past part to every other
// one (with no "|" the past part is "*"). Each part is a comma list: "*" is every class, a
// name is a class, and a name after "*" is a class of which the teacher is named as teacher
// (and which they may also open). Blank items are ignored.

#include <string>
#include <string_view>
#include <vector>

namespace qm {

/// The class access text of a teacher, read into its parts.
struct ClassAccess {
    bool all = false;                 // "*" is among the current part's items
    std::vector<std::string> classes; // classes they may open, in order of first appearance
    std::vector<std::string> teaches; // classes marked with a leading "*", in order
    std::string past = "*";           // the past part as written; "*" when there is none
};

/// Whether `access` lets a teacher open the class named `className`, in the current report
/// set (`current`) or in another one. A teacher may always open their own class
/// (`ownClassName`, empty for none) in the current report set. Names are compared whole,
/// trimmed and with A to Z lower-cased; an empty class name matches only "*".
[[nodiscard]] bool AccessAllows(std::string_view access, bool current, std::string_view ownClassName,
    std::string_view className);

/// The normal form of a class or subject name for comparisons: lower-cased, every space
/// removed, every "[c]" removed, cut before the first "[" left, every comma removed.
[[nodiscard]] std::string AccessKey(std::string_view name);

/// The items of a comma list, each trimmed of white space; empty items are left out.
[[nodiscard]] std::vector<std::string> SplitList(std::string_view text);

/// The items joined with "," (no blank), each with its commas removed and then trimmed;
/// items left empty are left out.
[[nodiscard]] std::string JoinList(const std::vector<std::string>& items);

/// A subject offered in a teacher's subject rights: its name and the AccessKey of the name.
struct SubjectRight {
    std::string name;
    std::string key;
    bool operator==(const SubjectRight&) const = default;
};

/// Appends `name` to `choices` unless its key is empty or a choice already has the same key.
void AddSubjectChoice(std::vector<SubjectRight>& choices, std::string name);

/// Reads a class access text. Never fails.
[[nodiscard]] ClassAccess DecodeClassAccess(std::string_view text);

/// Writes a class access text: "*" when `all`, each class (marked "*" when in `teaches`),
/// the classes of `teaches` not among `classes`, then "|" and `past`.
[[nodiscard]] std::string EncodeClassAccess(const ClassAccess& access);

}
