// The script console's completion and hover help over a signed-in program's real command table
// and script engine: the suggestions after report., report.pupil., plugin. (in a plug-in's
// file and outside), ui., report.on(" and inside a command's settings table, as tables of
// cases; the hover texts of a command, a helper, a group and a paused script's variable; and
// the callback the console's editor is given.

#include "app/section_fixture.h"
#include "script/plugin_folders.h"
#include "script/script_completion.h"
#include "script/script_console.h"
#include "support/temp_home.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Asks for suggestions and hover help the way the console does, and compares them with the live
// registry and engine, so many expected lists are computed and not written out. Suggest puts a
// marked line in the editor, works out the word before the mark and hands that state to
// ScriptAutocomplete, which fills in the suggestions. Hover skips the editor's callback and calls
// HoverHelpAt with the same sources. Scripting is made in SetUp, and each test opens the console
// before it uses the editor.
class ScriptCompletionTest : public qm::test::SignedInTest {
protected:
    // A member is built before SetUp runs, so the temporary home is there before scripting is made
    // and stays until the test is over.
    qm::test::TempHome home;

    void SetUp() override
    {
        SignedInTest::SetUp();
        app.InitScripting();
    }
    TextEditor& Editor() { return *app.scriptConsole->editor; }

    // The suggestions for the word that ends at the "|" of `marked` (one line).
    std::vector<std::string> Suggest(const std::string& marked, const std::string& path = "")
    {
        // The text must hold a bar: without one, find gives npos and erase throws. Once the bar is
        // gone, its index is the cursor's column.
        const size_t bar = marked.find('|');
        std::string text = marked;
        text.erase(bar, 1);
        app.OpenScriptConsole();
        app.SetConsoleScript(text, path);
        Editor().update(); // coloured, as a frame leaves it: the script's words are its identifiers
        // Walks back from the cursor over word characters. In "x = report.pu|" the cursor is at 13
        // and the walk stops after the dot at 11, so the search term is "pu". The cast to unsigned
        // char keeps a byte above 127 from turning into a huge character number.
        size_t start = bar;
        while (start > 0 && TextEditor::isWordChar(char32_t(static_cast<unsigned char>(text[start - 1]))))
            --start;
        TextEditor::AutoCompleteState state;
        state.wordStart = { 0, start };
        state.cursor = { 0, bar };
        state.searchTerm = text.substr(start, bar - start);
        app.ScriptAutocomplete(&state);
        return state.suggestions;
    }
    static bool Has(const std::vector<std::string>& list, const std::string& item)
    {
        return std::find(list.begin(), list.end(), item) != list.end();
    }
    // The groups in registry order, each once; callers that compare lists have to sort them. A
    // name without a dot would count as a group of its own, because substr takes npos to mean the
    // rest.
    std::vector<std::string> Groups() const
    {
        std::vector<std::string> groups;
        for (const qm::cmd::Command& command : app.registry.commands) {
            std::string group = command.name.substr(0, command.name.find('.'));
            if (!Has(groups, group))
                groups.push_back(group);
        }
        return groups;
    }
    qm::script::HoverHelp Hover(const std::string& line, uint64_t column)
    {
        // The sources hold pointers to the registry, the engine and the document, so they are made
        // afresh for each call and not kept.
        qm::script::CompletionSources sources { &app.registry, app.scriptEngine.get(), &Editor().document(), false };
        return qm::script::HoverHelpAt(sources, line, column);
    }
};

TEST_F(ScriptCompletionTest, AfterTheModuleEveryGroupHelperAndTaskFunction)
{
    const std::vector<std::string> got = Suggest("report.|");
    std::vector<std::string> want = Groups();
    for (const qm::script::Helper& helper : app.scriptEngine->helpers)
        want.push_back(helper.name);
    // These names come from neither the command table nor the helper list, so they have to be
    // written out. A new function of the module must be added here, or the exact comparison fails.
    for (const char* name : { "run", "try", "on", "off", "spawn", "wait", "stop", "live" })
        want.push_back(name);
    std::sort(want.begin(), want.end());
    // unique drops only equal neighbours, so the list has to be sorted before it.
    want.erase(std::unique(want.begin(), want.end()), want.end());
    EXPECT_EQ(got, want);
    EXPECT_TRUE(std::is_sorted(got.begin(), got.end()));
    EXPECT_TRUE(Has(got, "pupil"));
    EXPECT_FALSE(app.scriptEngine->helpers.empty());
}

