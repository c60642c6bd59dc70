// The report window, headless, with the demonstration school: a tab for each chosen pupil
// docked with the report, closing a tab taking its pupil out of the choice, another pupil's tab
// bringing that pupil forward when it is clicked or shown, the tabs' order set by dragging,
// other pupils' reports laid out again only when what they show changes, the several-pupils
// view matching sections across layouts by subject (and saying when a layout lacks one), a
// click there opening another pupil's section for writing, and the section preview's band.

#include "app/app.h"
#include "app/frame.h"
#include "page/open_class_layout.h"
#include "school/demo_school.h"
#include "support/temp_home.h"
#include "tutorial/uimap.h"
#include "writing/report_page.h"
#include "writing/report_window.h"
#include "../app/test_host.h"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

using namespace qm;

namespace {

TEST(ReportWindowKeys, KeysChangeWithWhatThePagesShowAndNothingElse)
{
    std::vector<Section> sections(2);
    sections[0].text = "Reads well.";
    sections[1].grade = "1,2";
    const std::string key = KeptReportKey(sections, 1.0f, {});
    // The zoom leads as "%f" would write it; then a hash and the state's digit per section.
    EXPECT_EQ(key.rfind("1.000000", 0), 0u);
    EXPECT_EQ(KeptReportKey(sections, 1.0f, {}), key);
    EXPECT_EQ(KeptReportKey(sections, 1.0f, "sp").rfind("1.000000sp", 0), 0u);

    struct Change {
        const char* what;
        std::function<void(std::vector<Section>&)> change;
    } const changes[] = {
        { "text", [](auto& s) { s[0].text += "x"; } },
        { "grade", [](auto& s) { s[1].grade = "1,3"; } },
        { "text size", [](auto& s) { s[0].scaler = "10"; } },
        { "state", [](auto& s) { s[1].state = kFinished; } },
        { "assessment", [](auto& s) { s[0].assessment = kAbove; } },
        { "assessment result", [](auto& s) { s[0].assessText = "EXS"; } },
        { "a text moved into the grade", [](auto& s) { s[0].text = "Reads"; s[0].grade = " well."; } },
    };
    for (const Change& c : changes) {
        std::vector<Section> changed = sections;
        c.change(changed);
        EXPECT_NE(KeptReportKey(changed, 1.0f, {}), key) << c.what;
    }
    EXPECT_NE(KeptReportKey(sections, 1.25f, {}), key);
    // What the page doesn't show changes nothing.
    std::vector<Section> saved = sections;
    saved[0].savedText = "older";
    saved[0].paragraph = 12;
    EXPECT_EQ(KeptReportKey(saved, 1.0f, {}), key);

    // The preview's key: pupil, section and the hash of the text and grade.
    EXPECT_EQ(SectionPreviewKey(3, 1, "", "").rfind("3:1:", 0), 0u);
    EXPECT_NE(SectionPreviewKey(3, 1, "ab", ""), SectionPreviewKey(3, 1, "a", "b"));
    EXPECT_NE(SectionPreviewKey(3, 1, "a", ""), SectionPreviewKey(3, 2, "a", ""));
}

class SizedHost : public test::TestHost {
public:
    ImVec2 size { 1200, 900 };
    void NewFrame() override
    {
        test::TestHost::NewFrame();
        ImGui::GetIO().DisplaySize = size;
    }
};

class ReportWindowFrames : public ::testing::Test {
protected:
    void SetUp() override
    {
        app.dockLayer.Install();
        app.host = &host;
        app.school = app.demoSchool = demo::MakeSchool();
        app.openClass = demo::MakeClassData();
        app.RegisterCommands();
        app.screen = 4;
        app.userName = app.school.teachers.front().login;
        app.settings.animations = false;
        app.settings.fit_width = false;
        app.settings.report_zoom = 0.5f;
        uimap::SetRecording(true);
        Frames(3);
    }
    void TearDown() override { uimap::SetRecording(false); }

    void Frames(int count = 1)
    {
        for (int i = 0; i < count; ++i) {
            DrawFrame(app);
            uimap::Commit();
        }
    }

