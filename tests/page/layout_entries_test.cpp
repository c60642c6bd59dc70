// Layout entries: both stored forms, fields, new entries, grid cell tables, layout names and
// the style entry.
#include "page/layout_entries.h"

#include "foundation/base64.h"
#include "page/grid_spec.h"
#include "page/layout_text.h"
#include "school/reply_fields.h"
#include "support/bytes.h"
#include "support/run_tool.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace qm;
using layout::Entry;

using Fields = std::vector<std::string>;

// The form in which entries store encoded text: the URL alphabet has - and _ in place of + and /,
// and without padding there is no = either. Expected values are made here directly, so they don't
// depend on the entry code being tested.
std::string Url(std::string_view text)
{
    return Base64EncodeWith(text, base64UrlAlphabet, Base64Padding::No);
}

// Builds the expected entries. The fields are taken by value and moved in, so callers can pass a
// braced list; fields[0] is the kind.
Entry Made(Fields fields, bool on = true)
{
    Entry entry;
    entry.on = on;
    entry.fields = std::move(fields);
    return entry;
}

// A text with n separators gives n + 1 pieces, so an empty text gives one empty piece and not
// none. Spaces are kept, and a comma is ordinary text when the separator is a colon.
TEST(SplitFields, EmptyPiecesKept)
{
    struct Case {
        const char* text;
        char separator;
        Fields pieces;
    } const cases[] = {
        { "", ':', { "" } },
        { "a::b", ':', { "a", "", "b" } },
        { ":", ':', { "", "" } },
        { "a,b", ':', { "a,b" } },
        { " a , b ,", ',', { " a ", " b ", "" } },
    };
    for (const Case& c : cases)
        EXPECT_EQ(SplitFields(c.text, c.separator), c.pieces) << '"' << c.text << '"';
}

// Colons separate entries, commas separate fields and a leading "*" switches an entry off. In " *
// 6 , 1 , 5 " the item is trimmed as a whole, then the star goes and the kind is trimmed. So the
// middle field keeps both its spaces, while the last has lost the one at its end.
TEST(LayoutEntries, ReadFromLayoutText)
{
    struct Case {
        const char* text;
        std::vector<Entry> entries;
    } const cases[] = {
        { "", {} },
        { " \r\n\t", {} },
        // Off entries lose their "*"; fields stay as written but for the kind.
        { "*6,1,5", { Made({ "6", "1", "5" }, false) } },
        { " * 6 , 1 , 5 ", { Made({ "6", " 1 ", " 5" }, false) } },
        // Empty items from doubled colons are skipped; empty fields are kept.
        { "1::6,,3,:8", { Made({ "1" }), Made({ "6", "", "3", "" }), Made({ "8" }) } },
        { "  : :0,0,12", { Made({ "0", "0", "12" }) } },
        { "*", { Made({ "" }, false) } },
    };
    for (const Case& c : cases)
        EXPECT_EQ(layout::ParseEntries(c.text), c.entries) << '"' << c.text << '"';
}

// Writing and reading must give back equal entries, with the switched-off state, empty fields at
// the end and unknown kinds kept. An entry the program doesn't know must not lose anything by
// being saved.
TEST(LayoutEntries, WrittenAndReadBack)
{
    // Covers an empty layout, number kinds and letter kinds. Texts with tabs, line breaks or
    // commas are put in encoded, because JoinFields has to find its separators free.
    const std::vector<std::vector<Entry>> layouts = {
        {},
        { Made({ "6", "1", "5" }, false) },
        { Made({ "1", Url("top=100\rleft=50") }), Made({ "0", "1", "12" }), Made({ "6", "1", "12", "", "0", "", "0", "0" }),
            Made({ "8" }, false), Made({ "12", "0", "3", "400", Url(layout::GridText({})), "" }) },
        { Made({ "G", "4", Url("a\tb\r\nc"), "400" }), Made({ "B" }), Made({ "x", "", "" }) },
    };
    for (const std::vector<Entry>& entries : layouts) {
        const std::string text = layout::JoinFields(entries);
        EXPECT_EQ(layout::ParseEntries(text), entries) << text;
    }
    EXPECT_EQ(layout::JoinFields({ Made({ "6", "1", "5" }, false) }), "*6,1,5");
    EXPECT_EQ(layout::JoinFields({ Made({ "1" }), Made({ "6", "", "3" }) }), "1:6,,3");

    // The same text reads as the same page parts as page layout sees them.
    const std::string advanced = "1:0,1,12:6,1,12," + Url("pre") + ",0,0," + Url("Start.") + ":2";
    // Compares parts and not text: going through entries must not change what page layout makes of
    // the definition.
    EXPECT_EQ(layout::ParseParts(layout::JoinFields(layout::ParseEntries(advanced))), layout::ParseParts(advanced));
}