TEST_F(ScriptCompletionTest, SuggestionTable)
{
    // Suggestions must include each item of present and none of absent. An empty list asks for
    // nothing, and items outside both lists are allowed.
    struct Case {
        const char* name;
        std::string marked;
        std::vector<std::string> present;
        std::vector<std::string> absent;
    };
    // After a dot only the table's members are offered, which is why "and" stands among the
    // absent. Inside a command's braces the settings join the keywords and globals: "t" gives
    // text, then and tostring. Once the brace is closed, or when the call is no command, text is
    // gone and then remains.
    const std::vector<Case> cases = {
        { "report.pu", "x = report.pu|", { "pupil" }, { "section", "print" } },
        { "report.pupil. with ne in any case", "report.pupil.NE|", { "next" }, { "previous", "pupil" } },
        { "report.pupil. with nothing typed", "report.pupil.|", { "next", "previous" }, { "pupil", "and" } },
        { "ui.", "ui.|", { "text", "heading", "button", "checkbox", "slider", "slider_int", "input", "choice", "separator", "same_line" },
            { "and" } },
        { "plugin. outside a plug-in's file", "plugin.|", {}, { "menu", "panel", "folder" } },
        { "event names after on(\"", "report.on(\"|", { "frame", "key", "pupil", "section", "saved" }, { "and", "report" } },
        { "event names after on('", "report.on('s|", { "section", "saved" }, { "pupil", "set_text" } },
        { "a library table's members", "string.|", { "format", "sub" }, { "and" } },
        { "a table that doesn't exist", "nosuch.|", {}, { "and", "format" } },
        { "settings inside a command's table", "report.section.set_text{ te|", { "text" }, { "then" } },
        { "settings with keywords and globals", "report.section.set_text{ t|", { "text", "then", "tostring" }, {} },
        { "no settings after the closing brace", "report.section.set_text{ x = 1 } t|", { "then" }, { "text" } },
        { "no settings for a call that isn't a command", "report.nothing{ t|", { "then" }, { "text" } },
    };
    for (const Case& c : cases) {
        const std::vector<std::string> got = Suggest(c.marked);
        for (const std::string& item : c.present)
            EXPECT_TRUE(Has(got, item)) << c.name << ": " << item;
        for (const std::string& item : c.absent)
            EXPECT_FALSE(Has(got, item)) << c.name << ": " << item;
        EXPECT_TRUE(std::is_sorted(got.begin(), got.end())) << c.name;
        // Comparing neighbours finds every duplicate only because the list is sorted, as the line
        // above checks.
        EXPECT_EQ(std::adjacent_find(got.begin(), got.end()), got.end()) << c.name << ": a duplicate";
    }
    // Every suggestion begins with the search term in any case and is no shorter.
    for (const std::string& item : Suggest("x = Pr|"))
        EXPECT_TRUE(item.size() >= 2 && (item[0] == 'p' || item[0] == 'P') && (item[1] == 'r' || item[1] == 'R')) << item;
}