    // A click: the mouse comes, the button goes down for a frame and comes up.
    void Click(ImVec2 at)
    {
        ImGuiIO& io = ImGui::GetIO();
        io.MousePos = at;
        Frames();
        io.MouseDown[0] = true;
        Frames();
        io.MouseDown[0] = false;
        Frames(2);
    }

    static std::string Tab(int pupil) { return "ReportPupil" + std::to_string(pupil); }

    // The middle of a pupil's tab, and of its close button, as drawn in the last frame.
    ImVec2 TabMiddle(const std::string& id)
    {
        Frames();
        dock::Rect rect;
        EXPECT_TRUE(app.dockLayer.TabRect(id, rect)) << id;
        return ImVec2(rect.x + rect.width / 2, rect.y + rect.height / 2);
    }
    ImVec2 CloseButton(const std::string& id)
    {
        Frames();
        dock::Rect rect;
        EXPECT_TRUE(app.dockLayer.TabRect(id, rect)) << id;
        const float right = rect.x + rect.width - ImGui::GetStyle().FramePadding.x;
        return ImVec2(right - ImGui::GetFontSize() / 2, rect.y + rect.height / 2);
    }

    // The default arrangement with the report's group split in two: `left` with the report,
    // `right` in a group of its own.
    void SideBySide(const std::string& left, const std::string& right)
    {
        app.dockLayer.SetSpace("MainDock",
            dock::Node::Split(true, 0.235f,
                dock::Node::Split(false, 0.76f, dock::Node::Leaf({ "Pupils" }), dock::Node::Leaf({ "Banks" })),
                dock::Node::Split(false, 0.75f,
                    dock::Node::Split(true, 0.5f, dock::Node::Leaf({ "Report", left }), dock::Node::Leaf({ right })),
                    dock::Node::Leaf({ "Section", "Statements" }))));
    }

    // Chooses `pupils` as Ctrl-clicks in the pupils list do, after a plain click on the first.
    void Choose(const std::vector<int>& pupils)
    {
        app.PupilListClick(pupils.front(), false, false);
        for (size_t i = 1; i < pupils.size(); ++i)
            app.PupilListClick(pupils[i], true, false);
        Frames(3);
    }

    // The active window whose name holds `part`, or null.
    static ImGuiWindow* Window(std::string_view part)
    {
        for (ImGuiWindow* window : GImGui->Windows)
            if (std::string_view(window->Name).find(part) != std::string_view::npos && window->Active)
                return window;
        return nullptr;
    }

    // The window of exactly that name was drawn in the last frame.
    static bool Active(const char* name)
    {
        ImGuiWindow* window = ImGui::FindWindowByName(name);
        return window && window->Active;
    }

    // Runs `draw` in a frame of its own inside a large window, and answers the text it wrote.
    std::string TextOf(const std::function<void()>& draw, float width = 1000, float height = 6000)
    {
        host.NewFrame();
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(width, height));
        ImGui::Begin("##probe", nullptr, ImGuiWindowFlags_NoSavedSettings);
        ImGui::LogToBuffer();
        draw();
        std::string text = GImGui->LogBuffer.c_str();
        ImGui::LogFinish();
        ImGui::End();
        ImGui::EndFrame();
        return text;
    }

    test::TempHome home;
    test::ImGuiContextScope context;
    SizedHost host;
    App app;
};

