// Downloaded dictionary files as hostile bytes: read as a compact list and as a text list,
// every word must be a non-empty string within the word limit, with no line break from a
// text list; the checker and the suggestions then run over the bytes and the words found.
#include "text/dictionaries.h"
#include "text/spell_checker.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

void CheckWords(const qm::spell::WordSet& words, bool textList)
{
    for (std::string_view word : words) {
        if (word.empty() || word.size() > qm::spell::kMaxWordBytes)
            std::abort();
        if (textList && word.find_first_of("\r\n") != std::string::npos)
            std::abort();
    }
}

}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    qm::spell::WordSet compact;
    qm::spell::AddCompactWordList(compact, bytes);
    CheckWords(compact, false);
    qm::spell::WordSet text;
    qm::spell::AddWordList(text, bytes);
    CheckWords(text, true);

    // The words of the input checked against what was read, and a few suggested for.
    for (const auto& [start, end] : qm::spell::FindUnknownWords(bytes, compact, &text)) {
        if (start >= end || end > bytes.size())
            std::abort();
    }
    // The double edits are what a suggestion costs: up to 250,000 lookups a word, which held
    // the target at two inputs a second while every path through them is met within a few
    // hundred. The same code runs under a lower cap.
    constexpr size_t kDoubleEdits = 100;
    int suggested = 0;
    for (std::string_view word : text) {
        if (++suggested > 3)
            break;
        const std::string typed(word.substr(0, 12));
        qm::spell::SuggestStats stats;
        if (qm::spell::Suggest(typed, compact, &text, 8, &stats, kDoubleEdits).size() > 8)
            std::abort();
        const size_t singleEdits = 58 * qm::spell::SplitCharacters(typed).size() + 27;
        if (stats.editsTried > singleEdits + kDoubleEdits || (stats.capped && !stats.secondPass))
            std::abort();
    }
    return 0;
}
