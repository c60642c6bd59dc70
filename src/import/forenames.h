#pragma once
// The built-in forenames that guess a pupil's pronouns when neither the file nor the school's
// own pupils give them. The table is made at build time by tools/make_forenames.cpp.

#include <span>
#include <string_view>

namespace qm::import {

/// Each entry is a flag ("1" He, "2" She) and a lower-case forename of the letters a to z, at
/// most 11 of them; sorted by the forename (byte order), no forename twice.
[[nodiscard]] std::span<const std::string_view> BuiltInForenames();

}