TEST_F(ReportWindowFrames, ASecondPupilMakesATabForEachDockedWhereTheReportWas)
{
    ASSERT_TRUE(Window("###Report"));
    EXPECT_TRUE(Window("Amara Adeyemi###Report"));
    EXPECT_EQ(app.reportWindow.dockPanel, "Report");

    Choose({ 0, 2 });
    EXPECT_EQ(app.currentPupil, 2);
    EXPECT_TRUE(Window("Chloe Barker###ReportPupil2"));
    EXPECT_FALSE(Window("Amara Adeyemi###ReportPupil0")) << "behind the current pupil's tab";
    EXPECT_FALSE(Active("Chloe Barker###Report"));
    EXPECT_FALSE(Active("Amara Adeyemi###Report"));
    const std::vector<std::string> tabs = app.dockLayer.GroupTabs(Tab(0));
    EXPECT_NE(std::find(tabs.begin(), tabs.end(), "Report"), tabs.end()) << "docked with the report";
    EXPECT_NE(std::find(tabs.begin(), tabs.end(), Tab(2)), tabs.end());
    // The current pupil's tab is in front, with the page view.
    EXPECT_TRUE(app.dockLayer.IsPanelShown(Tab(2)));
    EXPECT_FALSE(app.dockLayer.IsPanelShown(Tab(0)));
    EXPECT_TRUE(Window("ReportPupil2/##page_"));
    EXPECT_EQ(app.reportWindow.dockPanel, Tab(2));
    EXPECT_EQ(app.reportTabOrder, (std::vector<int> { 0, 2 }));
    dock::Rect rect;
    Frames();
    EXPECT_FALSE(app.dockLayer.TabRect("Report", rect)) << "the one window has no tab of its own meanwhile";

    // A third pupil joins the same group, in front.
    app.PupilListClick(5, true, false);
    Frames(3);
    EXPECT_EQ(app.dockLayer.GroupTabs(Tab(5)), app.dockLayer.GroupTabs(Tab(0)));
    EXPECT_TRUE(app.dockLayer.IsPanelShown(Tab(5)));
    EXPECT_EQ(app.reportTabOrder, (std::vector<int> { 0, 2, 5 }));

    // Closing a tab that isn't in front takes its pupil out of the choice.
    Click(CloseButton(Tab(2)));
    EXPECT_EQ(app.selectedPupils, (std::vector<int> { 0, 5 }));
    EXPECT_EQ(app.currentPupil, 5);
    Frames();
    EXPECT_FALSE(app.dockLayer.TabRect(Tab(2), rect));

    // Closing the one in front brings another chosen pupil forward; with one left, the single
    // window is back.
    Click(CloseButton(Tab(5)));
    EXPECT_EQ(app.currentPupil, 0);
    Frames(2);
    EXPECT_TRUE(Active("Amara Adeyemi###Report"));
    EXPECT_FALSE(Window("###ReportPupil0"));
    EXPECT_TRUE(app.dockLayer.IsPanelShown("Report"));
}

TEST_F(ReportWindowFrames, AnotherPupilsTabBringsThatPupilForwardWhenClickedOrShown)
{
    Choose({ 0, 2 });
    ASSERT_EQ(app.currentPupil, 2);
    Click(TabMiddle(Tab(0)));
    EXPECT_EQ(app.currentPupil, 0);
    EXPECT_EQ(app.selectedPupils.size(), 2u) << "both still chosen";
    Frames(2);
    EXPECT_TRUE(app.dockLayer.IsPanelShown(Tab(0)));
    EXPECT_TRUE(Window("ReportPupil0/##page_"));

    // Side by side: Chloe's tab moved into a group of its own to the right of the report's.
    SideBySide(Tab(0), Tab(2));
    Frames(3);
    // Chloe's tab came to the front of its new group: she is brought forward.
    EXPECT_EQ(app.currentPupil, 2);
    EXPECT_TRUE(app.dockLayer.IsPanelShown(Tab(0)));
    EXPECT_TRUE(app.dockLayer.IsPanelShown(Tab(2)));
    EXPECT_TRUE(Window("ReportPupil2/##page_"));
    ImGuiWindow* pages = Window("ReportPupil0/##pupilpages_");
    ASSERT_TRUE(pages);
    EXPECT_NE(TextOf([&] { app.DrawPupilPages(0); }).find("Click to write Amara's report."), std::string::npos);

    // A click in Amara's pages makes her the current pupil; her tab then holds the page view.
    Click(ImVec2(pages->Pos.x + pages->Size.x / 2, pages->Pos.y + pages->Size.y / 2));
    EXPECT_EQ(app.currentPupil, 0);
    Frames(2);
    EXPECT_TRUE(Window("ReportPupil0/##page_"));
    EXPECT_TRUE(Window("ReportPupil2/##pupilpages_"));
    // Nothing more happens while both stay in view.
    Frames(3);
    EXPECT_EQ(app.currentPupil, 0);
}