TEST_F(ScriptCompletionTest, TheScriptsOwnWordsKeywordsAndGlobals)
{
    app.OpenScriptConsole();
    app.SetConsoleScript("local totalMarks = 1\nprint(to)\n", "");
    // Colouring has to come before the question, or totalMarks wouldn't be known as one of the
    // script's words.
    Editor().update();
    TextEditor::AutoCompleteState state;
    state.wordStart = { 1, 6 };
    state.cursor = { 1, 8 };
    state.searchTerm = "to";
    app.ScriptAutocomplete(&state);
    EXPECT_TRUE(Has(state.suggestions, "totalMarks"));
    EXPECT_TRUE(Has(state.suggestions, "tostring"));
    // Only the term changes and the position stays on "to": the matching goes by searchTerm.
    state.searchTerm = "wh";
    app.ScriptAutocomplete(&state);
    EXPECT_TRUE(Has(state.suggestions, "while"));
    // Capital letters sort before small ones.
    app.SetConsoleScript("local Zed, apple = 1, 2\nx = \n", "");
    Editor().update();
    // An empty word: the start and the cursor are both at column 4, just after "x = ".
    state.wordStart = state.cursor = { 1, 4 };
    state.searchTerm = "";
    app.ScriptAutocomplete(&state);
    auto zed = std::find(state.suggestions.begin(), state.suggestions.end(), "Zed");
    auto apple = std::find(state.suggestions.begin(), state.suggestions.end(), "apple");
    ASSERT_NE(zed, state.suggestions.end());
    ASSERT_NE(apple, state.suggestions.end());
    // Both iterators are in the same vector, so the comparison is one of position. The assertions
    // before it rule out end(), which would make it meaningless.
    EXPECT_LT(zed, apple);
}

TEST_F(ScriptCompletionTest, PluginNamesOnlyInAPluginsFile)
{
    const fs::path plugins = qm::script::PluginsFolder();
    fs::create_directories(plugins / "tidy");
    // The stream is a temporary that closes at the end of the statement, so the file is complete
    // before anything looks for it.
    std::ofstream(plugins / "tidy" / "plugin.json", std::ios::binary) << "{}";
    const std::string file = (plugins / "tidy" / "main.luau").string();
    std::ofstream(file, std::ios::binary) << "plugin.\n";
    const std::vector<std::string> got = Suggest("plugin.|", file);
    // The whole list is compared, in sorted order, so a new member of plugin has to be added here.
    EXPECT_EQ(got, (std::vector<std::string> { "command", "folder", "id", "menu", "on", "panel" }));
    // The same text without a path gives no menu: the file's place decides, not what is written in
    // it.
    EXPECT_FALSE(Has(Suggest("plugin.|"), "menu"));
}

TEST_F(ScriptCompletionTest, StringsAskOnlyForEventNames)
{
    app.OpenScriptConsole();
    app.SetConsoleScript("x = \"pr\"\n", "");
    TextEditor::AutoCompleteState state;
    // The opening quote is at column 4, so "pr" lies from 5 to 7.
    state.wordStart = { 0, 5 };
    state.cursor = { 0, 7 };
    state.searchTerm = "pr";
    // Outside a string, keywords and globals would be matched against the term. Here there is no
    // report.on( before the quote, so no event names apply either.
    state.inString = true;
    app.ScriptAutocomplete(&state);
    EXPECT_TRUE(state.suggestions.empty());
}

