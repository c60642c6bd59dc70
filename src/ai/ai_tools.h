#pragma once
// The program's commands offered to an AI as tools: which commands are offered at an access
// level, how each is described, and how one tool call runs as its command through the
// registry, exactly as a menu, macro or script would run it. UI thread only. No ImGui, no
// qm::App.

#include "ai/ai_conversation.h"
#include "commands/registry.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace qm::ai {

/// A text setting's value on its way in (the assistant turns pupil labels back into names).
using ToolTextFilter = std::function<std::string(std::string_view)>;
/// Called with a copy of a command that may change something, before it runs.
using ToolBeforeRun = std::function<void(const cmd::Command&)>;
/// Called with that command and its result, after it ran.
using ToolAfterRun = std::function<void(const cmd::Command&, const cmd::Result&)>;

/// What the assistant's page-picture tool is said to give, in its description and in the
/// result that carries the picture.
inline constexpr const char* kViewReportDescription
    = "A picture of one page of a pupil's report exactly as it will print. Use it to check how text looks and fits.";

/// A command's tool name: each byte kept when it is an ASCII letter or digit, '_' or '-', else
/// '_' ("pupil.next" -> "pupil_next"); at most its first 64 bytes.
[[nodiscard]] std::string ToolName(std::string_view commandName);

/// The commands offered at access level `level` (0 off, 1 Read, 2 Edit, 3 Files), in the
/// registry's order. A non-empty `prefixes` limits the commands that change things to those
/// whose name starts with one of them; read-only commands are offered whatever it holds.
[[nodiscard]] std::vector<ToolSpec> OfferedTools(
    const cmd::Registry& registry, const std::vector<std::string>& prefixes, int level);

/// The first command, in registry order, whose tool name is `toolName`; null when none.
[[nodiscard]] const cmd::Command* FindToolCommand(const cmd::Registry& registry, std::string_view toolName);

/// Why the command isn't run for an AI at `level`; empty when it may be.
[[nodiscard]] std::string ToolRefusal(const cmd::Command& command, int level);

/// True when a call of the command reaches files, macros, scripts or plug-ins, so that the
/// teacher confirms each such call before it runs.
[[nodiscard]] bool ToolNeedsConfirmation(const cmd::Command& command);

/// Runs one tool call as its command at `level`. Every refusal and failure comes back as an
/// error result meant for the AI; nothing throws. `filter`, `before` and `after` may be empty;
/// read-only commands reach neither observer.
[[nodiscard]] ToolResult RunToolCall(cmd::Registry& registry, int level, const ToolCall& call,
    const ToolTextFilter& filter, const ToolBeforeRun& before, const ToolAfterRun& after);

}