TEST_F(ReportWindowFrames, DraggingATabSetsTheOrderOfTheChosenPupils)
{
    Choose({ 0, 2, 5 });
    ASSERT_EQ(app.reportTabOrder, (std::vector<int> { 0, 2, 5 }));
    ASSERT_EQ(app.SelectedPupils(), (std::vector<int> { 0, 2, 5 }));

    // Ella's tab dragged to the left of Amara's.
    ImGuiIO& io = ImGui::GetIO();
    const ImVec2 from = TabMiddle(Tab(5));
    dock::Rect first;
    ASSERT_TRUE(app.dockLayer.TabRect(Tab(0), first));
    io.MousePos = from;
    Frames();
    io.MouseDown[0] = true;
    Frames();
    for (int step = 1; step <= 10; ++step) {
        io.MousePos = ImVec2(from.x + (first.x + 4 - from.x) * float(step) / 10.0f, from.y);
        Frames();
    }
    io.MouseDown[0] = false;
    Frames(3);
    EXPECT_EQ(app.reportTabOrder, (std::vector<int> { 5, 0, 2 }));
    // The order printing and the several-pupils view use.
    EXPECT_EQ(app.SelectedPupils(), (std::vector<int> { 5, 0, 2 }));
    EXPECT_EQ(app.currentPupil, 5);
}

TEST_F(ReportWindowFrames, OtherPupilsAreLaidOutAgainOnlyWhenWhatTheyShowChanges)
{
    Choose({ 0, 2 });
    // Amara's pages beside Chloe's page view.
    SideBySide(Tab(2), Tab(0));
    Frames(3);
    app.SelectPupil(2);
    Frames(3);
    ASSERT_EQ(app.currentPupil, 2);
    ASSERT_TRUE(Window("ReportPupil0/##pupilpages_"));
    ASSERT_TRUE(Window("ReportPupil2/##page_"));

    auto layoutsAfter = [&](const std::function<void()>& change) {
        const std::uint64_t before = app.reportWindow.layouts;
        change();
        Frames(4);
        return app.reportWindow.layouts - before;
    };
    EXPECT_EQ(layoutsAfter([] {}), 0u) << "nothing changed";
    EXPECT_EQ(layoutsAfter([&] { app.openClass.reports[2].sections[1].text += " More."; }), 0u) << "the current pupil's";
    Section& amara = app.openClass.reports[0].sections[1];
    EXPECT_EQ(layoutsAfter([&] { amara.text += " More."; }), 1u);
    EXPECT_EQ(layoutsAfter([&] { amara.grade = "2"; }), 1u);
    EXPECT_EQ(layoutsAfter([&] { amara.scaler = "20"; }), 1u);
    EXPECT_EQ(layoutsAfter([&] { amara.state = amara.state == kFinished ? kStarted : kFinished; }), 1u);
    EXPECT_EQ(layoutsAfter([&] { amara.assessment = amara.assessment == kAbove ? kBelow : kAbove; }), 1u)
        << "the assessment shows in the margin";
    EXPECT_EQ(layoutsAfter([&] { app.settings.report_zoom = 0.6f; }), 1u);
    EXPECT_EQ(layoutsAfter([] {}), 0u);
    EXPECT_EQ(app.reportWindow.pupilPages.count(0), 1u);

    // A pupil taken out of the choice lets its kept pages go.
    app.PupilListClick(0, true, false);
    Frames(2);
    EXPECT_TRUE(app.reportWindow.pupilPages.empty());
}

