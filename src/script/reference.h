#pragma once
// The scripting reference (Markdown) and the command descriptors (JSON, one tool a command),
// both written from the running engine and registry so that they match this build. They
// write no files. No ImGui, no qm::App.

#include <string>

namespace qm::cmd {
struct Registry;
}

namespace qm::script {

class Engine;

/// The scripting reference: the API, every command with its settings, the libraries the
/// engine really has, the limits, debugger, events, plug-ins, macros and the examples.
std::string ReferenceMarkdown(Engine& engine, const cmd::Registry& registry, const std::string& programName);

/// A JSON array of one descriptor a command (name, title, description, inputSchema and, for
/// read-only ones, annotations), leaving out the commands that open a window for a person.
std::string CommandDescriptors(const cmd::Registry& registry);

}
