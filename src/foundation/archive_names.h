#pragma once
// The one rule for entry names of archives (ZIP, tar) that are written to disk: every
// caller that joins an entry's name to a folder checks it here first, so that no archive
// can place a file outside the folder it is unpacked into.

#include <string_view>

namespace qm::archive {

// True when `name` (UTF-8, "/" between folders) stays inside the folder it is unpacked
// into: not empty, not absolute (no leading "/"), no backslash anywhere (a folder
// separator on Windows), no ":" anywhere (drive letters, alternate streams), no NUL byte,
// and no component that is "..". A trailing "/" (a folder entry) and "." components are
// allowed.
[[nodiscard]] bool IsSafeEntryName(std::string_view name);

}
