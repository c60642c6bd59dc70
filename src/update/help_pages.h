#pragma once
// The help pages: their small Markdown-like format parsed into blocks and inline runs, the
// anchors of headings, the page that explains a window, and searching the pages.
// Pure logic: no ImGui, no qm::App. The pages' texts are in help_texts.cpp.
//
// A page opens with a comment giving its place in the contents and the windows it explains:
//     <!-- order: 30; section: Printing and sharing; windows: Print preview, Pages to print -->
// and goes on with headings ("#" to "###"), paragraphs, "- " and "1. " lists (indented by two
// blanks a level), "> " quotes, fenced code, tables with a "|---|" row under the header, and
// "---" rules. Inline: `code`, <kbd>keys</kbd>, **bold**, *italic* or _italic_, [text](target)
// and "\" before punctuation. Nothing nests.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qm::help {

enum class RunKind : int {
    Text = 0,
    Bold = 1,
    Italic = 2,
    Code = 3,
    Key = 4, // a key or key combination written with <kbd>
    Link = 5,
};

/// A piece of inline text of one kind.
struct Run {
    RunKind kind = RunKind::Text;
    std::string text;
    std::string target; // a Link's target: a page id with an optional "#anchor", an
                        // http(s) address or "cmd:" and a command line; else empty
};

enum class BlockKind : int {
    Heading = 0,
    Paragraph = 1,
    Bullet = 2,   // an unordered list item
    Numbered = 3, // an ordered list item
    Quote = 4,
    Code = 5,
    TableRow = 6, // one row of a table; a table's rows are consecutive blocks
    Rule = 7,
};

struct Block {
    BlockKind kind = BlockKind::Paragraph;
    int level = 0;                       // a heading's level, 1 to 3; a list item's indent
    int number = 0;                      // a numbered item's number as written
    bool header = false;                 // the table row is its table's header row
    std::vector<Run> runs;               // headings, paragraphs, list items and quotes
    std::vector<std::vector<Run>> cells; // a table row's cells, each parsed inline
    std::string code;                    // a code block's lines, joined with "\n"
    std::string anchor;                  // a heading's anchor (HeadingAnchor)
};

struct Page {
    std::string id;                   // the topic id it is opened by ("printing")
    std::string title;                // the first level-1 heading's plain text; else the id
    std::string section = "General";  // the contents group it is listed under
    int32_t order = 1000;             // its place in the contents
    std::vector<std::string> windows; // the window keys it explains, as written
    std::string text;                 // the whole source text
    std::vector<Block> blocks;
};

struct SearchHit {
    uint64_t page = 0; // index into the page list
    int32_t score = 0;
    std::string snippet;
    std::string anchor; // the heading the first match is under (its anchor), for opening the
                        // page there; empty when it comes before any heading
};

/// Where a page's text comes from. "cmd:" links run command lines, so only the program's own
/// pages may carry them: in a page from anywhere else they are read as their plain text.
enum class PageOrigin {
    BuiltIn,
    Other,
};

/// Parses one page; never fails.
[[nodiscard]] Page ParsePage(std::string_view id, std::string_view text, PageOrigin origin = PageOrigin::Other);
/// The inline runs of a text.
[[nodiscard]] std::vector<Run> ParseInline(std::string_view text);
/// One table line's cells, trimmed; "\|" stands for a "|" inside a cell.
[[nodiscard]] std::vector<std::string> SplitTableRow(std::string_view line);
/// The length of a trimmed line's list marker with its blank (2 for "- ", digits + 2 for
/// "12. "), 0 when the line isn't a list item; `ordered` and `number` (0 for bullets) are set.
[[nodiscard]] size_t ListItemPrefix(std::string_view line, bool& ordered, int& number);
/// A heading's anchor: "Crash reports" gives "crash-reports".
[[nodiscard]] std::string HeadingAnchor(std::string_view plainText);
/// The runs' texts joined, without their markers.
[[nodiscard]] std::string PlainText(const std::vector<Run>& runs);
/// The pages matching every word of the query, best first.
[[nodiscard]] std::vector<SearchHit> Search(const std::vector<Page>& pages, std::string_view query);
/// The first page whose windows list holds `key` (A to Z compared without case), or -1.
[[nodiscard]] int PageForWindow(const std::vector<Page>& pages, std::string_view key);

/// One built-in page's id and source text.
struct PageSource {
    const char* id;
    const char* text;
};
/// The program's own pages, in alphabetical order of their ids.
[[nodiscard]] const std::vector<PageSource>& BuiltinPageSources();
/// The built-in pages parsed and sorted by their order (pages of equal order keep the
/// built-in order).
[[nodiscard]] std::vector<Page> ParseBuiltinPages();

}
