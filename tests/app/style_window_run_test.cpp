// run-under: with-display
// End-to-end: the school's administrator, signed in to the stand-in school server, opens
// "Fonts, colours and page settings" from the Admin menu of the real program. The preview
// shows the open pupil's report; the report font made bold, red and larger, and a wider top
// margin, show in the preview as they are changed; Save sends them to the school server, whose
// variables then hold the changed keys beside every line they held before, and the program
// says so. Then, from the layout editor of an advanced layout, the layout's own page settings:
// a top margin of its own, kept by OK in a style item made the layout's first item and sent
// with the layout when it is saved, the school's variables untouched. Every step waits for
// what the program shows or what the server holds. Screenshots of each step are kept for a
// person to look at.

#include "admin_run.h"

#include "page/layout_entries.h"
#include "page/style.h"

#include <algorithm>
#include <array>
#include <functional>
#include <map>
#include <string>

using qm::test::Click;
using qm::test::HoldForFrames;
using qm::test::Key;
using qm::test::Picture;
using qm::test::Shot;
using qm::test::WaitFor;

namespace {

using qm::test::Area;
using qm::test::WaitForShot;

// Where the window's parts are on a 1280 x 900 main window.
constexpr Area kPreview { 744, 216, 1076, 688 };    // the preview's page
constexpr Area kTitles { 760, 216, 1060, 330 };     // its first boxes' titles, wherever they go
constexpr Area kSample { 244, 265, 640, 290 };      // the report font's sample
constexpr Area kReportPage { 380, 150, 1190, 620 }; // the writing screen's page
constexpr int kArrowX = 118;      // a font's sample arrow
constexpr int kReportRowY = 247;  // the Report font's row
constexpr int kTitleRowY = 306;   // the Title font's row, below the Report font's sample
constexpr int kSizeX = 417;
constexpr int kColourX = 605;
constexpr int kPickerRedX = 879;  // the picker's square, top right
constexpr int kPickerRedY = 339;
constexpr int kTopFieldX = 145;   // the Page tab's Top margin
constexpr int kTopFieldY = 301;
constexpr int kFootY = 784;       // the buttons
constexpr int kSaveX = 1000;

using Colour = bool (*)(const std::array<unsigned char, 3>&);
bool Dark(const std::array<unsigned char, 3>& c) { return c[0] < 90 && c[1] < 90 && c[2] < 90; }
bool Red(const std::array<unsigned char, 3>& c) { return c[0] > 150 && c[1] < 90 && c[2] < 90; }

int Count(const Picture& picture, Colour colour, Area area)
{
    int count = 0;
    for (int y = area.y0; y < std::min(area.y1, picture.height); ++y)
        for (int x = area.x0; x < std::min(area.x1, picture.width); ++x)
            count += colour(picture.At(x, y));
    return count;
}

// The titles' pixels of a colour: inside the boxes, leaving out their outlines (long dark runs).
int Titles(const Picture& picture, Colour colour)
{
    int count = 0;
    for (int y = kTitles.y0; y < std::min(kTitles.y1, picture.height); ++y) {
        int row = 0;
        for (int x = kTitles.x0; x < std::min(kTitles.x1, picture.width); ++x)
            row += colour(picture.At(x, y));
        // A box's top or bottom line crosses the whole band.
        if (row < (kTitles.x1 - kTitles.x0) / 2)
            count += row;
    }
    return count;
}

// The first row below `y` where a dark line crosses the middle of the preview's page (the
// first box's top); -1 when none does.
int FirstLineBelow(const Picture& picture, int y)
{
    const int middle = (kPreview.x0 + kPreview.x1) / 2;
    for (int row = y + 2; row < std::min(kPreview.y1, picture.height); ++row) {
        bool line = true;
        for (int x = middle - 20; x < middle + 20 && line; ++x)
            line = picture.At(x, row)[0] < 160;
        if (line)
            return row;
    }
    return -1;
}

class StyleWindowRun : public qm::test::AdminRunTest {
protected:
    std::string Variables() const { return server.Tables().Get("details").Get("variables").Text(); }

    // The school gets an advanced layout of a title and a report, "Juniors", id 2.
    void AddAdvancedLayout()
    {
        qm::json::Value profiles = server.Tables().Get("profiles");
        qm::json::Value advanced = qm::json::Value::MakeObject();
        advanced.Set("id", qm::json::Value::MakeString("2"));
        advanced.Set("advanced", qm::json::Value::MakeString("1"));
        advanced.Set("orientation", qm::json::Value::MakeString("0"));
        advanced.Set("name", qm::json::Value::MakeString("Juniors"));
        advanced.Set("sectionlist", qm::json::Value::MakeString(qm::layout::JoinFields({ qm::layout::NewSubjectEntries(0, 1, 1),
            qm::layout::NewSubjectEntries(6, 1, 1) })));
        advanced.Set("deleted_id", qm::json::Value::MakeString("0"));
        profiles.items.push_back(std::move(advanced));
        qm::json::Value order = qm::json::Value::MakeObject();
        order.Set("profiles", std::move(profiles));
        ASSERT_TRUE(server.Load(qm::json::Value::Dump(order)));
    }