TEST(LayoutEntries, FieldsReadAndSet)
{
    // By index: 0 the kind, 1 a number with spaces round it, 2 the word null, 3 an encoded text, 4
    // a number with a letter after it, 5 empty. The checks below refer to these places.
    Entry entry = Made({ "S", " 12 ", "null", Url("Hello, world: again"), "-7x", "" });
    EXPECT_EQ(entry.Int(1), 12);
    // The number is read as far as it goes: "-7x" gives -7.
    EXPECT_EQ(entry.Int(4), -7);
    EXPECT_EQ(entry.Int(5), 0);
    EXPECT_EQ(entry.Int(40), 0);  // missing
    EXPECT_EQ(entry.Int(-1), 0);
    EXPECT_EQ(entry.Text(2), ""); // "null" is no text, not the bytes it would decode to
    EXPECT_EQ(entry.Text(3), "Hello, world: again");
    EXPECT_EQ(entry.Text(40), "");

    // A plain text can't break the syntax; an encoded one keeps every character.
    entry.Set(2, "a,b:c");
    // Comma and colon each become a space, so the field stays one field when the entry is written
    // out.
    EXPECT_EQ(entry.fields[2], "a b c");
    entry.SetEncoded(7, "a,b:c d");
    // There were six fields, so setting index 7 makes it eight and leaves index 6 empty. ASSERT,
    // because the next lines read those places.
    ASSERT_EQ(entry.fields.size(), 8u);
    EXPECT_EQ(entry.fields[6], "");
    EXPECT_EQ(entry.fields[7], Url("a,b:c d"));
    // None of the separators and none of the characters special to plain base64 may appear, or the
    // field could be cut when the layout is read.
    EXPECT_EQ(entry.fields[7].find_first_of(",:=+/"), std::string::npos);
    EXPECT_EQ(entry.Text(7), "a,b:c d");
    entry.SetEncoded(7, "");
    // An empty text is stored as an empty field.
    EXPECT_EQ(entry.fields[7], "");

    // Both alphabets are read.
    EXPECT_EQ(Made({ "F", "Pj8-" }).Text(1), ">?>");
    EXPECT_EQ(Made({ "F", "Pj8+" }).Text(1), ">?>");
}

// An enciphered field as the school server writes it, made by openssl: "~" and base64 of
// AES-256-CBC of the text filled up with zero bytes, under the school's code.
std::string Encipher(std::string plain, std::string code)
{
    // Rounds the length up to whole blocks of 16 bytes, which -nopad requires. "Front page" has 10
    // bytes: (10 + 15) / 16 * 16 is 16, so six zero bytes are added. A length that is already a
    // multiple of 16 stays as it is.
    plain.resize((plain.size() + 15) / 16 * 16, '\0');
    // AES-256 takes a key of 32 bytes, so a shorter code is filled up with zero bytes and a longer
    // one would be cut.
    code.resize(32, '\0');
    test::ToolOptions options;
    // The output becomes the field itself, so messages from openssl are kept apart and shown only
    // on failure.
    options.errorsApart = true;
    // The key is passed in hexadecimal, as -K expects. -a with -A gives base64 on a single line; a
    // line break would end up inside the field.
    const test::ToolResult result = test::RunTool({ "openssl", "enc", "-aes-256-cbc", "-nopad", "-a", "-A", "-K",
                                                      test::Hex(code), "-iv", "736c617465776973652d6669656c6473" },
        plain, options);
    // EXPECT, because ASSERT can only be used in a function that returns nothing.
    EXPECT_EQ(result.exitCode, 0) << result.errors;
    return "~" + result.output;
}

TEST(LayoutEntries, EncipheredFieldsNeedTheSchoolsKey)
{
    // An enciphered value is read only with the key of the school signed in to; the program
    // holds no key of its own, so with none set it reads as no text.
    const Entry entry = Made({ "F", Encipher("Front page", "oakfield") });
    legacy::SetFieldKey("");
    EXPECT_EQ(entry.Text(1), "");
    // The field was enciphered with "oakfield", so the capital in the school's code must make no
    // difference.
    legacy::SetFieldKey("Oakfield");
    EXPECT_EQ(entry.Text(1), "Front page");
    // A wrong key must give no text at all, not the meaningless bytes that deciphering with it
    // would produce.
    legacy::SetFieldKey("elmwood");
    EXPECT_EQ(entry.Text(1), "");
    // The key is held outside the entry, so it is set back for the tests that run after this one.
    legacy::SetFieldKey("");
}

