/*
 * Answers one command-channel line: on and off switch the recording, while other text is a UTF-8
 * path, refused until recording is on, that receives the list of controls in one atomic write.
 */
#include "tutorial/controls_line.h"

#include "foundation/files.h"
#include "tutorial/uimap.h"

#include <filesystem>

namespace qm::uimap {

std::string ControlsLine(std::string_view value)
{
    if (value == "on" || value == "off") {
        SetRecording(value == "on");
        return "ok";
    }
    if (value.empty())
        return "error @controls needs on, off or a file's path";
    if (!IsRecording())
        return "error the controls map is off (@controls on first)";
    if (!WriteFileAtomic(std::filesystem::u8path(value), ListText()))
        return "error the controls couldn't be written to " + std::string(value);
    return "ok";
}

}
