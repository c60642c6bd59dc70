// The on-page section editor, headless: caret stops made from a box's laid-out spans, the
// moves of the keys over display units, and whole frames of the editor driven by the mouse,
// the keys and the program's clock over a report laid out with fixed text measures.

#include "app/app.h"

#include "../app/section_fixture.h"
#include "app/imgui_compat.h"
#include "app/message_loop.h"
#include "app/test_host.h"
#include "page/open_class_layout.h"
#include "page/page_layout.h"
#include "support/caret_spans.h"
#include "support/fixed_metrics.h"
#include "support/temp_home.h"
#include "text/markup.h"
#include "writing/edit_lines.h"

#include <gtest/gtest.h>

#include <imgui.h>

#include <string>
#include <vector>

namespace {

using namespace qm;
using ui::Key;
using test::Atomic;
using test::Filler;
using test::kEm;
using test::kLine;
using test::Stop;
using test::Word;

// A line break of the text: one LF.
page::Span Break(size_t start, float x, float y) { return test::LineBreak(start, 1, x, y); }

class EditLinesTest : public ::testing::Test {
protected:
    EditorBoxStart box { 100, 200, kLine, 0, kEm };
    test::FixedMetrics metrics;
    ClassData data = test::MakeTestClass();
    SchoolInfo school;
    EditLines lines;