// The kind is the whole first field and capitals matter: "S" is a subject, but "s" and "SS" are
// other entries. Number kinds such as "6" count as other too, and an entry without fields must
// give an answer instead of reading a first field.
TEST(LayoutEntries, SimpleKinds)
{
    struct Case {
        Fields fields;
        int kind;
    } const cases[] = {
        { { "F" }, layout::kFrontEntry },
        { { "S", "12" }, layout::kSubjectEntry },
        { { "<" }, layout::kPreTextEntry },
        { { ">" }, layout::kPostTextEntry },
        { { "G" }, layout::kGridEntry },
        { { "B" }, layout::kPageBreakEntry },
        { { "s" }, layout::kOtherEntry },
        { { "SS" }, layout::kOtherEntry },
        { { "" }, layout::kOtherEntry },
        { {}, layout::kOtherEntry },
        { { "6" }, layout::kOtherEntry },
    };
    for (const Case& c : cases)
        EXPECT_EQ(Made(c.fields).Kind(), c.kind) << (c.fields.empty() ? "(no fields)" : c.fields[0]);
}

// The simple form has one character for the frame in front of the entries. That character is
// always used up: in "xS,12" the x gives frame 0 and in "-S,1" the minus does, with the entry
// after it still read. "7S,12" is limited to frame 2.
TEST(LayoutEntries, SimpleForm)
{
    struct Case {
        const char* text;
        int frame;
        std::vector<Entry> entries;
    } const cases[] = {
        { "", 0, {} },
        { "0", 0, {} },
        { "7S,12", 2, { Made({ "S", "12" }) } },
        { "xS,12", 0, { Made({ "S", "12" }) } },
        { "1s,12:b:*g,3", 1, { Made({ "S", "12" }), Made({ "B" }), Made({ "G", "3" }, false) } },
        { "-S,1", 0, { Made({ "S", "1" }) } },
    };
    for (const Case& c : cases) {
        const layout::SimpleLayout read = layout::ParseLayoutFile(c.text);
        EXPECT_EQ(read.frame, c.frame) << c.text;
        EXPECT_EQ(read.entries, c.entries) << c.text;
    }
    // Only the simple form makes kind letters capitals.
    EXPECT_EQ(layout::ParseLayoutFile("1s,12").entries[0].Kind(), layout::kSubjectEntry);
    // Other code relies on the number form being read as written, so here the small s stays an
    // unknown kind.
    EXPECT_EQ(layout::ParseEntries("s,12")[0].Kind(), layout::kOtherEntry);

    // Written back, the frame is one digit within 0-2.
    const std::vector<Entry> entries = { layout::NewSubjectEntry(12), Made({ "B" }), layout::NewGridEntry() };
    // A negative frame becomes 0, and a layout without entries is just the digit.
    EXPECT_EQ(layout::ItemText(-3, {}), "0");
    EXPECT_EQ(layout::ItemText(9, { Made({ "B" }) }), "2B");
    // Goes through each frame allowed, with new entries whose empty fields must come back too.
    for (int frame : { 0, 1, 2 }) {
        const layout::SimpleLayout read = layout::ParseLayoutFile(layout::ItemText(frame, entries));
        EXPECT_EQ(read.frame, frame);
        EXPECT_EQ(read.entries, entries);
    }
}

