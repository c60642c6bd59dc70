#pragma once
// The About window (App::DrawAbout) and the help site it links to.

namespace qm {

/// The help site's address: shown on the About window's button and opened by it and by
/// Help > "Help on the website".
inline constexpr const char* kHelpSiteAddress = "https://help.slatewise.example/";

/// Opens an address with the desktop's handler for it (xdg-open, in a session of its own);
/// a failure is ignored.
void OpenAddress(const char* address);

}
