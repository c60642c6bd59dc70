/*
 * Follows text typed in the command palette to the commands it lists, and the result of a run to
 * what the palette shows and whether it closes. PaletteRows returns indexes into the command
 * vector, which Names turns back into names for comparison, while IsPaletteLine tells a line with
 * settings from a plain filter. PaletteMessage and PaletteClosesAfter are tried on results written
 * by hand, and the last test passes on a failure from a real Registry.
 */
#include "commands/palette.h"
#include "commands/registry.h"

#include <gtest/gtest.h>

using namespace qm::cmd;

namespace {

Command Make(const char* name, const char* title, bool readOnly = false)
{
    Command command;
    command.name = name;
    command.title = title;
    command.readOnly = readOnly;
    command.handler = [](const Args&) { return Result {}; };
    return command;
}

// The order matters: rows are indexes into this vector, and the test of the reused filter expects
// 0, 1 and 4, so new commands belong at the end.
std::vector<Command> SomeCommands()
{
    return {
        Make("pupil.next", "Next pupil"),
        Make("pupil.previous", "Previous pupil"),
        Make("section.finish", "Mark the section finished"),
        Make("info.class", "Class information", true),
        Make("view.zoom_in", "Zoom in"),
        Make("window.palette", "Command palette"),
    };
}

std::vector<std::string> Names(const std::vector<Command>& commands, const std::vector<int>& rows)
{
    std::vector<std::string> names;
    for (int row : rows)
        names.push_back(commands[(size_t)row].name);
    return names;
}

}

TEST(Palette, FiltersByEveryWordInNameAndTitle)
{
    const std::vector<Command> commands = SomeCommands();
    std::vector<std::string> all;
    for (const Command& c : commands)
        all.push_back(c.name);

    // The listed names are in the order of the commands, and line is true in just the cases whose
    // text holds an "=".
    struct Case {
        const char* text;
        std::vector<std::string> listed;
        bool line;
    };
    const Case cases[] = {
        { "next pupil", { "pupil.next" }, false },               // both words in 'pupil.next next pupil'
        { "PUPIL", { "pupil.next", "pupil.previous" }, false },  // any case, in name or title
        { "", all, false },
        { "   ", all, false },                                   // spaces alone leave no word
        { "section.finish section=2", { "section.finish" }, true }, // the setting isn't matched
        { "xyz", {}, false },
        { "xyz a=1", {}, true },
        { "a=1", all, true },                                    // its only word holds "="
        { "zoom  in", { "view.zoom_in" }, false },              // blanks in a row: empty words
        { "pal", { "window.palette" }, false },
        { "ss inf", { "info.class" }, false },                  // substrings of either part
        { "next\tpupil", {}, false },                            // only the space cuts words
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Names(commands, PaletteRows(commands, c.text)), c.listed);
        EXPECT_EQ(IsPaletteLine(c.text), c.line);
    }
}

TEST(Palette, ReusedFilterGivesTheSameRows)
{
    const std::vector<Command> commands = SomeCommands();
    PaletteFilter filter;
    std::vector<int> rows;
    PaletteRows(commands, "pupil", filter, rows);
    EXPECT_EQ(rows, (std::vector<int> { 0, 1 }));
    // Row 4 wasn't among the rows for "pupil", so a filter that only narrowed its last answer
    // would miss it. The old rows must also be replaced, not added to.
    PaletteRows(commands, "zoom", filter, rows);
    EXPECT_EQ(rows, (std::vector<int> { 4 }));
}

TEST(Palette, MessagesAndClosingAfterARun)
{
    Command change = Make("pupil.next", "Next pupil");
    Command report = Make("info.class", "Class information", true);

    EXPECT_EQ(PaletteMessage({ true, "" }), "Done.");
    EXPECT_EQ(PaletteMessage({ true, "Now on pupil 2." }), "Now on pupil 2.");
    EXPECT_EQ(PaletteMessage({ false, "No." }), "\u26A0 No.");
    // An empty message becomes "Done." whether or not the run succeeded, and a failure then only
    // gets the sign in front.
    EXPECT_EQ(PaletteMessage({ false, "" }), "\u26A0 Done.");

    EXPECT_TRUE(PaletteClosesAfter(&change, { true, "" }));
    EXPECT_TRUE(PaletteClosesAfter(&change, { true, "Now on pupil 2." }));
    EXPECT_FALSE(PaletteClosesAfter(&change, { true, "Two\nlines\n" })); // an answer stays shown
    EXPECT_FALSE(PaletteClosesAfter(&change, { false, "No." }));
    EXPECT_FALSE(PaletteClosesAfter(&report, { true, "" }));           // a read-only command
    EXPECT_FALSE(PaletteClosesAfter(nullptr, { true, "" }));           // a typed line's command gone
}

TEST(Palette, TypedLineWithAnUnknownSettingFails)
{
    Registry registry;
    for (Command& command : SomeCommands())
        ASSERT_TRUE(registry.Add(command));
    // SomeCommands gives pupil.next no settings, so any setting on the line is unknown.
    Result result = registry.RunLine("pupil.next pupil=1");
    EXPECT_FALSE(result.ok);
    std::string message = PaletteMessage(result);
    // Searching backwards from position 0 can match only at the start, so this checks the prefix
    // and leaves the rest of the wording free.
    EXPECT_EQ(message.rfind("\u26A0 There's no setting", 0), 0u) << message;
}
