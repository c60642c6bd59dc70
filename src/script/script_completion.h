#pragma once
// The script console's completion and hover help: the suggestions that know the script API
// (the report module's commands, groups and helpers, the task and event functions, the plugin
// and ui tables, event names, command settings, Luau keywords, the engine's globals and the
// script's own words), and what the hover popup shows over a word (a command's reference, a
// helper's description, a group's members, or a paused script's variable).
// No drawing here: qm::App::ScriptHoverPopup draws what HoverHelpAt answers.

#include "commands/registry.h"
#include "editor/text_editor.h"
#include "script/engine.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qm::script {

/// What the console's help reads.
struct CompletionSources {
    const cmd::Registry* registry = nullptr;
    Engine* engine = nullptr;
    const TextEditor::Document* document = nullptr; // the console's text
    bool pluginFile = false; // the console's file belongs to a plug-in
};

/// Empties the request's suggestions and fills them in for its word, sorted by bytes.
void FillSuggestions(const CompletionSources& sources, TextEditor::AutoCompleteState& state);

/// What the hover popup shows: a first line as it stands, then text wrapped at `wrapEm` times
/// the font size, then one bulleted line per entry of `bullets`. Empty when there is nothing.
struct HoverHelp {
    std::string heading;
    std::string text;
    std::vector<std::string> bullets;
    float wrapEm = 32;
    [[nodiscard]] bool Empty() const { return heading.empty() && text.empty() && bullets.empty(); }
};

/// The help for the word at `column` (code points) of a line of the console's text.
HoverHelp HoverHelpAt(const CompletionSources& sources, const std::string& lineText, std::uint64_t column);

/// The dotted word under a column: left over letters, digits, "_" and ".", right over letters,
/// digits and "_" (so over report.pupil.next, "pupil" gives report.pupil).
std::string HoverWordAt(const std::string& lineText, std::uint64_t column);

}
