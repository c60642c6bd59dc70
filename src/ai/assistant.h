#pragma once
// What the AI assistant offers the rest of the program beyond qm::App's own functions: the
// panes' quick requests and the ask field's token estimate.

#include <string>
#include <vector>

namespace qm {

class App;

/// A pane's quick request: opens the assistant window; when the assistant's tool prefixes
/// differ from the pane's key `panelKey`, the note "(A new conversation, for this panel.)"
/// and the pane's key; then asks `question`. Nothing while a request runs.
void AskAssistantFromPanel(App& app, const std::vector<std::string>& panelKey, const std::string& question);

/// Roughly the tokens the ask field's draft adds with what is in front of the teacher: a
/// quarter of the bytes, rounded up, and 1526 for the page picture when it is sent.
[[nodiscard]] long long AssistantTokenEstimate(App& app);

}
