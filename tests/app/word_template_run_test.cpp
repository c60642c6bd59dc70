// run-under: with-display
// End-to-end: the school's administrator, signed in to the stand-in school server, opens the
// Layouts window from the Admin menu of the real program and makes a layout from a Word report
// template written by python-docx (a logo, the school's English, two subjects the school
// hasn't got, another picture, margins and a page header). The window "A layout from a Word
// template" shows what was found; one new subject is unticked, and "Open in the layout
// designer" adds the other to the school, sends the picture and opens the layout, unsaved, in
// the layout designer with its page settings window filled in from the template. Every step
// waits for what the program shows or what the server holds, never for a time. Screenshots of
// each step are kept for a person to look at.

#include "admin_run.h"

#include "foundation/files.h"
#include "support/docx_files.h"

using qm::test::Click;
using qm::test::Picture;
using qm::test::WaitFor;

namespace {

using qm::test::Area;
using qm::test::CountNear;
using qm::test::WaitForShot;

// Where things are on a 1280 x 900 main window: the Layouts window's From Word... button ...
constexpr int kFromWordX = 880;
constexpr int kButtonsY = 615;
// ... and the Word template window over it (centred, 760 x 640).
constexpr Area kWordWindow { 260, 130, 1020, 770 };
constexpr int kDrummingX = 283;       // the second new subject's check box
constexpr int kDrummingY = 459;
constexpr int kOpenX = 370;           // "Open in the layout designer"
constexpr int kFootY = 747;

const std::array<unsigned char, 3> kTickGreen = { 0, 115, 86 };    // a ticked check box
constexpr Area kForestTick { 272, 416, 296, 440 };
constexpr Area kDrummingTick { 272, 448, 296, 472 };
const std::array<unsigned char, 3> kMessageRed = { 217, 51, 51 };
// The page settings window over the layout designer: its message line and OK.
constexpr Area kPageSettingsMessage { 106, 748, 760, 766 };
constexpr int kPageSettingsOkX = 1000;
constexpr int kPageSettingsOkY = 784;

class WordTemplateRun : public qm::test::AdminRunTest {
protected:
    std::string MakeTemplate()
    {
        const std::filesystem::path script = home.Root() / "template.py";
        const std::filesystem::path docx = home.Root() / "Year 6 report.docx";
        EXPECT_TRUE(qm::WriteFileAtomic(script, std::string(qm::test::kPythonDocxHead) + qm::test::kReportTemplate));
        const qm::test::ToolResult made = qm::test::RunTool({ qm::test::kPython, script.string(), docx.string() });
        EXPECT_EQ(made.exitCode, 0) << made.output;
        return docx.string();
    }

    bool ServerHasSubject(const std::string& name) const
    {
        return !server.LiveRecord("subjects", "name", name).keys.empty();
    }
};

}

TEST_F(WordTemplateRun, ATemplateBecomesAnUnsavedLayoutInTheDesigner)
{
    const std::string docx = MakeTemplate();
    ASSERT_NO_FATAL_FAILURE(StartSignedIn());

    qm::test::ChooseAdminItem(*run, window, qm::test::AdminItem::Layouts);
    Picture shot = WaitForShot(*run, window, "word-layouts", [](const Picture& p) { return p.Drawn(); });

    // From Word...: the template chosen in the open dialog; the window shows what was found.
    Answer({ docx });
    Click(*run, window, kFromWordX, kButtonsY);
    shot = WaitForShot(*run, window, "word-template-window",
        [](const Picture& p) { return CountNear(p, kTickGreen, kDrummingTick) > 40; });
    ASSERT_GT(CountNear(shot, kTickGreen, kForestTick), 40) << run->StandardError();
    ASSERT_GT(CountNear(shot, kTickGreen, kDrummingTick), 40);

    // Drumming unticked; Open in the layout designer.
    Click(*run, window, kDrummingX, kDrummingY);
    shot = WaitForShot(*run, window, "word-template-unticked",
        [](const Picture& p) { return CountNear(p, kTickGreen, kDrummingTick) < 5; });
    ASSERT_LT(CountNear(shot, kTickGreen, kDrummingTick), 5);
    EXPECT_GT(CountNear(shot, kTickGreen, kForestTick), 40);
    // The rest of what was found, scrolled to: the page settings and the notes to check.
    qm::test::MoveTo(*run, window, 640, 500);
    qm::test::RunTool({ "xdotool", "click", "--repeat", "12", "5" });
    shot = WaitForShot(*run, window, "word-template-notes",
        [](const Picture& p) { return CountNear(p, kTickGreen, kForestTick) < 5; });
    EXPECT_LT(CountNear(shot, kTickGreen, kForestTick), 5) << "Forest School's tick scrolled up";
    Click(*run, window, kOpenX, kFootY);
    ASSERT_TRUE(WaitFor([&] { return ServerHasSubject("Forest School"); })) << run->StandardError();
    // The page settings window over the designer, filled in from the template, says so in red.
    shot = WaitForShot(*run, window, "word-template-page-settings",
        [](const Picture& p) { return CountNear(p, kMessageRed, kPageSettingsMessage) > 200; });
    ASSERT_GT(CountNear(shot, kMessageRed, kPageSettingsMessage), 200) << run->StandardError();
    EXPECT_FALSE(ServerHasSubject("Drumming"));
    // OK keeps the settings with the layout; the designer shows the new layout's preview.
    Click(*run, window, kPageSettingsOkX, kPageSettingsOkY);
    shot = WaitForShot(*run, window, "word-template-designer",
        [](const Picture& p) { return CountNear(p, kMessageRed, kPageSettingsMessage) < 20; });
    EXPECT_LT(CountNear(shot, kMessageRed, kPageSettingsMessage), 20);
    const qm::json::Value tables = server.Tables();
    EXPECT_EQ(tables.Get("profiles").items.size(), 1u) << "nothing saved until the designer saves";
}