    // Admin > Layouts, the advanced layout chosen and edited.
    void EditAdvancedLayout(const std::string& shots)
    {
        qm::test::ChooseAdminItem(*run, window, qm::test::AdminItem::Layouts);
        HoldForFrames(*run);
        Shot(window, shots + "-layouts-window");
        Click(*run, window, 42, 346);
        Click(*run, window, 259, 615);
        HoldForFrames(*run);
        Shot(window, shots + "-layout-editor");
    }
};

}

TEST_F(StyleWindowRun, TheSchoolsFontsColoursAndMarginsShowInThePreviewAndAreSaved)
{
    const std::string before = Variables();
    ASSERT_NO_FATAL_FAILURE(StartSignedIn());

    // Admin > Fonts, colours and page settings: the fonts, and the open pupil's report beside.
    qm::test::ChooseAdminItem(*run, window, qm::test::AdminItem::PageSettings);
    Picture shot = WaitForShot(*run, window, "style-window-fonts", [](const Picture& p) { return Titles(p, Dark) > 20; });
    ASSERT_GT(Titles(shot, Dark), 20) << run->StandardError();
    EXPECT_EQ(Titles(shot, Red), 0);
    const int firstBoxTop = FirstLineBelow(shot, kPreview.y0);
    ASSERT_GT(firstBoxTop, 0);

    // The report font's sample.
    Click(*run, window, kArrowX, kReportRowY);
    shot = WaitForShot(*run, window, "style-window-sample", [](const Picture& p) { return Count(p, Dark, kSample) > 200; });
    EXPECT_GT(Count(shot, Dark, kSample), 200);

    // The titles' colour from the picker: the top right of its square is pure red. The preview's
    // titles turn red.
    Click(*run, window, kColourX, kTitleRowY);
    Shot(window, "style-window-colour");
    Click(*run, window, kPickerRedX, kPickerRedY);
    Click(*run, window, 640, 117); // the title bar: the picker closes
    shot = WaitForShot(*run, window, "style-window-red-titles", [](const Picture& p) { return Titles(p, Red) > 20; });
    const int redAt11 = Titles(shot, Red);
    ASSERT_GT(redAt11, 20);
    EXPECT_LT(Titles(shot, Dark), 10);

    // The titles' size typed: 20 points, larger red titles in the preview.
    Click(*run, window, kSizeX, kTitleRowY);
    Key(*run, "ctrl+a");
    qm::test::Type(*run, "20");
    Key(*run, "Return");
    shot = WaitForShot(*run, window, "style-window-large-titles", [&](const Picture& p) { return Titles(p, Red) > redAt11 * 2; });
    EXPECT_GT(Titles(shot, Red), redAt11 * 2);

    // Page: a top margin of 40 mm moves the boxes down the preview's page.
    Click(*run, window, 353, 193);
    Click(*run, window, kTopFieldX, kTopFieldY);
    Key(*run, "ctrl+a");
    qm::test::Type(*run, "400");
    Key(*run, "Return");
    shot = WaitForShot(*run, window, "style-window-top-margin",
        [&](const Picture& p) { return FirstLineBelow(p, kPreview.y0) > firstBoxTop + 10; });
    EXPECT_GT(FirstLineBelow(shot, kPreview.y0), firstBoxTop + 10);

    // Save: the school's variables hold the new values, every other line as it was.
    Click(*run, window, kSaveX, kFootY);
    EXPECT_EQ(WaitForStatus(*run, "The school's page settings are saved."), "The school's page settings are saved.");
    const std::string after = Variables();
    const std::map<std::string, std::string> keys = qm::ParseKeyValueMap(after);
    ASSERT_TRUE(keys.count("top") && keys.count("titlef")) << after;
    EXPECT_EQ(keys.at("top"), "400");
    const qm::page::FontSpec title = qm::page::ParseFontSpec(keys.at("titlef"));
    EXPECT_EQ(title.size, 20);
    // The picker's corner, to a pixel: a red within a few steps of pure red.
    EXPECT_GE(title.colour >> 16, 0xE0u) << std::hex << title.colour;
    EXPECT_LE((title.colour >> 8) & 0xFF, 0x20u) << std::hex << title.colour;
    EXPECT_LE(title.colour & 0xFF, 0x20u) << std::hex << title.colour;
    EXPECT_TRUE(title.bold);
    const std::map<std::string, std::string> old = qm::ParseKeyValueMap(before);
    for (const auto& [key, value] : old) {
        if (key != "top" && key != "titlef") {
            EXPECT_EQ(keys.count(key) ? keys.at(key) : "(gone)", value) << key;
        }
    }
    for (const auto& [key, value] : keys)
        EXPECT_TRUE(old.count(key) || key == "top" || key == "titlef") << "only the changed keys are new: " << key;

    // The window has closed; the writing screen's page has the red titles too.
    shot = WaitForShot(*run, window, "style-saved", [](const Picture& p) { return Count(p, Red, kReportPage) > 50; });
    EXPECT_GT(Count(shot, Red, kReportPage), 50);
    EXPECT_EQ(Close(*run), 0) << run->StandardError();
}

