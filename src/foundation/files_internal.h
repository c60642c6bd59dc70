#pragma once
// Seams of the atomic write for tests that stop or steer a writer part way (files.h).
// The program itself leaves them alone.

#include <functional>
#include <string>

namespace qm::files_internal {

/// Called with the temporary file's name once it bears it, before it is renamed over the target.
extern std::function<void(const std::string&)> afterTemporaryNamed;

/// The temporary file is made under its name from the start, as on a file system without
/// unnamed files.
extern bool namedTemporaryOnly;

}
