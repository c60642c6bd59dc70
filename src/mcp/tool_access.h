#pragma once
// Which commands an AI may be offered at which AI-access level: the commands that use files,
// macros or scripts need the Files level unless they only answer. Pure logic.

#include "commands/command.h"

namespace qm::mcp {

/// True when the command uses files, macros or scripts: it is marked so where it is
/// registered (`usesFiles`: printing, PDFs, e-mail, downloads), or its group (its name up to
/// the first ".", the whole name when there is none) is exactly "file", "macro", "script" or
/// "plugins", or one of its settings is named exactly "path", "folder" or "file".
[[nodiscard]] bool NeedsFilesAccess(const cmd::Command& command);

}
