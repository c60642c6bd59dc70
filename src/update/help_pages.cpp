/*
 * Turns help texts written in a small Markdown dialect into pages of blocks and inline runs, and
 * searches those pages. ParsePage takes a text line by line: the leading comment gives the page's
 * settings, and wrapped lines collect in a Gathering until a blank line or another kind of block
 * flushes them through ParseInline. Search rebuilds plain text from the finished blocks on each
 * call, so it needs no index kept in step with the pages. No state is shared between calls;
 * results are returned by value.
 */
#include "update/help_pages.h"

#include "foundation/text.h"

#include <algorithm>
#include <climits>

namespace qm::help {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
// Plain byte ranges, so the locale has no say and the bytes of a non-ASCII UTF-8 character count
// as neither letter nor digit.
bool IsAsciiAlnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
// The four ranges are the printable ASCII characters around the digits and letters; these are what
// a backslash can escape in ParseInline.
bool IsAsciiPunct(char c) { return (c >= 33 && c <= 47) || (c >= 58 && c <= 64) || (c >= 91 && c <= 96) || (c >= 123 && c <= 126); }

// Trimming as the rest of the program trims (blank, tab, CR, LF and the other C-locale spaces).
std::string_view Trim(std::string_view text) { return TrimmedView(text); }

// substr shortens the count to what is there, so a text shorter than the prefix compares unequal
// and needs no length check.
bool StartsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// The lines of a text cut at "\n", each without the "\r" that may end it.
std::vector<std::string_view> CutLines(std::string_view text)
{
    std::vector<std::string_view> lines;
    size_t start = 0;
    // With "<=" a text ending in "\n" yields a last empty line, and an empty text yields one:
    // "a\r\nb\n" gives "a", "b" and "". The loop ends because start then becomes size + 1.
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

// A decimal integer after leading blanks with an optional sign; 0 when there are no digits,
// held inside the 32-bit range.
int32_t ReadOrder(std::string_view text)
{
    size_t at = 0;
    while (at < text.size() && IsBlank(text[at]))
        ++at;
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-'))
        negative = text[at++] == '-';
    int64_t value = 0;
    // Held at 2147483648, one above INT32_MAX, so that the smallest negative number can still be
    // reached and no run of digits overflows the 64-bit value. The clamp below brings a positive
    // one back into range.
    for (; at < text.size() && IsDigit(text[at]); ++at)
        value = std::min<int64_t>(value * 10 + (text[at] - '0'), int64_t(INT32_MAX) + 1);
    if (negative)
        value = -value;
    return (int32_t)std::clamp<int64_t>(value, INT32_MIN, INT32_MAX);
}

// Reads "key: value" items parted by ";", as in "order: 3; section: Basics; windows: Report,
// Pupils". Only ";" ends an item, a line break doesn't: "order: 3" with "section: Basics" on the
// next line and no ";" between sets the order alone. Items without a colon and unknown keys are
// skipped. A repeated order or section replaces the earlier one, while repeated windows add up.
void ReadFrontMatter(std::string_view comment, Page& page)
{
    size_t start = 0;
    while (start <= comment.size()) {
        size_t end = comment.find(';', start);
        if (end == std::string_view::npos)
            end = comment.size();
        const std::string_view item = comment.substr(start, end - start);
        start = end + 1;
        // The first colon parts key from value, so a value may hold further colons.
        const size_t colon = item.find(':');
        if (colon == std::string_view::npos)
            continue;
        const std::string key = ToLower(std::string(Trim(item.substr(0, colon))));
        const std::string_view value = Trim(item.substr(colon + 1));
        if (key == "order") {
            page.order = ReadOrder(value);
        } else if (key == "section") {
            page.section = std::string(value);
        } else if (key == "windows") {
            size_t from = 0;
            while (from <= value.size()) {
                size_t comma = value.find(',', from);
                if (comma == std::string_view::npos)
                    comma = value.size();
                const std::string_view window = Trim(value.substr(from, comma - from));
                // Empty names from a doubled or trailing comma are dropped, so PageForWindow can't
                // match an empty key through them.
                if (!window.empty())
                    page.windows.emplace_back(window);
                from = comma + 1;
            }
        }
    }
}

bool IsDelimiterRow(std::string_view trimmed)
{
    // Without this test an empty line, or one of bars alone, would pass the check below.
    if (trimmed.find('-') == std::string_view::npos)
        return false;
    return std::all_of(trimmed.begin(), trimmed.end(), [](char c) { return c == '|' || c == '-' || c == ':' || IsBlank(c); });
}

// The width of a line's leading white space: a blank counts 1, a tab 4.
int IndentWidth(std::string_view line)
{
    int width = 0;
    for (char c : line) {
        if (c == ' ')
            width += 1;
        else if (c == '\t')
            width += 4;
        else
            break;
    }
    return width;
}

// Turns "cmd:" links into plain text, keeping their label readable. ParseInline has trimmed the
// target already, so blanks before "cmd:" make no difference.
void DropCommandLinks(std::vector<Run>& runs)
{
    for (Run& run : runs) {
        if (run.kind == RunKind::Link && StartsWith(run.target, "cmd:")) {
            run.kind = RunKind::Text;
            run.target.clear();
        }
    }
}

// Gathers the text of one paragraph, list item or quote until a block is made of it.
struct Gathering {
    std::string text;
    BlockKind kind = BlockKind::Paragraph;
    int level = 0;
    int number = 0;

    // Makes a block of the gathered text, or none if it is blank, and starts afresh. It has to run
    // before any other block is appended, or the text gathered earlier would land after that
    // block.
    void Flush(std::vector<Block>& blocks)
    {
        const std::string_view trimmed = Trim(text);
        if (!trimmed.empty()) {
            Block block;
            block.kind = kind;
            block.level = level;
            block.number = number;
            block.runs = ParseInline(trimmed);
            blocks.push_back(std::move(block));
        }
        // Back to a paragraph even when nothing was gathered: an empty ">" line followed by a
        // blank one would otherwise turn the next paragraph into a quote.
        kind = BlockKind::Paragraph;
        level = 0;
        number = 0;
        text.clear();
    }
    // The blank joins wrapped lines: "one" and "two" become " one two", and Flush trims the front.
    // Inline markup is parsed only after the joining, so it may span lines.
    void Add(std::string_view more)
    {
        text += ' ';
        text += more;
    }
};

}

// One pass from left to right in which the first marker that has its closing partner wins:
// "**Save** now" gives Bold "Save" and Text " now". Runs don't nest; what stands between the
// markers is taken literally, backslashes included. A marker without a partner falls through to
// the bottom of the loop and stays as ordinary text.
std::vector<Run> ParseInline(std::string_view text)
{
    std::vector<Run> runs;
    std::string plain;
    // Called before a marked run is added, so that the runs keep the order of the text. The clear
    // is needed because a moved-from string has no specified content.
    const auto flushPlain = [&] {
        if (plain.empty())
            return;
        runs.push_back(Run { RunKind::Text, std::move(plain), {} });
        plain.clear();
    };
    const auto add = [&](RunKind kind, std::string_view inside, std::string_view target = {}) {
        flushPlain();
        runs.push_back(Run { kind, std::string(inside), std::string(target) });
    };

    size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c == '\\') {
            // Tested before the markers, so an escaped one can't open a run. Only punctuation is
            // escaped: "\*" gives "*", while "C:\temp" keeps its backslash.
            if (i + 1 < text.size() && IsAsciiPunct(text[i + 1])) {
                plain += text[i + 1];
                i += 2;
            } else {
                plain += c;
                ++i;
            }
            continue;
        }
        if (c == '`') {
            const size_t close = text.find('`', i + 1);
            if (close != std::string_view::npos) {
                add(RunKind::Code, text.substr(i + 1, close - i - 1));
                i = close + 1;
                continue;
            }
        }
        if (StartsWith(text.substr(i), "<kbd>")) {
            const size_t close = text.find("</kbd>", i + 5);
            if (close != std::string_view::npos) {
                add(RunKind::Key, text.substr(i + 5, close - i - 5));
                i = close + 6;
                continue;
            }
        }
        if (StartsWith(text.substr(i), "**")) {
            // The search starts at i + 3 to leave at least one character inside, so "****" isn't
            // an empty bold run.
            const size_t close = text.find("**", i + 3);
            if (close != std::string_view::npos) {
                add(RunKind::Bold, text.substr(i + 2, close - i - 2));
                i = close + 2;
                continue;
            }
        }
        // The opener may not follow a letter or digit, nor the closer stand before one, so
        // "snake_case_name" and "2*3*4" stay plain. Only the next same character is tried as the
        // closer; if it doesn't fit, the opener is plain text.
        if ((c == '*' || c == '_') && i + 1 < text.size() && !IsBlank(text[i + 1])
            && (i == 0 || !IsAsciiAlnum(text[i - 1]))) {
            const size_t close = text.find(c, i + 1);
            if (close != std::string_view::npos && close >= i + 2
                && (close + 1 == text.size() || !IsAsciiAlnum(text[close + 1]))) {
                add(RunKind::Italic, text.substr(i + 1, close - i - 1));
                i = close + 1;
                continue;
            }
        }
        if (c == '[') {
            const size_t close = text.find(']', i + 1);
            if (close != std::string_view::npos && close + 1 < text.size() && text[close + 1] == '(') {
                // The first ")" ends the target, so a target can't contain one.
                const size_t end = text.find(')', close + 2);
                if (end != std::string_view::npos) {
                    add(RunKind::Link, text.substr(i + 1, close - i - 1), Trim(text.substr(close + 2, end - close - 2)));
                    i = end + 1;
                    continue;
                }
            }
        }
        plain += c;
        ++i;
    }
    flushPlain();
    return runs;
}

