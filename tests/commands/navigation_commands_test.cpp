// Navigation, view, window, print and help commands.
#include "app/section_fixture.h"

#include "platform/test_servers.h"
#include "support/scoped_env.h"
#include "support/temp_home.h"
#include "update/help.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <imgui.h>
#include <imgui_internal.h>

namespace {

using namespace qm;
using qm::test::SignedInTest;

// Adds no state of its own to SignedInTest: the tests run commands by name through Run and then
// read the app's fields. The commands' settings count from 1 and the fields from 0, so section=2
// leaves currentSection at 1.
class NavigationCommands : public SignedInTest { };

TEST_F(NavigationCommands, SelectAndFinishSections)
{
    cmd::Result result = Run("section.select", { { "section", "2" } });
    EXPECT_TRUE(result.ok);
    EXPECT_EQ(result.message, "Maths");
    EXPECT_EQ(app.currentSection, 1);

    // The pupil at index 3 has two sections, so section 3 is out of range; the refused command
    // must leave the selection where it was.
    app.currentPupil = 3;
    result = Run("section.select", { { "section", "3" } });
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.message, "Use section 1 to 2 of this pupil's report.");
    EXPECT_EQ(app.currentSection, 1);

    // Not finished: started with text, not started without.
    EXPECT_TRUE(Run("section.finish", { { "pupil", "1" }, { "section", "1" }, { "finished", "false" } }).ok);
    EXPECT_EQ(SectionOf(0, 0).state, kStarted);
    EXPECT_TRUE(Run("section.finish", { { "pupil", "1" }, { "section", "2" }, { "finished", "false" } }).ok);
    EXPECT_EQ(SectionOf(0, 1).state, kNotStarted);
    // With finished left out the section is marked finished, the opposite of the call above on the
    // same section.
    EXPECT_TRUE(Run("section.finish", { { "pupil", "1" }, { "section", "2" } }).ok);
    EXPECT_EQ(SectionOf(0, 1).state, kFinished);
    EXPECT_EQ(Run("section.finish", { { "pupil", "4" }, { "section", "4" } }).message,
        "Use section 1 to 2 of this pupil's report.");
    // The same call gave kNotStarted earlier in this test, so a section still at kFinished shows
    // that the refusal came before any change.
    app.openClass.past = true;
    result = Run("section.finish", { { "pupil", "1" }, { "section", "2" }, { "finished", "false" } });
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.message, "Past report sets are read-only.");
    EXPECT_EQ(SectionOf(0, 1).state, kFinished);
}

TEST_F(NavigationCommands, Zoom)
{
    // A step from 3.9 would pass the upper limit, so the result is held at 4.0, and 0.26 is held
    // at 0.25 on the way down. Exact comparison of floats works because both limits have exact
    // binary values.
    app.settings.report_zoom = 3.9f;
    Run("view.zoom_in");
    EXPECT_EQ(app.settings.report_zoom, 4.0f);
    Run("view.zoom_in");
    EXPECT_EQ(app.settings.report_zoom, 4.0f);
    app.settings.report_zoom = 0.26f;
    Run("view.zoom_out");
    EXPECT_EQ(app.settings.report_zoom, 0.25f);
    EXPECT_FALSE(app.settings.fit_width);

    // Switched on again to show the difference: a zoom that is refused (0.1 is under 0.25) leaves
    // fit_width alone, while an accepted one turns it off.
    app.settings.fit_width = true;
    EXPECT_FALSE(Run("view.zoom", { { "zoom", "0.1" } }).ok);
    EXPECT_TRUE(app.settings.fit_width);
    EXPECT_TRUE(Run("view.zoom", { { "zoom", "2" } }).ok);
    EXPECT_EQ(app.settings.report_zoom, 2.0f);
    EXPECT_FALSE(app.settings.fit_width);
    Run("view.actual_size");
    EXPECT_EQ(app.settings.report_zoom, 1.0f);
}

