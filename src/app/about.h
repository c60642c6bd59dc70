#pragma once
// The About window (App::DrawAbout), the help site it links to, and what a person is told
// when the desktop can't open an address.

#include <string>
#include <string_view>

namespace qm {

/// The help site's address: shown on the About window's button and opened by it and by
/// Help > "Help on the website".
inline constexpr const char* kHelpSiteAddress = "https://help.slatewise.example/";
/// The program's web site, where new releases are published.
inline constexpr const char* kWebsiteAddress = "https://www.slatewise.example/";

/// The sentence for a person when the desktop couldn't open `address` (a web page, a
/// "mailto:" link, a saved file or folder): why, from `error` (a lower-case fragment), and the
/// address to open by hand.
[[nodiscard]] std::string OpeningFailureText(std::string_view address, std::string_view error);

}
