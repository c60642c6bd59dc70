// Commands that need the Files level of AI access.

#include "mcp/tool_access.h"

#include <string_view>

namespace qm::mcp {

bool NeedsFilesAccess(const cmd::Command& command)
{
    // The names alone would let a command that prints, e-mails or writes a file through a
    // setting called something else reach an AI at Edit: the flag says it where it is made.
    if (command.usesFiles)
        return true;
    std::string_view name = command.name;
    std::string_view group = name.substr(0, name.find('.'));
    if (group == "file" || group == "macro" || group == "script" || group == "plugins")
        return true;
    for (const cmd::Param& param : command.params) {
        if (param.name == "path" || param.name == "folder" || param.name == "file")
            return true;
    }
    return false;
}

}
