#pragma once
// Where the teacher keeps scripts and macros (the Settings folder's "scripts" and "macros"),
// the listing of their files, and the names that may come from AI access. No ImGui, no qm::App.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace qm::script {

/// The Settings folder's "scripts" folder, made (with its parents) on every call; a failure to
/// make it is ignored and the path returned all the same.
std::filesystem::path ScriptsFolder();
/// The Settings folder's "macros" folder, made the same way.
std::filesystem::path MacrosFolder();

/// The regular files directly in `folder` whose extension (from the last dot, compared in ASCII
/// lower case) is `extension` (given with its dot, in lower case: ".luau"), sorted by path. A
/// folder that can't be read lists nothing; one whose reading fails part-way lists what was read.
std::vector<std::filesystem::path> ListFiles(const std::filesystem::path& folder, std::string_view extension);

/// The file a script or macro name means: a path that isn't absolute is taken inside `folder`,
/// and one without an extension gets `extension` (".luau", ".macro"). A person may name any file
/// of theirs, so the path is made canonical as far as it exists (symbolic links and "..").
std::filesystem::path NamedFile(std::string_view name, const std::filesystem::path& folder, std::string_view extension);

/// Whether a name from AI access may be run: a bare file name inside the folder, so no
/// separator, no "." or ".." and nothing absolute. An AI given the Files level still reaches
/// only what the teacher put in the scripts or macros folder, never a downloaded file elsewhere.
bool IsBareName(std::string_view name);

}
