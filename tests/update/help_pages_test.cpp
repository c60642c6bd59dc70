// The help pages' format, the anchors of their headings, the page of a window, searching, and
// the program's own pages: their places, headings and links. The built-in pages are also kept
// parsed in tests/update/golden/help_pages.txt; run with QM_UPDATE_GOLDEN=1 to write it
// afresh (then read the difference before committing it).

#include "update/help_pages.h"

#include "app/section_fixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace qm::help;

// A run as "K:text" (T text, B bold, I italic, C code, K key, L link with "->target").
std::string Describe(const Run& run)
{
    // The enumerator's number is the index into this string, so the letters must stand in the
    // order RunKind declares its values. A value inserted in the middle of the enum shifts the
    // letters of those after it, and a value past the last letter would index beyond them.
    static const char* kinds = "TBICKL";
    std::string text = std::string(1, kinds[(int)run.kind]) + ":" + run.text;
    if (run.kind == RunKind::Link)
        text += "->" + run.target;
    return text;
}

// Brackets around each run make its edges visible, including blanks at either end: "a **bold** b"
// gives "[T:a ] [B:bold] [T: b]". Neighbouring runs of the same kind stay apart here too, and an
// empty list gives an empty string.
std::string Describe(const std::vector<Run>& runs)
{
    std::string text;
    for (const Run& run : runs)
        text += (text.empty() ? "" : " ") + ("[" + Describe(run) + "]");
    return text;
}

// A block on one line: its kind and what it holds.
std::string Describe(const Block& block)
{
    // Each case returns, so the "?" below is reached only by a kind that has no case here.
    // Changing any of these forms also changes the expected strings in the tests and the kept
    // parse.
    switch (block.kind) {
    case BlockKind::Heading:
        return "H" + std::to_string(block.level) + " #" + block.anchor + " " + Describe(block.runs);
    case BlockKind::Paragraph:
        return "P " + Describe(block.runs);
    case BlockKind::Bullet:
        return "- " + std::to_string(block.level) + " " + Describe(block.runs);
    case BlockKind::Numbered:
        // The nesting level comes before the item's number, so "10. Tenth" at the margin reads "N
        // 0 10".
        return "N " + std::to_string(block.level) + " " + std::to_string(block.number) + " " + Describe(block.runs);
    case BlockKind::Quote:
        return "> " + Describe(block.runs);
    case BlockKind::Code:
        // The code goes in as it is, newlines included, so a block of several lines also takes
        // several lines in the kept parse.
        return "C " + block.code;
    case BlockKind::TableRow: {
        // The braces keep cells apart from the bracketed runs inside them, so an empty cell still
        // shows, as "{}".
        std::string text = block.header ? "| head" : "| row";
        for (const auto& cell : block.cells)
            text += " {" + Describe(cell) + "}";
        return text;
    }
    case BlockKind::Rule:
        return "---";
    }
    return "?";
}

// Parses with a fixed id and the default origin, so command links do not appear as links in what
// this returns. The id would show only in the title, which is left out here.
std::vector<std::string> Blocks(std::string_view text)
{
    std::vector<std::string> blocks;
    // The range is a member of the temporary Page, which keeps the whole page alive until the loop
    // ends. Reaching the blocks through a function that returns a reference would not do so before
    // C++23.
    for (const Block& block : ParsePage("t", text).blocks)
        blocks.push_back(Describe(block));
    return blocks;
}

using Lines = std::vector<std::string>;

