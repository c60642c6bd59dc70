// The main command table: every command in its place with its title, shortcut, settings,
// flags and availability; registering again; running commands for the person.
#include "app/section_fixture.h"

#include "commands/command_line.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using namespace qm;
using qm::test::SignedInTest;

// Settings written as name:kind:required:default:minimum:maximum:choices, joined by ";".
// P and S stand for the shared pupil and section settings of the test class (5 pupils; the
// layouts have 4 and 2 sections).
constexpr const char* P = "pupil:0:0::1:5:";
// The maximum is 4, the larger of the two layouts' section counts, so a pupil on the smaller
// layout can still pass this range with a number their own report doesn't have. The command then
// has to refuse it itself.
constexpr const char* S = "section:0:0::1:4:";

// One expected command. The settings are a std::string because Join builds them at run time; the
// other texts point at literals, which live as long as the program.
struct Row {
    const char* name;
    const char* title;
    const char* shortcut;
    std::string params;
    bool recordable;
    bool opensWindow;
    bool readOnly;
    // Each word here except "own" must be a key in the reasons of every state in
    // AvailabilityChains, which looks it up with at() and so throws on an unknown one.
    const char* chain; // always, signed, class, current, class+current, add, change; own: a check of
                       // its own (whether a macro is being recorded), tested with the macros
};

// Puts settings together in the form Describe writes: Join({ P, S }) gives
// "pupil:0:0::1:5:;section:0:0::1:4:".
std::string Join(std::initializer_list<std::string> parts)
{
    std::string out;
    // The separator depends on whether anything has been written yet, so none comes before the
    // first part or after the last.
    for (const std::string& part : parts)
        out += (out.empty() ? "" : ";") + part;
    return out;
}

