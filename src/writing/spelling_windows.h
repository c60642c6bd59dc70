#pragma once
// The state of the two spelling windows: the SpellMenu popup that a right-click on a word
// opens, and the Spellchecker window's search through sections and pupils.

#include <array>
#include <set>
#include <string>
#include <vector>

namespace qm {

/// The SpellMenu popup: the word right-clicked, where it was, and what is offered for it.
struct SpellMenuState {
    std::string word;                     // the word as it was in the section text
    size_t start = 0;                     // its half-open byte range in that text
    size_t end = 0;
    std::vector<std::string> suggestions; // spelling suggestions, or the word's alternatives
    bool alternatives = false;            // the list holds word alternatives
    bool openRequest = false;             // set by a right-click; the popup opens next frame
};

/// The Spellchecker window's search. Its open flag is App::spellcheckerOpen.
struct SpellcheckerState {
    int scope = 1;                        // 0 "This section", 1 "This pupil", 2 "All listed pupils"
    std::string word;                     // the word found; empty when none is shown
    std::vector<std::string> suggestions; // up to 10 for the word found
    int chosen = -1;                      // the chosen suggestion, -1 when there is none
    std::array<char, 128> changeTo {};    // the Change-to text, NUL included
    std::set<std::string> skipped;        // words Skip passed over; kept until the program ends
    std::string chosenOwnWord;            // the own word chosen in the list
};

}
