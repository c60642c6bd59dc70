// The record windows' shared parts drawn in headless frames: the frame's size and least size,
// the message line's colours, the width of a checkbox, the four pickers, the fresh form state
// of each opening and the grade rows, and a teacher's Subjects tab.

#include "admin/admin_form.h"
#include "admin/admin_frame.h"
#include "admin/record_pickers.h"
#include "app/app.h"
#include "app/section_fixture.h"
#include "app/test_host.h"
#include "support/mapped_click.h"
#include "support/window_frames.h"

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <cmath>
#include <functional>
#include <set>
#include <string>

using namespace qm;

namespace {

class ScaledHost : public test::TestHost {
public:
    float scale = 1.0f;
    float DpiScale() override { return scale; }
};

class RecordWindows : public test::SignedInTest {
protected:
    void SetUp() override
    {
        test::SignedInTest::SetUp();
        app.host = &host;
        // The school's administrator, signed in online (no server: nothing is sent).
        app.signedInToSchool = true;
        app.credentials.schoolCode = "OAKFIELD";
        app.currentUser.login = "oakfield";
        ASSERT_TRUE(app.IsAdministrator());
        app.schoolRecord.users = { { .id = 1, .login = "oakfield", .fullName = "" },
            { .id = 2, .login = "hoak", .fullName = "Helen Oak" }, { .id = 3, .login = "jsmith", .fullName = "Jane Smith" } };
        legacy::Form hidden;
        hidden.id = 3;
        hidden.name = "Old class";
        hidden.hidden = true;
        legacy::Form shown;
        shown.id = 1;
        shown.name = "Class 3";
        app.schoolRecord.forms = { shown, hidden };
        app.schoolRecord.reports = { { 1, 0, "Summer 2026", "", false }, { 3, 0, "Trial set", "", true } };
        app.schoolRecord.details.name = "Oakfield Primary School";
        app.schoolRecord.details.report = 1;
        app.schoolRecord.details.grades = "1Effort=Poor,Fair,Good\r0Target=$/20";
    }

    // One frame of a 1200 x 800 display with the mouse at `mouse` (its left button `down`).
    void Frame(const std::function<void()>& draw, ImVec2 mouse = ImVec2(-1, -1), bool down = false)
    {
        ImGuiIO& io = ImGui::GetIO();
        io.DisplaySize = ImVec2(1200, 800);
        io.DeltaTime = 1.0f / 60.0f;
        io.MousePos = mouse;
        io.MouseDown[0] = down;
        ImGui::NewFrame();
        draw();
        ImGui::Render();
    }

    // A click at `at`: down in one frame, up in the next.
    void Click(const std::function<void()>& draw, ImVec2 at)
    {
        Frame(draw, at, true);
        Frame(draw, at, false);
    }

    // The colours of the vertices window `name` drew in the last frame.
    static std::set<ImU32> ColoursOf(const char* name)
    {
        std::set<ImU32> colours;
        ImGuiWindow* window = ImGui::FindWindowByName(name);
        if (window)
            for (const ImDrawVert& vertex : window->DrawList->VtxBuffer)
                colours.insert(vertex.col);
        return colours;
    }