// The rows stand in the order of registration, because EveryCommandInItsPlace compares them by
// position. A new command needs its row at the same place as in the registry.
const std::vector<Row>& ExpectedTable()
{
    // Built on the first call and kept, so the returned reference stays valid for each test that
    // uses it. The three numbers after the settings are recordable, opensWindow and readOnly, in
    // that order. A setting that isn't given bounds of its own here shows -1e+09 and 1e+09, and a
    // required one has an empty default.
    static const std::vector<Row> rows = {
        { "pupil.next", "Next pupil", "Ctrl+PgDn", "", 1, 0, 0, "class" },
        { "pupil.previous", "Previous pupil", "Ctrl+PgUp", "", 1, 0, 0, "class" },
        { "help.check_updates", "Check for updates", "", "", 0, 0, 0, "always" },
        { "help.open", "Help", "", "page:3:0::-1e+09:1e+09:", 0, 0, 0, "always" },
        { "account.sign_out", "Sign out", "", "", 0, 1, 0, "signed" },
        { "pupil.select", "Select pupil", "", Join({ P, "name:3:0::-1e+09:1e+09:" }), 1, 0, 0, "class" },
        { "pupil.add", "Add pupil", "", "", 1, 1, 0, "add" },
        { "pupil.edit", "Edit pupil details", "", "", 1, 1, 0, "change" },
        { "section.select", "Select section", "", S, 1, 0, 0, "class" },
        { "section.finish", "Mark section finished", "", Join({ P, S, "finished:2:0:true:-1e+09:1e+09:" }), 1, 0, 0,
            "class" },
        { "section.assess", "Set assessment", "", Join({ P, S, "level:4:1::-1e+09:1e+09:none|below|at|above" }), 1, 0,
            0, "class" },
        { "section.result", "Set assessment result", "", Join({ P, S, "result:3:0::-1e+09:1e+09:" }), 1, 0, 0,
            "class" },
        { "reports.refresh", "Refresh everyone's reports", "", "", 1, 0, 0, "signed" },
        { "section.size", "Text size", "",
            Join({ P, S, "change:0:0::-200:200:", "reset:2:0:false:-1e+09:1e+09:" }), 1, 0, 0, "class" },
        { "section.set_text", "Set section text", "", Join({ P, S, "text:3:1::-1e+09:1e+09:" }), 1, 0, 0, "class" },
        { "section.append", "Add text to section", "", Join({ P, S, "text:3:1::-1e+09:1e+09:" }), 1, 0, 0, "class" },
        { "section.grid", "Change a grid box", "",
            Join({ P, S, "row:0:1::1:30:", "column:0:1::1:30:", "back:2:0:false:-1e+09:1e+09:",
                "text:3:0::-1e+09:1e+09:" }),
            1, 0, 0, "class" },
        { "section.grade", "Set a grade", "",
            Join({ P, S, "grade:3:1::-1e+09:1e+09:", "value:3:0::-1e+09:1e+09:",
                "step:4:0::-1e+09:1e+09:next|back" }),
            1, 0, 0, "class" },
        { "statement.insert", "Insert statement", "", "text:3:1::-1e+09:1e+09:", 1, 0, 0, "class" },
        { "batchscribe.write", "BatchScribe: write for several pupils", "",
            Join({ S, "pupils:3:1::-1e+09:1e+09:", "text:3:1::-1e+09:1e+09:",
                "mode:4:0:add:-1e+09:1e+09:add|replace" }),
            1, 0, 0, "class+current" },
        { "favourite.add", "Add to favourites", "",
            Join({ "text:3:1::-1e+09:1e+09:", "level:3:0:General:-1e+09:1e+09:" }), 1, 0, 0, "class" },
        { "favourite.remove", "Remove from favourites", "",
            Join({ "text:3:1::-1e+09:1e+09:", "level:3:0:General:-1e+09:1e+09:" }), 1, 0, 0, "class" },
        { "banks.update", "Check for new statement banks", "", "", 1, 0, 0, "always" },
        { "window.banks_admin", "Statement banks", "", "", 0, 1, 0, "signed" },
        { "window.ai_assistants", "AI assistants", "", "", 0, 1, 0, "always" },
        { "edit.undo", "Undo", "Ctrl+Z", "scope:4:0:auto:-1e+09:1e+09:auto|section|all", 1, 0, 0, "signed" },
        { "edit.redo", "Redo", "Ctrl+Y", "scope:4:0:auto:-1e+09:1e+09:auto|section|all", 1, 0, 0, "signed" },
        { "file.save", "Save", "Ctrl+S", "", 1, 0, 0, "current" },
        { "view.zoom", "Zoom", "", "zoom:1:1::0.25:4:", 0, 0, 0, "signed" },
        { "view.zoom_in", "Zoom in", "Ctrl+=", "", 0, 0, 0, "signed" },
        { "view.zoom_out", "Zoom out", "Ctrl+-", "", 0, 0, 0, "signed" },
        { "view.actual_size", "Actual size", "Ctrl+0", "", 0, 0, 0, "signed" },
        { "view.fit_width", "Fit width", "", "on:2:0:true:-1e+09:1e+09:", 0, 0, 0, "signed" },
        { "view.theme", "Theme", "", "theme:4:1::-1e+09:1e+09:system|light|dark", 0, 0, 0, "signed" },
        { "view.reset_layout", "Reset panel layout", "", "", 0, 0, 0, "signed" },
        { "print.preview", "Print preview", "", "", 0, 1, 0, "signed" },
        { "print.pupil", "Print selected", "", "", 1, 1, 0, "signed" },
        { "print.all", "Print all listed", "", "", 1, 1, 0, "signed" },
        { "print.booklet", "Booklet selected", "", "", 1, 1, 0, "signed" },
        { "print.booklet_all", "Booklet all listed", "", "", 1, 1, 0, "signed" },
        { "pdf.pupil", "Report as PDF (selected)", "", "", 1, 1, 0, "signed" },
        { "pdf.all", "Report as PDF (all listed)", "", "", 1, 1, 0, "signed" },
        { "spelling.check", "Spellchecker", "", "", 1, 1, 0, "current" },
        { "spelling.add_word", "Add to my words", "", "word:3:1::-1e+09:1e+09:", 1, 0, 0, "signed" },
        { "spelling.update", "Check for new dictionaries", "", "", 1, 0, 0, "signed" },
        { "window.manager", "Manager", "", "", 0, 1, 0, "current" },
        { "window.assessment", "Assessments", "", "", 0, 1, 0, "current" },
        { "window.batchscribe", "BatchScribe", "", "", 0, 1, 0, "current" },
        { "window.history", "History on this computer", "", "", 0, 1, 0, "signed" },
        { "window.palette", "Command palette", "Ctrl+Shift+P", "", 0, 1, 0, "signed" },
        { "info.pupil", "Pupil information", "", P, 0, 0, 1, "class" },
        { "info.report", "Section text", "", Join({ P, S }), 0, 0, 1, "class" },
        { "info.class", "Class information", "", "", 0, 0, 1, "signed" },
        { "info.commands", "List commands", "", "", 0, 0, 1, "always" },
        { "script.console", "Script console", "", "", 0, 1, 0, "always" },
        { "script.run", "Run a script", "", "path:3:1::-1e+09:1e+09:", 1, 0, 0, "always" },
        { "macro.record", "Record a macro", "", "", 0, 0, 0, "own" },
        { "macro.stop", "Stop recording", "", "", 0, 0, 0, "own" },
        { "macro.play", "Play a macro", "", "path:3:0::-1e+09:1e+09:", 0, 0, 0, "always" },
        { "script.stop", "Stop running scripts", "", "", 0, 0, 0, "always" },
        { "plugins.manage", "Manage plugins", "", "", 0, 1, 0, "always" },
        { "window.ai_access", "AI access", "", "", 0, 1, 0, "always" },
        { "window.assistant", "AI assistant", "", "", 0, 1, 0, "always" },
        { "window.make_video", "Make a video of a tutorial...", "", "", 0, 1, 0, "always" },
        { "tutorial.play", "Play a tutorial", "",
            "name:3:0::-1e+09:1e+09:;file:3:0::-1e+09:1e+09:;fixed:3:0::-1e+09:1e+09:", 0, 1, 0, "always" },
        { "tutorial.video", "Make a video of a tutorial", "",
            Join({ "name:3:0::-1e+09:1e+09:", "file:3:0::-1e+09:1e+09:", "out:3:0::-1e+09:1e+09:",
                "size:3:0::-1e+09:1e+09:", "fps:3:0::-1e+09:1e+09:", "captions:3:0::-1e+09:1e+09:",
                "pointer:3:0::-1e+09:1e+09:", "cards:3:0::-1e+09:1e+09:", "voice:3:0::-1e+09:1e+09:" }),
            0, 1, 0, "always" },
        { "tutorial.record", "Record a tutorial", "", "", 0, 1, 0, "always" },
        { "tutorial.record_stop", "Stop recording the tutorial", "", "save:2:0:true:-1e+09:1e+09:", 0, 1, 0, "always" },
        { "tutorial.stop", "Stop the tutorial", "", "", 0, 0, 0, "always" },
        { "tutorial.controls", "List the controls on screen", "", "delay:1:0:0:-1e+09:1e+09:", 0, 0, 0, "always" },
        { "tutorial.voices", "List the voices", "", "", 0, 0, 0, "always" },
        { "tutorial.say", "Say something in the tutorials' voice", "",
            "text:3:0::-1e+09:1e+09:;voice:3:0::-1e+09:1e+09:", 0, 0, 0, "always" },
        { "tutorial.follow", "Follow a tutorial along", "", "name:3:0::-1e+09:1e+09:;file:3:0::-1e+09:1e+09:", 0, 1, 0,
            "always" },
        { "tutorial.follow_stop", "Stop following the tutorial", "", "", 0, 0, 0, "always" },
        { "window.watch_tutorial", "Watch an AI present a tutorial...", "", "", 0, 1, 0, "always" },
        { "tutorial.watch", "Watch an AI present a tutorial", "",
            "name:3:0::-1e+09:1e+09:;file:3:0::-1e+09:1e+09:;account:3:0::-1e+09:1e+09:", 0, 1, 0, "always" },
    };
    return rows;
}

