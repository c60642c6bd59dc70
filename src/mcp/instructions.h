#pragma once
// What the AI-access server tells every AI client about the program, and what the AI
// assistant puts in its own system prompt. Pure logic.

#include <string>
#include <string_view>

namespace qm::mcp {

/// The longest instructions text the server sends, in bytes.
inline constexpr size_t kMostInstructionsBytes = 2047;

/// The three paragraphs of the instructions, joined by an empty line, with the program's name
/// in place of "%s"; cut to kMostInstructionsBytes.
[[nodiscard]] std::string InstructionsText(std::string_view programName);

}
