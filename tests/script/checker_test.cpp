// The script checker over the program's own command table and the engine's globals: each
// kind of finding with its place, suggestions, what isn't checked, and that a script is never
// run to be checked.

#include "script/checker.h"

#include "app/section_fixture.h"
#include "script/engine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using qm::script::CheckScript;
using qm::script::Finding;

class CheckerTest : public qm::test::SignedInTest {
protected:
    qm::script::CheckNames names;

    void SetUp() override
    {
        SignedInTest::SetUp();
        app.InitScripting();
        qm::script::Helper helper;
        helper.name = "class_info";
        app.scriptEngine->AddHelper(helper);
        names = qm::script::MakeCheckNames(*app.scriptEngine);
    }

    // Each finding as "line:column-end E|W message".
    std::vector<std::string> Check(const std::string& script, bool plugin = false)
    {
        names.pluginMode = plugin;
        std::vector<std::string> out;
        for (const Finding& f : CheckScript(script, names))
            out.push_back(std::to_string(f.line) + ":" + std::to_string(f.column) + "-" + std::to_string(f.endColumn) +
                (f.error ? " E " : " W ") + f.message);
        return out;
    }
};

TEST_F(CheckerTest, FindingsOfEachKind)
{
    struct Case {
        const char* script;
        std::vector<std::string> findings;
    };
    const Case cases[] = {
        { "report.pupil.nxt{}", { "1:13-16 E There's no command report.pupil.nxt. Did you mean report.pupil.next?" } },
        { "report.clas_info()", { "1:7-16 E There's no report.clas_info. Did you mean report.class_info?" } },
        { "report.zzzzzzzz()", { "1:7-15 E There's no report.zzzzzzzz." } },
        { "report.on('pupl', function() end)", { "1:10-16 E There's no pupl event. Did you mean pupil?" } },
        { "local e = 'pupl' report.on(e, function() end) print(e)", {} },
        { "report.run('pupil.next pupil=2')",
            { "1:11-31 E There's no command \"pupil.next pupil=2\"." } },
        { "report.try('pupil.nxt')", { "1:11-22 E There's no command \"pupil.nxt\". Did you mean \"pupil.next\"?" } },
        { "report.section.set_text()",
            { "1:0-25 E section.set_text needs \"text\": The new text, with markup." } },
        { "report.run('section.set_text')",
            { "1:0-30 E section.set_text needs \"text\": The new text, with markup." } },
        { "report.section.set_text{txt = 'a'}",
            { "1:0-34 E section.set_text needs \"text\": The new text, with markup.",
                "1:24-27 E There's no setting \"txt\" for section.set_text. Did you mean \"text\"?" } },
        { "report.section.set_text{text = {}}",
            { "1:31-33 E The setting \"text\" must be a number, true/false or text." } },
        { "local n = 3 report.section.set_text{text = 'a', pupil = 9, section = n}",
            { "1:56-57 E " } }, // the setting's own bounds; the variable isn't checked
        { "report.section.set_text{'a'}", {} }, // not plain: no "needs"
        { "report.pupil.select{pupil = 2}", {} },
        { "print(strng.upper('a'))", { "1:6-11 W \"strng\" is never set, so it's nil. Did you mean string?" } },
        { "print(string.uper('a'))", { "1:13-17 E There's no string.uper. Did you mean string.upper?" } },
        { "local x = 1", { "1:6-7 W \"x\" is never used." } },
        { "local _unused = 1 local y = 2 y = 3", {} },
        { "print(g) g = 1", {} },
        { "function f() end f()", {} },
        { "local report = {} print(report.nothing.at_all())", {} },
        { "report = {} print(report.nothing)", {} },
        { "plugin.menu('x', function() end) plugin.mnu()",
            { "1:40-43 E There's no plugin.mnu. Did you mean plugin.menu?" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        const bool plugin = std::string(c.script).rfind("plugin.", 0) == 0;
        std::vector<std::string> found = Check(c.script, plugin);
        ASSERT_EQ(found.size(), c.findings.size()) << (found.empty() ? "" : found[0]);
        for (size_t i = 0; i < found.size(); ++i)
            EXPECT_EQ(found[i].rfind(c.findings[i], 0), 0u) << found[i];
    }
    // Outside a plug-in, plugin is a global that is never set.
    ASSERT_EQ(Check("plugin.menu()").size(), 1u);
    EXPECT_EQ(Check("plugin.menu()")[0], "1:0-6 W \"plugin\" is never set, so it's nil.");
}

TEST_F(CheckerTest, SyntaxErrorsAloneAndPlacesAcrossLines)
{
    std::vector<std::string> found = Check("report.pupil.nxt{}\nlocal = 3\n");
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].rfind("2:", 0), 0u) << found[0];
    EXPECT_NE(found[0].find(" E "), std::string::npos);
    // A place over two lines ends one column after its start.
    found = Check("report.section.set_text(\n)");
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].rfind("1:0-1 E", 0), 0u) << found[0];
    // Findings at one place keep the order they were made in: the command's settings' order.
    found = Check("report.section.grid()");
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].rfind("1:0-21 E section.grid needs \"row\"", 0), 0u) << found[0];
    EXPECT_EQ(found[1].rfind("1:0-21 E section.grid needs \"column\"", 0), 0u) << found[1];
}

TEST_F(CheckerTest, ChecksWithoutRunning)
{
    // A script whose top level never ends is checked at once, and commands aren't run.
    const int pupil = app.currentPupil;
    EXPECT_TRUE(Check("while true do end report.pupil.next()").empty());
    EXPECT_EQ(app.currentPupil, pupil);
}

}