// Writes a limit as the table spells it: %g drops trailing zeros and keeps six significant digits,
// so 5.0 becomes "5", 0.25 stays "0.25" and 1000000000 becomes "1e+09". std::to_string would give
// "5.000000" and match no row. Two limits that differ only after the sixth digit look the same
// here.
std::string Number(double value)
{
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%g", value);
    return buffer;
}

// Turns the registered settings into the table's text, so that one string comparison covers their
// number, order and every part except the description. The required zoom from 0.25 to 4 comes out
// as "zoom:1:1::0.25:4:", where the empty place is the missing default and the last colon ends in
// no choices.
std::string Describe(const std::vector<cmd::Param>& params)
{
    std::string out;
    for (const cmd::Param& p : params) {
        std::string choices;
        // Choices are joined by "|", as ":" and ";" already separate the parts and the settings.
        // Their order counts too: "auto|section|all" doesn't match "all|auto|section".
        for (const std::string& choice : p.choices)
            choices += (choices.empty() ? "" : "|") + choice;
        // The kind is written as its number, so renumbering the kinds changes the expected text of
        // the rows that use them.
        out += (out.empty() ? "" : ";") + p.name + ":" + std::to_string(p.kind) + ":" + (p.required ? "1" : "0")
            + ":" + p.defaultValue + ":" + Number(p.minimum) + ":" + Number(p.maximum) + ":" + choices;
    }
    return out;
}

