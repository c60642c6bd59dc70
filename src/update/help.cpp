#include "update/help.h"

namespace qm::help {

HelpState& State()
{
    static HelpState state;
    return state;
}

void Open(std::string_view page)
{
    HelpState& state = State();
    const size_t hash = page.find('#');
    std::string name(page.substr(0, hash));
    std::string heading = hash == std::string_view::npos ? std::string() : std::string(page.substr(hash + 1));
    // The page already shown, with no heading, only comes to the front.
    const bool same = state.open && name == state.page && heading.empty();
    state.open = true;
    if (same)
        return;
    state.page = std::move(name);
    state.heading = std::move(heading);
    state.history.push_back(state.page);
}

}