    ScaledHost host;
    test::ImGuiContextScope context;
};

TEST_F(RecordWindows, TheFrameOpensCentredAtItsSizeAndKeepsItsLeastSize)
{
    struct Case {
        float scale;
        float width, height;  // asked for
        float left;           // the left group
        ImVec2 size;          // as the window opens
        ImVec2 least;         // its least size
    };
    const float spacing = ImGui::GetStyle().ItemSpacing.x;
    const Case cases[] = {
        { 1.0f, 760, 600, 0, ImVec2(760, 600), ImVec2(600, 380) },
        // At scale 2 the size is held within 95% by 92% of the display.
        { 2.0f, 760, 600, 0, ImVec2(1140, 736), ImVec2(1200, 760) },
        // A left group wider than 600 sets the least width.
        { 1.0f, 760, 600, 700, ImVec2(760, 600),
            ImVec2(2 * ImGui::GetStyle().WindowPadding.x + ImGui::GetStyle().ScrollbarSize + 700, 380) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scale);
        const std::string title = "Frame " + std::to_string(&c - cases) + "###adm_test" + std::to_string(&c - cases);
        AdminWindowFrame frame(c.scale);
        int open = kAdminClasses;
        bool begun = false;
        Frame([&] {
            begun = frame.Begin(title.c_str(), open, c.width, c.height, c.left);
            if (begun)
                ImGui::End();
        });
        ASSERT_TRUE(begun);
        EXPECT_FLOAT_EQ(frame.unit, 100 * c.scale);
        EXPECT_FLOAT_EQ(frame.bar.right, 2 * frame.unit + spacing);
        EXPECT_GT(frame.footer, 0.0f);
        ImGuiWindow* window = ImGui::FindWindowByName(title.c_str());
        ASSERT_NE(window, nullptr);
        // The least size wins over the first size where they differ.
        const ImVec2 expected(std::max(c.size.x, c.least.x), std::max(c.size.y, c.least.y));
        EXPECT_FLOAT_EQ(window->Size.x, expected.x);
        EXPECT_FLOAT_EQ(window->Size.y, expected.y);
        EXPECT_FLOAT_EQ(window->Pos.x + window->Size.x / 2, 600);
        EXPECT_FLOAT_EQ(window->Pos.y + window->Size.y / 2, 400);
        EXPECT_TRUE(window->Flags & ImGuiWindowFlags_NoCollapse);
        EXPECT_EQ(open, kAdminClasses);
    }
}

TEST_F(RecordWindows, RowWidthCountsButtonsACheckboxAndTheSpacesBetween)
{
    Frame([] { });
    const float spacing = ImGui::GetStyle().ItemSpacing.x;
    const float box = ImGui::GetFontSize() + 2 * ImGui::GetStyle().FramePadding.y;
    const float inner = ImGui::GetStyle().ItemInnerSpacing.x;
    const float text = std::ceil(ImGui::CalcTextSize("Show hidden").x);
    EXPECT_FLOAT_EQ(CheckboxWidth("Show hidden"), box + inner + text);
    EXPECT_FLOAT_EQ(CheckboxWidth(nullptr), box + inner);
    // "##" hides the rest of a label.
    EXPECT_FLOAT_EQ(CheckboxWidth("Show hidden##list"), box + inner + text);

    AdminWindowFrame frame(1.5f);
    EXPECT_FLOAT_EQ(frame.RowWidth(0), 0);
    EXPECT_FLOAT_EQ(frame.RowWidth(1), 150);
    EXPECT_FLOAT_EQ(frame.RowWidth(3), 450 + 2 * spacing);
    EXPECT_FLOAT_EQ(frame.RowWidth(3, "Show hidden"), 450 + 3 * spacing + CheckboxWidth("Show hidden"));
    EXPECT_FLOAT_EQ(frame.RowWidth(0, "Show hidden"), CheckboxWidth("Show hidden"));
    EXPECT_FLOAT_EQ(frame.RowWidth(-2), 0);
}

TEST_F(RecordWindows, TheMessageLineColoursNotesAndFailures)
{
    Frame([] { });
    const ImU32 red = ImGui::ColorConvertFloat4ToU32(ImVec4(0.85f, 0.2f, 0.2f, 1.0f));
    const ImU32 normal = ImGui::GetColorU32(ImGuiCol_Text);
    const ImU32 greyed = ImGui::GetColorU32(ImGuiCol_TextDisabled);
    struct Case {
        const char* message;
        bool busy;
        ImU32 colour; // the colour of the text; 0 for no text
    };
    const Case cases[] = {
        { "Saved.", false, normal },
        { "Saved, but the school's data couldn't be loaded again.", false, normal },
        { "Removed.", true, normal },
        { "Sending the picture...", false, normal },
        { "The logo is in: Save to keep it.", false, normal },
        { "The class photo is in: Save to keep it.", false, normal },
        { "The signature is in", false, normal },
        { "The tidied signature is in", false, normal },
        { "The portrait is in", false, normal },
        { "It wasn't saved: the school server answered 500.", false, red },
        { "It wasn't saved: no reply", true, red },
        { "saved", false, red },
        { " Saved.", false, red },
        { "The picture wasn't added: that file isn't a picture.", false, red },
        { "", true, greyed },
        { "", false, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.message) + (c.busy ? " (busy)" : ""));
        EXPECT_EQ(IsAdminNote(c.message), c.colour == normal && c.message[0] != 0);
        Frame([&] {
            ImGui::SetNextWindowSize(ImVec2(600, 200));
            ImGui::Begin("status", nullptr, ImGuiWindowFlags_NoTitleBar);
            DrawAdminStatus(c.message, c.busy);
            ImGui::End();
        });
        const std::set<ImU32> colours = ColoursOf("status");
        for (ImU32 colour : { normal, red, greyed })
            EXPECT_EQ(colours.count(colour) > 0, colour == c.colour) << std::hex << colour;
    }
}