// Cuts a table row into trimmed cells; the outer bars are optional. "| a | b\|c |" gives "a" and
// "b|c".
std::vector<std::string> SplitTableRow(std::string_view line)
{
    std::string_view row = Trim(line);
    if (!row.empty() && row.front() == '|')
        row.remove_prefix(1);
    // A last "|" written as "\|" belongs to the last cell.
    if (!row.empty() && row.back() == '|' && !(row.size() >= 2 && row[row.size() - 2] == '\\'))
        row.remove_suffix(1);
    std::vector<std::string> cells;
    std::string cell;
    for (size_t i = 0; i < row.size(); ++i) {
        // Only "\|" is resolved here. Other backslashes stay in the cell for ParseInline, which
        // would otherwise take an escaped marker for a real one.
        if (row[i] == '\\' && i + 1 < row.size() && row[i + 1] == '|') {
            cell += '|';
            ++i;
        } else if (row[i] == '|') {
            cells.emplace_back(Trim(cell));
            cell.clear();
        } else {
            cell += row[i];
        }
    }
    // Added even when empty, so a row has at least one cell.
    cells.emplace_back(Trim(cell));
    return cells;
}

// Returns how many bytes the marker takes, or 0 when the line is no list item. The line must come
// without its indent. "- Save" gives 2; "12) Save" gives 4 with ordered set and number 12.
size_t ListItemPrefix(std::string_view line, bool& ordered, int& number)
{
    ordered = false;
    number = 0;
    if (line.size() > 2 && (line[0] == '-' || line[0] == '*') && line[1] == ' ')
        return 2;
    size_t digits = 0;
    while (digits < line.size() && IsDigit(line[digits]))
        ++digits;
    // Digits, "." or ")", a blank and some text: "1.5 apples" is no item.
    if (digits == 0 || digits + 2 >= line.size() || (line[digits] != '.' && line[digits] != ')') || line[digits + 1] != ' ')
        return 0;
    int64_t value = 0;
    // Held at INT32_MAX, so a long row of digits can't overflow.
    for (size_t i = 0; i < digits; ++i)
        value = std::min<int64_t>(value * 10 + (line[i] - '0'), INT32_MAX);
    ordered = true;
    number = (int)value;
    return digits + 2;
}

