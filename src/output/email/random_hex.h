#pragma once
// Random hexadecimal identifiers for message ids and MIME boundaries.

#include <string>

namespace qm {

/// 2n lower-case hexadecimal digits from the process's one random generator, seeded on first
/// use. Any thread. Not for secrets: temporary names that must not be guessed take their bytes
/// from the system's secure source instead.
[[nodiscard]] std::string RandomHex(int count);

}