// The demonstration class with subjects, and Chloe (pupil 2) on a layout without the first
// subject, whose English is her first section.
class SeveralPupilsView : public ReportWindowFrames {
protected:
    void SetUp() override
    {
        ReportWindowFrames::SetUp();
        OpenLayout& layout = app.openClass.layout;
        for (size_t s = 0; s < layout.sections.size(); ++s)
            layout.sections[s].subject = std::int32_t(100 + s);
        OpenLayout other = layout;
        other.name = "Without the first";
        for (size_t i = 0; i < other.parts.size(); ++i) {
            if (other.parts[i].kind == page::kReportPart || other.parts[i].kind == page::kGridPart) {
                // Its title before it and the subject's end after it go too.
                other.parts.erase(other.parts.begin() + std::ptrdiff_t(i) - 1, other.parts.begin() + std::ptrdiff_t(i) + 2);
                break;
            }
        }
        other.sections.erase(other.sections.begin());
        app.openClass.otherLayouts.push_back(other);
        app.openClass.pupils[2].layoutName = other.name;
        app.openClass.reports[2].layoutIndex = 0;
        app.openClass.reports[2].sections.erase(app.openClass.reports[2].sections.begin());
        Choose({ 2, 0 });
        app.SelectPupil(0);
        app.multiPupilView = true;
        Frames(3);
    }

    std::string ViewText()
    {
        return TextOf([&] { app.DrawMultiPupilView(); });
    }
};

TEST_F(SeveralPupilsView, SectionsAreMatchedBySubjectAndALayoutWithoutOneSaysSo)
{
    ASSERT_EQ(app.currentPupil, 0);
    ASSERT_EQ(app.SelectedPupils(), (std::vector<int> { 0, 2 }));
    ASSERT_TRUE(Window("ReportPupil0/##multiview_"));
    EXPECT_FALSE(Window("ReportPupil0/##page_")) << "in place of the page view";

    // English: Chloe's first section, Amara's second.
    app.currentSection = 1;
    Frames(3);
    auto chloe = uimap::Find("Report/multiview:Chloe Barker");
    auto amara = uimap::Find("Report/multiview:Amara Adeyemi");
    ASSERT_TRUE(chloe);
    ASSERT_TRUE(amara);
    EXPECT_GT(chloe->min.y, amara->min.y) << "in the tabs' order";
    const page::Document& kept = app.reportWindow.multiView.at(2).document;
    const page::SectionBand english = kept.SectionExtent(0);
    ASSERT_TRUE(english.found);
    const float scale = host.DpiScale() * kPixelsPerTenthMm * app.settings.report_zoom;
    float height = 0;
    for (std::int32_t index : english.boxes)
        if (kept.boxes[size_t(index)].kind == page::kReportPart)
            height = kept.boxes[size_t(index)].height;
    EXPECT_NEAR(chloe->max.y - chloe->min.y, scale * height, 1.0f);
    const std::string text = ViewText();
    EXPECT_NE(text.find("Showing:"), std::string::npos);
    EXPECT_NE(text.find("for 2 pupils. Click one to write there; drag the tabs to change the order."), std::string::npos);
    EXPECT_NE(text.find("Chloe Barker"), std::string::npos);
    EXPECT_EQ(text.find("hasn't got"), std::string::npos);

    // The first subject: Chloe's layout hasn't got it.
    app.currentSection = 0;
    Frames(3);
    EXPECT_FALSE(uimap::Find("Report/multiview:Chloe Barker"));
    EXPECT_TRUE(uimap::Find("Report/multiview:Amara Adeyemi"));
    EXPECT_NE(ViewText().find("This pupil's layout hasn't got Personal, Social and Emotional Development."), std::string::npos);
    EXPECT_EQ(app.currentSection, 0);

    // Kept until Chloe's report or a switch of the view changes.
    const std::uint64_t before = app.reportWindow.layouts;
    app.currentSection = 1;
    Frames(4);
    EXPECT_EQ(app.reportWindow.layouts, before);
    app.settings.spelling = !app.settings.spelling;
    Frames(2);
    EXPECT_EQ(app.reportWindow.layouts, before + 1);
    app.settings.pronouns = !app.settings.pronouns;
    Frames(2);
    EXPECT_EQ(app.reportWindow.layouts, before + 2);

    // A section out of range becomes the first.
    app.currentSection = 99;
    Frames(2);
    EXPECT_EQ(app.currentSection, 0);
}

