// The layout library. The list of the own and the downloaded folders (only readable .pfl files
// the reader accepts, the own folder's file hiding a downloaded one of the same name in
// another case, sorted ignoring case); the download from the stand-in web server at an
// address without its "/" (at most once a day by "layouts_checked", at any time when asked,
// the day kept only for a completed run); and the window, headless, signed in to the stand-in
// school server: rows picked, "Add to school" importing the layout under its file name, and
// refused to a teacher who isn't the administrator.

#include "design/files/layout_library.h"

#include "app/app.h"
#include "app/imgui_compat.h"
#include "app/test_host.h"
#include "app/ui_helpers.h"
#include "design/files/layout_file.h"
#include "foundation/files.h"
#include "foundation/sha256.h"
#include "platform/content_updater.h"
#include "platform/folders.h"
#include "platform/http_client.h"
#include "platform/test_servers.h"
#include "support/mapped_click.h"
#include "support/recording_opener.h"
#include "support/school_app.h"
#include "support/wait_limit.h"
#include "support/window_frames.h"
#include "tutorial/uimap.h"

#include <gtest/gtest.h>

#include <imgui.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace qm;

void Write(const std::filesystem::path& path, const std::string& bytes)
{
    std::filesystem::create_directories(path.parent_path());
    ASSERT_TRUE(WriteFileAtomic(path, bytes)) << path;
}

// A layout file with the name inside it and the subjects given, one subject section each.
std::string LayoutText(const std::string& inside, const std::vector<std::string>& subjects, int advanced = 0,
    int orientation = 0)
{
    std::string text = "[Settings]\r\nAdvanced = " + std::to_string(advanced) + "\r\nOrientation = "
        + std::to_string(orientation) + "\r\nName = " + inside + "\r\n";
    for (size_t i = 0; i < subjects.size(); ++i)
        text += "[Subject" + std::to_string(i + 1) + "]\r\nName = " + subjects[i] + "\r\n";
    for (size_t i = 0; i < subjects.size(); ++i) {
        text += "[Section" + std::to_string(i + 1) + "]\r\nType = " + (advanced ? "6" : "S") + "\r\nSubject = "
            + std::to_string(i + 1) + "\r\n";
    }
    return text;
}

}

TEST(ListLibraryLayouts, OwnFilesFirstByNameThenSortedIgnoringCase)
{
    test::TempDir own;
    test::TempDir downloaded;
    Write(own / "art.pfl", LayoutText("Mine", { "Art", "Music" }));
    Write(downloaded / "ART.PFL", LayoutText("Theirs", { "Art" }));
    Write(downloaded / "Biology.pfl", LayoutText("B", { "Biology", "Science", "English" }, 1, 1));
    Write(downloaded / "chemistry.Pfl", LayoutText("C", { "Chemistry" }));
    Write(downloaded / "broken.pfl", "not a layout at all");
    Write(downloaded / "notes.txt", LayoutText("N", { "Notes" }));
    std::filesystem::create_directories(downloaded / "folder.pfl");

    const std::vector<LibraryLayout> list = ListLibraryLayouts(own.Path(), downloaded.Path());
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].name, "art");
    EXPECT_TRUE(list[0].own);
    EXPECT_EQ(list[0].subjects, "Art, Music");
    EXPECT_EQ(list[0].text, LayoutText("Mine", { "Art", "Music" }));
    EXPECT_EQ(list[1].name, "Biology");
    EXPECT_FALSE(list[1].own);
    EXPECT_TRUE(list[1].advanced);
    EXPECT_TRUE(list[1].landscape);
    EXPECT_EQ(list[1].sections, 3);
    EXPECT_EQ(list[1].subjects, "Biology, Science, English");
    EXPECT_EQ(list[2].name, "chemistry");
    EXPECT_FALSE(list[2].advanced);
    EXPECT_FALSE(list[2].landscape);
    EXPECT_EQ(list[2].sections, 1);

    // Missing folders give nothing; so do folders of refused files only.
    EXPECT_TRUE(ListLibraryLayouts(own / "missing", downloaded / "missing").empty());
    test::TempDir bad;
    Write(bad / "broken.pfl", "[Settings]\nName = x\n");
    EXPECT_TRUE(ListLibraryLayouts(bad.Path(), bad / "missing").empty());
}

