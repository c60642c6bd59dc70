// The stored text of the school's AI actions.

#include "ai/ai_actions.h"

namespace qm::ai {

std::string AiActionsText(const std::vector<AiAction>& actions)
{
    std::string text;
    int written = 0;
    for (const AiAction& action : actions) {
        // An action without words asks for nothing: it isn't written and doesn't count.
        if (action.text.empty())
            continue;
        if (written == kMostAiActions)
            break;
        text += action.offered ? '1' : '0';
        for (char c : action.text) {
            if (c != '\r' && c != '\n')
                text += c;
        }
        text += '\r';
        ++written;
    }
    return text;
}

}