TEST_F(RecordWindows, PickersOfferHiddenRecordsOnlyWhenChosen)
{
    const std::vector<PickerChoice> classes = ClassChoices(app);
    ASSERT_EQ(classes.size(), 2u);
    struct Case {
        std::int32_t chosen;
        const char* preview;
        std::vector<std::int32_t> offered;
    };
    const Case cases[] = {
        { 0, "(no class)", { 1 } },
        { 1, "Class 3", { 1 } },
        { 3, "Old class (hidden)", { 1, 3 } },
        { 9, "(no class)", { 1 } }, // no class has that id
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chosen);
        EXPECT_EQ(PickerPreview(classes, c.chosen, "(no class)"), c.preview);
        std::vector<std::int32_t> offered;
        for (const PickerChoice& choice : OfferedChoices(classes, c.chosen)) {
            offered.push_back(choice.id);
            EXPECT_EQ(choice.name.find("(hidden)"), std::string::npos); // listed under its plain name
        }
        EXPECT_EQ(offered, c.offered);
    }
    // A teacher without a full name is offered under the login.
    EXPECT_EQ(UserChoices(app),
        (std::vector<PickerChoice> { { 1, "oakfield", false }, { 2, "Helen Oak", false }, { 3, "Jane Smith", false } }));
    EXPECT_EQ(PickerPreview(UserChoices(app), 1, "(none)"), "oakfield");
    // Pictures of one kind, or of every kind.
    app.schoolRecord.images = { { .id = 1, .imageType = 1, .name = "Logo" }, { .id = 2, .imageType = 2, .name = "Sig" } };
    EXPECT_EQ(PictureChoices(app, 1), (std::vector<PickerChoice> { { 1, "Logo", false } }));
    EXPECT_EQ(PictureChoices(app, -1).size(), 2u);
    legacy::Profile layout;
    layout.id = 5;
    layout.name = "Old layout";
    layout.hidden = true;
    app.schoolRecord.profiles = { layout };
    EXPECT_EQ(PickerPreview(LayoutChoices(app), 5, "Use the class's"), "Old layout (hidden)");
    EXPECT_TRUE(OfferedChoices(LayoutChoices(app), 0).empty());
}