namespace {

// The stand-in web server publishing the layouts, and the stand-in school server.
class LayoutLibraryTest : public test::SchoolAppTest {
protected:
    void SetUp() override
    {
        SchoolAppTest::SetUp();
        ASSERT_TRUE(web.Start({}, {}, site.Path()));
        // Without the "/": the program adds it.
        address.emplace("QM_LAYOUTS_URL", web.Url("/files").c_str());
        uimap::SetRecording(true);
    }
    void TearDown() override
    {
        uimap::SetRecording(false);
        SchoolAppTest::TearDown();
    }

    void Publish(const std::vector<std::pair<std::string, std::string>>& files)
    {
        ContentManifest manifest;
        manifest.version = "3";
        for (const auto& [name, bytes] : files) {
            Write(site / name, bytes);
            manifest.files.push_back({ name, std::int64_t(bytes.size()), Sha256Hex(bytes) });
        }
        Write(site / "manifest.json", WriteContentManifest(manifest));
    }

    // Starts the download as start-up (or "Download", `asked`) does and takes its result;
    // false when no run was started.
    bool Download(App& program, bool asked)
    {
        const int before = host.Wakes();
        StartLayoutLibraryDownload(program, asked);
        if (!program.layoutsUpdater.busy)
            return false;
        EXPECT_TRUE(host.WaitForWakes(before + 1));
        PollLayoutLibraryDownload(program);
        EXPECT_FALSE(program.layoutsUpdater.busy);
        return true;
    }

    std::vector<std::string> Requests()
    {
        const std::string log = platform::HttpGet(web.Url("/log"), test::kWaitLimitMs, {}).body;
        std::vector<std::string> all;
        size_t start = 0;
        for (size_t end; (end = log.find('\n', start)) != std::string::npos; start = end + 1)
            all.push_back(log.substr(start, end - start));
        std::vector<std::string> fresh(all.begin() + long(std::min(webSeen, all.size())), all.end());
        webSeen = all.size();
        return fresh;
    }

    void Frame()
    {
        test::DrawHeadlessFrame(ImVec2(1400, 800), mouse, [this] {
            app.DrawLayoutsWindow();
            app.DrawLayoutLibrary();
        });
        app.RunPosted();
    }
    bool Click(const std::string& name) { return test::ClickMapped(name, mouse, [this] { Frame(); }); }

    json::Value ServerLayout(const std::string& name) const
    {
        return server.LiveRecord("profiles", "name", name);
    }

    test::TempDir site;
    test::WebServer web;
    std::optional<test::ScopedEnv> address;
    size_t webSeen = 0;
    test::ImGuiContextScope imgui;
    ImVec2 mouse { -100, -100 };
};

}