class CommandTable : public SignedInTest {
protected:
    // Asks a command's availability check directly, without running the command. An unknown name
    // or an empty check gives "(no check)", because an empty string would read as "available" and
    // let a mistyped name pass.
    std::string Reason(const char* name)
    {
        const cmd::Command* command = app.registry.Find(name);
        return command && command->available ? command->available() : std::string("(no check)");
    }
};

// Compares the registry of the signed-in fixture with the table, row by row. The shared ranges in
// P and S hold only for the fixture's class, since they are worked out from the open class.
TEST_F(CommandTable, EveryCommandInItsPlace)
{
    const std::vector<Row>& rows = ExpectedTable();
    // This has to stop the test: the loop below indexes the registry by the table's length, and a
    // shorter registry would be read past its end.
    ASSERT_EQ(app.registry.commands.size(), rows.size());
    // The fixed count notices a command taken out of both the registry and the table. It is
    // repeated in RegisteringAgainReplacesAndRangesFollowTheClass, so both change together.
    ASSERT_EQ(rows.size(), 76u);
    for (size_t i = 0; i < rows.size(); ++i) {
        // Taken by position and not with Find, so two commands that have changed places fail even
        // if nothing else about them differs.
        const cmd::Command& command = app.registry.commands[i];
        const Row& row = rows[i];
        // Adds the command's name to each failure below, which would otherwise show only the
        // values that differ.
        SCOPED_TRACE(row.name);
        EXPECT_EQ(command.name, row.name);
        EXPECT_EQ(command.title, row.title);
        EXPECT_EQ(command.shortcut, row.shortcut);
        EXPECT_EQ(Describe(command.params), row.params);
        EXPECT_EQ(command.recordable, row.recordable);
        EXPECT_EQ(command.opensWindow, row.opensWindow);
        EXPECT_EQ(command.readOnly, row.readOnly);
        EXPECT_TRUE(command.handler);
        EXPECT_TRUE(command.available);
        // Stops the test on an empty help text, because back() on the next line is undefined for
        // an empty string.
        ASSERT_FALSE(command.help.empty());
        EXPECT_EQ(command.help.back(), '.');
    }
    // Describe leaves descriptions out and the loop only looks at the help's last character, so a
    // few of the texts are compared in full here.
    EXPECT_EQ(app.registry.Find("pupil.next")->help,
        "Selects the next pupil in the list (wraps round); with several selected, the next of those.");
    EXPECT_EQ(app.registry.Find("help.open")->help,
        "Opens the Help window at a page (\"printing\", \"printing#booklets\"), or the first page.");
    EXPECT_EQ(app.registry.Find("section.size")->params[2].description,
        "How much to change it by (negative: smaller).");
    // The shared pupil setting keeps its name and range but not its wording: pupil.select
    // describes it briefly, while info.pupil gives the range and the default.
    EXPECT_EQ(app.registry.Find("pupil.select")->params[0].description, "Pupil number.");
    EXPECT_EQ(app.registry.Find("info.pupil")->params[0].description,
        "Pupil number, 1 to the number of pupils (default: the selected pupil).");
}