TEST_F(StyleWindowRun, ALayoutsOwnMarginFromTheLayoutEditor)
{
    ASSERT_NO_FATAL_FAILURE(AddAdvancedLayout());
    ASSERT_NO_FATAL_FAILURE(StartSignedIn());
    // Admin > Layouts, the advanced layout chosen and edited; its page settings from the editor.
    EditAdvancedLayout("style");
    Click(*run, window, 487, 798);
    HoldForFrames(*run);
    Shot(window, "style-layout-window");

    // A top margin of its own, and OK: the layout has its own settings until it is saved.
    Click(*run, window, 353, 231);
    Click(*run, window, kTopFieldX, kTopFieldY + 38);
    Key(*run, "ctrl+a");
    qm::test::Type(*run, "500");
    Key(*run, "Return");
    Shot(window, "style-layout-top-margin");
    Click(*run, window, kSaveX, kFootY);
    EXPECT_EQ(WaitForStatus(*run, "The layout's own page settings are set"),
        "The layout's own page settings are set: Save the layout to keep them.");
    HoldForFrames(*run);
    Shot(window, "style-layout-set");

    // The layout saved from the editor carries the margin in its style item, made its first
    // item; the school's variables are as they were.
    const std::string schoolVariables = Variables();
    Click(*run, window, 1044, 798);
    ASSERT_TRUE(WaitFor([&] {
        const qm::json::Value tables = server.Tables();
        for (const qm::json::Value& record : tables.Get("profiles").items) {
            if (record.Get("id").Text() != "2")
                continue;
            const auto entries = qm::layout::ParseEntries(record.Get("sectionlist").Text());
            const int style = qm::layout::FindStyleEntry(entries);
            return style == 0 && entries.size() == 3 && entries[0].Text(1) == "top=500";
        }
        return false;
    })) << qm::json::Value::Dump(server.Tables().Get("profiles"));
    EXPECT_EQ(Variables(), schoolVariables);
    EXPECT_EQ(Close(*run), 0) << run->StandardError();
}

TEST_F(StyleWindowRun, TheSchoolsChangedSettingsAreKeptWhenALayoutsPageSettingsAreAskedFor)
{
    ASSERT_NO_FATAL_FAILURE(AddAdvancedLayout());
    ASSERT_NO_FATAL_FAILURE(StartSignedIn());

    // The school's settings open, a top margin of 40 mm typed and not yet saved.
    qm::test::ChooseAdminItem(*run, window, qm::test::AdminItem::PageSettings);
    Picture shot = WaitForShot(*run, window, "discard-school-window", [](const Picture& p) { return Titles(p, Dark) > 20; });
    ASSERT_GT(Titles(shot, Dark), 20) << run->StandardError();
    const int firstBoxTop = FirstLineBelow(shot, kPreview.y0);
    Click(*run, window, 353, 193);
    Click(*run, window, kTopFieldX, kTopFieldY);
    Key(*run, "ctrl+a");
    qm::test::Type(*run, "400");
    Key(*run, "Return");
    shot = WaitForShot(*run, window, "discard-school-top-margin",
        [&](const Picture& p) { return FirstLineBelow(p, kPreview.y0) > firstBoxTop + 10; });
    ASSERT_GT(FirstLineBelow(shot, kPreview.y0), firstBoxTop + 10);

    // The advanced layout's "Page settings..." asks first; Escape is "Keep editing".
    EditAdvancedLayout("discard");
    Click(*run, window, 487, 798);
    HoldForFrames(*run);
    Shot(window, "discard-question");
    Key(*run, "Escape");
    HoldForFrames(*run);

    // The editor and the Layouts window closed (nothing changed in the layout), the school's
    // window is there with its edit: Save sends the margin.
    Click(*run, window, 1162, 798);
    HoldForFrames(*run);
    Click(*run, window, 1218, 647);
    HoldForFrames(*run);
    shot = Shot(window, "discard-kept");
    EXPECT_GT(FirstLineBelow(shot, kPreview.y0), firstBoxTop + 10);
    Click(*run, window, kSaveX, kFootY);
    EXPECT_EQ(WaitForStatus(*run, "The school's page settings are saved."), "The school's page settings are saved.");
    const std::map<std::string, std::string> keys = qm::ParseKeyValueMap(Variables());
    EXPECT_EQ(keys.count("top") ? keys.at("top") : "(none)", "400");
    EXPECT_EQ(Close(*run), 0) << run->StandardError();
}