// Checks both halves of the split: what the leading comment sets on the page, and which lines are
// left over as body blocks.
TEST(HelpPageFormat, FrontMatter)
{
    struct Case {
        const char* text;
        const char* section;
        int order;
        Lines windows;
        Lines blocks;
    };
    // A missing order and an unreadable one differ: without the key the page keeps 1000, while
    // "soon" gives 0. Reading stops at the first character that does not belong to the number, so
    // "+7x" gives 7.
    const Case cases[] = {
        // No front matter: the defaults, and the first line is body.
        { "Hello\nworld", "General", 1000, {}, { "P [T:Hello world]" } },
        { "\n\n  <!-- order: 30; section: Printing and sharing; windows: Print preview, Pages to print -->\nBody",
            "Printing and sharing", 30, { "Print preview", "Pages to print" }, { "P [T:Body]" } },
        // Empty window keys dropped; an unreadable order is 0; keys in any case; repeats add.
        { "<!-- windows: Report, , Section; order: soon -->", "General", 0, { "Report", "Section" }, {} },
        { "<!-- ORDER :  -12 ; Windows: a; windows: b;nonsense; colour: red -->", "General", -12, { "a", "b" }, {} },
        { "<!-- order: +7x -->", "General", 7, {}, {} },
        // Over several lines, up to the first line holding the closer.
        { "<!--\norder: 5;\nsection: Reference\n-->\n<!-- order: 9 -->", "Reference", 5, {}, { "P [T:<!-- order: 9 -->]" } },
        // Never closed: every line is front matter.
        { "<!-- order: 3;\nsection: X", "X", 3, {}, {} },
        // Only the leading comment counts.
        { "Text\n<!-- order: 3 -->", "General", 1000, {}, { "P [T:Text <!-- order: 3 -->]" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const Page page = ParsePage("id", c.text);
        EXPECT_EQ(page.section, c.section);
        EXPECT_EQ(page.order, c.order);
        EXPECT_EQ(page.windows, c.windows);
        EXPECT_EQ(Blocks(c.text), c.blocks);
        // The page keeps its source whole, front matter included, although the blocks leave that
        // part out.
        EXPECT_EQ(page.text, c.text);
    }
}

// The title is the plain text of the first level-1 heading, wherever it stands, and the id when
// there is none. So "## Sub" before "# **Bold** title" is passed over, and the bold markers are
// dropped.
TEST(HelpPageFormat, Titles)
{
    EXPECT_EQ(ParsePage("details-page", "## Details\ntext").title, "details-page");
    EXPECT_EQ(ParsePage("x", "# A\n\n# B").title, "A");
    EXPECT_EQ(ParsePage("x", "## Sub\n# **Bold** title").title, "Bold title");
    EXPECT_EQ(ParsePage("x", "").title, "x");
}

TEST(HelpPageFormat, Blocks)
{
    struct Case {
        const char* text;
        Lines blocks;
    };
    // Headings deeper than three are held at level 3, and the blank after "#" may be missing. In
    // lists two spaces of indent make level 1 and a tab makes level 2. A dash without a blank
    // after it is no marker, so "-x" goes on with the item above.
    const Case cases[] = {
        { "#### Deep", { "H3 #deep [T:Deep]" } },
        { "#Title", { "H1 #title [T:Title]" } },
        { "## Two\r\nlines\r\nof text\r\n\r\nnext", { "H2 #two [T:Two]", "P [T:lines of text]", "P [T:next]" } },
        { "a\n---\nb\n***\n", { "P [T:a]", "---", "P [T:b]", "---" } },
        // Lists: the number as written, indent from the raw line, continuation lines.
        { "1.5 apples", { "P [T:1.5 apples]" } },
        { "3) Third\n10. Tenth\ngoes on", { "N 0 3 [T:Third]", "N 0 10 [T:Tenth goes on]" } },
        { "- one\n  - two\n\t* three\n-x", { "- 0 [T:one]", "- 1 [T:two]", "- 2 [T:three -x]" } },
        { "para\n- item", { "P [T:para]", "- 0 [T:item]" } },
        // Quotes: a quote after a paragraph is new; plain lines go on with a quote.
        { "para\n> quoted\n> more\nplain", { "P [T:para]", "> [T:quoted more plain]" } },
        { "> q\n\n> r", { "> [T:q]", "> [T:r]" } },
        // An empty quote line leaves nothing behind it to turn the next paragraph into a quote.
        { ">\n\nplain", { "P [T:plain]" } },
        // Code: as written, to the closing fence or the end of the page.
        { "```lua\n  indented\n\n**not bold**\n```\nafter", { "C   indented\n\n**not bold**", "P [T:after]" } },
        { "text\n```\n    kept\n  too", { "P [T:text]", "C     kept\n  too" } },
        { "```\n```", { "C " } },
        // Tables: the delimiter row dropped, cells trimmed, "\|" inside a cell.
        { "| a | b |\n|:--|--:|\n| 1 | 2 |\n|3|\nafter",
            { "| head {[T:a]} {[T:b]}", "| row {[T:1]} {[T:2]}", "| row {[T:3]}", "P [T:after]" } },
        { "| a \\| b |\n|---|\n| **x** |", { "| head {[T:a | b]}", "| row {[B:x]}" } },
        { "| not a table |\nplain", { "P [T:| not a table | plain]" } },
        { "| a |\n| b |", { "P [T:| a | | b |]" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The whole lists are compared, so a block too many or too few fails as well as a wrong
        // one.
        EXPECT_EQ(Blocks(c.text), c.blocks);
    }
}

TEST(HelpPageFormat, Inline)
{
    struct Case {
        const char* text;
        const char* runs;
    };
    // A marker that finds no partner stays as text, and so does one inside a word, as in "2*3*4".
    // A backslash goes only when it escapes a marker: it stays before a blank or a "q". Bold and
    // code hold plain text, so "**[x](y)**" is one bold run and no link. Blanks around a link's
    // target are trimmed.
    const Case cases[] = {
        { "plain", "[T:plain]" },
        { "a **bold** b", "[T:a ] [B:bold] [T: b]" },
        { "**word", "[T:**word]" },
        { "****", "[T:****]" },
        { "*it* and _it_", "[I:it] [T: and ] [I:it]" },
        { "snake_case_name", "[T:snake_case_name]" },
        { "2*3*4", "[T:2*3*4]" },
        { "* not*", "[T:* not*]" },
        { "\\*not italic\\*", "[T:*not italic*]" },
        { "a \\ b \\q", "[T:a \\ b \\q]" },
        { "`", "[T:`]" },
        { "`` and `a *b*`", "[C:] [T: and ] [C:a *b*]" },
        { "<kbd>Ctrl+S</kbd> saves", "[K:Ctrl+S] [T: saves]" },
        { "<kbd>open", "[T:<kbd>open]" },
        { "[AI](ai)", "[L:AI->ai]" },
        { "[x] (y)", "[T:[x] (y)]" },
        { "[page]( troubleshooting#crash-reports ).", "[L:page->troubleshooting#crash-reports] [T:.]" },
        { "[run](cmd:view.zoom percent=150)", "[L:run->cmd:view.zoom percent=150]" },
        { "[no end](x", "[T:[no end](x]" },
        { "**[x](y)**", "[B:[x](y)]" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Describe(ParseInline(c.text)), c.runs);
    }
    // PlainText joins the runs' text without adding anything. The blanks in the result come from
    // the text runs between the others, and the link's target is left out.
    EXPECT_EQ(PlainText(ParseInline("a **b** `c` <kbd>d</kbd> [e](f)")), "a b c d e");
}

// The outer bars delimit the row and make no cells of their own: "|a||" holds "a" and one empty
// cell, not two. An escaped bar at the end belongs to its cell, so "| a \|" gives "a |".
TEST(HelpPageFormat, TableRowsAndListMarkers)
{
    EXPECT_EQ(SplitTableRow("  | a | b \\| c |  "), (Lines { "a", "b | c" }));
    EXPECT_EQ(SplitTableRow("|a||"), (Lines { "a", "" }));
    EXPECT_EQ(SplitTableRow("| a \\|"), (Lines { "a |" }));
    struct Case {
        const char* line;
        // The bytes up to the item's text, with the marker's blank counted: "12. item" gives 4.
        // Zero means the line is no list item, which is also the answer for "1." with nothing
        // after it.
        size_t length;
        bool ordered;
        int number;
    };
    const Case cases[] = {
        { "- item", 2, false, 0 },
        { "* item", 2, false, 0 },
        { "12. item", 4, true, 12 },
        { "3) item", 3, true, 3 },
        { "1.5 apples", 0, false, 0 },
        { "1.", 0, false, 0 },
        { "-item", 0, false, 0 },
        { "a. item", 0, false, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // Both start at values that the cases without a number do not expect. This proves that
        // ListItemPrefix sets them to false and 0 itself, even when it returns 0, and does not
        // leave the caller's values standing.
        bool ordered = true;
        int number = -1;
        EXPECT_EQ(ListItemPrefix(c.line, ordered, number), c.length);
        EXPECT_EQ(ordered, c.ordered);
        EXPECT_EQ(number, c.number);
    }
}

// ASCII letters are lowered and digits kept, and each run of other bytes between them becomes a
// single hyphen, with none at the ends. In "Café 2" the two bytes of the accented letter and the
// blank form one such run, hence "caf-2". Links name these anchors, so a change of the rule breaks
// links as well as this test.
TEST(HelpPageFormat, Anchors)
{
    const std::pair<const char*, const char*> cases[] = {
        { "Crash reports", "crash-reports" },
        { "A new school, or a new set of reports", "a-new-school-or-a-new-set-of-reports" },
        { "\"Not saved\" or \"Changes waiting to save\"", "not-saved-or-changes-waiting-to-save" },
        { " - Leading -- and trailing - ", "leading-and-trailing" },
        { "Café 2", "caf-2" },
        { "", "" },
    };
    for (const auto& [text, anchor] : cases)
        EXPECT_EQ(HeadingAnchor(text), anchor) << text;
}

// The same text is parsed under both origins. Only a page marked BuiltIn keeps its "cmd:" links;
// elsewhere the label stays as a text run and the target is dropped. Links to other pages work in
// both.
TEST(HelpPageFormat, CommandLinksOnlyInTheProgramsOwnPages)
{
    const char* text = "[Zoom](cmd:view.zoom percent=150) and [page](printing)\n\n|a|\n|-|\n|[b](cmd:file.save)|";
    const Page own = ParsePage("x", text, PageOrigin::BuiltIn);
    EXPECT_EQ(Describe(own.blocks[0]), "P [L:Zoom->cmd:view.zoom percent=150] [T: and ] [L:page->printing]");
    // Index 2 is the body row: the paragraph is 0, the header row is 1, and the delimiter row
    // makes no block. The rule has to hold inside table cells too.
    EXPECT_EQ(Describe(own.blocks[2]), "| row {[L:b->cmd:file.save]}");
    // Leaving the origin out must not mean BuiltIn, so a caller has to ask for command links.
    const Page other = ParsePage("x", text);
    // The former link stays a run of its own and is not joined to the text after it, so two text
    // runs stand side by side.
    EXPECT_EQ(Describe(other.blocks[0]), "P [T:Zoom] [T: and ] [L:page->printing]");
    EXPECT_EQ(Describe(other.blocks[2]), "| row {[T:b]}");
}

// Gives the index of the first page in list order that names the window, so page "a" wins "Pupils"
// over page "c". Case is ignored but the rest must match exactly: two blanks in "Print  preview"
// find nothing. An empty key or no pages gives -1.
TEST(HelpPageFormat, PageForWindow)
{
    const std::vector<Page> pages = { ParsePage("a", "<!-- windows: Pupils, pupildlg -->"),
        ParsePage("b", "<!-- windows: layouts; windows: Print preview -->"), ParsePage("c", "<!-- windows: Pupils -->") };
    EXPECT_EQ(PageForWindow(pages, "Pupils"), 0);
    EXPECT_EQ(PageForWindow(pages, "PUPILDLG"), 0);
    EXPECT_EQ(PageForWindow(pages, "Layouts"), 1);
    EXPECT_EQ(PageForWindow(pages, "print preview"), 1);
    EXPECT_EQ(PageForWindow(pages, "Print  preview"), -1);
    EXPECT_EQ(PageForWindow(pages, ""), -1);
    EXPECT_EQ(PageForWindow({}, "Pupils"), -1);
}

// [SECTION] Search

std::vector<Page> SearchPages()
{
    // The pages differ in where the word stands: title, lower heading, body, or repeated without
    // blanks in between. The scores below depend on these exact texts and on the pages' order,
    // since hits name pages by index.
    return {
        ParsePage("first", "# Printing\n\nNothing else here."),
        ParsePage("second", "# Other\n\n## Printing pages\n\nprint print print"),
        ParsePage("third", "# Printing again\n\n## Printing\n\n" + std::string(12, 'x') + " print"),
        ParsePage("fourth", "# Body\n\nprintprintprintprintprintprintprintprintprintprintprintprint"),
    };
}

TEST(HelpSearch, Scores)
{
    const std::vector<Page> pages = SearchPages();
    struct Case {
        const char* query;
        std::vector<std::pair<uint64_t, int>> hits; // page and score, best first
    };
    // Headings add their 8 once, however many match: page 2 has two headings with "printing" and
    // still scores 20 + 8 = 28. For "PRINT" its one body match makes 29, and page 1 gets 8 + 3 =
    // 11. Each word of a query must be found and the scores add up, so "print nothing" gives 28 +
    // 1 = 29 and "print unheard" gives no hit.
    const Case cases[] = {
        // Title 20 (the title is also a heading: 8 more), headings 8, body occurrences up
        // to 10, overlapping ones counted.
        { "printing", { { 0, 28 }, { 2, 28 }, { 1, 8 } } },
        { "PRINT", { { 2, 29 }, { 0, 28 }, { 1, 11 }, { 3, 10 } } },
        { "again", { { 2, 28 } } },
        { "print nothing", { { 0, 29 } } },
        { "print unheard", {} },
        { "?!, --", {} },
        { "", {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        std::vector<std::pair<uint64_t, int>> got;
        for (const SearchHit& hit : Search(pages, c.query))
            got.emplace_back(hit.page, hit.score);
        // Equal scores keep page order.
        std::vector<std::pair<uint64_t, int>> expected = c.hits;
        // Only the expected hits are sorted, so the order Search returns is still put to the test.
        // The sort is stable, so rows with equal scores must be listed in page order.
        std::stable_sort(expected.begin(), expected.end(), [](auto& a, auto& b) { return a.second > b.second; });
        EXPECT_EQ(got, expected);
    }
    EXPECT_TRUE(Search({}, "print").empty());
}

TEST(HelpSearch, Snippets)
{
    struct Case {
        std::string body;
        const char* query;
        std::string snippet;
    };
    // These words take 80 bytes and "eight" starts at byte 34, so its snippet begins at the start
    // of the body. The substr of 84 below therefore takes the whole string.
    const std::string words = "one two three four five six seven eight nine ten eleven twelve thirteen fourteen";
    // "nineteen" starts at byte 116. Forty bytes back is 76, inside "fourteen", and the last blank
    // before that is at 71, so the snippet begins with "fourteen" and a leading "...". With sixty
    // letters and no blank to go back to, it begins at the start and has no leading dots.
    const Case cases[] = {
        // Within the first 40 bytes: from the start, and always "..." after.
        { "Short text here", "text", "Short text here..." },
        { words, "eight", words.substr(0, 84) + "..." },
        // Further in: from the last blank at or before 40 bytes before the hit.
        { words + " fifteen sixteen seventeen eighteen nineteen twenty twenty-one twenty-two twenty-three", "nineteen",
            "...fourteen fifteen sixteen seventeen eighteen nineteen twenty twenty-one twenty-two twenty-three..." },
        { std::string(60, 'a') + "b", "b", std::string(60, 'a') + "b..." },
        // Lines become blanks.
        { "line one\nline two", "two", "line one line two..." },
        // Found only in the title: no snippet.
        { "nothing", "only", "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        // The heading gives each page the title "Only", which is what the last case finds. Its
        // text must stay out of the snippets, which are cut from the body.
        const std::vector<Page> pages = { ParsePage("p", "# Only\n\n" + c.body) };
        const std::vector<SearchHit> hits = Search(pages, c.query);
        ASSERT_EQ(hits.size(), 1u);
        EXPECT_EQ(hits[0].snippet, c.snippet);
    }
}

TEST(HelpSearch, TheSnippetNeverEndsInHalfACharacter)
{
    // 109 ASCII bytes, then "é" (two bytes) across the 110-byte cut.
    const std::string body = "word " + std::string(104, 'x') + "\xC3\xA9 and more";
    const std::vector<Page> pages = { ParsePage("p", body) };
    const std::vector<SearchHit> hits = Search(pages, "word");
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].snippet, "word " + std::string(104, 'x') + "...");
    // UTF-8 letters stay inside words.
    EXPECT_EQ(Search({ ParsePage("p", "a café here") }, "café!").size(), 1u);
    // Accents are not folded: "café" and "cafe" are different words to the search.
    EXPECT_TRUE(Search({ ParsePage("p", "a cafe here") }, "café").empty());
}

// The earliest match in the page decides the anchor: "first second" gives "alpha", where "first"
// stands, although "second" is under "beta". A match in a heading's own text counts as under that
// heading, and a match before any heading gives an empty anchor.
TEST(HelpSearch, AHitKnowsTheHeadingItsFirstMatchIsUnder)
{
    const std::vector<Page> pages = { ParsePage("p", "# Page\n\nintro\n\n## Alpha\n\nfirst\n\n## Beta\n\nsecond word\n\n## Gamma heading") };
    const std::pair<const char*, const char*> cases[] = {
        { "second", "beta" },
        { "first second", "alpha" },
        { "intro", "page" },
        { "gamma", "gamma-heading" },
    };
    for (const auto& [query, anchor] : cases) {
        const std::vector<SearchHit> hits = Search(pages, query);
        ASSERT_EQ(hits.size(), 1u) << query;
        EXPECT_EQ(hits[0].anchor, anchor) << query;
    }
    EXPECT_EQ(Search({ ParsePage("p", "before any heading\n\n## Later") }, "before")[0].anchor, "");
}

// [SECTION] The program's own pages

struct BuiltinPage {
    int order;
    const char* id;
    const char* title;
    const char* section;
    // Compared exactly, in order and in case, with the page's front matter, though PageForWindow
    // itself ignores case.
    Lines windows;
    Lines headings; // the level-2 headings, in order
};

// The rows stand in rising order of their first value, because the test below pairs them with the
// parsed pages by index. A new page needs its row at the matching place, and a renamed level-2
// heading needs its text changed here too.
const std::vector<BuiltinPage>& ExpectedPages()
{
    static const std::vector<BuiltinPage> pages = {
        { 1, "getting-started", "Getting started", "Getting started", { "Main" }, { "The window", "Saving", "Help" } },
        { 2, "signing-in", "Signing in", "Getting started", { "signin" },
            { "The demonstration school", "Options", "Working without the internet", "Signing out" } },
        { 10, "pupil-list", "The pupil list", "Writing reports", { "Pupils", "pupildlg" },
            { "Moving between pupils", "Several pupils at once", "Sorting", "Adding and changing pupils" } },
        { 11, "writing", "Writing a report", "Writing reports", { "Report", "Section" },
            { "On the page", "Typing names and pronouns", "The right-click menu", "Undo", "Section text", "Zoom", "Grids" } },
        { 12, "markup", "Names and pronouns", "Writing reports", {},
            { "Typing", "The first mention", "Pronouns for each pupil", "Other words you can use" } },
        { 13, "editing-menu", "The right-click menu", "Writing reports", {}, {} },
        { 14, "statement-banks", "Statement banks", "Writing reports", { "Banks", "Statements", "adm_banks" },
            { "Using a statement", "Curriculum, General and Favourites", "New and your own banks", "For the administrator" } },
        { 15, "spelling", "Spelling and word choice", "Writing reports", { "Spellchecker" }, { "The Spellchecker" } },
        { 16, "batchscribe", "BatchScribe", "Writing reports", { "BatchScribe" }, {} },
        { 17, "manager", "Manager, assessments and attendance", "Writing reports", { "Manager", "Assessments", "attendance" },
            { "Manager", "Assessments", "Attendance" } },
        { 20, "ai", "AI", "AI", { "aicopy", "aireport", "assistant", "aiaccounts", "schoolai", "adm_aiactions" },
            { "The AI icon beside a section", "The AI choices", "Your access", "The AI assistant", "Accounts",
                "For the administrator" } },
        { 30, "printing", "Printing, PDFs and Word", "Printing and sharing",
            { "Print preview", "Booklet printing", "Pages to print", "Save format" },
            { "Print preview", "Printing", "PDF", "Word", "Email" } },
        { 31, "email", "Emailing reports", "Printing and sharing", { "emaildocs" }, { "Setting it up", "The email", "Sending" } },
        { 32, "history", "History and getting text back", "Printing and sharing", { "history" },
            { "Undo", "Copies on this computer", "The school server's copy", "Starting again", "If something goes wrong" } },
        { 40, "admin-school", "Setting up the school", "For the administrator",
            { "adm_school", "adm_reports", "adm_classes", "adm_subjects", "quickstart", "adm_pictures", "gdpr", "gdprimport" },
            { "A new school, or a new set of reports", "School details", "Report sets", "Classes", "Subjects", "Pictures",
                "GDPR" } },
        { 41, "admin-people", "Teachers and pupils", "For the administrator",
            { "adm_teachers", "adm_pupils", "importpupils", "csvwizard" }, { "Teachers", "Pupils", "Importing pupils" } },
        { 42, "layouts", "Layouts", "For the administrator", { "Layouts", "layouteditor", "stylewindow", "wordtpl", "layoutlibrary" },
            { "The Layouts window", "Editing a layout", "Fonts, colours and page settings", "From a Word document" } },
        { 50, "tutorials", "Tutorials", "Tutorials", { "voiceswindow", "tutorialvideo", "tutorialwatch", "tutorialrec", "followbar" },
            { "While a tutorial plays", "Follow along", "Watch an AI present one", "The voice", "Making tutorials and videos" } },
        { 60, "keyboard", "Keyboard shortcuts", "Reference", {}, { "Everywhere", "Writing", "Tutorials" } },
        { 61, "scripts-and-ai-access", "Commands, scripts and AI access", "Reference",
            { "plugins", "commandpalette", "aiaccess", "Script console" },
            { "The command palette", "Scripts and macros", "Plugins", "AI access" } },
        { 65, "updates", "Updates", "Reference", { "updates" }, { "How updates are checked" } },
        { 70, "troubleshooting", "Troubleshooting", "Reference", { "Changed by someone else", "Not saved" },
            { "\"Not saved\" or \"Changes waiting to save\"", "\"Changed by someone else\"", "A section is greyed out",
                "Pink on the page", "Names or pronouns are wrong", "Crash reports", "Getting help from us" } },
    };
    return pages;
}

TEST(HelpBuiltinPages, PlacesTitlesWindowsAndHeadings)
{
    const std::vector<Page> pages = ParseBuiltinPages();
    const std::vector<BuiltinPage>& expected = ExpectedPages();
    // Stops here when the counts differ, since the loop uses one index for both lists.
    ASSERT_EQ(pages.size(), expected.size());
    for (size_t i = 0; i < pages.size(); ++i) {
        SCOPED_TRACE(expected[i].id);
        EXPECT_EQ(pages[i].id, expected[i].id);
        EXPECT_EQ(pages[i].title, expected[i].title);
        EXPECT_EQ(pages[i].section, expected[i].section);
        EXPECT_EQ(pages[i].order, expected[i].order);
        EXPECT_EQ(pages[i].windows, expected[i].windows);
        Lines headings;
        int titles = 0;
        for (const Block& block : pages[i].blocks) {
            if (block.kind == BlockKind::Heading && block.level == 2)
                headings.push_back(PlainText(block.runs));
            // The comparison adds 1 for each level-1 heading. Exactly one is expected, as the
            // title comes from the first and a second would go unnoticed there.
            titles += block.kind == BlockKind::Heading && block.level == 1;
        }
        EXPECT_EQ(headings, expected[i].headings);
        EXPECT_EQ(titles, 1);
        EXPECT_EQ(pages[i].blocks.front().kind, BlockKind::Heading);
    }
    // Kept in alphabetical order of their ids.
    const auto& sources = BuiltinPageSources();
    // The sources go by id while the parsed pages go by their order value, so the two lists run
    // differently. The strict comparison also fails on an id that appears twice.
    for (size_t i = 1; i < sources.size(); ++i)
        EXPECT_LT(std::string(sources[i - 1].id), std::string(sources[i].id));
    // The crash-report items of the Help menu open this heading.
    const Page& troubleshooting = pages.back();
    EXPECT_TRUE(std::any_of(troubleshooting.blocks.begin(), troubleshooting.blocks.end(),
        [](const Block& block) { return block.kind == BlockKind::Heading && block.anchor == "crash-reports"; }));
}

TEST(HelpBuiltinPages, TheKeyboardPageIsTablesOfKeys)
{
    const std::vector<Page> pages = ParseBuiltinPages();
    const auto keyboard = std::find_if(pages.begin(), pages.end(), [](const Page& page) { return page.id == "keyboard"; });
    ASSERT_NE(keyboard, pages.end());
    int rows = 0;
    for (const Block& block : keyboard->blocks) {
        if (block.kind != BlockKind::TableRow || block.header)
            continue;
        ++rows;
        // Asserted before the cell is indexed. A row of the keyboard page has two cells, and the
        // first must begin with a key run.
        ASSERT_EQ(block.cells.size(), 2u);
        EXPECT_EQ(block.cells[0][0].kind, RunKind::Key) << PlainText(block.cells[0]);
    }
    // Without a least count the loop would pass on a page whose tables were no longer read as
    // tables.
    EXPECT_GE(rows, 10);
    // The updates page ends with a tip in a quote.
    const auto updates = std::find_if(pages.begin(), pages.end(), [](const Page& page) { return page.id == "updates"; });
    ASSERT_NE(updates, pages.end());
    EXPECT_EQ(updates->blocks.back().kind, BlockKind::Quote);
}

// Every link of every block, table cells included.
std::vector<std::string> LinkTargets(const Page& page)
{
    std::vector<std::string> targets;
    // A table row holds its text in cells and other blocks hold it in runs, so both are walked for
    // each block; whichever is empty adds nothing.
    const auto add = [&](const std::vector<Run>& runs) {
        for (const Run& run : runs)
            if (run.kind == RunKind::Link)
                targets.push_back(run.target);
    };
    for (const Block& block : page.blocks) {
        add(block.runs);
        for (const auto& cell : block.cells)
            add(cell);
    }
    return targets;
}

// The fixture supplies the app whose registry holds the commands. The other tests here need only
// the parser and do without it.
class HelpBuiltinLinks : public qm::test::SignedInTest { };

TEST_F(HelpBuiltinLinks, EveryLinkReachesAPageAHeadingACommandOrTheWeb)
{
    const std::vector<Page> pages = ParseBuiltinPages();
    // Filled for all pages before any link is checked, because a link may point to a page later in
    // the list. A page gets its entry through its headings, so one without headings would count as
    // unknown.
    std::map<std::string, std::set<std::string>> anchors;
    for (const Page& page : pages)
        for (const Block& block : page.blocks)
            if (block.kind == BlockKind::Heading)
                anchors[page.id].insert(block.anchor);

    std::map<std::string, std::set<std::string>> topicLinks;
    for (const Page& page : pages) {
        for (const std::string& target : LinkTargets(page)) {
            SCOPED_TRACE(page.id + " -> " + target);
            // rfind with position 0 tests only the start of the string. Web links are accepted by
            // their prefix alone and are not opened.
            if (target.rfind("http://", 0) == 0 || target.rfind("https://", 0) == 0)
                continue;
            if (target.rfind("cmd:", 0) == 0) {
                // The line's first word names a registered command.
                const std::string line = target.substr(4);
                // "view.zoom percent=150" gives "view.zoom". Without a blank, find returns npos
                // and the whole line is the name. The arguments are not checked.
                const std::string name = line.substr(0, line.find(' '));
                EXPECT_NE(app.registry.Find(name), nullptr);
                continue;
            }
            const size_t hash = target.find('#');
            // With no "#" the whole target is the id. A link to a heading on the same page must
            // still name that page, since "#heading" alone leaves an empty id, which is not in the
            // map.
            const std::string id = target.substr(0, hash);
            // Ends the test at an unknown page. Going on would let the subscript below add an
            // empty entry for it.
            ASSERT_TRUE(anchors.count(id));
            if (hash != std::string::npos)
                EXPECT_TRUE(anchors[id].count(target.substr(hash + 1)));
            topicLinks[page.id].insert(id);
        }
    }
    // The links between pages that readers rely on.
    const std::map<std::string, std::set<std::string>> expected = {
        { "getting-started", { "pupil-list", "writing", "statement-banks", "tutorials", "keyboard" } },
        { "writing", { "markup", "ai", "editing-menu" } },
        { "editing-menu", { "ai", "history", "markup" } },
        { "printing", { "email" } },
        { "troubleshooting", { "history", "markup" } },
    };
    for (const auto& [from, to] : expected)
        for (const std::string& id : to)
            EXPECT_TRUE(topicLinks[from].count(id)) << from << " -> " << id;
}

// Catches any change in how the built-in pages are parsed, including details the tests above do
// not look at, such as inline runs and list levels.
TEST(HelpBuiltinPages, ReadAsKept)
{
    std::ostringstream dump;
    for (const Page& page : ParseBuiltinPages()) {
        dump << "== " << page.id << " | " << page.title << " | " << page.section << " | " << page.order << " |";
        for (const std::string& window : page.windows)
            dump << " " << window << ";";
        dump << "\n";
        for (const Block& block : page.blocks)
            dump << Describe(block) << "\n";
    }
    // Built from the source directory, so the file is found whatever directory the test runs in.
    const std::filesystem::path kept = std::filesystem::path(QM_SOURCE_DIR) / "tests/update/golden/help_pages.txt";
    // Only the exact value "1" writes the file. The same run then reads it back and compares, so
    // an updating run passes once the file has been written.
    if (const char* update = std::getenv("QM_UPDATE_GOLDEN"); update && std::string(update) == "1") {
        std::filesystem::create_directories(kept.parent_path());
        // The stream is a temporary and closes at the end of this statement, so the text is on
        // file before it is read below. Binary mode keeps "\n" as it is on every platform.
        std::ofstream(kept, std::ios::binary) << dump.str();
    }
    std::ifstream in(kept, std::ios::binary);
    ASSERT_TRUE(in) << "no kept parse " << kept << " (run with QM_UPDATE_GOLDEN=1 to write it)";
    std::stringstream keptText;
    keptText << in.rdbuf();
    std::istringstream a(keptText.str());
    std::istringstream b(dump.str());
    std::string lineA;
    std::string lineB;
    // Both sides are read in step until both have ended, so extra lines at the end of either one
    // are found too.
    for (int line = 1;; ++line) {
        const bool moreA = (bool)std::getline(a, lineA);
        const bool moreB = (bool)std::getline(b, lineB);
        if (!moreA && !moreB)
            break;
        // "(end)" stands in for the side that has run out. The assert stops at the first
        // difference, because one added line would make the lines after it differ as well.
        ASSERT_EQ(moreB ? lineB : "(end)", moreA ? lineA : "(end)") << "line " << line << " of " << kept;
    }
}

}
