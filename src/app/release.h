#pragma once
// The program's release: shown in the title, the About window and crash reports, and sent
// with the sign-in.

namespace qm {

inline constexpr const char* kReleaseText = "0.1.0";

}