// Fixes the fields each new entry starts with, their order and their number, since readers find a
// field by its index.
TEST(LayoutEntries, NewEntries)
{
    // The default grid definition written out by hand, so a change of the defaults in GridSpec
    // shows up here.
    const std::string grid = Url("1,3,2,0,0,3,0,EEEEEE,FFFFFF,0");
    // The three arguments land in different places by kind. For 6 and 12 the second and third
    // follow the kind directly, for 9 and 10 an empty field lies between them, and 1, 2, 8, 15, 16
    // and 14 use neither. A kind without a form of its own, such as 3 or -2, gets just itself and
    // the second argument.
    struct Case {
        Entry entry;
        Fields fields;
    } const cases[] = {
        { layout::NewSubjectEntry(12), { "S", "12", "", "", "", "0", "0", "0", "0" } },
        { layout::NewSubjectEntry(-4), { "S", "-4", "", "", "", "0", "0", "0", "0" } },
        { layout::NewFrontEntry(), { "F", "", "2500", "1" } },
        { layout::NewSubjectMarkEntry(layout::SubjectMark::Pre), { "<", "0", "" } },
        { layout::NewSubjectMarkEntry(layout::SubjectMark::Post), { ">", "0", "" } },
        { layout::NewGridEntry(), { "G", "0", "", "400", grid } },
        { layout::NewSubjectEntries(0, 1, 12), { "0", "1", "12" } },
        { layout::NewSubjectEntries(5, 2, 3), { "5", "2", "3" } },
        { layout::NewSubjectEntries(1, 1, 12), { "1" } },
        { layout::NewSubjectEntries(2, 1, 12), { "2" } },
        { layout::NewSubjectEntries(8, 1, 12), { "8" } },
        { layout::NewSubjectEntries(15, 1, 12), { "15" } },
        { layout::NewSubjectEntries(16, 1, 12), { "16" } },
        { layout::NewSubjectEntries(6, 1, 12), { "6", "1", "12", "0", "0", "", "0", "0" } },
        { layout::NewSubjectEntries(9, 1, 12), { "9", "1", "", "12" } },
        { layout::NewSubjectEntries(10, 2, 12), { "10", "2", "", "12" } },
        { layout::NewSubjectEntries(11, 1, 12), { "11", "0", "2500", "" } },
        { layout::NewSubjectEntries(12, 1, 12), { "12", "1", "12", "400", grid, "" } },
        { layout::NewSubjectEntries(14, 1, 12), { "14", "80", Url("-1,-1") } },
        { layout::NewSubjectEntries(17, 1, 12), { "17", "1", "12", "", "0" } },
        { layout::NewSubjectEntries(3, 1, 12), { "3", "1" } },
        { layout::NewSubjectEntries(-2, 0, 12), { "-2", "0" } },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.entry.fields, c.fields) << c.fields[0];
        EXPECT_TRUE(c.entry.on);
        EXPECT_FALSE(c.entry.selected);
    }

    // A new advanced entry is what page layout reads for its kind.
    const std::vector<page::Part> parts = layout::ParseParts(layout::JoinFields({ layout::NewSubjectEntries(1, 0, 0),
        layout::NewSubjectEntries(12, 1, 7), layout::NewSubjectEntries(14, 0, 0), layout::NewSubjectEntries(2, 0, 0) }));
    // Returns a copy of the first part of the kind.
    auto find = [&](std::int32_t kind) {
        for (const page::Part& part : parts)
            if (part.kind == kind)
                return part;
        // Marks the test as failed but goes on, so the empty part returned after it makes the
        // checks below fail instead of crash.
        ADD_FAILURE() << "no part of kind " << kind;
        return page::Part {};
    };
    // Made by NewSubjectEntries(12, 1, 7): the second argument arrives as the frame and the third
    // as the subject, and the grid definition arrives decoded.
    const page::Part gridPart = find(page::kGridPart);
    EXPECT_EQ(gridPart.subject, 7);
    EXPECT_EQ(gridPart.frame, 1);
    EXPECT_EQ(gridPart.size, 400);
    EXPECT_EQ(gridPart.grid, layout::GridText({}));
    // Kind 14 ignores its other arguments, so the 80 and the "-1,-1" are its own starting values.
    const page::Part columns = find(page::kColumnsPart);
    EXPECT_EQ(columns.size, 80);
    EXPECT_EQ(columns.text, "-1,-1");
}

// ParseTable always gives the size asked for, limited to 1 to 30 each way: missing cells are
// filled with empty ones and extra cells are dropped. A carriage return ends a row and line feeds
// are skipped, so "a\nb\rc" gives the rows "ab" and "c".
TEST(LayoutEntries, GridCellTables)
{
    using layout::Table;
    struct Case {
        const char* text;
        int rows;
        int columns;
        Table table;
    } const cases[] = {
        { "a\tb\r\nc", 3, 3, { { "a", "b", "" }, { "c", "", "" }, { "", "", "" } } },
        { "1\t2\t3\t4\t5", 1, 3, { { "1", "2", "3" } } },
        { "a\r\nb\r\nc", 2, 1, { { "a" }, { "b" } } },
        { "", 0, -5, { { "" } } },
        // Line feeds alone don't end a row.
        { "a\nb\rc", 2, 1, { { "ab" }, { "c" } } },
    };
    for (const Case& c : cases)
        EXPECT_EQ(layout::ParseTable(c.text, c.rows, c.columns), c.table) << c.text;
    // No table is bigger than a grid can be.
    const Table huge = layout::ParseTable("a", 2000000000, 2000000000);
    // ASSERT, since the next lines read row 29. The limit also keeps a damaged size from asking
    // for an enormous amount of memory.
    ASSERT_EQ(huge.size(), 30u);
    EXPECT_EQ(huge[29].size(), 30u);
    EXPECT_EQ(huge[0][0], "a");

    // Tabs stand between cells and CR LF between rows, with nothing after the last row. The tab
    // after c is what keeps its empty neighbour.
    EXPECT_EQ(layout::TableText({ { "a", "b" }, { "c", "" } }), "a\tb\r\nc\t");
    // Tabs and line breaks inside a cell are taken out when writing, or they would read back as
    // extra cells and rows.
    EXPECT_EQ(layout::TableText({ { "a\tx", "b\r\n" } }), "ax\tb");
    EXPECT_EQ(layout::TableText({}), "");
    const Table table = { { "#800#Aspect", "Exceeding" }, { "Moving & handling", "~!7" }, { "", "=!8" } };
    EXPECT_EQ(layout::ParseTable(layout::TableText(table), 3, 2), table);
}