TEST_F(LayoutLibraryTest, DownloadedOnceADayAndWheneverAsked)
{
    app.settingsPath = home.ConfigHome() / "Slatewise" / "settings.ini";
    Publish({ { "Year 6.pfl", LayoutText("Year 6", { "English" }) }, { "Infants.pfl", LayoutText("Infants", { "Art" }) } });
    app.layoutLibraryLoaded = true;
    ASSERT_TRUE(Download(app, false));
    EXPECT_EQ(Requests(), (std::vector<std::string> { "/files/manifest.json", "/files/Year%206.pfl", "/files/Infants.pfl" }));
    EXPECT_TRUE(std::filesystem::exists(platform::LocalFolder() / "layouts" / "Year 6.pfl"));
    EXPECT_EQ(app.settings.layouts_checked, TodayIso());
    std::string ini;
    ASSERT_TRUE(ReadFile(app.settingsPath, ini));
    EXPECT_NE(ini.find("layouts_checked=" + TodayIso()), std::string::npos);
    // The list is read again when next needed; the daily check says nothing in the window.
    EXPECT_FALSE(app.layoutLibraryLoaded);
    EXPECT_TRUE(app.layoutLibraryWindow.message.empty());
    app.LoadLayoutLibrary();
    ASSERT_EQ(app.layoutLibrary.size(), 2u);
    EXPECT_EQ(app.layoutLibrary[0].name, "Infants");
    EXPECT_EQ(app.layoutLibrary[1].name, "Year 6");

    // The same day, a second start doesn't check; "Download" does, and says what it found.
    App second;
    second.host = &host;
    second.settingsPath = app.settingsPath;
    second.settings.Load(second.settingsPath);
    EXPECT_FALSE(Download(second, false));
    EXPECT_TRUE(Requests().empty());
    ASSERT_TRUE(Download(second, true));
    EXPECT_EQ(Requests(), std::vector<std::string> { "/files/manifest.json" });
    EXPECT_FALSE(second.layoutLibraryWindow.message.empty());
}

TEST_F(LayoutLibraryTest, TheDayIsKeptOnlyForACompletedRun)
{
    app.settingsPath = home.ConfigHome() / "Slatewise" / "settings.ini";
    // No manifest on the website: the run fails and the next start checks again.
    ASSERT_TRUE(Download(app, false));
    EXPECT_EQ(Requests(), std::vector<std::string> { "/files/manifest.json" });
    EXPECT_TRUE(app.settings.layouts_checked.empty());
    ASSERT_TRUE(Download(app, true));
    EXPECT_TRUE(app.settings.layouts_checked.empty());
    EXPECT_FALSE(app.layoutLibraryWindow.message.empty());
    Requests();

    Publish({ { "Year 6.pfl", LayoutText("Year 6", { "English" }) } });
    ASSERT_TRUE(Download(app, false));
    EXPECT_EQ(app.settings.layouts_checked, TodayIso());
}

TEST_F(LayoutLibraryTest, AddToSchoolImportsTheLayoutUnderItsFileName)
{
    Write(platform::SettingsFolder() / "layouts" / "Year 9.pfl", LayoutText("Inside name", { "English" }));
    Write(platform::LocalFolder() / "layouts" / "year 9.pfl", LayoutText("Downloaded", { "Art" }));
    Write(platform::LocalFolder() / "layouts" / "Assembly.pfl", LayoutText("Assembly", { "English" }));
    SignIn(test::kStandInAdmin);
    // The Layouts window's "Library..." opens it with its message cleared.
    app.layoutsWindow.open = true;
    app.layoutLibraryWindow.message = "old news";
    ASSERT_TRUE(Click("Layouts/Library..."));
    EXPECT_TRUE(app.layoutLibraryWindow.open);
    EXPECT_TRUE(app.layoutLibraryWindow.message.empty());
    ASSERT_EQ(app.layoutLibrary.size(), 2u);
    EXPECT_EQ(app.layoutLibrary[1].name, "Year 9");
    EXPECT_TRUE(app.layoutLibrary[1].own);

    // Nothing chosen: nothing added.
    ASSERT_TRUE(Click("Layout library/Add to school"));
    EXPECT_TRUE(app.layoutLibraryWindow.message.empty());

    ASSERT_TRUE(Click("Layout library/row/Year 9"));
    EXPECT_EQ(app.layoutLibraryWindow.selected, 1);
    ASSERT_TRUE(Click("Layout library/Add to school"));
    EXPECT_TRUE(app.layoutsWindow.busy || app.layoutLibraryWindow.message != "Adding...");
    ASSERT_TRUE(Pump([&] { return !app.layoutsWindow.busy; }));
    EXPECT_EQ(app.layoutLibraryWindow.message, "Imported the layout \"Year 9\".");
    EXPECT_FALSE(ServerLayout("Year 9").kind == json::KindNull);
    EXPECT_TRUE(ServerLayout("Inside name").kind == json::KindNull);

    // "Refresh" reads the folders again; the chosen row keeps its number.
    std::filesystem::remove(platform::LocalFolder() / "layouts" / "Assembly.pfl");
    ASSERT_TRUE(Click("Layout library/Refresh"));
    ASSERT_EQ(app.layoutLibrary.size(), 1u);
    EXPECT_EQ(app.layoutLibraryWindow.selected, 1);
    // Outside the list now: nothing is added.
    const size_t logged = server.Log().items.size();
    ASSERT_TRUE(Click("Layout library/Add to school"));
    EXPECT_EQ(server.Log().items.size(), logged);

    ASSERT_TRUE(Click("Layout library/Close"));
    EXPECT_FALSE(app.layoutLibraryWindow.open);
}