// Makes the name that "#..." in a topic refers to: "Printing & paper" becomes "printing-paper". A
// run of blanks and hyphens gives one hyphen, with none at either end; other characters are
// dropped. Headings with the same words get the same anchor, and one without ASCII letters or
// digits gets an empty one.
std::string HeadingAnchor(std::string_view plainText)
{
    std::string anchor;
    for (char c : plainText) {
        if (IsAsciiAlnum(c)) {
            anchor += (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
        } else if (IsBlank(c) || c == '-') {
            if (!anchor.empty() && anchor.back() != '-')
                anchor += '-';
        }
    }
    while (!anchor.empty() && anchor.back() == '-')
        anchor.pop_back();
    return anchor;
}

// Joined without separators, because the runs carry their own blanks.
std::string PlainText(const std::vector<Run>& runs)
{
    std::string text;
    for (const Run& run : runs)
        text += run.text;
    return text;
}

// Builds a page from its source. The order of the tests in the main loop decides what a line is,
// and a line that fits none of them is paragraph text. The title is the first "#" heading that has
// text, else the id.
Page ParsePage(std::string_view id, std::string_view text, PageOrigin origin)
{
    Page page;
    page.id = std::string(id);
    page.text = std::string(text);

    const std::vector<std::string_view> lines = CutLines(text);
    size_t at = 0;
    while (at < lines.size() && Trim(lines[at]).empty())
        ++at;

    // Front matter: the leading comment only.
    if (at < lines.size() && StartsWith(Trim(lines[at]), "<!--")) {
        std::string comment;
        // The comment's lines are used up to the one holding "-->", and anything after it on that
        // line is dropped. Without a "-->" the comment takes the whole text and the page has no
        // blocks.
        for (; at < lines.size(); ++at) {
            if (!comment.empty())
                comment += '\n';
            comment += lines[at];
            if (lines[at].find("-->") != std::string_view::npos) {
                ++at;
                break;
            }
        }
        const size_t open = comment.find("<!--") + 4;
        const size_t close = comment.find("-->", open);
        ReadFrontMatter(std::string_view(comment).substr(open, close == std::string::npos ? std::string::npos : close - open), page);
    }

    Gathering gathering;
    std::vector<Block>& blocks = page.blocks;
    while (at < lines.size()) {
        const std::string_view raw = lines[at];
        const std::string_view t = Trim(raw);
        ++at;
        if (t.empty()) {
            gathering.Flush(blocks);
            continue;
        }
        if (StartsWith(t, "```")) {
            gathering.Flush(blocks);
            Block block;
            block.kind = BlockKind::Code;
            // A flag rather than a test for empty code, so that an empty first line in the block
            // keeps its line break.
            bool first = true;
            for (; at < lines.size(); ++at) {
                if (StartsWith(Trim(lines[at]), "```")) {
                    ++at;
                    break;
                }
                if (!first)
                    block.code += '\n';
                // The raw line, not the trimmed one, keeps the code's indentation. A block without
                // a closing fence runs to the end of the page.
                block.code += lines[at];
                first = false;
            }
            blocks.push_back(std::move(block));
            continue;
        }
        if (t == "---" || t == "***") {
            gathering.Flush(blocks);
            Block block;
            block.kind = BlockKind::Rule;
            blocks.push_back(std::move(block));
            continue;
        }
        if (t.front() == '#') {
            gathering.Flush(blocks);
            size_t hashes = 0;
            while (hashes < t.size() && t[hashes] == '#')
                ++hashes;
            Block block;
            block.kind = BlockKind::Heading;
            // "#### Notes" is shown at level 3; the title test below uses the uncapped count.
            block.level = (int)std::min<size_t>(hashes, 3);
            block.runs = ParseInline(Trim(t.substr(hashes)));
            const std::string plain = PlainText(block.runs);
            block.anchor = HeadingAnchor(plain);
            if (hashes == 1 && page.title.empty())
                page.title = plain;
            blocks.push_back(std::move(block));
            continue;
        }
        if (t.front() == '>') {
            // Quote lines in a row join into one block, while a paragraph or list item before them
            // is closed first. The kind is set after Flush, which resets it.
            if (gathering.kind != BlockKind::Quote)
                gathering.Flush(blocks);
            gathering.kind = BlockKind::Quote;
            gathering.Add(Trim(t.substr(1)));
            continue;
        }
        // `at` is already past the current line, so this looks one line ahead. A line starting
        // with "|" but with no delimiter row below it is ordinary text.
        if (t.front() == '|' && at < lines.size() && IsDelimiterRow(Trim(lines[at]))) {
            gathering.Flush(blocks);
            const auto addRow = [&](std::string_view line, bool header) {
                Block block;
                block.kind = BlockKind::TableRow;
                block.header = header;
                for (const std::string& cell : SplitTableRow(line))
                    block.cells.push_back(ParseInline(cell));
                blocks.push_back(std::move(block));
            };
            addRow(t, true);
            ++at; // the delimiter row
            while (at < lines.size() && StartsWith(Trim(lines[at]), "|"))
                addRow(lines[at++], false);
            continue;
        }
        bool ordered = false;
        int number = 0;
        if (const size_t marker = ListItemPrefix(t, ordered, number); marker > 0) {
            gathering.Flush(blocks);
            gathering.kind = ordered ? BlockKind::Numbered : BlockKind::Bullet;
            // Taken from the raw line, since the trimmed one has lost its indent. Two blanks make
            // a level: 4 blanks or one tab give level 2, 3 blanks give level 1.
            gathering.level = IndentWidth(raw) / 2;
            gathering.number = number;
            gathering.text = std::string(t.substr(marker));
            continue;
        }
        // Continues whatever is open, be it paragraph, list item or quote: "- one" followed by "
        // two" is a single item "one two".
        gathering.Add(t);
    }
    gathering.Flush(blocks);
    if (page.title.empty())
        page.title = page.id;

    // Command links work only in built-in pages. Runs live both in a block and in its table cells,
    // so both are gone through; a new place for runs would have to be added here.
    if (origin != PageOrigin::BuiltIn) {
        for (Block& block : blocks) {
            DropCommandLinks(block.runs);
            for (auto& cell : block.cells)
                DropCommandLinks(cell);
        }
    }
    return page;
}

namespace {

// Occurrences of `word` in `text`, each searched from one byte after the one before, at
// most `cap`.
int CountOccurrences(std::string_view text, std::string_view word, int cap)
{
    int count = 0;
    for (size_t at = text.find(word); at != std::string_view::npos && count < cap; at = text.find(word, at + 1))
        ++count;
    return count;
}

// Cuts the query into lower-case words: "Don't print, PDF" gives "don't", "print" and "pdf".
std::vector<std::string> QueryWords(std::string_view query)
{
    std::vector<std::string> words;
    std::string word;
    for (char c : query) {
        const unsigned char u = (unsigned char)c;
        // Bytes from 128 up belong to non-ASCII UTF-8 characters; keeping them stops such a letter
        // from splitting a word.
        if (IsAsciiAlnum(c) || c == '\'' || u >= 128) {
            word += (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
        } else if (!word.empty()) {
            words.push_back(std::move(word));
            word.clear();
        }
    }
    if (!word.empty())
        words.push_back(std::move(word));
    return words;
}

// The most bytes of body text in a snippet, its dots not counted.
constexpr size_t kSnippetBytes = 110;
// A match further in than this has its snippet begin at a blank at least this many bytes before
// it.
constexpr size_t kSnippetLead = 40;

// Cuts a piece of the body around the match at `first`; the body mustn't be empty. With a match at
// 100 the search for a blank goes back from 60, and a blank at 57 makes the cut cover bytes 57 to
// 166. If no blank is found, the snippet begins at the start of the body.
std::string Snippet(std::string_view body, size_t first)
{
    size_t start = 0;
    if (first > kSnippetLead) {
        // `first` was found in the lower-cased copy, so it is held inside this text before being
        // used as an index.
        const size_t from = std::min(body.size() - 1, first - kSnippetLead);
        for (size_t i = from + 1; i-- > 0;) {
            if (IsBlank(body[i])) {
                start = i;
                break;
            }
        }
    }
    size_t length = std::min(kSnippetBytes, body.size() - start);
    // Never half a character: the cut moves back to where a UTF-8 character begins.
    while (length > 0 && start + length < body.size() && ((unsigned char)body[start + length] & 0xC0) == 0x80)
        --length;
    std::string cut(body.substr(start, length));
    // The body has a line break after each block, and a snippet is a single line.
    std::replace(cut.begin(), cut.end(), '\n', ' ');
    std::string snippet = start != 0 ? "..." : "";
    snippet += Trim(cut);
    snippet += "...";
    return snippet;
}

}

// Finds the pages that contain every word of the query, best first. A word scores 20 in the title,
// 8 in the headings and 1 for each occurrence in the body up to 10: in the title, a heading and
// three times in the body it makes 31. Words match inside longer ones, so "print" finds
// "printing". A query without words gives no hits.
std::vector<SearchHit> Search(const std::vector<Page>& pages, std::string_view query)
{
    std::vector<SearchHit> hits;
    const std::vector<std::string> words = QueryWords(query);
    if (words.empty())
        return hits;
    for (size_t index = 0; index < pages.size(); ++index) {
        const Page& page = pages[index];
        std::string headings;
        std::string body;
        // Where each heading's part of the body begins, and where its line is in headings.
        std::vector<std::pair<size_t, size_t>> parts;
        // Runs parallel to parts, entry for entry. The pointers lead into the caller's pages,
        // which don't change during the call.
        std::vector<const std::string*> anchors;
        for (const Block& block : page.blocks) {
            if (block.kind == BlockKind::Heading) {
                parts.emplace_back(body.size(), headings.size());
                anchors.push_back(&block.anchor);
                headings += PlainText(block.runs);
                headings += '\n';
                continue;
            }
            if (block.kind == BlockKind::Code) {
                body += block.code;
            } else {
                body += PlainText(block.runs);
                for (const auto& cell : block.cells) {
                    // Keeps the words of neighbouring cells apart, or a search could match across
                    // the border.
                    body += ' ';
                    body += PlainText(cell);
                }
            }
            body += '\n';
        }
        const std::string title = ToLower(page.title);
        // The offsets in parts were taken before lowering and are compared with positions found
        // afterwards, which relies on ToLower keeping the number of bytes.
        headings = ToLower(std::move(headings));
        const std::string lowerBody = ToLower(body);

        int32_t score = 0;
        bool all = true;
        size_t first = std::string::npos;
        size_t firstHeading = std::string::npos;
        for (const std::string& word : words) {
            int wordScore = 0;
            if (title.find(word) != std::string::npos)
                wordScore += 20;
            if (headings.find(word) != std::string::npos)
                wordScore += 8;
            wordScore += CountOccurrences(lowerBody, word, 10);
            if (wordScore == 0) {
                all = false;
                break;
            }
            score += wordScore;
            // npos is the largest size_t, so a word that isn't in the body leaves the minimum
            // alone.
            first = std::min(first, lowerBody.find(word));
            firstHeading = std::min(firstHeading, headings.find(word));
        }
        if (!all)
            continue;
        SearchHit hit;
        hit.page = index;
        hit.score = score;
        if (first != std::string::npos)
            hit.snippet = Snippet(body, first);
        // The heading over the first match in the body, else the first heading matched.
        for (size_t part = parts.size(); (first != std::string::npos || firstHeading != std::string::npos) && part-- > 0;) {
            // Walking back from the last heading, the first that begins at or before the match is
            // the one over it: with headings at 0, 120 and 300, a match at 150 belongs to the
            // second. A match above the first heading leaves the anchor empty.
            if (first != std::string::npos ? parts[part].first <= first : parts[part].second <= firstHeading) {
                hit.anchor = *anchors[part];
                break;
            }
        }
        hits.push_back(std::move(hit));
    }
    // Stable, so pages with equal scores keep the order of the page list.
    std::stable_sort(hits.begin(), hits.end(), [](const SearchHit& a, const SearchHit& b) { return a.score > b.score; });
    return hits;
}

// The index of the first page whose "windows" setting names the key, or -1. When several pages
// name the same window, the order of the list decides.
int PageForWindow(const std::vector<Page>& pages, std::string_view key)
{
    for (size_t i = 0; i < pages.size(); ++i) {
        for (const std::string& window : pages[i].windows) {
            if (EqualsIgnoringCase(window, key))
                return (int)i;
        }
    }
    return -1;
}

std::vector<Page> ParseBuiltinPages()
{
    std::vector<Page> pages;
    for (const PageSource& source : BuiltinPageSources())
        pages.push_back(ParsePage(source.id, source.text, PageOrigin::BuiltIn));
    // Stable, so pages with the same order number stay as the sources list them.
    std::stable_sort(pages.begin(), pages.end(), [](const Page& a, const Page& b) { return a.order < b.order; });
    return pages;
}

}
