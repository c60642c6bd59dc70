#pragma once
// The whole-report window's helpers that tests and the window share.

#include <string>

namespace qm {

class App;

/// The window's dimmed footer line while it has no status of its own: the estimate of credits
/// for what Write the report would ask (or that one request writes it all), and whether pupils'
/// names are sent, true to the setting that shows them to AIs.
[[nodiscard]] std::string WholeReportFooter(App& app);

}
