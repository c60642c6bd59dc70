// The names filter between the open class and every AI: texts going out have the pupils'
// names replaced by numbers, texts coming back get the names again, unless the teacher has
// chosen to show AIs the real names.

#include "app/app.h"

#include "ai/pupil_names.h"

namespace qm {

std::string App::TextForAi(std::string_view text) const
{
    if (settings.mcp_show_names)
        return std::string(text);
    return ai::HidePupilNames(openClass.pupils, text);
}

std::string App::TextFromAi(std::string_view text) const
{
    if (settings.mcp_show_names)
        return std::string(text);
    return ai::RestorePupilNames(openClass.pupils, text);
}

}