TEST_F(NavigationCommands, FitWidthAndThemeSaveTheSettings)
{
    qm::test::TempHome home;
    app.settingsPath = home.Root() / "settings.ini";
    EXPECT_TRUE(Run("view.fit_width", { { "on", "false" } }).ok);
    EXPECT_FALSE(app.settings.fit_width);
    EXPECT_TRUE(std::filesystem::exists(app.settingsPath));

    // Removed so that the file can exist afterwards only if the theme command saved it;
    // themeChanged is cleared for the same reason.
    std::filesystem::remove(app.settingsPath);
    app.themeChanged = false;
    EXPECT_TRUE(Run("view.theme", { { "theme", "dark" } }).ok);
    EXPECT_EQ(app.settings.theme, 2);
    EXPECT_TRUE(app.themeChanged);
    EXPECT_TRUE(std::filesystem::exists(app.settingsPath));
    Run("view.theme", { { "theme", "system" } });
    EXPECT_EQ(app.settings.theme, 0);

    // The tutorial window's copy of the program keeps nothing.
    std::filesystem::remove(app.settingsPath);
    app.startOptions.guest = true;
    Run("view.fit_width", { { "on", "true" } });
    EXPECT_FALSE(std::filesystem::exists(app.settingsPath));
}

TEST_F(NavigationCommands, SaveDownloadsAndRefresh)
{
    app.openClass.reports[0].sections[0].text = "changed";
    EXPECT_EQ(Run("file.save").message, "The demonstration school isn't saved.");
    {
        // A website that holds its answers: the first check is still running for the second.
        test::WebServer website;
        ASSERT_TRUE(website.Start());
        test::ScopedEnv address("QM_BANKS_URL", website.Url("/hold/").c_str());
        EXPECT_EQ(Run("banks.update").message, "Checking for new statement banks...");
        EXPECT_EQ(Run("banks.update").message, "Already checking.");
        // Stopped while the website still exists: at the closing brace the address and then the
        // website are destroyed, in reverse order of declaration.
        app.banksUpdater.Stop();
    }
    // Unlike the banks above, a second spelling update gets the same answer as the first, not a
    // refusal.
    EXPECT_EQ(Run("spelling.update").message, "Checking for new dictionaries...");
    EXPECT_EQ(Run("spelling.update").message, "Checking for new dictionaries...");

    // A refresh that can't go ahead still returns ok and gives its reason in app.status, so the
    // status is what tells the cases apart.
    EXPECT_TRUE(Run("reports.refresh").ok);
    EXPECT_EQ(app.status, "Refresh needs the school server.");
    app.signedInToSchool = true;
    app.status.clear();
    EXPECT_TRUE(Run("reports.refresh").ok); // the first refresh is never refused for time
    EXPECT_EQ(app.status, "");
    // About 49.5 seconds of the minute are left, told as 50. The half second gives a slow run some
    // room before the number would become 49.
    app.lastRefresh = SteadySeconds() - 10.5;
    EXPECT_TRUE(Run("reports.refresh").ok);
    EXPECT_EQ(app.status, "Refreshed less than a minute ago: try again in 50 seconds.");
}