// Letters, digits, spaces and / _ - stay, other characters are dropped, and the ends are trimmed.
// The accented letter in the third case is two bytes in UTF-8 and both go, so no half character is
// left. A name can come out empty, which callers must expect.
TEST(LayoutEntries, CleanName)
{
    struct Case {
        const char* name;
        const char* clean;
    } const cases[] = {
        { "  Year 6 (Summer)  ", "Year 6 Summer" },
        { "KS2/Upper_juniors - 2026", "KS2/Upper_juniors - 2026" },
        { "Ysgol G\xc5\xb5yr", "Ysgol Gyr" },
        { "\t(*)\r\n", "" },
        { "", "" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(layout::CleanName(c.name), c.clean) << c.name;
}

// Gives the index of the page header that carries the style settings, or -1. Only switched-off
// entries and entries of kind 8 may come before it; any other entry that is on ends the search, as
// in the fifth case. The kind is compared without its spaces, so " 1" counts.
TEST(LayoutEntries, StyleEntry)
{
    struct Case {
        std::vector<Entry> entries;
        int style;
    } const cases[] = {
        { {}, -1 },
        { { Made({ "1" }) }, 0 },
        { { Made({ "1" }, false) }, -1 },
        { { Made({ "6", "1" }, false), Made({ "8" }), Made({ " 1", "x" }) }, 2 },
        { { Made({ "0", "1", "12" }), Made({ "1" }) }, -1 },
        { { Made({ "8" }), Made({ "6" }) }, -1 },
    };
    // The cases have no names, so the message gives the index.
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(layout::FindStyleEntry(cases[i].entries), cases[i].style) << i;
}

TEST(LayoutEntries, SetStyleText)
{
    // No style entry and no settings: nothing changes.
    std::vector<Entry> entries = { Made({ "6", "0", "12" }) };
    // Settings of spaces and line breaks only count as none, so no header is added for them.
    layout::SetStyleText(entries, " \r ");
    EXPECT_EQ(entries, std::vector<Entry> { Made({ "6", "0", "12" }) });

    // Settings on a layout that starts with a report: a page header goes in front.
    layout::SetStyleText(entries, " top=100\rleft=50\r ");
    // Also guards the reads of entries[0] and entries[1] below.
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0], Made({ "1", Url("top=100\rleft=50") }));
    // The spaces and the last carriage return round the settings are gone, while the one between
    // them stays.
    EXPECT_EQ(entries[0].Text(1), "top=100\rleft=50");
    EXPECT_EQ(entries[1], Made({ "6", "0", "12" }));

    // Page layout sees them as the header's own page settings.
    const std::vector<page::Part> parts = layout::ParseParts(layout::JoinFields(entries));
    ASSERT_FALSE(parts.empty());
    EXPECT_EQ(parts[0].kind, page::kPageHeaderPart);
    EXPECT_EQ(parts[0].text, "top=100\rleft=50");

    // Changed in place, then taken away again: the header stays, with its kind alone.
    layout::SetStyleText(entries, "top=80");
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].Text(1), "top=80");
    // A further field, to show that clearing the settings cuts the entry down to its kind and
    // doesn't just empty the text.
    entries[0].fields.push_back("extra");
    layout::SetStyleText(entries, "");
    EXPECT_EQ(entries[0], Made({ "1" }));
    // The header isn't removed with its settings, because it is a part of the page in its own
    // right.
    EXPECT_EQ(entries.size(), 2u);

    // A header after switched-off entries and page gaps is the one changed.
    std::vector<Entry> later = { Made({ "6" }, false), Made({ "8" }), Made({ "1", "old" }) };
    layout::SetStyleText(later, "a=1");
    // Still three entries: the header found at index 2 is changed and no second one is put in
    // front.
    ASSERT_EQ(later.size(), 3u);
    EXPECT_EQ(later[2], Made({ "1", Url("a=1") }));
}

}
