// Reading AI writing answers.

#include "ai/answer_reading.h"

#include "foundation/json.h"
#include "foundation/text.h"

#include <climits>

namespace qm::ai {

namespace {

// Turns the raw text of an AI's reply into strings the program can use. CleanAnswer strips the
// wrapping first, and both parsers start from its result, then clean each JSON string or section
// again, since those can carry quotes or fences of their own. ParseVersions falls back from JSON
// to plain paragraphs, while ParseSections reads JSON only and hands each entry to
// AddSectionAnswer. MarkupTags stands apart and scans a text as it is. Nothing is shared between
// calls, and unreadable input gives an empty result rather than an error.
constexpr std::string_view kFence = "```";
constexpr std::string_view kLeftQuote = "\xE2\x80\x9C";
constexpr std::string_view kRightQuote = "\xE2\x80\x9D";

bool IsBlank(std::string_view text)
{
    return TrimmedView(text).empty();
}

// A plain range test: bytes of UTF-8 text, which can be negative as char, are just not digits.
bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

}

std::string CleanAnswer(std::string_view answer)
{
    std::string text;
    text.reserve(answer.size());
    // Line ends come first because the later steps look only for '\n'. A CR LF pair gives one line
    // feed, a lone CR gives one too.
    for (size_t i = 0; i < answer.size(); ++i) {
        if (answer[i] == '\r') {
            text += '\n';
            if (i + 1 < answer.size() && answer[i + 1] == '\n')
                ++i;
        } else {
            text += answer[i];
        }
    }
    text = TrimSpace(text);

    // The whole opening line goes, with any language word after the fence. The last fence found
    // ends the text, so remarks after it are dropped; without one, as in an answer cut short, the
    // text runs to its end.
    if (text.starts_with(kFence)) {
        size_t lineEnd = text.find('\n');
        text = lineEnd == std::string::npos ? std::string() : text.substr(lineEnd + 1);
        size_t closing = text.rfind(kFence);
        if (closing != std::string::npos)
            text.resize(closing);
        text = TrimSpace(text);
    }

    // The first line is dropped only when it is at most 89 bytes long, ends with a colon and holds
    // one of the three word pieces, so that a report's own opening line is less likely to be lost.
    size_t firstBreak = text.find('\n');
    if (firstBreak != std::string::npos && firstBreak >= 1 && firstBreak <= 89 && text[firstBreak - 1] == ':') {
        std::string first = ToLower(text.substr(0, firstBreak));
        if (first.find("here") != std::string::npos || first.find("rewrit") != std::string::npos
            || first.find("version") != std::string::npos)
            text = TrimSpace(std::string_view(text).substr(firstBreak + 1));
    }

    // The length test keeps a lone quotation mark from counting as both ends of a pair.
    if (text.size() >= 2
        && ((text.front() == '"' && text.back() == '"') || (text.front() == '\'' && text.back() == '\'')))
        text = TrimSpace(std::string_view(text).substr(1, text.size() - 2));

    // Each curly quote is 3 bytes in UTF-8, hence 6 for the pair.
    if (text.size() >= 6 && text.starts_with(kLeftQuote) && text.ends_with(kRightQuote))
        text = TrimSpace(std::string_view(text).substr(3, text.size() - 6));
    return text;
}

std::vector<std::string> ParseVersions(std::string_view answer, int count)
{
    std::string text = CleanAnswer(answer);
    std::vector<std::string> versions;

    // Cutting from the first '[' to the last ']' lets the array be found among other words. If
    // that stretch doesn't parse, or has no usable string, versions stays empty and the paragraphs
    // below are tried.
    size_t open = text.find('[');
    size_t close = text.rfind(']');
    if (open != std::string::npos && close != std::string::npos && open < close) {
        json::Value value;
        if (json::Parse(std::string_view(text).substr(open, close - open + 1), value) && value.kind == json::KindArray) {
            for (const json::Value& item : value.items) {
                if (item.kind != json::KindString || IsBlank(item.text))
                    continue;
                // A string that is only its wrapping ("\"\"") cleans to nothing: it is no
                // version, or a pupil would be given an empty text.
                std::string version = CleanAnswer(item.text);
                if (!version.empty())
                    versions.push_back(std::move(version));
            }
        }
    }

    if (versions.empty()) {
        std::string paragraph;
        // Does nothing for a blank paragraph, so several empty lines in a row add no empty
        // version.
        auto endParagraph = [&] {
            if (!IsBlank(paragraph))
                versions.push_back(paragraph);
            paragraph.clear();
        };
        size_t start = 0;
        while (start <= text.size()) {
            size_t end = text.find('\n', start);
            if (end == std::string::npos)
                end = text.size();
            std::string line = TrimSpace(std::string_view(text).substr(start, end - start));
            size_t digits = 0;
            while (digits < line.size() && IsDigit(line[digits]))
                ++digits;
            // "2) Good work" has one digit followed by ')', so it starts a new version, "Good
            // work"; "12 books" has no mark after its digits and stays an ordinary line.
            bool numbered = digits > 0 && digits < line.size() && (line[digits] == '.' || line[digits] == ')');
            if (line.empty() || numbered)
                endParagraph();
            if (numbered)
                line = TrimSpace(std::string_view(line).substr(digits + 1));
            if (!line.empty()) {
                // Lines wrapped within one paragraph are joined by a single blank.
                if (!paragraph.empty())
                    paragraph += ' ';
                paragraph += line;
            }
            start = end + 1;
        }
        // The last paragraph has no empty line after it to end it.
        endParagraph();
    }

    // Returning here when there are no versions also keeps `had` above zero for the remainder
    // below.
    if (versions.empty() || count < 0)
        return count < 0 ? std::vector<std::string>() : versions;
    size_t wanted = size_t(count);
    size_t had = versions.size();
    if (versions.size() > wanted)
        versions.resize(wanted);
    // `had` stays fixed while the list grows, so the originals repeat in turn: A, B with 5 wanted
    // gives A, B, A, B, A.
    for (size_t k = 0; versions.size() < wanted; ++k)
        versions.push_back(versions[k % had]);
    return versions;
}

void AddSectionAnswer(std::map<int, std::string>& sections, std::string_view key, std::string_view value)
{
    size_t at = 0;
    // Words before the number are skipped: "Section 12" gives 12, and "3-4" gives 3. A key without
    // digits leaves 0, which is refused below.
    while (at < key.size() && !IsDigit(key[at]))
        ++at;
    long long number = 0;
    for (; at < key.size() && IsDigit(key[at]); ++at) {
        number = number * 10 + (key[at] - '0');
        if (number > INT_MAX)
            number = INT_MAX; // saturate: once above INT_MAX it stays there
    }
    if (number < 1 || IsBlank(value))
        return;
    // A value that is only its wrapping cleans to nothing and would empty a written section.
    std::string text = CleanAnswer(value);
    if (!text.empty())
        sections[int(number)] = std::move(text);
}

std::map<int, std::string> ParseSections(std::string_view answer)
{
    std::string text = CleanAnswer(answer);
    std::map<int, std::string> sections;
    size_t brace = text.find('{');
    size_t bracket = text.find('[');
    size_t start;
    size_t end;
    // Whichever bracket opens first decides the shape, so an object whose texts hold tags such as
    // [name] is still read as an object, and an array of objects as an array.
    if (brace != std::string::npos && (bracket == std::string::npos || brace < bracket)) {
        start = brace;
        end = text.rfind('}');
    } else {
        start = bracket;
        end = text.rfind(']');
    }
    // Also covers an answer with no bracket at all, where start is npos.
    if (start == std::string::npos || end == std::string::npos || end <= start)
        return sections;
    json::Value value;
    if (!json::Parse(std::string_view(text).substr(start, end - start + 1), value))
        return sections;
    if (value.kind == json::KindObject) {
        for (size_t i = 0; i < value.keys.size(); ++i)
            AddSectionAnswer(sections, value.keys[i], value.values[i].Text());
    } else if (value.kind == json::KindArray) {
        for (const json::Value& item : value.items)
            AddSectionAnswer(sections, json::GetCopy(item, "section"), json::GetCopy(item, "text"));
    }
    return sections;
}

std::vector<std::string> MarkupTags(std::string_view text)
{
    static constexpr std::string_view kNames[] = { "name", "forename", "knownas", "surname", "fullname" };
    std::vector<std::string> tags;
    size_t open = text.find('[');
    while (open != std::string_view::npos) {
        size_t close = text.find(']', open + 1);
        if (close == std::string_view::npos)
            break;
        std::string tag = ToLower(std::string(text.substr(open + 1, close - open - 1)));
        bool listed = tag.find('/') != std::string::npos;
        for (std::string_view name : kNames)
            listed = listed || tag == name;
        if (listed)
            tags.push_back(std::move(tag));
        // The search goes on just after this '[', not after its ']', so a tag behind a stray
        // bracket is still found: "[see [name]" first gives "see [name", which isn't listed, then
        // "name".
        open = text.find('[', open + 1);
    }
    return tags;
}

}