TEST_F(ScriptCompletionTest, HoverTexts)
{
    app.OpenScriptConsole();
    const qm::cmd::Command* next = app.registry.Find("pupil.next");
    ASSERT_NE(next, nullptr);
    // Columns count from 0: report is at 0 to 5, pupil at 7 to 11 and next at 13 to 16. The
    // columns 2, 8 and 14 used below each fall inside one of these words.
    const std::string line = "report.pupil.next()";
    // Over "next": the command's reference.
    qm::script::HoverHelp help = Hover(line, 14);
    EXPECT_EQ(help.heading, "report.pupil.next  -  " + next->title);
    EXPECT_EQ(help.text, next->help);
    EXPECT_EQ(help.bullets.size(), next->params.size());
    EXPECT_EQ(help.wrapEm, 32);
    // Over "pupil": the group and its commands in registry order.
    help = Hover(line, 8);
    EXPECT_EQ(help.heading, "report.pupil: a group of commands");
    std::string members;
    // rfind with position 0 tests only for a beginning, and substr(6) cuts off the six characters
    // of "pupil.".
    for (const qm::cmd::Command& command : app.registry.commands)
        if (command.name.rfind("pupil.", 0) == 0)
            members += (members.empty() ? "" : ", ") + command.name.substr(6);
    EXPECT_EQ(help.text, members);
    // Over "report" alone, or a word of nothing: nothing.
    EXPECT_TRUE(Hover(line, 2).Empty());
    EXPECT_TRUE(Hover("x = 1 + 2", 4).Empty());
    EXPECT_TRUE(Hover("report.nothing.here", 16).Empty());
    // A helper: its signature and description.
    ASSERT_FALSE(app.scriptEngine->helpers.empty());
    const qm::script::Helper& helper = app.scriptEngine->helpers.front();
    // The helper's name begins at column 7, so column 8 is its second letter.
    help = Hover("report." + helper.name + "()", 8);
    EXPECT_EQ(help.heading, helper.signature);
    EXPECT_EQ(help.text, helper.description);
    // The word under the mouse.
    EXPECT_EQ(qm::script::HoverWordAt(line, 8), "report.pupil");
    // The word runs from the start of the dotted path to the end of the part under the mouse:
    // column 8 stops at pupil, column 14 takes in next.
    EXPECT_EQ(qm::script::HoverWordAt(line, 14), "report.pupil.next");
    // A column beyond the line gives an empty word, not a read past its end.
    EXPECT_EQ(qm::script::HoverWordAt(line, 99), "");
}

TEST_F(ScriptCompletionTest, ASettingsBulletLines)
{
    // A command of the test's own with each kind of setting, in the real registry.
    qm::cmd::Command command;
    command.name = "zz.try";
    command.title = "Try";
    command.help = "Tries.";
    qm::cmd::Param count("count", "How many.");
    count.kind = qm::cmd::kWholeNumber;
    count.minimum = 1;
    count.maximum = 10;
    count.required = true;
    qm::cmd::Param open("open", "Open end.");
    open.kind = qm::cmd::kNumber;
    open.maximum = 5; // no minimum: no range text
    open.defaultValue = "2";
    qm::cmd::Param mode("mode", "The mode.");
    mode.kind = qm::cmd::kChoice;
    mode.choices = { "fast", "slow" };
    command.params = { count, open, mode };
    command.handler = [](const qm::cmd::Args&) { return qm::cmd::Result {}; };
    // The command is added after scripting was made, and hover and completion still find it below,
    // as both look in the registry when asked.
    ASSERT_TRUE(app.registry.Add(command));
    app.OpenScriptConsole();
    const qm::script::HoverHelp help = Hover("report.zz.try{}", 10);
    EXPECT_EQ(help.heading, "report.zz.try  -  Try");
    // Only count has both bounds and so gets a range. Choices are parted by spaces here, without
    // the quoting the Markdown reference gives them.
    EXPECT_EQ(help.bullets, (std::vector<std::string> { "count (required): How many. 1 to 10.", "open: Open end. Default 2.",
                                "mode: The mode. One of: fast slow" }));
    EXPECT_TRUE(Has(Suggest("report.zz.try{ |"), "count"));
}

TEST_F(ScriptCompletionTest, APausedScriptsVariable)
{
    app.OpenScriptConsole();
    app.SetConsoleScript("local marks = 41\nmarks = marks + 1\nprint(marks)\n", "");
    app.scriptEngine->ClearBreakpoints();
    app.scriptEngine->SetBreakpoint(3, true);
    const qm::script::RunResult result = app.scriptEngine->Debug(Editor().getText(), "untitled", 30, false);
    ASSERT_TRUE(result.paused);
    qm::script::HoverHelp help = Hover("print(marks)", 8);
    EXPECT_EQ(help.text, "marks = 42");
    // A variable's value is given a width of its own, 40, where a command's help has 32.
    EXPECT_EQ(help.wrapEm, 40);
    EXPECT_TRUE(help.heading.empty());
    app.StopPausedScript();
    // Nothing paused: nothing shown.
    EXPECT_TRUE(Hover("print(marks)", 8).Empty());
}

}