TEST_F(RecordWindows, ChoosingInAPickerSetsTheIdAndNoneSetsZero)
{
    std::int32_t chosen = 99; // no teacher has it: "(none)" shows, the id stays
    bool changed = false;
    auto draw = [&] {
        ImGui::SetNextWindowPos(ImVec2(10, 10));
        ImGui::SetNextWindowSize(ImVec2(400, 300));
        ImGui::Begin("picker", nullptr, ImGuiWindowFlags_NoTitleBar);
        changed |= UserPicker(app, "##head", &chosen);
        ImGui::End();
    };
    Frame(draw);
    EXPECT_EQ(chosen, 99);
    ImGuiWindow* window = ImGui::FindWindowByName("picker");
    ASSERT_NE(window, nullptr);
    const ImVec2 combo(window->Pos.x + 60, window->Pos.y + ImGui::GetStyle().WindowPadding.y + ImGui::GetFrameHeight() / 2);
    // Row `index` of the open list: (none), then the teachers in table order.
    auto rowAt = [&](int index) {
        ImGuiContext& g = *ImGui::GetCurrentContext();
        EXPECT_FALSE(g.OpenPopupStack.empty());
        if (g.OpenPopupStack.empty() || !g.OpenPopupStack.back().Window)
            return ImVec2(-1, -1);
        const ImGuiWindow* list = g.OpenPopupStack.back().Window;
        const float row = ImGui::GetFontSize() + ImGui::GetStyle().ItemSpacing.y;
        return ImVec2(list->Pos.x + list->Size.x / 2, list->Pos.y + list->WindowPadding.y + row * float(index) + ImGui::GetFontSize() / 2);
    };
    auto choose = [&](int index) {
        Click(draw, combo);
        Frame(draw);
        Click(draw, rowAt(index));
    };
    choose(2); // Helen Oak
    EXPECT_TRUE(changed);
    EXPECT_EQ(chosen, 2);
    changed = false;
    choose(0); // (none)
    EXPECT_TRUE(changed);
    EXPECT_EQ(chosen, 0);
}

TEST(GradeRows, ReadAsTheSchoolDetailsHoldThem)
{
    using Rows = std::vector<GradeRow>;
    struct Case {
        const char* text;
        Rows rows;
    };
    const Case cases[] = {
        { "1Effort=Poor,Fair,Good\r0Target=$/20", { { true, "Effort", "Poor,Fair,Good" }, { false, "Target", "$/20" } } },
        { "1Effort", { { true, "", "Effort" } } },
        { "1=A,B", { { true, "", "A,B" } } },
        { "xName=a=b", { { false, "Name", "a=b" } } },
        // Every CR or LF ends a line; an empty line is an empty row.
        { "1A=1\r\n0B=2\n", { { true, "A", "1" }, { false, "", "" }, { false, "B", "2" } } },
        { "", {} },
        { "0=\r", { { false, "", "" } } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ReadGradeRows(c.text), c.rows);
    }
}

TEST(GradeRows, WrittenWithoutTrailingEmptyRowsAndWithoutLineBreaksOrEqualsInNames)
{
    std::vector<GradeRow> rows(10);
    rows[2] = { true, "Effort", "1,2,3" };
    rows[9] = { false, "Target", "$/20" };
    EXPECT_EQ(EncodeGradeRows(rows), "0=\r0=\r1Effort=1,2,3\r0=\r0=\r0=\r0=\r0=\r0=\r0Target=$/20\r");
    rows = std::vector<GradeRow>(10);
    rows[0] = { true, "Effort", "Poor,Fair,Good" };
    rows[1] = { false, "", "$%" };
    EXPECT_EQ(EncodeGradeRows(rows), "1Effort=Poor,Fair,Good\r0=$%\r");
    EXPECT_EQ(EncodeGradeRows(std::vector<GradeRow>(10)), "");
    // An "=" in a name, or a line break anywhere, would make rows of its own when read back.
    rows = { { true, "Eff=ort\r1Fake", "A,\nB" }, { true, "Next", "x=y" } };
    const std::string text = EncodeGradeRows(rows);
    EXPECT_EQ(text, "1Effort1Fake=A,B\r1Next=x=y\r");
    EXPECT_EQ(ReadGradeRows(text), (std::vector<GradeRow> { { true, "Effort1Fake", "A,B" }, { true, "Next", "x=y" } }));
}

