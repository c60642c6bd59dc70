// The scripting reference and the command descriptors over a small registry: the order of the
// groups, the heading of a command with and without settings, the settings' lines (bounds,
// choices, defaults), the libraries the engine has, and the descriptors' members.

#include "script/reference.h"

#include "commands/registry.h"
#include "script/engine.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Builds small command registries and compares the exact text two generators make of them, a
// Markdown reference and a JSON list of descriptors. Make fills in the title, help text and an
// empty handler, so a test sets only the flags and settings it looks at. The Markdown test also
// needs a script engine over the same registry, reset before the text is made; the descriptor test
// needs the registry alone. Several expected fragments run across line ends, so spacing and the
// order of neighbours count as well.
qm::cmd::Command Make(const char* name, const char* title, std::vector<qm::cmd::Param> params = {})
{
    qm::cmd::Command command;
    command.name = name;
    command.title = title;
    command.help = std::string("Help of ") + title + ".";
    command.params = std::move(params);
    command.handler = [](const qm::cmd::Args&) { return qm::cmd::Result {}; };
    return command;
}

TEST(ScriptingReference, CommandsByGroupWithTheirSettings)
{
    qm::cmd::Registry registry;
    qm::cmd::Param count("count", "How many.");
    count.kind = qm::cmd::kWholeNumber;
    // The test sets no maximum, so the "to 1e+09" expected below comes from the setting's own
    // default.
    count.minimum = 1;
    qm::cmd::Param level("level", "The level.");
    level.kind = qm::cmd::kChoice;
    level.choices = { "a", "b" };
    level.required = true;
    level.defaultValue = "a";
    qm::cmd::Param share("share", "A share.");
    share.kind = qm::cmd::kNumber;
    // The groups go in unsorted, with pupil split around file. The text must sort the groups and
    // gather each one's commands, yet keep them as added: next stays before info.
    registry.Add(Make("view.zoom", "Zoom"));
    registry.Add(Make("pupil.next", "Next pupil", { count, level, share }));
    registry.Add(Make("file.save", "Save"));
    qm::cmd::Command asks = Make("pupil.info", "Pupil information");
    asks.readOnly = true;
    registry.Add(asks);
    registry.Add(Make("Zed.go", "Go"));
    qm::script::Engine engine(&registry, "report");
    engine.Reset();
    const std::string text = qm::script::ReferenceMarkdown(engine, registry, "Slatewise");

    const size_t zed = text.find("### Zed\n");
    const size_t file = text.find("### file\n");
    const size_t pupil = text.find("### pupil\n");
    const size_t view = text.find("### view\n");
    ASSERT_NE(zed, std::string::npos);
    EXPECT_LT(zed, file) << "an upper-case group sorts first";
    EXPECT_LT(file, pupil);
    EXPECT_LT(pupil, view);
    EXPECT_NE(text.find("### file\n\n#### `report.file.save{}`  Save\n\nHelp of Save.\n\n### pupil\n"), std::string::npos);
    // A question mark follows a setting that may be left out; level is required and has none,
    // although it has a default too.
    EXPECT_NE(text.find("#### `report.pupil.next{ count?, level, share? }`  Next pupil\n\nHelp of Next pupil.\n\n"
                        "- `count` (whole number): How many. From 1 to 1e+09.\n"
                        "- `level` (choice, required): The level. One of: `a`, `b`. Default `a`.\n"
                        "- `share` (number): A share.\n\n"
                        "#### `report.pupil.info{}`  Pupil information (a question: changes nothing)\n\n"),
        std::string::npos)
        << text.substr(pupil, 600);
    // The libraries as the engine has them, without the module's table or _G.
    EXPECT_NE(text.find("\n- **string**: "), std::string::npos);
    EXPECT_EQ(text.find("\n- **report**"), std::string::npos);
    EXPECT_EQ(text.find("\n- **_G**"), std::string::npos);
    EXPECT_EQ(text.find("\n- **io**"), std::string::npos);
}

TEST(ScriptingReference, Descriptors)
{
    qm::cmd::Registry registry;
    // An empty list keeps both line ends, one after the opening bracket and one before the closing
    // one.
    EXPECT_EQ(qm::script::CommandDescriptors(registry), "[\n\n]\n");
    qm::cmd::Command window = Make("window.palette", "Command palette");
    window.opensWindow = true;
    registry.Add(window);
    EXPECT_EQ(qm::script::CommandDescriptors(registry), "[\n\n]\n") << "windows are for people";
    // Make copies the title into the help text, so the quotes have to be escaped in two members.
    registry.Add(Make("pupil.next", "Next \"pupil\""));
    qm::cmd::Command asks = Make("info.class", "Class information");
    asks.readOnly = true;
    registry.Add(asks);
    const std::string text = qm::script::CommandDescriptors(registry);
    EXPECT_EQ(text.substr(0, 2), "[\n");
    EXPECT_NE(text.find("{\"name\":\"pupil_next\",\"title\":\"Next \\\"pupil\\\"\",\"description\":\"Help of Next "
                        "\\\"pupil\\\".\",\"inputSchema\":{"),
        std::string::npos)
        << text;
    // Entries keep the order of registration: sorted by name, info_class would come before
    // pupil_next.
    EXPECT_NE(text.find("},\n{\"name\":\"info_class\""), std::string::npos);
    const std::string end = ",\"annotations\":{\"readOnlyHint\":true}}\n]\n";
    // Without this the subtraction below could wrap round, as sizes are unsigned.
    ASSERT_GT(text.size(), end.size());
    EXPECT_EQ(text.substr(text.size() - end.size()), end);
    EXPECT_EQ(text.find("annotations"), text.rfind("annotations")) << "only the read-only one";
}

}