TEST_F(SeveralPupilsView, AClickOnAnotherPupilsSectionOpensItForWritingThere)
{
    app.currentSection = 1;
    Frames(3);
    auto chloe = uimap::Find("Report/multiview:Chloe Barker");
    ASSERT_TRUE(chloe);
    EXPECT_FALSE(app.edit.editing);
    Click(ImVec2((chloe->min.x + chloe->max.x) / 2, (chloe->min.y + chloe->max.y) / 2));
    EXPECT_EQ(app.currentPupil, 2);
    EXPECT_EQ(app.currentSection, 0) << "her English";
    Frames(3);
    EXPECT_TRUE(app.edit.editing);
    EXPECT_EQ(app.edit.editedSection, 0);
    EXPECT_EQ(app.edit.caret, app.openClass.reports[2].sections[0].text.size()) << "at the end of the text";
    EXPECT_FALSE(app.reportWindow.writeOnArrival);
    EXPECT_EQ(app.selectedPupils.size(), 2u);
    // Her tab comes forward, still showing the view.
    EXPECT_TRUE(app.dockLayer.IsPanelShown(Tab(2)));
    EXPECT_TRUE(Window("ReportPupil2/##multiview_"));
}

TEST_F(ReportWindowFrames, ThePreviewOfASectionInAColumnSetShowsTheWholeSet)
{
    // English and Mathematics side by side in two columns.
    std::vector<page::Part>& parts = app.openClass.layout.parts;
    std::vector<size_t> reports;
    for (size_t i = 0; i < parts.size(); ++i)
        if (parts[i].kind == page::kReportPart || parts[i].kind == page::kGridPart)
            reports.push_back(i);
    ASSERT_GE(reports.size(), 3u);
    page::Part columns;
    columns.kind = page::kColumnsPart;
    columns.text = "-1,-1";
    page::Part next;
    next.kind = page::kNextColumnPart;
    page::Part end;
    end.kind = page::kEndColumnsPart;
    const size_t english = reports[1], maths = reports[2];
    parts.insert(parts.begin() + std::ptrdiff_t(maths + 2), end);
    parts.insert(parts.begin() + std::ptrdiff_t(maths - 1), next);
    parts.insert(parts.begin() + std::ptrdiff_t(english - 1), columns);
    Section& mathsSection = app.openClass.reports[0].sections[2];
    mathsSection.text = "Short.";

    auto bandHeight = [&](int section, const std::string& text) {
        float height = -1;
        TextOf([&] {
            app.DrawSectionOnPage(0, section, text, "");
            height = ImGui::GetItemRectSize().y;
        });
        return height;
    };
    std::string longer;
    for (int i = 0; i < 60; ++i)
        longer += "Word after word. ";
    // Mathematics with a short text stands as tall as the long English column beside it.
    app.openClass.reports[0].sections[1].text = longer;
    const float alone = bandHeight(2, "Short.");
    const std::uint64_t layouts = app.reportWindow.layouts;
    EXPECT_FLOAT_EQ(bandHeight(2, "Short."), alone) << "kept";
    EXPECT_EQ(app.reportWindow.layouts, layouts);
    app.openClass.reports[0].sections[1].text = "Short too.";
    EXPECT_EQ(bandHeight(2, "Short."), alone) << "the key is the preview's section, text and grade";
    app.reportWindow.preview.key.clear();
    const float bothShort = bandHeight(2, "Short.");
    EXPECT_GT(alone, bothShort + 20) << "the whole set: the long English column made it tall";
    // A longer text given for the section makes its band taller.
    EXPECT_GT(bandHeight(2, longer + longer), bothShort + 20);
    EXPECT_EQ(app.reportWindow.layouts, layouts + 2);

    // Never wider than 150%: the band's width in a very wide window.
    float width = 0;
    TextOf(
        [&] {
            app.DrawSectionOnPage(0, 1, "Short.", "");
            width = ImGui::GetItemRectSize().x;
        },
        6000);
    EXPECT_NEAR(width, host.DpiScale() * kPixelsPerTenthMm * 1.5f * 2100.0f, 1.0f);

    // A section the layout hasn't got, and a pupil out of range.
    EXPECT_NE(TextOf([&] { app.DrawSectionOnPage(0, 40, "x", ""); }).find("Not on the page."), std::string::npos);
    EXPECT_EQ(TextOf([&] { app.DrawSectionOnPage(99, 0, "x", ""); }), "");
}

}
