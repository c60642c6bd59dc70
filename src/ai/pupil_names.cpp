// Hiding pupils' names from AIs and putting them back.

#include "ai/pupil_names.h"

#include <cstdint>

namespace qm::ai {

bool IsNameWordByte(unsigned char byte)
{
    return (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9') || byte >= 0x80;
}

void ReplaceWholeWords(std::string& text, std::string_view name, std::string_view replacement)
{
    if (name.size() < 2 || text.size() < name.size())
        return;
    // The result is built only once a whole word is found, so the common case (the name isn't
    // there) reads the text once and copies nothing. The search looks for the name's first
    // byte and compares from there, which for names (a capital, then small letters) is about
    // twice as quick over report text as a general substring search (memmem).
    std::string out;
    bool changed = false;
    size_t copied = 0; // bytes of text already handled (copied to out or replaced)
    size_t from = 0;
    const char* base = text.data();
    while (from + name.size() <= text.size()) {
        size_t at = std::string_view(text).find(name, from);
        if (at == std::string_view::npos)
            break;
        size_t end = at + name.size();
        // The byte before is that of the text as changed so far: right after a replacement it
        // is the replacement's last byte.
        bool atStart = changed && at == copied ? out.empty() : at == 0;
        char before = changed && at == copied ? (out.empty() ? '\0' : out.back()) : (at == 0 ? '\0' : base[at - 1]);
        bool whole = (atStart || !IsNameWordByte(static_cast<unsigned char>(before)))
            && (end == text.size() || !IsNameWordByte(static_cast<unsigned char>(base[end])));
        if (whole) {
            if (!changed) {
                out.reserve(text.size() + replacement.size());
                changed = true;
            }
            out.append(base + copied, at - copied);
            out.append(replacement);
            copied = end;
        }
        from = end;
    }
    if (!changed)
        return;
    out.append(base + copied, text.size() - copied);
    text = std::move(out);
}

std::string HidePupilNames(const std::vector<Pupil>& pupils, std::string_view text)
{
    std::string result(text);
    if (result.empty())
        return result;
    std::vector<std::string> placeholders;
    placeholders.reserve(pupils.size());
    for (size_t i = 0; i < pupils.size(); ++i)
        placeholders.push_back("Pupil " + std::to_string(i + 1));
    for (size_t i = 0; i < pupils.size(); ++i) {
        const Pupil& pupil = pupils[i];
        if (pupil.surname.empty())
            continue;
        ReplaceWholeWords(result, pupil.forename + " " + pupil.surname, placeholders[i]);
        if (!pupil.knownAs.empty())
            ReplaceWholeWords(result, pupil.knownAs + " " + pupil.surname, placeholders[i]);
        ReplaceWholeWords(result, pupil.surname + ", " + pupil.forename, placeholders[i]);
    }
    for (size_t i = 0; i < pupils.size(); ++i) {
        const Pupil& pupil = pupils[i];
        ReplaceWholeWords(result, pupil.forename, placeholders[i]);
        if (!pupil.knownAs.empty())
            ReplaceWholeWords(result, pupil.knownAs, placeholders[i]);
        ReplaceWholeWords(result, pupil.surname, placeholders[i]);
    }
    return result;
}

std::string RestorePupilNames(const std::vector<Pupil>& pupils, std::string_view text)
{
    static constexpr std::string_view kPlaceholder = "Pupil ";
    // Built by appending, so that a long answer full of numbers (a whole report, streamed in
    // and shown every frame) costs one pass rather than a move of its tail for each name.
    std::string result;
    result.reserve(text.size());
    size_t copied = 0; // text before this is in result
    size_t from = 0;
    while (from < text.size()) {
        const size_t at = text.find(kPlaceholder, from);
        if (at == std::string_view::npos)
            break;
        from = at + 1;
        if (at > 0 && IsNameWordByte(static_cast<unsigned char>(text[at - 1])))
            continue;
        const size_t digits = at + kPlaceholder.size();
        size_t end = digits;
        // The number saturates, so a run of digits too long for any type reads as too large
        // rather than wrapping round to a small pupil number.
        uint64_t number = 0;
        while (end < text.size() && text[end] >= '0' && text[end] <= '9') {
            if (number <= pupils.size())
                number = number * 10 + uint64_t(text[end] - '0');
            ++end;
        }
        if (end == digits)
            continue;
        if (end < text.size() && IsNameWordByte(static_cast<unsigned char>(text[end])))
            continue;
        if (number < 1 || number > pupils.size())
            continue;
        const Pupil& pupil = pupils[number - 1];
        result.append(text, copied, at - copied);
        result += pupil.knownAs.empty() ? pupil.forename : pupil.knownAs;
        copied = end;
        from = end;
    }
    result.append(text, copied, std::string_view::npos);
    return result;
}

}