TEST_F(NavigationCommands, WindowsAndOutput)
{
    Run("print.preview");
    Run("spelling.check");
    Run("window.manager");
    Run("window.assessment");
    EXPECT_TRUE(app.previewOpen && app.spellcheckerOpen && app.managerOpen && app.assessmentsOpen);

    // BatchScribe takes the selected section in the class's layout and one choice a pupil.
    app.batchChosen = { 1, 0, 1 };
    app.currentPupil = 3;
    app.currentSection = 1; // Dan's English
    Run("window.batchscribe");
    EXPECT_TRUE(app.batchScribeOpen);
    // English is at index 1 in Dan's report but at 0 in the class's layout, so the index can't
    // simply be copied from currentSection.
    EXPECT_EQ(app.batchSection, 0);
    // The three choices already made are kept, and zeros are added until there is one for each of
    // the five pupils.
    EXPECT_EQ(app.batchChosen, (std::vector<std::uint8_t> { 1, 0, 1, 0, 0 }));

    // Leftover text and a leftover row, so that the checks below prove opening the palette clears
    // both.
    std::snprintf(app.paletteText, sizeof app.paletteText, "zoom");
    app.paletteSelection = 4;
    Run("window.palette");
    EXPECT_TRUE(app.paletteOpen);
    EXPECT_STREQ(app.paletteText, "");
    EXPECT_EQ(app.paletteSelection, 0);

    Run("view.reset_layout");
    EXPECT_TRUE(app.resetLayoutRequested);

    // Printing asks for its file or printer on the next frame, once the menu has closed; a
    // cancelled dialog starts nothing.
    qm::test::TempDir answers;
    // A single empty line is the answer that stands for a cancelled dialog.
    std::ofstream(answers / "none.txt") << "\n";
    qm::test::ScopedEnv answering("QM_TEST_ANSWERS", (answers / "none.txt").c_str());
    app.settings.pupil_sort = 1;
    app.currentPupil = 2;
    EXPECT_TRUE(Run("pdf.all").ok);
    // The command itself only posts the work; this call does what the next frame would, and that
    // is when the dialog is answered.
    app.RunPosted();
    EXPECT_FALSE(app.outputJob.running);
    EXPECT_FALSE(app.outputJob.PeekResult().finished);

    // Set by hand with no job behind it, just to meet the busy check, and cleared again before the
    // case of the empty class.
    app.outputJob.running = true;
    EXPECT_TRUE(Run("print.pupil").ok);
    EXPECT_EQ(app.status, "Wait for the printing or PDF that's going now (or stop it).");
    app.outputJob.running = false;
    app.openClass.pupils.clear();
    app.openClass.reports.clear();
    EXPECT_TRUE(Run("print.all").ok);
    EXPECT_EQ(app.status, "There's no one to print.");
}

TEST_F(NavigationCommands, HelpUpdatesAndSignOut)
{
    app.screen = 0;
    // The part before the # picks the page and the part after it the anchor.
    EXPECT_TRUE(Run("help.open", { { "page", "printing#booklets" } }).ok);
    EXPECT_TRUE(app.helpWindow.open);
    EXPECT_EQ(help::CurrentPageId(app), "printing");
    EXPECT_EQ(app.helpWindow.anchor, "booklets");
    EXPECT_TRUE(Run("help.check_updates").ok);
    EXPECT_TRUE(app.updatesOpen);

    app.screen = 4;
    app.openClass.reports[0].sections[1].text = "kept?";
    EXPECT_TRUE(Run("account.sign_out").ok);
    EXPECT_EQ(app.screen, 4); // posted to the next frame
    app.RunPosted();
    EXPECT_EQ(app.screen, 3);
    EXPECT_EQ(app.openClass.className, "Year 4 Oak");
    // The refusal is built from the command's title, "Next pupil", and the reason it can't run.
    EXPECT_EQ(Run("pupil.next").message, "Next pupil isn't available now: Sign in first.");
}

TEST_F(NavigationCommands, OpeningAWindowAlreadyThereBringsItToTheFront)
{
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    // There is no platform or renderer backend here, so the test supplies what NewFrame needs: a
    // display size and a built font atlas. Asking for the pixels builds the atlas; the pixels
    // themselves aren't used.
    io.DisplaySize = ImVec2(800, 600);
    unsigned char* pixels = nullptr;
    int width = 0, height = 0;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
    ImGui::NewFrame();
    // ImGui knows a window by name only after its first Begin, so both are made here for
    // FindWindowByName to find.
    for (const char* name : { "Manager", "Assessments" }) {
        ImGui::Begin(name);
        ImGui::End();
    }
    ImGui::EndFrame();
    ImGuiWindow* manager = ImGui::FindWindowByName("Manager");
    ASSERT_TRUE(manager);
    // Puts the other window in front first, so that Manager can only get the focus from the
    // command.
    ImGui::FocusWindow(ImGui::FindWindowByName("Assessments"));

    EXPECT_TRUE(Run("window.manager").ok);
    EXPECT_TRUE(app.managerOpen);
    EXPECT_EQ(GImGui->NavWindow, manager);
    EXPECT_TRUE(Run("spelling.check").ok); // no such window yet: only its flag
    EXPECT_EQ(GImGui->NavWindow, manager);
    // This frees the windows too, so the manager pointer must not be used after it.
    ImGui::DestroyContext();
}

}