// Tries every row's check in four states of the program, 74 of the 76 commands each time, then two
// cases on the fixture's own app. Where several reasons apply at once, the expected message also
// fixes which check comes first.
TEST_F(CommandTable, AvailabilityChains)
{
    // Which message each chain gives in each state; "" is available.
    struct State {
        const char* what;
        // Changes a signed-in App that has the test class open, before its commands are
        // registered.
        std::function<void(App&)> set;
        std::map<std::string, std::string> reasons; // by chain
    };
    const std::string signIn = "Sign in first.";
    const std::string noPupils = "There are no pupils in this class.";
    const std::string past = "That can't be used with a past report set: choose the current one.";
    const std::string noAdd = "You may not add pupils: ask the administrator.";
    const std::string noChange = "You may not change pupils' details: ask the administrator.";
    // Reading down the states shows the order within a chain. With a past set, "add" and "change"
    // give the past message; in the last state, where the person may not do either, the past set
    // is still there but the permission message wins. So permission is checked before the report
    // set.
    const std::vector<State> states = {
        { "signed out", [](App& a) { a.screen = 3; },
            { { "always", "" }, { "signed", signIn }, { "class", signIn }, { "current", signIn },
                { "class+current", signIn }, { "add", signIn }, { "change", signIn } } },
        { "no pupils",
            [](App& a) {
                // Pupils and reports are emptied together, as they are cut to one together in the
                // next test, so that neither list is longer than the other. "class+current" then
                // gives the pupils message, while "current" alone stays available.
                a.openClass.pupils.clear();
                a.openClass.reports.clear();
            },
            { { "always", "" }, { "signed", "" }, { "class", noPupils }, { "current", "" },
                { "class+current", noPupils }, { "add", "" }, { "change", noPupils } } },
        { "past report set", [](App& a) { a.openClass.past = true; },
            { { "always", "" }, { "signed", "" }, { "class", "" }, { "current", past }, { "class+current", past },
                { "add", past }, { "change", past } } },
        { "offline from a real school, past set",
            [](App& a) {
                // Signed in to a school and offline together are what take away the right to add
                // or change pupils here. The past set is added to show which reason comes first.
                a.signedInToSchool = true;
                a.offline = true;
                a.openClass.past = true;
            },
            { { "always", "" }, { "signed", "" }, { "class", "" }, { "current", past }, { "class+current", past },
                { "add", noAdd }, { "change", noChange } } },
    };
    for (const State& state : states) {
        // A new App for each state, so that a past set or an emptied class doesn't carry over into
        // the next one.
        App fresh;
        fresh.openClass = qm::test::MakeTestClass();
        // Screen 4 counts as signed in: with it the "signed" chain gives no reason. The first
        // state overrides it with 3.
        fresh.screen = 4;
        state.set(fresh);
        // Registered after the state is set, because registering reads the open class for the
        // ranges. In the "no pupils" state this also runs it over an empty class.
        fresh.RegisterCommands();
        for (const Row& row : ExpectedTable()) {
            const cmd::Command* command = fresh.registry.Find(row.name);
            ASSERT_TRUE(command);
            // The two macro commands have no entry in the reasons, so looking one up below would
            // throw.
            if (std::strcmp(row.chain, "own") == 0)
                continue;
            EXPECT_EQ(command->available(), state.reasons.at(row.chain)) << state.what << ": " << row.name;
        }
    }

    // The class check also looks at the selected pupil's layout.
    app.openClass.otherLayouts[0].sections.clear();
    // This pupil's report uses the layout just emptied, so the class check refuses although the
    // class has pupils and the first layout still has its sections.
    app.currentPupil = 3;
    EXPECT_EQ(Reason("section.select"), "This report's layout has no report sections.");
    // This command is in the "current" chain, which doesn't ask about the selected pupil's layout,
    // so it stays available.
    EXPECT_EQ(Reason("window.batchscribe"), "");

    // The registry refuses with the title and the reason, before it looks at the settings.
    app.screen = 0;
    // The commands aren't registered again after the screen changes, so the refusal shows that a
    // check reads the program's state at the moment of the call. Ranges, in contrast, stay as they
    // were at registration.
    EXPECT_EQ(Run("pupil.next", { { "bogus", "1" } }).message, "Next pupil isn't available now: Sign in first.");
}

