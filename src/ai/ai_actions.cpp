// The stored text of the school's AI actions and the built-in styles.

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
        // A CR ends each record and ParseAiActions splits at CR and LF alike, so a break left
        // inside a text would turn one action into two.
        for (char c : action.text) {
            if (c != '\r' && c != '\n')
                text += c;
        }
        text += '\r';
        ++written;
    }
    return text;
}

std::vector<AiAction> ParseAiActions(std::string_view text)
{
    std::vector<AiAction> actions;
    size_t start = 0;
    // A start equal to the size is still allowed: after a closing CR it reads one last empty line,
    // which the length test skips. The next start lies past the end and stops the loop.
    while (start <= text.size() && int(actions.size()) < kMostAiActions) {
        size_t end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(start, end - start);
        // "1more formal" gives an offered action with the text "more formal". The empty line found
        // between the CR and LF of a pair is dropped here too.
        if (line.size() >= 2)
            actions.push_back(AiAction { line[0] == '1', std::string(line.substr(1)) });
        start = end + 1;
    }
    // AiActionsText writes an empty list as an empty text, so reading that back gives the built-in
    // styles, not an empty list.
    if (actions.empty())
        return DefaultAiActions();
    return actions;
}

const std::vector<AiAction>& DefaultAiActions()
{
    // Built on the first call and kept until the program ends, so callers may hold the reference.
    static const std::vector<AiAction> actions = [] {
        std::vector<AiAction> list;
        for (const char* text : { "using different words", "as if they wrote it about themself", "with more enthusiasm",
                 "reversing the meaning", "reducing the word count", "with more feeling", "in a more sarcastic style",
                 "making each sentence rhyme", "in Spanish", "as a poem", "as a fairy tale",
                 "as the plot of a horror movie", "in a suspenseful and mysterious style", "in the style of a pirate",
                 "more formal", "less formal" })
            list.push_back(AiAction { true, text });
        return list;
    }();
    return actions;
}

}
