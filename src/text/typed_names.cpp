// How a pasted text becomes markup (ConvertToMarkup):
//
//   StraightenQuotes(text)
//   Tokenise       blanks, tabs and CRs separate; "\n" is a line; "[...]" a tag; a run of word
//                  characters a word ("3.5" and "1,000" stay whole); anything else one mark
//   ConvertWord    for each word: the pupil's names and every gendered word or pair -> a tag,
//                  judged with a sentence-start flag so that "he" after "." is tested as "He"
//   Rebuild        one blank between tokens, two after ".", none before ".,:;?!)" or after
//                  "(" and a line start; then the text is trimmed, given a capital and a
//                  final full stop, and ends in two blanks
//
// Typed words (ShowNames) are judged against the pupil alone: only the pupil's own pronouns
// become tags, so that a word of another gender typed on purpose stays as it is.

#include "text/typed_names.h"
#include "foundation/text.h"
#include "text/pronouns.h"

#include <algorithm> // min
#include <array>
#include <initializer_list>

namespace qm::markup {

namespace {

bool IsAsciiLetterOrDigit(unsigned char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool IsWordCharacter(char c)
{
    const auto byte = static_cast<unsigned char>(c);
    return IsAsciiLetterOrDigit(byte) || c == '\'' || c == '-' || c == '/' || c == '_' || c == '`' || byte >= 128;
}

bool IsOneOf(std::string_view text, std::initializer_list<std::string_view> choices)
{
    for (std::string_view each : choices) {
        if (text == each)
            return true;
    }
    return false;
}

// The pupil's name as choice tags show it, and the forename, with their quotes straightened
// as a typed or pasted word's are, so that "O’Neill" on the record matches "O’Neill" typed.
struct PupilNames {
    std::string name;
    std::string forename;

    explicit PupilNames(const Pupil& pupil)
        : name(StraightenQuotes(ChoiceName(&pupil)))
        , forename(StraightenQuotes(pupil.forename))
    {
    }
};

// The tag for a word of the pupil's own pronoun kind, or empty text.
std::string OwnPronoun(std::string_view word, char following, int kind, bool capital)
{
    static constexpr std::array<std::string_view, 3> subject = { "he", "she", "they" };
    static constexpr std::array<std::string_view, 3> subjectCapital = { "He", "She", "They" };
    static constexpr std::array<std::string_view, 3> possessiveCapital = { "His", "Her", "Their" };
    if (kind < 0 || kind > 2)
        return std::string();
    const size_t k = size_t(kind);
    const char* heShe = capital ? "[=He/She]" : "[=he/she]";
    const char* hisHer = capital ? "[=His/Her]" : "[=his/her]";

    if (word == subject[k])
        return heShe;
    if (word == subjectCapital[k])
        return "[=He/She]";
    if (word == possessiveCapital[k])
        return "[=His/Her]";
    switch (kind) {
    case 0:
        if (word == "himself")
            return "[=himself/herself]";
        if (word == "boy")
            return "[=boy/girl]";
        // "his" before a blank is most likely before a noun ("his work"); otherwise it
        // stands alone ("the idea was his").
        if (word == "his")
            return following == ' ' ? hisHer : "[=his/hers]";
        if (word == "him")
            return "[=him/her]";
        break;
    case 1:
        if (word == "herself")
            return "[=himself/herself]";
        if (word == "girl")
            return "[=boy/girl]";
        if (word == "her")
            return following == ' ' ? hisHer : "[=him/her]";
        if (word == "hers")
            return "[=his/hers]";
        break;
    default:
        if (word == "themself" || word == "themselves")
            return "[=himself/herself]";
        if (word == "boy" || word == "girl")
            return "[=boy/girl]";
        if (word == "their")
            return hisHer;
        if (word == "theirs")
            return "[=his/hers]";
        if (word == "them")
            return "[=him/her]";
        break;
    }
    return std::string();
}

enum class TokenKind { Line, Tag, Word, Mark };

struct Token {
    TokenKind kind = TokenKind::Mark;
    std::string text;
};

std::vector<Token> Tokenise(std::string_view text)
{
    std::vector<Token> tokens;
    size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c == ' ' || c == '\t' || c == '\r') {
            ++i;
            continue;
        }
        if (c == '\n') {
            tokens.push_back({ TokenKind::Line, "\n" });
            ++i;
            continue;
        }
        if (c == '[') {
            const size_t close = text.find_first_of("[]", i + 1);
            if (close != std::string_view::npos && text[close] == ']') {
                tokens.push_back({ TokenKind::Tag, std::string(text.substr(i, close + 1 - i)) });
                i = close + 1;
                continue;
            }
        }
        if (IsWordCharacter(c)) {
            size_t end = i + 1;
            while (end < text.size()) {
                if (IsWordCharacter(text[end])) {
                    ++end;
                    continue;
                }
                // A decimal point or a thousands comma between digits belongs to the number.
                const bool inNumber = (text[end] == ',' || text[end] == '.') && IsDigit(text[end - 1])
                    && end + 1 < text.size() && IsDigit(text[end + 1]);
                if (!inNumber)
                    break;
                end += 2;
            }
            tokens.push_back({ TokenKind::Word, std::string(text.substr(i, end - i)) });
            i = end;
            continue;
        }
        tokens.push_back({ TokenKind::Mark, std::string(1, c) });
        ++i;
    }
    return tokens;
}

bool IsMarkAmong(const Token& token, std::string_view marks)
{
    return token.kind == TokenKind::Mark && marks.find(token.text[0]) != std::string_view::npos;
}

// The tag a pasted word stands for, or empty text. `word` has had its first letter made a
// capital when it is "he", "she", "her" or "his" at the start of a sentence.
std::string PastedWordTag(const std::string& word, bool beforeMark, const PupilNames& names)
{
    const std::string lower = ToLower(word);
    if (!names.forename.empty() && EqualsNoCase(word, names.forename))
        return "[He/She]";
    if (!names.name.empty() && EqualsNoCase(word, names.name))
        return "[He/She]";
    if (IsOneOf(lower, { "himself/herself", "herself/himself" }))
        return "[himself/herself]";
    if (IsOneOf(word, { "His/Her", "Her/His" }))
        return "[His/Her]";
    if (IsOneOf(word, { "He/She", "She/He" }))
        return "[He/She]";
    if (IsOneOf(lower, { "his/her", "her/his" }))
        return "[his/her]";
    // "his/hers" is left alone: as written it may be meant literally ("it is his/hers").
    if (lower == "hers/his")
        return "[his/hers]";
    if (IsOneOf(lower, { "him/her", "her/him" }))
        return "[him/her]";
    if (IsOneOf(lower, { "he/she", "she/he" }))
        return "[he/she]";
    if (IsOneOf(lower, { "boy/girl", "girl/boy" }))
        return "[boy/girl]";
    if (IsOneOf(lower, { "himself", "herself" }))
        return "[himself/herself]";
    if (IsOneOf(word, { "His", "Her" }))
        return "[His/Her]";
    if (IsOneOf(word, { "He", "She" }))
        return "[He/She]";
    // "his" or "her" before a mark ends a clause ("the book is his."); before a word it is
    // usually that word's owner.
    if (word == "his")
        return beforeMark ? "[his/hers]" : "[his/her]";
    if (word == "hers")
        return "[his/hers]";
    if (word == "him")
        return "[him/her]";
    if (word == "her")
        return beforeMark ? "[him/her]" : "[his/her]";
    if (IsOneOf(word, { "he", "she" }))
        return "[he/she]";
    if (IsOneOf(lower, { "boy", "girl" }))
        return "[boy/girl]";
    if (word == "forename")
        return "[forename]";
    if (IsOneOf(word, { "knownas", "shortname" }))
        return "[*He/She]";
    if (word == "surname")
        return "[surname]";
    return std::string();
}

char UpperAscii(char c)
{
    return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
}


}