TEST_F(RecordWindows, EachOpeningStartsFromAFreshFormState)
{
    OpenAdminWindow(app, kAdminSchool);
    ASSERT_EQ(app.adminForm.window, kAdminSchool);
    EXPECT_EQ(app.adminForm.details.name, "Oakfield Primary School");
    ASSERT_EQ(app.adminForm.grades.size(), kGradeRowCount);
    EXPECT_EQ(app.adminForm.grades[0], (GradeRow { true, "Effort", "Poor,Fair,Good" }));
    EXPECT_EQ(app.adminForm.grades[1], (GradeRow { false, "Target", "$/20" }));
    for (size_t i = 2; i < kGradeRowCount; ++i)
        EXPECT_EQ(app.adminForm.grades[i], GradeRow {});
    const std::uint64_t first = app.adminForm.opening;

    // Edits, a chosen record and a message; then School details again: all gone.
    app.adminForm.details.name = "Edited";
    app.adminForm.grades[0].name = "Edited";
    app.adminForm.chosenId = 7;
    app.adminForm.showHidden = true;
    app.adminForm.teacher.login = "edited";
    app.adminForm.access.past = "";
    app.adminMessage = "It wasn't saved: no.";
    OpenAdminWindow(app, kAdminSchool);
    EXPECT_EQ(app.adminForm.details.name, "Oakfield Primary School");
    EXPECT_EQ(app.adminForm.grades[0].name, "Effort");
    EXPECT_EQ(app.adminForm.chosenId, 0);
    EXPECT_FALSE(app.adminForm.showHidden);
    EXPECT_EQ(app.adminForm.teacher.login, "");
    EXPECT_EQ(app.adminForm.access.past, "*");
    EXPECT_EQ(app.adminMessage, "");
    EXPECT_NE(app.adminForm.opening, first);

    // More than ten rows: the first ten are kept. Another window copies no details.
    std::string many;
    for (int i = 0; i < 12; ++i)
        many += "1G" + std::to_string(i) + "=a\r";
    app.schoolRecord.details.grades = many;
    OpenAdminWindow(app, kAdminSchool);
    ASSERT_EQ(app.adminForm.grades.size(), kGradeRowCount);
    EXPECT_EQ(app.adminForm.grades[9].name, "G9");
    OpenAdminWindow(app, kAdminClasses);
    EXPECT_EQ(app.adminForm.window, kAdminClasses);
    EXPECT_EQ(app.adminForm.details.name, "");
    EXPECT_TRUE(app.adminForm.grades.empty());
}

TEST_F(RecordWindows, TheSchoolDetailsWindowIsTheAdministratorsAlone)
{
    OpenAdminWindow(app, kAdminSchool);
    Frame([&] { app.DrawSchoolDetails(); });
    EXPECT_NE(ImGui::FindWindowByName("School details###adm_school"), nullptr);
    EXPECT_EQ(app.adminForm.window, kAdminSchool);
    app.offline = true; // offline, nobody is the administrator
    Frame([&] { app.DrawSchoolDetails(); });
    EXPECT_EQ(app.adminForm.window, kAdminNone);
}

TEST_F(RecordWindows, SaveIsOfferedOnlyWithTheSchoolsNameAndCloseCloses)
{
    OpenAdminWindow(app, kAdminSchool);
    uimap::SetRecording(true);
    ImVec2 mouse(-100, -100);
    auto frame = [&] { test::DrawHeadlessFrame(ImVec2(1200, 800), mouse, [&] { app.DrawSchoolDetails(); }); };
    // No name: Save does nothing.
    app.adminForm.details.name.clear();
    ASSERT_TRUE(test::ClickMapped("School details/Save", mouse, frame));
    EXPECT_FALSE(app.adminBusy);
    EXPECT_EQ(app.adminMessage, "");
    // With one it sends (here there is no connection, so it says it wasn't saved).
    app.adminForm.details.name = "Oakfield";
    ASSERT_TRUE(test::ClickMapped("School details/Save", mouse, frame));
    EXPECT_EQ(app.adminMessage.rfind("It wasn't saved: ", 0), 0u) << app.adminMessage;
    EXPECT_EQ(app.adminForm.window, kAdminSchool);
    ASSERT_TRUE(test::ClickMapped("School details/Close", mouse, frame));
    EXPECT_EQ(app.adminForm.window, kAdminNone);
    uimap::SetRecording(false);
}

