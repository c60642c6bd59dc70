#pragma once
// The merge fields of e-mail subjects and messages ("[forename]", "[name]", ...). Pure logic.

#include <string>
#include <string_view>

namespace qm {

/// The texts the merge fields take for one pupil.
struct MailFields {
    std::string forename;  // the pupil's known-as name when set, else the forename
    std::string surname;
    std::string report;    // the report set's name
    std::string teacher;
    std::string className;
    std::string head;      // the head teacher's name
};

/// The template with "[forename]", "[surname]", "[report]", "[teacher]", "[class]", "[head]"
/// and "[name]" (forename and surname) replaced, in any letter case; anything else in
/// brackets stays as it is, and an inserted value is never filled in again.
[[nodiscard]] std::string FillMailFields(std::string_view templateText, const MailFields& fields);

}
