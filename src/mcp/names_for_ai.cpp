// The names filter between the open class and every AI: texts going out have the pupils'
// names replaced by numbers, texts coming back get the names again, unless the teacher has
// chosen to show AIs the real names. The numbers belong to the class that was open when the
// AI was told them, so they are put back only while that class is open, in the same order.

#include "app/app.h"

#include "ai/pupil_names.h"

namespace qm {

std::string App::McpNamesClassKey() const
{
    std::string key = openClass.className + '\x1f' + openClass.reportSetName;
    for (const Pupil& pupil : openClass.pupils) {
        key += '\x1f';
        key += pupil.forename + '\x1e' + pupil.knownAs + '\x1e' + pupil.surname;
    }
    return key;
}

std::string App::TextForAi(std::string_view text) const
{
    if (settings.mcp_show_names)
        return std::string(text);
    std::string hidden = ai::HidePupilNames(openClass.pupils, text);
    if (hidden != text)
        mcpNamesClass = McpNamesClassKey();
    return hidden;
}

std::string App::TextFromAi(std::string_view text) const
{
    if (settings.mcp_show_names)
        return std::string(text);
    return ai::RestorePupilNames(openClass.pupils, text);
}

std::string App::NamesBackRefusal(std::string_view text) const
{
    if (settings.mcp_show_names || ai::RestorePupilNames(openClass.pupils, text) == text)
        return {};
    if (!mcpNamesClass.empty() && mcpNamesClass == McpNamesClassKey())
        return {};
    return "\"Pupil\" and a number can't be turned into a name now: the class (or its order) has changed since "
           "the pupils were numbered. Ask info_class again for the numbers, or write [name].";
}

}