// The shared ranges are worked out when the commands are registered, so they follow the class only
// if RegisterCommands runs again after it changes. Each step here changes the class first,
// registers, and then reads the new maximum.
TEST_F(CommandTable, RegisteringAgainReplacesAndRangesFollowTheClass)
{
    App fresh;
    fresh.screen = 4;
    fresh.RegisterCommands();
    // Before any class opens both shared settings range from 1 to 1.
    EXPECT_EQ(fresh.registry.Find("info.pupil")->params[0].maximum, 1);
    EXPECT_EQ(fresh.registry.Find("info.report")->params[1].maximum, 1);
    EXPECT_FALSE(fresh.RunCommand("info.pupil", { { "pupil", "2" } }).ok);

    // Two layouts of 12 and 15 sections used by the class's pupils.
    fresh.openClass = qm::test::MakeTestClass();
    fresh.openClass.layout.sections.resize(12);
    fresh.openClass.otherLayouts[0].sections.resize(15);
    // With 20 sections this layout would raise the maximum from 15 to 20 if layouts without pupils
    // were counted.
    OpenLayout unused;
    unused.sections.resize(20);
    fresh.openClass.otherLayouts.push_back(unused); // no pupil uses it
    fresh.RegisterCommands();
    // The second call in a row must leave the registry as it is: adding instead of replacing would
    // give 76 more commands each time.
    fresh.RegisterCommands();
    EXPECT_EQ(fresh.registry.commands.size(), 76u);
    // An observer must still be set after registering again.
    EXPECT_TRUE(fresh.registry.observer);
    EXPECT_EQ(fresh.registry.Find("info.pupil")->params[0].maximum, 5);
    EXPECT_EQ(fresh.registry.Find("info.report")->params[1].maximum, 15);
    // Section 14 passes the shared range of 1 to 15, but pupil 1 is on the layout of 12, so the
    // refusal comes from the command and names that pupil's own limit.
    const cmd::Result beyond = fresh.RunCommand("section.set_text", { { "pupil", "1" }, { "section", "14" }, { "text", "x" } });
    EXPECT_FALSE(beyond.ok);
    EXPECT_EQ(beyond.message, "Use section 1 to 12 of this pupil's report.");

    // One below the minimum, one that isn't a whole number and one above the maximum of 5. The 5
    // tried after them shows that the maximum itself is allowed.
    for (const char* value : { "0", "2.5", "6" })
        EXPECT_FALSE(fresh.RunCommand("info.pupil", { { "pupil", value } }).ok) << value;
    EXPECT_TRUE(fresh.RunCommand("info.pupil", { { "pupil", "5" } }).ok);

    // A class of one pupil: only 1.
    fresh.openClass.pupils.resize(1);
    fresh.openClass.reports.resize(1);
    fresh.RegisterCommands();
    // The maximum falls from 5 to 1, so registering again also narrows a range and doesn't only
    // widen it.
    EXPECT_EQ(fresh.registry.Find("info.pupil")->params[0].maximum, 1);
}

