// How a choice tag's text is chosen:
//
//   ChoiceText(tag, pupil, mentions)
//   | "*pair"                     -> NameForm(pair, name)      always the name
//   | "=pair"                     -> Alternative(pair, kind)   always the pronoun
//   | "him/her", "himself/herself" -> Alternative              a name reads badly there
//   | first mention in paragraph  -> NameForm
//   | later mentions              -> Alternative
//
//   Alternative(pair, kind) = the kind's part of "a/b", else TheyForm(pair, kind)
//
// Only the pairs the program writes itself stand for the pupil. Teachers also write pairs of
// their own ("[son/daughter]") and slashes that are no pair at all ("[and/or]", a stray
// "[/big]"): those keep their parts for boys and girls, but where the program would need a
// name or a they-form it has none for, the tag's own text is shown rather than the pupil's
// name or a row of question marks on a printed report.

#include "text/pronouns.h"

#include "foundation/text.h"

#include <cstdint>
#include <vector>

namespace qm::markup {

namespace {

struct PairForm {
    std::string_view pair;
    std::string_view form;
};

// Capitalised pairs keep their capital in the they-form.
constexpr PairForm kExactTheyForms[] = {
    { "He/She", "They" },
    { "His/Her", "Their" },
    { "His/Hers", "Theirs" },
    { "Him/Her", "Them" },
    { "Himself/Herself", "Themself" },
    { "Boy/Girl", "Child" },
};

// Every other spelling of a known pair, looked up in lower case.
constexpr PairForm kLowerTheyForms[] = {
    { "he/she", "they" },
    { "his/her", "their" },
    { "his/hers", "theirs" },
    { "him/her", "them" },
    { "himself/herself", "themself" },
    { "boy/girl", "child" },
};

constexpr std::string_view kGenderedWords[] = { "he", "his", "him", "himself", "boy", "she", "hers", "her",
    "herself", "girl" };

bool IsWhite(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The pair without the white space around it; `lead` and `trail` get what was cut off.
std::string_view Core(std::string_view pair, std::string_view* lead = nullptr, std::string_view* trail = nullptr)
{
    size_t start = 0;
    while (start < pair.size() && IsWhite(pair[start]))
        ++start;
    size_t end = pair.size();
    while (end > start && IsWhite(pair[end - 1]))
        --end;
    if (lead)
        *lead = pair.substr(0, start);
    if (trail)
        *trail = pair.substr(end);
    return pair.substr(start, end - start);
}

bool IsAsciiAlnum(unsigned char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Code points outside ASCII that are punctuation or symbols rather than letters: Latin-1's
// punctuation, the general punctuation, symbol and arrow blocks, CJK punctuation, variation
// selectors, the byte-order mark and pictographs.
bool IsPunctuationCodePoint(std::uint32_t cp)
{
    return (cp >= 0x80 && cp <= 0xBF) || cp == 0xD7 || cp == 0xF7 || (cp >= 0x2000 && cp <= 0x2BFF)
        || (cp >= 0x3000 && cp <= 0x303F) || (cp >= 0xFE00 && cp <= 0xFE0F) || cp == 0xFEFF
        || (cp >= 0x1F000 && cp <= 0x1FAFF);
}

// The length of the well-formed UTF-8 sequence at `at` and its code point; 0 when the bytes
// there are not one.
size_t DecodeAt(std::string_view text, size_t at, std::uint32_t& cp)
{
    const auto lead = static_cast<unsigned char>(text[at]);
    size_t length = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        cp = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        cp = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        cp = lead & 0x07;
    } else {
        return 0;
    }
    if (at + length > text.size())
        return 0;
    for (size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(text[at + i]);
        if ((next & 0xC0) != 0x80)
            return 0;
        cp = (cp << 6) | (next & 0x3F);
    }
    return length;
}

// Takes the punctuation off both ends of a typed word: ASCII bytes that are not letters or
// digits, and whole UTF-8 characters that are punctuation or symbols. Letters outside ASCII
// stay, so that "Zoë" and "Élodie" are still names; bytes that aren't well-formed UTF-8 are
// taken off like punctuation.
std::string_view TrimPunctuation(std::string_view word)
{
    // From the front: one character at a time.
    size_t start = 0;
    while (start < word.size()) {
        const auto c = static_cast<unsigned char>(word[start]);
        if (c < 0x80) {
            if (IsAsciiAlnum(c))
                break;
            ++start;
            continue;
        }
        std::uint32_t cp = 0;
        const size_t length = DecodeAt(word, start, cp);
        if (length != 0 && !IsPunctuationCodePoint(cp))
            break;
        start += length == 0 ? 1 : length;
    }
    // From the back: step over continuation bytes to the character's first byte.
    size_t end = word.size();
    while (end > start) {
        const auto c = static_cast<unsigned char>(word[end - 1]);
        if (c < 0x80) {
            if (IsAsciiAlnum(c))
                break;
            --end;
            continue;
        }
        size_t first = end - 1;
        while (first > start && end - first < 4 && (static_cast<unsigned char>(word[first]) & 0xC0) == 0x80)
            --first;
        std::uint32_t cp = 0;
        const size_t length = DecodeAt(word, first, cp);
        if (length == end - first) {
            if (!IsPunctuationCodePoint(cp))
                break;
            end = first;
            continue;
        }
        --end;
    }
    return word.substr(start, end - start);
}

std::string Lower(std::string_view text)
{
    return ToLower(std::string(text));
}

}

int PronounKind(const Pupil* pupil)
{
    return pupil ? pupil->gender : 2;
}

std::string ChoiceName(const Pupil* pupil)
{
    if (!pupil)
        return std::string();
    return pupil->knownAs.empty() ? pupil->forename : pupil->knownAs;
}

bool IsKnownPair(std::string_view pair)
{
    const std::string lower = Lower(Core(pair));
    for (const PairForm& each : kLowerTheyForms) {
        if (lower == each.pair)
            return true;
    }
    return false;
}

std::string NameForm(std::string_view pair, std::string_view name)
{
    if (!IsKnownPair(pair))
        return std::string(pair);
    // Without a name there is nothing to make a possessive of: a lone "'s" would be worse
    // than nothing.
    if (name.empty())
        return std::string();
    const std::string lower = Lower(Core(pair));
    std::string form(name);
    // "Kit's work" and "the work is Kit's" alike; a name ending in s takes the apostrophe alone.
    if (lower == "his/her" || lower == "his/hers")
        form += name.back() == 's' || name.back() == 'S' ? "'" : "'s";
    return form;
}

std::string Alternative(std::string_view pair, int kind)
{
    if (kind >= 0 && kind <= 2) {
        size_t start = 0;
        for (int part = 0; part < kind && start != std::string_view::npos; ++part) {
            const size_t slash = pair.find('/', start);
            start = slash == std::string_view::npos ? slash : slash + 1;
        }
        if (start != std::string_view::npos) {
            const size_t slash = pair.find('/', start);
            const std::string_view part = pair.substr(start, slash == std::string_view::npos ? slash : slash - start);
            if (!part.empty())
                return std::string(part);
        }
    }
    return TheyForm(pair, kind);
}

std::string TheyForm(std::string_view pair, int kind)
{
    if (kind != 2)
        return std::string();
    std::string_view lead;
    std::string_view trail;
    const std::string_view core = Core(pair, &lead, &trail);
    std::string_view form;
    for (const PairForm& each : kExactTheyForms) {
        if (core == each.pair) {
            form = each.form;
            break;
        }
    }
    if (form.empty()) {
        const std::string lower = Lower(core);
        for (const PairForm& each : kLowerTheyForms) {
            if (lower == each.pair) {
                form = each.form;
                break;
            }
        }
    }
    // No they-form for a pair the program doesn't know: show what the teacher wrote.
    if (form.empty())
        return std::string(pair);
    std::string out;
    out.reserve(lead.size() + form.size() + trail.size());
    out.append(lead).append(form).append(trail);
    return out;
}

std::string ChoiceText(std::string_view tag, const Pupil* pupil, int mentions)
{
    const int kind = PronounKind(pupil);
    if (!tag.empty() && tag.front() == '*')
        return NameForm(tag.substr(1), ChoiceName(pupil));
    if (!tag.empty() && tag.front() == '=')
        return Alternative(tag.substr(1), kind);
    // An object pronoun never becomes the name, even at the first mention.
    const std::string lower = Lower(Core(tag));
    if (lower == "himself/herself" || lower == "him/her")
        return Alternative(tag, kind);
    if (mentions == 0)
        return NameForm(tag, ChoiceName(pupil));
    return Alternative(tag, kind);
}

bool IsNameOrPronoun(std::string_view word, const Pupil* pupil)
{
    const std::string trimmed = Lower(TrimPunctuation(word));
    if (trimmed.empty())
        return false;
    for (std::string_view each : kGenderedWords) {
        if (trimmed == each)
            return true;
    }
    if (!pupil)
        return false;
    // The surname doesn't count: it isn't written as a pronoun tag.
    const std::string name = ChoiceName(pupil);
    if (!name.empty() && trimmed == Lower(name))
        return true;
    return !pupil->forename.empty() && trimmed == Lower(pupil->forename);
}

}