bool EqualsNoCase(std::string_view a, std::string_view b)
{
    return EqualsIgnoringCase(a, b);
}

std::string StraightenQuotes(std::string_view text)
{
    // U+2018 and U+2019 are E2 80 98 and E2 80 99.
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\xE2' && i + 2 < text.size() && text[i + 1] == '\x80'
            && (text[i + 2] == '\x98' || text[i + 2] == '\x99')) {
            out += '\'';
            i += 2;
            continue;
        }
        out += text[i];
    }
    return out;
}

std::string ShowNames(std::string_view typed, char following, const Pupil& pupil, bool capital)
{
    const std::string word = StraightenQuotes(typed);
    if (word.empty())
        return std::string();
    const PupilNames names(pupil);
    const std::string* both[] = { &names.name, &names.forename };

    for (const std::string* each : both) {
        if (!each->empty() && (EqualsNoCase(word, *each + "'s") || EqualsNoCase(word, *each + "'")))
            return capital ? "[*His/Her]" : "[*his/her]";
    }
    for (const std::string* each : both) {
        if (!each->empty() && EqualsNoCase(word, *each + "s"))
            return "[*his/hers]";
    }
    if (!names.name.empty() && EqualsNoCase(word, names.name))
        return capital ? "[*He/She]" : "[*he/she]";
    // Reached only when the pupil has a known-as name: the forename is then a name of its own.
    if (!names.forename.empty() && EqualsNoCase(word, names.forename))
        return "[forename]";
    return OwnPronoun(word, following, pupil.gender, capital);
}