// Two things RunCommand does whatever the command is: it keeps the command's text, and it commits
// typing that is still pending before the command runs.
TEST_F(CommandTable, RunCommandKeepsTheLastCommandAndCommitsTyping)
{
    Run(std::string(200, 'x'));
    // The text is kept even though no command has this name, and 200 characters are cut to 95.
    EXPECT_EQ(std::strlen(lastCommandText), 95u);
    // The line break becomes a space, so the kept text stays on one line.
    Run("info.class\nmore");
    EXPECT_STREQ(lastCommandText, "info.class more");

    app.BeginSectionEdit(1, 0);
    app.ReplaceEditRange(0, 0, "Typed.");
    // Without pending typing the undo below would prove nothing about committing it, so the test
    // stops here if there is none.
    ASSERT_TRUE(app.edit.typingPending);
    // The typed text isn't an undo step until it is committed. Running the command has to do that
    // first, so that undo finds "Typing" as the latest step and the section is empty again.
    const cmd::Result result = Run("edit.undo");
    EXPECT_TRUE(result.ok);
    EXPECT_EQ(result.message, "Undone in Maths: Typing");
    EXPECT_EQ(SectionOf(0, 1).text, "");
}

// Runs seven commands while recording and expects the three whose recordable flag is set, in the
// order they ran.
TEST_F(CommandTable, MacrosRecordOnlyRecordableChanges)
{
    app.registry.StartRecording();
    // Each must succeed, so a command missing from the recording was left out for its flag and not
    // because it failed. print.pupil opens a window and is still recorded: the two flags are
    // independent.
    for (const char* name : { "view.zoom_in", "window.manager", "info.class", "print.preview", "print.pupil",
             "section.finish", "pupil.next" })
        EXPECT_TRUE(Run(name).ok) << name;
    // A command run without settings is recorded as its bare name.
    EXPECT_EQ(app.registry.StopRecording(), (std::vector<std::string> { "print.pupil", "section.finish", "pupil.next" }));
}

TEST_F(CommandTable, OfferedToAis)
{
    // Only the four info commands only answer; the commands that open a window are never
    // offered, the pupil dialog's included.
    for (const cmd::Command& command : app.registry.commands) {
        // Holds in both directions: an "info." command must be read-only and no other may be.
        // rfind with position 0 tests only the start of the name.
        EXPECT_EQ(command.readOnly, command.name.rfind("info.", 0) == 0) << command.name;
        // This holds in one direction only. Commands with other names open windows too, and the
        // list below names some that must carry the flag.
        if (command.name.rfind("window.", 0) == 0) {
            EXPECT_TRUE(command.opensWindow) << command.name;
        }
    }
    for (const char* name : { "print.pupil", "pdf.all", "spelling.check", "account.sign_out", "pupil.add", "pupil.edit" })
        EXPECT_TRUE(app.registry.Find(name)->opensWindow) << name;
}

// Follows the status bar through a row of commands on one app, so each expected text depends on
// the commands before it.
TEST_F(CommandTable, TheLogPutsFailuresAndOneLineAnswersOnTheStatusBar)
{
    Run("no.such");
    EXPECT_EQ(app.status.rfind("There's no command \"no.such\".", 0), 0u);
    // A marker text, to tell "left alone" from "set again": info.class succeeds and must not
    // replace it.
    app.status = "kept";
    EXPECT_TRUE(Run("info.class").ok);
    EXPECT_EQ(app.status, "kept");
    EXPECT_TRUE(Run("section.grade", { { "grade", "Effort" }, { "value", "Good" } }).ok);
    EXPECT_EQ(app.status, "Effort: Good");
    EXPECT_TRUE(Run("view.zoom_in").ok); // an empty answer leaves the status bar alone
    EXPECT_EQ(app.status, "Effort: Good");
    // section.set_text is in the "class" chain, so it counts as available for a past set. The
    // refusal comes from the command itself, and its message lacks the "isn't available now" of
    // the registry.
    app.openClass.past = true;
    EXPECT_FALSE(Run("section.set_text", { { "section", "2" }, { "text", "x" } }).ok);
    EXPECT_EQ(app.status, "Past report sets are read-only.");

    // While following along, only commands that succeed are noted as done. pupil.select fails when
    // given neither a number nor a name, though neither setting is marked required, so pupil.next
    // is the only one noted.
    app.followAlong = true;
    EXPECT_TRUE(Run("pupil.next").ok);
    EXPECT_FALSE(Run("pupil.select").ok);
    EXPECT_EQ(app.followDone, std::vector<std::string> { "pupil.next" });
}

}
