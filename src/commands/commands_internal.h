#pragma once
// Helpers shared by the command engine's files.

#include <string_view>

namespace qm::cmd::internal {

// Reads the whole text as strtod does under the C locale (leading blanks, a sign, decimal
// and hexadecimal forms, "inf" and "nan"), whatever the global locale. False when the text
// is empty or anything is left over.
bool ReadWholeNumber(std::string_view text, double& value);

// The leading number of the text as strtod reads it under the C locale; 0 when none.
double ReadLeadingNumber(std::string_view text);

// The same text but for the case of A to Z.
bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b);

}