TEST_F(RecordWindows, TheSubjectsTabChoosesWhatATeacherWritesInOtherClasses)
{
    app.schoolRecord.subjects = { { 1, "English", "", "" }, { 2, "Mathematics", "", "" },
        { 3, "Science>Working scientifically", "", "" }, { 5, ";Comment", "", "" }, { 6, "", "", "" } };
    legacy::Profile layout;
    layout.id = 1;
    layout.advanced = 0;
    layout.name = "Primary";
    layout.sectionList = "1S,2,,,,0,0,0,0:S,1,,,,0,0,0,0:B:S,3,,,,0,0,0,0:S,5,,,,0,0,0,0:S,6,,,,0,0,0,0:S,1,,,,0,0,0,0";
    app.schoolRecord.profiles = { layout };
    legacy::User teacher;
    teacher.login = "pbrown";
    bool privileged = false;
    uimap::SetRecording(true);
    ImVec2 mouse(-100, -100);
    auto frame = [&] {
        test::DrawHeadlessFrame(ImVec2(1200, 800), mouse, [&] {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(900, 600));
            ImGui::Begin("Teachers###adm_teachers");
            app.DrawTeacherSubjects(teacher, privileged, 200);
            ImGui::End();
        });
    };
    auto click = [&](const std::string& control) {
        EXPECT_TRUE(test::ClickMapped("Teachers/" + control, mouse, frame)) << control;
    };
    auto shown = [&](const std::string& control) {
        frame();
        return uimap::Find("Teachers/" + control).has_value();
    };

    // The administrator, head and deputy get only the note.
    privileged = true;
    teacher.subjects = "Music";
    EXPECT_TRUE(shown("every subject note"));
    EXPECT_FALSE(shown("Every subject"));
    EXPECT_EQ(teacher.subjects, "Music");

    // Every subject, unticked: every subject a layout uses, sorted by key, one box each.
    privileged = false;
    teacher.subjects = "";
    EXPECT_TRUE(shown("subject/english"));
    EXPECT_FALSE(shown("subject/comment"));
    click("Every subject");
    EXPECT_EQ(teacher.subjects, "English,Mathematics,Science>Working scientifically");
    click("subject/english");
    EXPECT_EQ(teacher.subjects, "Mathematics,Science>Working scientifically");

    // Nothing ticked: the list is empty again (every subject) and the note says so, with
    // "Every subject" still unticked so that a subject can be ticked.
    click("subject/mathematics");
    click("subject/science>workingscientifically");
    EXPECT_EQ(teacher.subjects, "");
    EXPECT_TRUE(shown("Tick at least one subject"));
    click("subject/english");
    EXPECT_EQ(teacher.subjects, "English");
    EXPECT_FALSE(shown("Tick at least one subject"));

    // Subjects of the teacher that no layout uses are offered after the others.
    teacher.subjects = "english, Music ";
    frame();
    EXPECT_EQ(teacher.subjects, "english,Music");
    const auto english = uimap::Find("Teachers/subject/english");
    const auto music = uimap::Find("Teachers/subject/music");
    ASSERT_TRUE(english && music);
    click("subject/music");
    EXPECT_EQ(teacher.subjects, "english");

    // What they see of the others.
    click("Hidden");
    EXPECT_EQ(teacher.censor, 1);
    click("Greyed (read only)");
    EXPECT_EQ(teacher.censor, 0);

    // Every subject again: the list is emptied.
    click("Every subject");
    EXPECT_EQ(teacher.subjects, "");
    EXPECT_FALSE(shown("Tick at least one subject"));
    uimap::SetRecording(false);
}

}