    std::vector<Stop> Stops(const std::vector<page::Span>& spans, const std::string& text)
    {
        lines.BuildStops(spans, text, box, metrics);
        lines.BuildDisplay(text, MakeMarkupContext(data, school, 0, 0, true));
        std::vector<Stop> out;
        for (const CaretStop& stop : lines.stops)
            out.push_back({ stop.position, stop.x, stop.y });
        return out;
    }
};

TEST_F(EditLinesTest, CaretStopsComeFromTheSpans)
{
    struct Case {
        const char* name;
        std::string text;
        std::vector<page::Span> spans;
        std::vector<Stop> stops;
    } cases[] = {
        { "a word, a name tag and a line break", "Hi [forename]\nok",
            { Word("Hi ", 0, 100, 200), Atomic("Anna", 3, 13, 160, 200), Break(13, 240, 200), Word("ok", 14, 100, 250) },
            { { 0, 100, 200 }, { 1, 120, 200 }, { 2, 140, 200 }, { 3, 160, 200 }, { 3, 160, 200 }, { 13, 240, 200 },
                { 13, 240, 200 }, { 14, 100, 250 }, { 14, 100, 250 }, { 15, 120, 250 }, { 16, 140, 250 } } },
        // The wrapped word's start is the start of its own line, not the end of the line above.
        { "a filler stands for its one blank", "aaa bbb",
            { Word("aaa", 0, 100, 200), Filler(3, 160, 200, 200), Word("bbb", 4, 100, 250) },
            { { 0, 100, 200 }, { 1, 120, 200 }, { 2, 140, 200 }, { 3, 160, 200 }, { 3, 160, 200 }, { 4, 100, 250 },
                { 5, 120, 250 }, { 6, 140, 250 }, { 7, 160, 250 } } },
        { "a tab on a line keeps both its stops", "a\tb",
            { Word("a", 0, 100, 200), Filler(1, 120, 108, 200), Word("b", 2, 228, 200) },
            { { 0, 100, 200 }, { 1, 120, 200 }, { 1, 120, 200 }, { 2, 228, 200 }, { 2, 228, 200 }, { 3, 248, 200 } } },
        { "an empty box has its caret at the first line", "", {}, { { 0, 100, 200 } } },
        { "a tag that shows nothing at the end", "ab[/b]", { Word("ab", 0, 100, 200) },
            { { 0, 100, 200 }, { 1, 120, 200 }, { 2, 140, 200 }, { 6, 140, 200 } } },
        { "characters of several bytes", "G\xC5\xB5yl", { Word("G\xC5\xB5yl", 0, 100, 200) },
            { { 0, 100, 200 }, { 1, 120, 200 }, { 3, 160, 200 }, { 4, 180, 200 }, { 5, 200, 200 } } },
        // Right-to-left text is shown in another order than its source: one unit.
        { "shown text that isn't its source", "abc", { Word("cba", 0, 100, 200) },
            { { 0, 100, 200 }, { 3, 160, 200 } } },
        { "a span beyond the text is cut at its end", "ab", { Word("abcd", 0, 100, 200) },
            { { 0, 100, 200 }, { 2, 180, 200 } } },
    };
    for (const Case& c : cases)
        EXPECT_EQ(Stops(c.spans, c.text), c.stops) << c.name;
}

TEST_F(EditLinesTest, TheCaretsStopAndTheStopUnderAPoint)
{
    Stops({ Word("Hi ", 0, 100, 200), Atomic("Anna", 3, 13, 160, 200), Break(13, 240, 200), Word("ok", 14, 100, 250) },
        "Hi [forename]\nok");
    EXPECT_EQ(lines.CaretStopFor(13).x, 240); // the first stop of a position
    EXPECT_EQ(lines.CaretStopFor(14).y, 250);
    EXPECT_EQ(lines.CaretStopFor(7).x, 160);  // inside the tag: the last stop before it
    EXPECT_EQ(lines.CaretStopFor(99).x, 140); // beyond: the last stop

    struct Point {
        float x, y;
        size_t position;
    } points[] = {
        { 0, 0, 0 },        // above the first line, left of it
        { 125, 230, 1 },
        { 195, 210, 3 },    // inside the name: the nearer end
        { 235, 210, 13 },
        { 500, 220, 13 },
        { 128, 260, 15 },
        { 128, 900, 15 },   // below the last line
    };
    for (const Point& p : points)
        EXPECT_EQ(lines.PositionUnder(p.x, p.y), p.position) << p.x << "," << p.y;
}

TEST_F(EditLinesTest, WordStartsStepOverBlanksAndTags)
{
    const std::string text = "one  two [forename]'s\nthree";
    lines.BuildDisplay(text, MakeMarkupContext(data, school, 0, 0, true));
    struct Case {
        size_t offset;
        size_t start;
    } cases[] = {
        { 0, 0 }, { 2, 0 }, { 3, 0 }, { 5, 0 }, { 8, 5 }, { 9, 5 }, { 19, 9 }, { 21, 9 }, { 22, 9 }, { 27, 22 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(EditLines::PositionAt(lines.display, text, c.offset), c.start) << c.offset;
}

TEST_F(EditLinesTest, MovesOverUnitsWordsAndLines)
{
    const std::string text = "ab [forename] cd\nxy";
    Stops({ Word("ab ", 0, 100, 200), Atomic("Anna", 3, 13, 160, 200), Word(" cd", 13, 240, 200), Break(16, 300, 200),
              Word("xy", 17, 100, 250) },
        text);
    // Left and Right step over a tag in one move.
    EXPECT_EQ(lines.UnitBefore(13), 3u);
    EXPECT_EQ(lines.UnitAfter(3, text.size()), 13u);
    EXPECT_EQ(lines.UnitBefore(0), 0u);
    EXPECT_EQ(lines.UnitAfter(19, text.size()), 19u);
    // Ctrl+Right: the rest of the word, then its blanks.
    EXPECT_EQ(lines.WordAfter(0, text, text.size()), 3u);
    EXPECT_EQ(lines.WordAfter(3, text, text.size()), 14u);
    EXPECT_EQ(lines.WordAfter(14, text, text.size()), 17u);
    // Home and End keep to the caret's line.
    EXPECT_EQ(lines.LineStart(15), 0u);
    EXPECT_EQ(lines.LineEnd(1), 16u);
    EXPECT_EQ(lines.LineStart(18), 17u);
    // Up on the first line and Down on the last do nothing.
    size_t target = 99;
    EXPECT_FALSE(lines.LineAboveOrBelow(1, 120, true, target));
    EXPECT_FALSE(lines.LineAboveOrBelow(18, 120, false, target));
    EXPECT_TRUE(lines.LineAboveOrBelow(1, 125, false, target));
    EXPECT_EQ(target, 18u);
    EXPECT_TRUE(lines.LineAboveOrBelow(18, 150, true, target));
    EXPECT_EQ(target, 2u); // the first of the stops nearest to x 150
    EXPECT_TRUE(lines.LineAboveOrBelow(18, 155, true, target));
    EXPECT_EQ(target, 3u);
    // A double click takes the word with the tag it touches.
    size_t start = 0;
    size_t end = 0;
    const std::string touching = "see [forename]'s book";
    lines.BuildDisplay(touching, MakeMarkupContext(data, school, 0, 0, true));
    lines.WordAround(15, touching, start, end);
    EXPECT_EQ(touching.substr(start, end - start), "[forename]'s");
    lines.WordAround(1, touching, start, end);
    EXPECT_EQ(touching.substr(start, end - start), "see");
}

// Whole frames of the editor over Anna's report, laid out as the page view lays it out.
class SectionEditorTest : public test::SignedInTest {
protected:
    static constexpr float kScale = 0.5f;
    const ImVec2 origin { 10, 10 };

    void SetUp() override
    {
        test::SignedInTest::SetUp();
        app.currentPupil = 0;
        app.edit.measure = &metrics;
        app.openClass.style.twospaces = false;
    }

    page::Document LayOutPupil()
    {
        const int pupil = app.currentPupil;
        const OpenLayout& layout = PupilLayout(app.openClass, pupil);
        page::Input input;
        input.style = &app.openClass.style;
        input.parts = &layout.parts;
        input.sections = &app.openClass.reports[size_t(pupil)].sections;
        input.context = app.MarkupContextFor(pupil, -1);
        input.contextFor = [this, pupil](int section) { return app.MarkupContextFor(pupil, section); };
        input.onScreen = true;
        return page::LayOut(input, metrics);
    }

    const page::Box* BoxOf(const page::Document& document, int section)
    {
        for (const page::Box& box : document.boxes) {
            if (box.kind == page::kReportPart && box.section == section)
                return &box;
        }
        return nullptr;
    }

    // The screen point of a page point.
    ImVec2 Screen(float x, float y) const { return ImVec2(origin.x + x * kScale, origin.y + y * kScale); }
    // The screen point of the caret stop at `position` of a section, as laid out now.
    ImVec2 At(int section, size_t position)
    {
        page::Document document = LayOutPupil();
        const page::Box* box = BoxOf(document, section);
        EditLines lines;
        lines.BuildStops(box->spans, SectionOf(app.currentPupil, section).text,
            { box->textLeft, box->firstLineY, box->lineHeight, box->font, box->fontScale }, metrics);
        const CaretStop& stop = lines.CaretStopFor(position);
        return Screen(stop.x + 1, stop.y + stop.height / 2);
    }

    // One frame: the page's window with every report box handed to the editor.
    void Frame()
    {
        ImGuiIO& io = ImGui::GetIO();
        io.DisplaySize = ImVec2(1200, 1600);
        io.DeltaTime = 1.0f / 60.0f;
        io.MousePos = mouse;
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(io.DisplaySize);
        ImGui::Begin("Page", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
        const page::Document document = LayOutPupil();
        for (const page::Box& box : document.boxes) {
            if (box.kind != page::kReportPart || box.height <= 0)
                continue;
            EditorBoxStart start { box.textLeft, box.firstLineY, box.lineHeight, box.font, box.fontScale };
            app.DrawSectionEditor(box.section, box.spans, start, origin, kScale, Screen(box.textLeft, box.y),
                Screen(box.textRight, box.y + box.height), ImGui::IsWindowHovered());
        }
        ImGui::End();
        ImGui::Render();
    }
    // One frame in which the boxes are handed to the editor `times` times each, as a page
    // showing a section in more than one box would.
    void FrameHandingBoxes(int times)
    {
        ImGuiIO& io = ImGui::GetIO();
        io.DeltaTime = 1.0f / 60.0f;
        io.MousePos = mouse;
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(io.DisplaySize);
        ImGui::Begin("Page", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
        const page::Document document = LayOutPupil();
        for (int time = 0; time < times; ++time) {
            for (const page::Box& box : document.boxes) {
                if (box.kind != page::kReportPart || box.height <= 0)
                    continue;
                EditorBoxStart start { box.textLeft, box.firstLineY, box.lineHeight, box.font, box.fontScale };
                app.DrawSectionEditor(box.section, box.spans, start, origin, kScale, Screen(box.textLeft, box.y),
                    Screen(box.textRight, box.y + box.height), ImGui::IsWindowHovered());
            }
        }
        ImGui::End();
        ImGui::Render();
    }
    void Click(ImVec2 at, int button = 0)
    {
        mouse = at;
        Frame();
        ui::AddMouseButtonEvent(button, true);
        Frame();
        ui::AddMouseButtonEvent(button, false);
        Frame();
    }
    void Key(Key key, int mods = 0)
    {
        if (mods & ui::Mod::Ctrl)
            ui::AddKeyEvent(Key::LeftCtrl, true);
        if (mods & ui::Mod::Shift)
            ui::AddKeyEvent(Key::LeftShift, true);
        if (mods & ui::Mod::Alt)
            ui::AddKeyEvent(Key::LeftAlt, true);
        ui::AddKeyEvent(key, true);
        Frame();
        ui::AddKeyEvent(key, false);
        ui::AddKeyEvent(Key::LeftCtrl, false);
        ui::AddKeyEvent(Key::LeftShift, false);
        ui::AddKeyEvent(Key::LeftAlt, false);
        Frame();
    }
    void Type(const std::string& text, int mods = 0)
    {
        ImGui::GetIO().AddInputCharactersUTF8(text.c_str());
        if (mods & ui::Mod::Ctrl)
            ui::AddKeyEvent(Key::LeftCtrl, true);
        if (mods & ui::Mod::Alt)
            ui::AddKeyEvent(Key::LeftAlt, true);
        Frame();
        ui::AddKeyEvent(Key::LeftCtrl, false);
        ui::AddKeyEvent(Key::LeftAlt, false);
    }
    std::string& Text(int section) { return SectionOf(app.currentPupil, section).text; }
    std::string Selected() { return SelectedSectionText(app); }

    test::TempHome home;
    test::ImGuiContextScope imgui;
    test::FixedMetrics metrics;
    ImVec2 mouse { -100, -100 };
};

TEST_F(SectionEditorTest, AClickOpensTheSectionAtTheStopUnderTheMouse)
{
    // The empty Maths section: its caret at the box's first line.
    Click(At(1, 0));
    ASSERT_TRUE(app.edit.editing);
    EXPECT_EQ(app.edit.editedSection, 1);
    EXPECT_EQ(app.edit.caret, 0u);
    EXPECT_EQ(app.currentSection, 1);

    // English: "[He/She] reads well." shows "Anna reads well."; a click after "reads".
    Text(0) = "[He/She] reads well.";
    Click(At(0, 14));
    EXPECT_EQ(app.edit.editedSection, 0);
    EXPECT_EQ(app.edit.caret, 14u);
    EXPECT_EQ(app.edit.anchor, 14u);
    EXPECT_FALSE(app.edit.dragging);
}

TEST_F(SectionEditorTest, KeysMoveOverTagsAndSelect)
{
    Text(0) = "[He/She] reads well.\nNext line";
    Click(At(0, 0));
    ASSERT_TRUE(app.edit.editing);
    struct Step {
        ui::Key key;
        int mods;
        size_t caret;
        size_t anchor;
    } steps[] = {
        { Key::RightArrow, 0, 8, 8 },                 // over the name in one press
        { Key::RightArrow, 0, 9, 9 },
        { Key::RightArrow, ui::Mod::Ctrl, 15, 15 },   // "reads" and its blank
        { Key::LeftArrow, ui::Mod::Ctrl, 9, 9 },
        { Key::RightArrow, ui::Mod::Shift, 10, 9 },
        { Key::RightArrow, ui::Mod::Shift | ui::Mod::Ctrl, 15, 9 },
        { Key::LeftArrow, 0, 9, 9 },                  // a selection collapses to its start
        { Key::End, 0, 20, 20 },                      // the line's last stop: before its line break
        { Key::Home, ui::Mod::Shift, 0, 20 },
        { Key::RightArrow, 0, 20, 20 },               // collapses to its end
        { Key::DownArrow, 0, 30, 30 },                // nearest to the end of the longer line
        { Key::Home, 0, 21, 21 },
        { Key::UpArrow, 0, 20, 20 },                  // Home kept the x that Down went by
        { Key::UpArrow, 0, 20, 20 },                  // the first line: nothing moves
        { Key::End, ui::Mod::Ctrl, 30, 30 },
        { Key::DownArrow, 0, 30, 30 },                // the last line: nothing moves
        { Key::Home, ui::Mod::Ctrl, 0, 0 },
        { Key::LeftArrow, 0, 0, 0 },
        { Key::A, ui::Mod::Ctrl, 30, 0 },
    };
    for (const Step& s : steps) {
        Key(s.key, s.mods);
        EXPECT_EQ(app.edit.caret, s.caret) << int(s.key) << " " << s.mods;
        EXPECT_EQ(app.edit.anchor, s.anchor) << int(s.key) << " " << s.mods;
    }
    EXPECT_EQ(Text(0), "[He/She] reads well.\nNext line");
    EXPECT_FALSE(app.edit.typingPending);
}

TEST_F(SectionEditorTest, BackspaceAndDeleteTakeWholeTags)
{
    Text(0) = "See [forename] now, Anna.";
    Click(At(0, 14)); // just after the name
    ASSERT_EQ(app.edit.caret, 14u);
    Key(Key::Backspace);
    EXPECT_EQ(Text(0), "See  now, Anna.");
    EXPECT_EQ(app.edit.caret, 4u);
    Key(Key::Delete);
    EXPECT_EQ(Text(0), "See now, Anna.");
    Key(Key::End, ui::Mod::Ctrl);
    Key(Key::Backspace, ui::Mod::Ctrl);
    EXPECT_EQ(Text(0), "See now, ");
    Key(Key::Home, ui::Mod::Ctrl);
    Key(Key::RightArrow, ui::Mod::Shift | ui::Mod::Ctrl);
    Key(Key::Delete);
    EXPECT_EQ(Text(0), "now, ");
    Key(Key::Delete, ui::Mod::Ctrl);
    EXPECT_EQ(Text(0), "ow, ");
    Key(Key::Backspace); // at the start: nothing before it
    EXPECT_EQ(Text(0), "ow, ");

    // All of it is one step.
    const size_t before = app.undo.done.size();
    app.FlushTyping();
    ASSERT_EQ(app.undo.done.size(), before + 1);
    app.undo.Undo();
    EXPECT_EQ(Text(0), "See [forename] now, Anna.");
}

TEST_F(SectionEditorTest, TypingGoesInAtOnceAndIsCommittedAfterAPause)
{
    Text(1) = "";
    Click(At(1, 0));
    Type("she reads ");
    EXPECT_EQ(Text(1), "[=He/She] reads ");
    Key(Key::Enter);
    Type("G\xC5\xB5yl");
    EXPECT_EQ(Text(1), "[=He/She] reads \nG\xC5\xB5yl");
    const size_t before = app.undo.done.size();
    Frame();
    EXPECT_TRUE(app.edit.typingPending); // no pause yet

    AdvanceClock(2.0);
    Frame();
    EXPECT_FALSE(app.edit.typingPending);
    ASSERT_EQ(app.undo.done.size(), before + 1);
    EXPECT_EQ(app.undo.done.back().name, "Typing");
    EXPECT_TRUE(app.edit.editing); // still open
}

TEST_F(SectionEditorTest, CtrlLettersTypeNothingButAltGrCharactersAreTyped)
{
    Text(1) = "";
    Click(At(1, 0));
    Type("q", ui::Mod::Ctrl);
    EXPECT_EQ(Text(1), "");
    Type("\xE2\x82\xAC", ui::Mod::Ctrl | ui::Mod::Alt); // AltGr+4 gives the euro sign
    EXPECT_EQ(Text(1), "\xE2\x82\xAC");
    Key(Key::B, ui::Mod::Ctrl); // nothing selected: nothing to make bold
    EXPECT_EQ(Text(1), "\xE2\x82\xAC");
    Key(Key::A, ui::Mod::Ctrl);
    Key(Key::B, ui::Mod::Ctrl);
    EXPECT_EQ(Text(1), "[b]\xE2\x82\xAC[/b]");
    EXPECT_EQ(Selected(), "[b]\xE2\x82\xAC[/b]");
}

TEST_F(SectionEditorTest, KeysAreReadOnceAFrameHoweverOftenTheSectionIsHandedOver)
{
    Text(0) = "abcdef";
    Click(At(0, 0));
    ui::AddKeyEvent(Key::RightArrow, true);
    FrameHandingBoxes(2);
    ui::AddKeyEvent(Key::RightArrow, false);
    FrameHandingBoxes(2);
    EXPECT_EQ(app.edit.caret, 1u);
}

TEST_F(SectionEditorTest, EscapeCommitsAndEnds)
{
    Click(At(1, 0));
    Type("abc");
    Key(Key::Escape);
    EXPECT_FALSE(app.edit.editing);
    EXPECT_EQ(app.edit.editedSection, -1);
    EXPECT_FALSE(app.edit.typingPending);
    EXPECT_EQ(app.undo.done.back().name, "Typing");
    // Keys go nowhere now.
    Type("x");
    EXPECT_EQ(Text(1), "abc");
}

TEST_F(SectionEditorTest, KeysWaitWhileThePaletteOrThePupilDialogIsOpen)
{
    Click(At(1, 0));
    app.paletteOpen = true;
    Type("a");
    Key(Key::Enter);
    app.paletteOpen = false;
    app.pupilDialogMode = 1;
    Type("b");
    app.pupilDialogMode = 0;
    EXPECT_EQ(Text(1), "");
    Type("c");
    EXPECT_EQ(Text(1), "c");
}

TEST_F(SectionEditorTest, DraggingShiftClickAndDoubleClickSelect)
{
    Text(0) = "Good [forename]'s work.";
    // Press after "Good", drag to the end of "work", release.
    mouse = At(0, 4);
    Frame();
    ui::AddMouseButtonEvent(0, true);
    Frame();
    EXPECT_TRUE(app.edit.dragging);
    mouse = At(0, 22);
    Frame();
    ui::AddMouseButtonEvent(0, false);
    Frame();
    EXPECT_FALSE(app.edit.dragging);
    EXPECT_EQ(Selected(), " [forename]'s work");

    // Shift+click in the section being edited moves only the caret.
    ui::AddKeyEvent(Key::LeftShift, true);
    Click(At(0, 1));
    ui::AddKeyEvent(Key::LeftShift, false);
    EXPECT_EQ(Selected(), "ood");
    EXPECT_EQ(app.edit.anchor, 4u);

    // A double click on "s" takes the word with the name it touches.
    mouse = At(0, 17);
    Frame();
    for (int click = 0; click < 2; ++click) {
        ui::AddMouseButtonEvent(0, true);
        Frame();
        ui::AddMouseButtonEvent(0, false);
        Frame();
    }
    EXPECT_EQ(Selected(), "[forename]'s");
    EXPECT_FALSE(app.edit.dragging);

    // Shift+click in another section opens it.
    ui::AddKeyEvent(Key::LeftShift, true);
    Click(At(1, 0));
    ui::AddKeyEvent(Key::LeftShift, false);
    EXPECT_EQ(app.edit.editedSection, 1);
}

TEST_F(SectionEditorTest, CopyAndPasteWithTheKeysKeepNamesAsMarkup)
{
    Text(0) = "Well done [forename].";
    Click(At(0, 5));
    Key(Key::End, ui::Mod::Shift | ui::Mod::Ctrl);
    Key(Key::C, ui::Mod::Ctrl);
    EXPECT_EQ(std::string(ImGui::GetClipboardText()), "done Anna.");

    app.SelectPupil(4); // Eve
    ASSERT_EQ(app.currentPupil, 4);
    Text(1) = "";
    Click(At(1, 0));
    Key(Key::V, ui::Mod::Ctrl);
    EXPECT_EQ(Text(1), "done [forename].");
    EXPECT_EQ(markup::ExpandText(Text(1), app.MarkupContextFor(4, 1)), "done Eve.");

    Key(Key::LeftArrow, ui::Mod::Ctrl | ui::Mod::Shift);
    Key(Key::X, ui::Mod::Ctrl);
    EXPECT_EQ(Text(1), "done ");
    EXPECT_EQ(std::string(ImGui::GetClipboardText()), "Eve.");

    // Text from elsewhere: Ctrl+V pastes its words, Ctrl+Shift+V makes Eve's name a tag.
    ImGui::SetClipboardText("Eve sings");
    Key(Key::V, ui::Mod::Ctrl);
    EXPECT_EQ(Text(1), "done Eve sings");
    Text(1) = "";
    app.edit.caret = app.edit.anchor = 0;
    Key(Key::V, ui::Mod::Ctrl | ui::Mod::Shift);
    EXPECT_EQ(Text(1).find("Eve"), std::string::npos) << Text(1);
    EXPECT_EQ(markup::ExpandText(Text(1), app.MarkupContextFor(4, 1)).rfind("Eve sings", 0), 0u) << Text(1);
}

TEST_F(SectionEditorTest, RightClicksAskForTheMenus)
{
    // Bob's text: a shown pronoun tag, "he" typed as a word, and plain words.
    app.SelectPupil(1);
    Text(0) = "[=He/She] is kind and he reads well.";
    app.spellMenu = {};

    Click(At(0, 4), 1);
    EXPECT_TRUE(app.openPronounMenu);
    EXPECT_EQ(app.menuSubject, "[=He/She]");
    EXPECT_EQ(app.menuSubjectStart, 0u);
    EXPECT_EQ(app.menuSubjectEnd, 9u);
    EXPECT_TRUE(app.edit.editing);
    EXPECT_EQ(app.edit.caret, 9u);

    app.openPronounMenu = false;
    Click(At(0, 23), 1); // on "he"
    EXPECT_TRUE(app.openPronounMenu);
    EXPECT_EQ(app.menuSubject, "convert:[=he/she]");
    EXPECT_EQ(app.menuSubjectStart, 22u);
    EXPECT_EQ(app.menuSubjectEnd, 24u);

    // Plain text: the Edit menu, the caret where clicked; a selection holding the point stays.
    app.openPronounMenu = false;
    app.openSectionMenu = false;
    Click(At(0, 27), 1); // in "reads"
    EXPECT_FALSE(app.openPronounMenu);
    EXPECT_TRUE(app.openSectionMenu);
    EXPECT_EQ(app.edit.caret, 27u);
    EXPECT_EQ(app.edit.anchor, 27u);
    app.edit.anchor = 25;
    app.edit.caret = 30;
    app.openSectionMenu = false;
    Click(At(0, 27), 1);
    EXPECT_TRUE(app.openSectionMenu);
    EXPECT_EQ(app.edit.anchor, 25u);
    EXPECT_EQ(app.edit.caret, 30u);

    // A misspelt word opens the spelling menu instead.
    app.dictionary = { "is", "kind", "and", "he", "reads", "well" };
    Text(0) = "He raeds well.";
    app.EndSectionEdit();
    app.openSectionMenu = false;
    Click(At(0, 5), 1);
    EXPECT_TRUE(app.spellMenu.openRequest);
    EXPECT_EQ(app.spellMenu.word, "raeds");
    EXPECT_FALSE(app.openSectionMenu);
    EXPECT_EQ(app.edit.caret, 8u);

    // A read-only section opens no Edit menu.
    app.EndSectionEdit();
    app.dictionary.clear();
    SectionOf(1, 0).unreadable = true;
    app.openSectionMenu = false;
    Click(At(0, 5), 1);
    EXPECT_FALSE(app.openSectionMenu);
    EXPECT_FALSE(app.edit.editing);
}

// A long text wraps: the caret at the end of each word stands on that word's own line, and
// the stop under any point of a word's span is a position inside or at the ends of that word.
TEST_F(SectionEditorTest, WrappedWordsKeepTheirCaretOnTheirLine)
{
    std::string text;
    for (int i = 0; i < 40; ++i)
        text += (i ? " word" : "Word") + std::to_string(i);
    Text(0) = text;
    const page::Document document = LayOutPupil();
    const page::Box* box = BoxOf(document, 0);
    ASSERT_NE(box, nullptr);
    EditLines lines;
    lines.BuildStops(box->spans, text, { box->textLeft, box->firstLineY, box->lineHeight, box->font, box->fontScale },
        metrics);
    int fillers = 0;
    for (const page::Span& span : box->spans) {
        if (span.filler) {
            ++fillers;
            EXPECT_EQ(span.sourceEnd, span.sourceStart + 1);
            continue;
        }
        if (span.atomic || span.lineBreak || span.text.empty())
            continue;
        const CaretStop& end = lines.CaretStopFor(size_t(span.sourceEnd));
        EXPECT_EQ(end.y, span.y) << span.text;
        // A word at the start of a line: Home and End from inside it stay on its line.
        if (span.x == box->textLeft) {
            const size_t inside = size_t(span.sourceStart) + 1;
            const size_t home = lines.LineStart(inside);
            EXPECT_EQ(lines.CaretStopFor(home).y, span.y) << span.text;
            EXPECT_EQ(lines.CaretStopFor(lines.LineEnd(home)).y, span.y) << span.text;
        }
        EXPECT_FLOAT_EQ(end.x, span.x + span.width) << span.text;
        const size_t under = lines.PositionUnder(span.x + span.width / 2, span.y + span.height / 2);
        EXPECT_GE(under, size_t(span.sourceStart)) << span.text;
        EXPECT_LE(under, size_t(span.sourceEnd)) << span.text;
    }
    EXPECT_GT(fillers, 0); // the text did wrap
}

// The main window's frame: keyboard navigation is off while a section is open for editing,
// and the loop wakes often enough for the caret to blink and the typing to be committed.
TEST_F(SectionEditorTest, KeyboardNavigationIsOffAndTheLoopWakesWhileEditing)
{
    test::TestHost host;
    app.host = &host;
    app.settings.animations = false;
    auto navigation = [] { return (ImGui::GetIO().ConfigFlags & ImGuiConfigFlags_NavEnableKeyboard) != 0; };
    DrawFrame(app);
    EXPECT_TRUE(navigation());
    app.BeginSectionEdit(0, 0);
    DrawFrame(app);
    EXPECT_FALSE(navigation());
    DrawFrame(app);
    EXPECT_FALSE(navigation());
    EXPECT_EQ(IdleWaitSeconds(app, false, false, false), 0.1);
    app.EndSectionEdit();
    DrawFrame(app);
    EXPECT_TRUE(navigation());
    EXPECT_EQ(IdleWaitSeconds(app, false, false, false), 0.5);
    app.host = nullptr;
}

}