std::string ConvertToMarkup(std::string_view pasted, const Pupil& pupil)
{
    std::vector<Token> tokens = Tokenise(StraightenQuotes(pasted));
    const PupilNames names(pupil);

    // Words to tags.
    bool sentenceStart = true;
    for (size_t i = 0; i < tokens.size(); ++i) {
        Token& token = tokens[i];
        if (token.kind == TokenKind::Line) {
            sentenceStart = true;
            continue;
        }
        if (token.kind == TokenKind::Mark) {
            if (IsMarkAmong(token, ".!?:"))
                sentenceStart = true;
            continue;
        }
        if (token.kind == TokenKind::Tag) {
            sentenceStart = false;
            continue;
        }
        const bool beforeMark = i + 1 < tokens.size() && IsMarkAmong(tokens[i + 1], ".,:;?!");
        std::string word = token.text;
        if (sentenceStart && IsOneOf(word, { "he", "she", "her", "his" }))
            word[0] = UpperAscii(word[0]);
        sentenceStart = false;
        std::string tag = PastedWordTag(word, beforeMark, names);
        if (!tag.empty())
            token = { TokenKind::Tag, std::move(tag) };
    }

    // The text again, evenly spaced.
    std::string out;
    for (const Token& token : tokens) {
        if (token.kind == TokenKind::Line) {
            while (!out.empty() && out.back() == ' ')
                out.pop_back();
            out += '\n';
            continue;
        }
        if (!out.empty() && out.back() != '\n' && out.back() != '(' && !IsMarkAmong(token, ".,:;?!)"))
            out += out.back() == '.' ? "  " : " ";
        out += token.text;
    }

    while (!out.empty() && (out.back() == ' ' || out.back() == '\n'))
        out.pop_back();
    const size_t first = out.find_first_not_of('\n');
    out.erase(0, first == std::string::npos ? out.size() : first);
    if (out.empty() || out == ".")
        return std::string();
    if (std::string_view(".!?:").find(out.back()) == std::string_view::npos)
        out += '.';
    if (out[0] != '[')
        out[0] = UpperAscii(out[0]);
    out += "  ";
    return out;
}

std::string SetPronounKind(std::string_view tag, int kind)
{
    // Only a whole tag, brackets included, can be rewritten.
    if (tag.size() < 2)
        return std::string(tag);
    std::string_view inner = tag.substr(1, tag.size() - 2);
    if (!inner.empty() && (inner[0] == '=' || inner[0] == '*'))
        inner.remove_prefix(1);
    const char* prefix = kind == 1 ? "=" : kind == 2 ? "*" : "";
    return std::string("[") + prefix + std::string(inner) + "]";
}

std::string PronounAlternatives(std::string_view tag)
{
    const std::string lower = ToLower(std::string(tag));
    const size_t at = lower.find("his/her");
    if (at == std::string::npos)
        return std::string(tag);
    std::string out(tag);
    const size_t after = at + 7; // just after "his/her"
    if (after < lower.size() && lower[after] == 's') {
        out.erase(after, 1);
        return out;
    }
    const bool capital = out[after - 1] >= 'A' && out[after - 1] <= 'Z';
    out.insert(after, 1, capital ? 'S' : 's');
    return out;
}

std::vector<Span> TagSpans(const std::vector<Run>& runs)
{
    std::vector<Span> spans;
    for (const Run& run : runs) {
        if (run.lineBreak || run.fromTag) {
            spans.push_back({ run.sourceStart, run.sourceEnd, run.fromTag });
            continue;
        }
        const std::string& text = run.text;
        for (size_t at = 0; at < text.size();) {
            const size_t length = Utf8Length(text, at);
            spans.push_back({ run.sourceStart + at, run.sourceStart + at + length, 0 });
            at += length;
        }
    }
    return spans;
}

}

namespace qm::markup {

bool EndsTypedWord(char c)
{
    switch (c) {
    case '\t':
    case '\n':
    case ' ':
    case '!':
    case '"':
    case ',':
    case '.':
    case ':':
    case ';':
    case '?':
        return true;
    default:
        return false;
    }
}

bool IsWordByte(unsigned char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '\'' || c == '-'
        || c == '_' || c == '`' || c >= 0x80;
}

size_t TypedWordStart(std::string_view text, size_t caret)
{
    caret = std::min(caret, text.size());
    while (caret > 0 && IsWordByte(static_cast<unsigned char>(text[caret - 1])))
        --caret;
    return caret;
}

}