TEST_F(LayoutLibraryTest, OnlyTheAdministratorAdds)
{
    Write(platform::LocalFolder() / "layouts" / "Assembly.pfl", LayoutText("Assembly", { "English" }));
    SignIn(test::kStandInTeacher);
    app.layoutLibraryWindow.open = true;
    app.layoutLibraryWindow.message = "old news";
    Frame();
    ASSERT_TRUE(Click("Layout library/row/Assembly"));
    const size_t logged = server.Log().items.size();
    ASSERT_TRUE(Click("Layout library/Add to school"));
    EXPECT_EQ(server.Log().items.size(), logged);
    EXPECT_EQ(app.layoutLibraryWindow.message, "old news");
}

TEST_F(LayoutLibraryTest, TheWindowsDownloadAndOwnFolderButtons)
{
    app.settingsPath = home.ConfigHome() / "Slatewise" / "settings.ini";
    Publish({ { "Year 6.pfl", LayoutText("Year 6", { "English" }) } });
    app.layoutLibraryWindow.open = true;
    app.layoutLibraryWindow.message = "old news";
    Frame();
    EXPECT_TRUE(app.layoutLibrary.empty());

    // "Download" fetches the library; once the run is taken, its message is the window's and
    // the list is read again with the downloaded file in it.
    int seen = host.Wakes();
    ASSERT_TRUE(Click("Layout library/Download"));
    // The run's end wakes the host after it is no longer busy.
    while (app.layoutsUpdater.busy) {
        ASSERT_TRUE(host.WaitForWakes(seen + 1));
        seen = host.Wakes();
    }
    Frame();
    Frame();
    EXPECT_FALSE(app.layoutsUpdater.busy);
    EXPECT_EQ(Requests(), (std::vector<std::string> { "/files/manifest.json", "/files/Year%206.pfl" }));
    EXPECT_NE(app.layoutLibraryWindow.message, "old news");
    EXPECT_FALSE(app.layoutLibraryWindow.message.empty());
    EXPECT_EQ(app.settings.layouts_checked, TodayIso());
    ASSERT_EQ(app.layoutLibrary.size(), 1u);
    EXPECT_EQ(app.layoutLibrary[0].name, "Year 6");

    // "Your own layouts..." makes the own folder and hands it to the desktop as one argument.
    const std::filesystem::path record = home.Root() / "opened.txt";
    test::RecordingOpener opener(home.Root() / "bin", record);
    const std::filesystem::path own = platform::SettingsFolder() / "layouts";
    ASSERT_FALSE(std::filesystem::exists(own));
    ASSERT_TRUE(Click("Layout library/Your own layouts..."));
    EXPECT_TRUE(std::filesystem::is_directory(own));
    // The opening isn't kept by the window: its record is waited for.
    const auto deadline = test::WaitDeadline();
    while (!std::filesystem::exists(record) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::string opened;
    ASSERT_TRUE(ReadFile(record, opened));
    EXPECT_EQ(opened, "1\n" + own.string() + "\n");
}
