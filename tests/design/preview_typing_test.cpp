// Typing on the layout preview. As pure logic: the caret stops of the typed part's regions on
// the screen (runs over a text with CRs, a part split over two pages, an empty text), the
// caret under a point, and the edits of the typed text with the draft's own undo steps, over
// runs laid out by hand with fixed text measures. Then headless frames of the overlay over a
// simple layout's pre text laid out by the preview: clicks, keys, the stored text, the end of
// the typing, and the keys kept from the program's own undo and the window's navigation.

#include "design/preview_typing.h"

#include "../app/section_fixture.h"
#include "app/imgui_compat.h"
#include "app/test_host.h"
#include "design/edit_fields.h"
#include "design/layout_preview.h"
#include "page/layout_entries.h"
#include "support/caret_spans.h"
#include "support/fixed_metrics.h"
#include "support/mapped_click.h"
#include "support/temp_home.h"
#include "text/markup.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace qm;
using test::Atomic;
using test::kEm;
using test::kLine;
using test::Stop;
using test::Word;

// The page on the screen: its origin and half a pixel per unit.
const ImVec2 kOrigin(10, 20);
constexpr float kScale = 0.5f;

// A line break of the text with CRs: CR LF, two bytes.
page::Span Break(size_t start, float x, float y) { return test::LineBreak(start, 2, x, y); }

page::Box Region(int part, std::vector<page::Span> spans)
{
    page::Box box;
    box.part = part;
    box.y = 200;
    box.height = 300;
    box.textLeft = 100;
    box.textRight = 900;
    box.firstLineY = 210;
    box.lineHeight = kLine;
    box.font = 0;
    box.fontScale = kEm;
    box.spans = std::move(spans);
    return box;
}

// A document of one page per list of regions; every region of the typed part 1.
page::Document Document(std::vector<std::vector<page::Box>> pages)
{
    page::Document document;
    for (auto& boxes : pages) {
        page::Page page;
        page.number = std::int32_t(document.pages.size());
        for (page::Box& box : boxes) {
            box.page = page.number;
            page.boxes.push_back(std::int32_t(document.boxes.size()));
            document.boxes.push_back(std::move(box));
        }
        document.pages.push_back(page);
    }
    return document;
}

// A page position on the screen.
float X(float x) { return kOrigin.x + kScale * x; }
float Y(float y) { return kOrigin.y + kScale * y; }

std::vector<Stop> Plain(const std::vector<CaretStop>& stops)
{
    std::vector<Stop> out;
    for (const CaretStop& stop : stops)
        out.push_back({ stop.position, stop.x, stop.y });
    return out;
}

class PreviewTypingTest : public ::testing::Test {
protected:
    test::FixedMetrics metrics;
    ClassData data = test::MakeTestClass();
    SchoolInfo school;
    LayoutDraft draft;
    MarkupContext context = MakeMarkupContext(data, school, 1, -1, true);
    const Pupil* bob = &data.pupils[1];
    double now = 1000;

    std::vector<CaretStop> StopsOf(const page::Document& document, const std::string& fieldText,
        std::vector<ImVec2> origins = { kOrigin })
    {
        return TypingCaretStops(TypingAreas(document, origins, kScale, 1), kScale, fieldText, metrics);
    }

    // The typing of one frame over `text`, with the stops of one line of plain words (or the
    // given ones).
    PreviewTyping Frame(const std::string& text, const Pupil* pupil, std::vector<CaretStop> stops = {})
    {
        PreviewTyping typing(draft, text, pupil ? context : empty, pupil, now);
        if (stops.empty()) {
            page::Document document = Document({ { Region(1, { Word(text, 0, 100, 210) }) } });
            stops = StopsOf(document, text);
        }
        typing.lines.stops = std::move(stops);
        return typing;
    }

    void Caret(size_t caret, size_t anchor)
    {
        draft.caret = caret;
        draft.anchor = anchor;
    }

    MarkupContext empty;
};

TEST_F(PreviewTypingTest, CaretStopsOverPlainLineEndAndTagRuns)
{
    // "Hi [forename]" CR LF "ok": the runs count the CR, the stops don't.
    const std::string field = "Hi [forename]\r\nok";
    page::Document document = Document({ { Region(0, { Word("x", 0, 0, 0) }),
        Region(1,
            { Word("Hi ", 0, 100, 210), Atomic("Anna", 3, 13, 160, 210), Break(13, 240, 210),
                Word("ok", 15, 100, 260) }) } });
    EXPECT_EQ(Plain(StopsOf(document, field)),
        (std::vector<Stop> { { 0, X(100), Y(210) }, { 1, X(120), Y(210) }, { 2, X(140), Y(210) },
            { 3, X(160), Y(210) }, { 3, X(160), Y(210) }, { 13, X(240), Y(210) }, { 13, X(240), Y(210) },
            { 14, X(100), Y(260) }, { 14, X(100), Y(260) }, { 15, X(120), Y(260) }, { 16, X(140), Y(260) } }));
    EXPECT_EQ(OffsetWithoutCarriageReturns(field, 15), 14u);
    EXPECT_EQ(OffsetWithoutCarriageReturns(field, 99), 16u);
    EXPECT_EQ(OffsetWithoutCarriageReturns("a\r\nb\r\nc", 6), 4u);
}

TEST_F(PreviewTypingTest, APartSplitOverTwoPagesHasItsEndOnTheSecond)
{
    // "one two": "one " on the first page, "two" on the second, whose origin is lower.
    const ImVec2 second(10, 400);
    page::Box hidden = Region(1, { Word("zzz", 0, 100, 210) });
    hidden.hidden = true;
    page::Document document = Document({ { Region(1, { Word("one ", 0, 100, 210) }) },
        { std::move(hidden), Region(1, { Word("two", 4, 100, 210) }) } });
    const std::vector<CaretStop> stops = StopsOf(document, "one two", { kOrigin, second });
    const float y2 = second.y + kScale * 210;
    EXPECT_EQ(Plain(stops),
        (std::vector<Stop> { { 0, X(100), Y(210) }, { 1, X(120), Y(210) }, { 2, X(140), Y(210) },
            { 3, X(160), Y(210) }, { 4, X(180), Y(210) }, { 4, X(100), y2 }, { 5, X(120), y2 }, { 6, X(140), y2 },
            { 7, X(160), y2 } }));
    EXPECT_EQ(TypingAreas(document, { kOrigin, second }, kScale, 1).size(), 2u);
}

TEST_F(PreviewTypingTest, AnEmptyTextHasACaretAtItsRegionsFirstLine)
{
    page::Box zero = Region(1, {});
    zero.height = 0;
    page::Document document = Document({ { std::move(zero), Region(1, {}) } });
    const std::vector<CaretStop> stops = StopsOf(document, "");
    ASSERT_EQ(stops.size(), 1u);
    EXPECT_EQ(Plain(stops)[0], (Stop { 0, X(100), Y(210) }));
    EXPECT_FLOAT_EQ(stops[0].height, kScale * kLine);
    // No region of the part: no stops, and the typing waits.
    EXPECT_TRUE(StopsOf(document, "text", {}).empty());
    EXPECT_TRUE(TypingAreas(document, { kOrigin }, kScale, 2).empty());
}

TEST_F(PreviewTypingTest, CaretAtPointTakesTheNearestLineThenTheNearestStop)
{
    const std::vector<CaretStop> stops
        = { { 0, 10, 10, 10 }, { 1, 20, 10, 10 }, { 2, 30, 10, 10 }, { 3, 10, 20, 10 }, { 4, 25, 20, 10 } };
    struct Case {
        ImVec2 point;
        size_t offset;
    } cases[] = {
        { { 21, 15 }, 1 },   // inside the first line
        { { 24, 25 }, 4 },   // inside the second
        { { 100, -50 }, 2 }, // above everything: the first line, its last stop
        { { 0, 900 }, 3 },   // below: the last line
        { { 15, 20 }, 0 },   // on both lines' edge: the first; between two stops: the first
    };
    for (const Case& c : cases)
        EXPECT_EQ(CaretAtPoint(stops, c.point), c.offset) << c.point.x << "," << c.point.y;
    EXPECT_EQ(CaretAtPoint({}, { 1, 1 }), 0u);
}

TEST_F(PreviewTypingTest, TagsAreOneUnitForTheCaretBackspaceAndDelete)
{
    const std::string text = "Hi [forename] ok";
    {
        Caret(13, 13);
        PreviewTyping typing = Frame(text, bob);
        typing.Left(false, false);
        EXPECT_EQ(draft.caret, 3u);
        typing.Right(false, false);
        EXPECT_EQ(draft.caret, 13u);
        typing.Backspace(false);
        EXPECT_EQ(typing.text, "Hi  ok");
        EXPECT_EQ(draft.caret, 3u);
        EXPECT_TRUE(typing.changed);
    }
    {
        Caret(3, 3);
        PreviewTyping typing = Frame(text, bob);
        typing.Delete();
        EXPECT_EQ(typing.text, "Hi  ok");
        typing.Backspace(false);
        EXPECT_EQ(typing.text, "Hi ok");
    }
    {
        // Nothing before the caret, nothing after it.
        Caret(0, 0);
        PreviewTyping typing = Frame("ab", bob);
        typing.Backspace(false);
        typing.Backspace(true);
        EXPECT_FALSE(typing.changed);
        Caret(2, 2);
        typing.Delete();
        EXPECT_FALSE(typing.changed);
    }
}

TEST_F(PreviewTypingTest, CtrlMovesAndDeletesByWords)
{
    const std::string text = "one [forename]two  three";
    Caret(text.size(), text.size());
    PreviewTyping typing = Frame(text, bob);
    typing.Left(true, false);
    EXPECT_EQ(draft.caret, 19u);
    typing.Left(true, false);
    EXPECT_EQ(draft.caret, 4u); // the tag joins the word after it
    typing.Left(true, true);
    EXPECT_EQ(draft.caret, 0u);
    EXPECT_EQ(draft.anchor, 4u);
    typing.Right(true, false); // with a selection: to its end
    EXPECT_EQ(draft.caret, 4u);
    typing.Right(true, false); // over the word, then the blanks
    EXPECT_EQ(draft.caret, 19u);
    typing.Right(true, false);
    EXPECT_EQ(draft.caret, text.size());
    typing.Left(true, false);
    typing.Backspace(true);
    EXPECT_EQ(typing.text, "one three");
    EXPECT_EQ(draft.caret, 4u);
}

TEST_F(PreviewTypingTest, NamesAndPronounsTypedBecomeTagsWhileAPupilIsCurrent)
{
    struct Case {
        const char* typed;
        const Pupil* pupil;
        std::string text;
    } cases[] = {
        { "he ", bob, markup::ConvertTypedWord("he", ' ', *bob, true) + " " },
        { "Bob reads.", bob, markup::ConvertTypedWord("Bob", ' ', *bob, true) + " reads." },
        { "he ", nullptr, "he " },
        { "Bob reads.", nullptr, "Bob reads." },
    };
    for (const Case& c : cases) {
        draft = {};
        PreviewTyping typing = Frame("", c.pupil);
        typing.Type(c.typed);
        EXPECT_EQ(typing.text, c.text) << c.typed;
        EXPECT_EQ(draft.caret, c.text.size());
    }
    EXPECT_EQ(markup::ConvertTypedWord("he", ' ', *bob, true).front(), '[');
    // A pasted text isn't converted.
    draft = {};
    PreviewTyping typing = Frame("", bob);
    typing.Insert("he is ");
    EXPECT_EQ(typing.text, "he is ");
}

TEST_F(PreviewTypingTest, SteadyTypingIsOneUndoStepAPauseOrAWordEndStartsTheNext)
{
    {
        PreviewTyping typing = Frame("", nullptr);
        typing.Type("ab");
    }
    now += 0.9;
    {
        PreviewTyping typing = Frame("ab", nullptr);
        typing.Type("c");
        EXPECT_EQ(draft.typingUndo.size(), 1u);
    }
    now += 1.1; // a pause
    {
        PreviewTyping typing = Frame("abc", nullptr);
        typing.Type("d");
        EXPECT_EQ(draft.typingUndo.size(), 2u);
        typing.Type(" e,f");
        EXPECT_EQ(draft.typingUndo.size(), 4u); // the blank and the comma each start one
        EXPECT_EQ(typing.text, "abcd e,f");
        ASSERT_TRUE(typing.Undo());
        EXPECT_EQ(typing.text, "abcd e");
        EXPECT_EQ(draft.caret, 6u);
        EXPECT_EQ(draft.anchor, 6u);
        ASSERT_TRUE(typing.Undo());
        EXPECT_EQ(typing.text, "abcd");
        ASSERT_TRUE(typing.Undo());
        EXPECT_EQ(typing.text, "abc");
        ASSERT_TRUE(typing.Undo());
        EXPECT_EQ(typing.text, "");
        EXPECT_FALSE(typing.Undo());
        ASSERT_TRUE(typing.Redo());
        EXPECT_EQ(typing.text, "abc");
        EXPECT_EQ(draft.caret, 3u);
        EXPECT_EQ(draft.typingRedo.size(), 3u);
        // Typing after an undo begins a step of its own and forgets what could be done again.
        draft.caret = draft.anchor = 3;
        typing.Type("x");
        EXPECT_EQ(draft.typingUndo.size(), 2u);
        EXPECT_TRUE(draft.typingRedo.empty());
        EXPECT_FALSE(typing.Redo());
    }
}

TEST_F(PreviewTypingTest, WrapNeedsASelectionAndKeepsItSelected)
{
    Caret(2, 2);
    PreviewTyping typing = Frame("a big day", nullptr);
    typing.Wrap("[b]", "[/b]");
    EXPECT_FALSE(typing.changed);
    Caret(5, 2);
    typing.Wrap("[b]", "[/b]");
    EXPECT_EQ(typing.text, "a [b]big[/b] day");
    EXPECT_EQ(draft.anchor, 2u);
    EXPECT_EQ(draft.caret, 12u);
    EXPECT_EQ(typing.SelectedText(), "[b]big[/b]");
    // Typing replaces the selection.
    typing.Type("x");
    EXPECT_EQ(typing.text, "a x day");
}

TEST_F(PreviewTypingTest, UpDownHomeAndEndMoveOverTheLines)
{
    // "ab" LF "cd" LF "ef", three lines.
    const std::string field = "ab\r\ncd\r\nef";
    page::Document document = Document({ { Region(1,
        { Word("ab", 0, 100, 210), Break(2, 140, 210), Word("cd", 4, 100, 260), Break(6, 140, 260),
            Word("ef", 8, 100, 310) }) } });
    std::vector<CaretStop> stops = StopsOf(document, field);
    Caret(1, 1);
    PreviewTyping typing = Frame("ab\ncd\nef", nullptr, stops);
    typing.UpDown(true, false); // on the first line: stays
    EXPECT_EQ(draft.caret, 1u);
    typing.UpDown(false, false);
    EXPECT_EQ(draft.caret, 4u);
    typing.UpDown(false, true);
    EXPECT_EQ(draft.caret, 7u);
    EXPECT_EQ(draft.anchor, 4u);
    typing.UpDown(false, false); // on the last line: stays
    EXPECT_EQ(draft.caret, 7u);
    typing.End(false, false);
    EXPECT_EQ(draft.caret, 8u);
    typing.Home(false, false);
    EXPECT_EQ(draft.caret, 6u);
    typing.Home(true, true);
    EXPECT_EQ(draft.caret, 0u);
    EXPECT_EQ(draft.anchor, 6u);
    typing.End(true, false);
    EXPECT_EQ(draft.caret, 8u);
    // Enter types a line feed; the draft's field gets CR LF.
    typing.Type("\n");
    EXPECT_EQ(WithCarriageReturns(typing.text), "ab\r\ncd\r\nef\r\n");
    EXPECT_EQ(WithCarriageReturns(""), "");
}

TEST_F(PreviewTypingTest, ClicksPlaceTheCaretAndADoubleClickSelectsTheWord)
{
    const std::string text = "a [forename]s day";
    Caret(0, 0);
    PreviewTyping typing = Frame(text, bob);
    typing.Click(5, false);
    EXPECT_EQ(draft.caret, 5u);
    EXPECT_EQ(draft.anchor, 5u);
    EXPECT_TRUE(draft.mouseSelecting);
    typing.Click(15, true);
    EXPECT_EQ(draft.anchor, 5u);
    typing.SelectWordAt(12);
    EXPECT_EQ(draft.anchor, 2u);
    EXPECT_EQ(draft.caret, 13u);
    EXPECT_FALSE(draft.mouseSelecting);
    typing.SelectAll();
    EXPECT_EQ(typing.SelectedText(), text);
}

TEST_F(PreviewTypingTest, APasteOfTheCopiedTextKeepsItsMarkup)
{
    const std::string copied = "[forename] reads";
    const std::string plain = markup::ExpandText(copied, context);
    ASSERT_EQ(plain, "Bob reads");
    EXPECT_EQ(PastedText(plain, copied, plain), copied);
    EXPECT_EQ(PastedText("Bob\r\n reads", copied, plain), "Bob\n reads");
    EXPECT_EQ(PastedText("Bob", copied, plain), "Bob");
    EXPECT_EQ(PastedText("", "", ""), "");
}

// Frames of the overlay as the layout editor's preview runs it, over a simple layout of one
// subject (English) whose pre text is "Dear", for Bob (he, known as Bobby).
class PreviewTypingFramesTest : public test::SignedInTest {
protected:
    static constexpr float kScale = 0.4f;
    const ImVec2 origin { 10, 10 };

    void SetUp() override
    {
        test::SignedInTest::SetUp();
        app.currentPupil = 1;
        legacy::Subject english;
        english.id = 10;
        english.name = "English";
        app.schoolRecord.subjects = { english };
        LayoutDraft& draft = app.layoutDraft;
        draft.open = true;
        draft.advanced = false;
        draft.simpleItems = { layout::NewSubjectEntry(10) };
        draft.simpleItems[0].SetEncoded(2, "Dear");
        draft.currentItem = 0;
        parts = Parts();
        for (size_t i = 0; i < parts.size(); ++i) {
            if (parts[i].kind == page::kPreTextPart)
                prePart = int(i);
        }
        ASSERT_GE(prePart, 0);
    }

    std::vector<page::Part> Parts()
    {
        return DesignerParts(app.layoutDraft.SectionListText(), true, app.schoolRecord.subjects);
    }
    std::string PreText() const { return app.layoutDraft.simpleItems[0].Text(2); }

    // One frame of the editor's window: the preview's click handling, then the typing overlay;
    // with `otherFocused`, another window has the focus, its text field active.
    void Frame(bool otherFocused = false)
    {
        ImGuiIO& io = ImGui::GetIO();
        io.DisplaySize = ImVec2(1200, 1400);
        io.DeltaTime = 1.0f / 60.0f;
        io.MousePos = mouse;
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(io.DisplaySize);
        ImGui::Begin("Layout editor", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
        parts = Parts();
        document = app.LayOutPreview(parts, false, app.openClass.style);
        app.HandlePreviewClick(document, { origin }, kScale, parts);
        DrawTypingPreview(app, document, { origin }, kScale, parts);
        ImGui::End();
        if (otherFocused) {
            ImGui::SetNextWindowFocus();
            ImGui::Begin("Other", nullptr, ImGuiWindowFlags_NoSavedSettings);
            ImGui::SetKeyboardFocusHere();
            ImGui::InputText("##other", otherText, sizeof otherText);
            ImGui::End();
        }
        ImGui::Render();
    }
    // The screen point of the caret stop at `offset` of the pre text, as laid out now.
    ImVec2 At(size_t offset)
    {
        Frame();
        const std::vector<CaretStop> stops = TypingCaretStops(
            TypingAreas(document, { origin }, kScale, prePart), kScale, PreText(), app.pageFonts);
        EXPECT_FALSE(stops.empty());
        for (const CaretStop& stop : stops) {
            if (stop.position == offset)
                return ImVec2(stop.x + 0.5f, stop.y + stop.height / 2);
        }
        ADD_FAILURE() << "no stop at " << offset;
        return {};
    }
    void Click(ImVec2 at)
    {
        test::ClickAt(at, mouse, [this] { Frame(); }, false);
    }
    void Key(ui::Key key, int mods = 0)
    {
        if (mods & ui::Mod::Ctrl)
            ui::AddKeyEvent(ui::Key::LeftCtrl, true);
        if (mods & ui::Mod::Shift)
            ui::AddKeyEvent(ui::Key::LeftShift, true);
        ui::AddKeyEvent(key, true);
        Frame();
        ui::AddKeyEvent(key, false);
        ui::AddKeyEvent(ui::Key::LeftCtrl, false);
        ui::AddKeyEvent(ui::Key::LeftShift, false);
        Frame();
    }
    void Type(const std::string& text)
    {
        ImGui::GetIO().AddInputCharactersUTF8(text.c_str());
        Frame();
        Frame();
    }

    test::TempHome home;
    test::ImGuiContextScope imgui;
    std::vector<page::Part> parts;
    page::Document document;
    int prePart = -1;
    ImVec2 mouse { -100, -100 };
    char otherText[64] = "";
};

TEST_F(PreviewTypingFramesTest, AClickOnThePreTextTypesThereAndEnterStoresCrLf)
{
    Click(At(4));
    const LayoutDraft& draft = app.layoutDraft;
    ASSERT_EQ(draft.typingItem, 0);
    EXPECT_EQ(draft.typingField, 2);
    EXPECT_EQ(draft.typingPart, prePart);
    EXPECT_EQ(draft.caret, 4u);
    EXPECT_FALSE(draft.mouseSelecting);

    // "he" typed after a blank becomes Bob's pronoun tag as the next blank is typed.
    Type(" he is");
    const std::string tag = markup::ConvertTypedWord("he", ' ', app.openClass.pupils[1], false);
    ASSERT_EQ(tag.front(), '[');
    EXPECT_EQ(PreText(), "Dear " + tag + " is");
    Key(ui::Key::Enter);
    Type("ok");
    EXPECT_EQ(PreText().substr(PreText().size() - 4), "\r\nok");
    const std::string stored = app.layoutDraft.simpleItems[0].fields[2];
    EXPECT_EQ(stored.find_first_of("=+/"), std::string::npos) << stored;

    // Backspace takes the whole tag; Ctrl+Z puts it back.
    Key(ui::Key::Home, ui::Mod::Ctrl);
    Key(ui::Key::End);
    Key(ui::Key::LeftArrow);
    Key(ui::Key::LeftArrow);
    Key(ui::Key::LeftArrow);
    AdvanceClock(2); // a pause: the next change is a step of its own
    Key(ui::Key::Backspace);
    EXPECT_EQ(PreText(), "Dear  is\r\nok");
    Key(ui::Key::Z, ui::Mod::Ctrl);
    EXPECT_EQ(PreText(), "Dear " + tag + " is\r\nok");
    Key(ui::Key::Y, ui::Mod::Ctrl);
    EXPECT_EQ(PreText(), "Dear  is\r\nok");

    // Escape ends the typing and forgets its undo steps.
    Key(ui::Key::Escape);
    EXPECT_EQ(draft.typingItem, -1);
    EXPECT_TRUE(draft.typingUndo.empty());
    EXPECT_TRUE(draft.typingRedo.empty());
}

TEST_F(PreviewTypingFramesTest, SelectionShortcutsAndTheMarkupClipboard)
{
    Click(At(0));
    Key(ui::Key::B, ui::Mod::Ctrl); // nothing selected: nothing happens
    EXPECT_EQ(PreText(), "Dear");
    Key(ui::Key::A, ui::Mod::Ctrl);
    Key(ui::Key::B, ui::Mod::Ctrl);
    EXPECT_EQ(PreText(), "[b]Dear[/b]");
    Key(ui::Key::End, ui::Mod::Ctrl);
    Type(" Bobby,");
    const std::string withTag = PreText();
    ASSERT_NE(withTag.find("[b]Dear[/b] ["), std::string::npos) << withTag;
    // Copying the tag puts Bob's name on the clipboard; pasting it back pastes the tag.
    Key(ui::Key::LeftArrow, ui::Mod::Shift);
    Key(ui::Key::LeftArrow, ui::Mod::Shift);
    Key(ui::Key::C, ui::Mod::Ctrl);
    EXPECT_EQ(std::string(ImGui::GetClipboardText()), "Bobby,");
    Key(ui::Key::End, ui::Mod::Ctrl);
    Key(ui::Key::V, ui::Mod::Ctrl);
    EXPECT_EQ(PreText(), withTag + withTag.substr(withTag.find(" [") + 1));
    // Text from elsewhere is pasted as it is.
    ImGui::SetClipboardText("Bobby\r\nsmiles");
    Key(ui::Key::V, ui::Mod::Ctrl);
    EXPECT_EQ(PreText().substr(PreText().size() - 14), ",Bobby\r\nsmiles");
}

TEST_F(PreviewTypingFramesTest, TheTypingEndsWhenItsTargetGoes)
{
    Click(At(2));
    ASSERT_EQ(app.layoutDraft.typingItem, 0);
    // Another item made current.
    app.layoutDraft.simpleItems.push_back(layout::NewSubjectEntry(11));
    app.layoutDraft.currentItem = 1;
    Frame();
    EXPECT_EQ(app.layoutDraft.typingItem, -1);
    // A click beside every region ends it too.
    app.layoutDraft.currentItem = 0;
    Click(At(2));
    ASSERT_EQ(app.layoutDraft.typingItem, 0);
    Click(ImVec2(origin.x + 2, origin.y + 2));
    EXPECT_EQ(app.layoutDraft.typingItem, -1);
}

TEST_F(PreviewTypingFramesTest, TheKeysAreKeptFromTheProgramsUndoAndTheWindowsNavigation)
{
    ASSERT_TRUE(app.SetSectionText(1, 0, "Bob sings.", "Test"));
    ImGui::GetIO().ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
    Click(At(4));
    EXPECT_TRUE(PreviewTypingHoldsKeys(app));
    EXPECT_EQ(ImGui::GetIO().ConfigFlags & ImGuiConfigFlags_NavEnableKeyboard, 0);
    Type("!");
    // The program's shortcuts see Ctrl+Z first, and leave it to the typing.
    ui::AddKeyEvent(ui::Key::LeftCtrl, true);
    ui::AddKeyEvent(ui::Key::Z, true);
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = mouse;
    ImGui::NewFrame();
    app.HandleShortcuts();
    ImGui::EndFrame();
    ui::AddKeyEvent(ui::Key::Z, false);
    ui::AddKeyEvent(ui::Key::LeftCtrl, false);
    EXPECT_EQ(app.openClass.reports[1].sections[0].text, "Bob sings.");
    // Once the typing has ended, Ctrl+Z is the program's again.
    Key(ui::Key::Escape);
    EXPECT_FALSE(PreviewTypingHoldsKeys(app));
}

TEST_F(PreviewTypingFramesTest, TextTypedInTheFrameOfEscapeIsKept)
{
    Click(At(4));
    ImGui::GetIO().AddInputCharactersUTF8("!");
    ui::AddKeyEvent(ui::Key::Escape, true);
    Frame();
    ui::AddKeyEvent(ui::Key::Escape, false);
    Frame();
    EXPECT_EQ(app.layoutDraft.typingItem, -1);
    EXPECT_EQ(PreText(), "Dear!");
}

TEST_F(PreviewTypingFramesTest, KeysWaitWhileAnotherWindowHasTheFocus)
{
    Click(At(4));
    ASSERT_EQ(app.layoutDraft.typingItem, 0);
    Frame(true);
    Frame(true);
    ImGui::GetIO().AddInputCharactersUTF8("xy");
    Frame(true);
    ui::AddKeyEvent(ui::Key::Backspace, true);
    Frame(true);
    ui::AddKeyEvent(ui::Key::Backspace, false);
    Frame(true);
    EXPECT_EQ(PreText(), "Dear");
    EXPECT_STREQ(otherText, "x");
    EXPECT_FALSE(PreviewTypingHoldsKeys(app));
    // The typing itself goes on, and has the keys again once its window has the focus.
    EXPECT_EQ(app.layoutDraft.typingItem, 0);
    Click(At(0));
    Type("z");
    EXPECT_EQ(PreText(), "zDear");
}

TEST_F(PreviewTypingFramesTest, ADoubleClickSelectsTheWordAndADragSelectsFromTheClick)
{
    app.layoutDraft.simpleItems[0].SetEncoded(2, "Dear all");
    Click(At(2));
    Click(At(2));
    EXPECT_EQ(app.layoutDraft.anchor, 0u);
    EXPECT_EQ(app.layoutDraft.caret, 4u);
    EXPECT_FALSE(app.layoutDraft.mouseSelecting);
    for (int i = 0; i < 30; ++i) // longer than a double click
        Frame();
    const ImVec2 to = At(7);
    mouse = At(1);
    Frame();
    ui::AddMouseButtonEvent(0, true);
    Frame();
    mouse = to;
    Frame();
    EXPECT_TRUE(app.layoutDraft.mouseSelecting);
    ui::AddMouseButtonEvent(0, false);
    Frame();
    EXPECT_FALSE(app.layoutDraft.mouseSelecting);
    EXPECT_EQ(app.layoutDraft.anchor, 1u);
    EXPECT_EQ(app.layoutDraft.caret, 7u);
    Type("x");
    EXPECT_EQ(PreText(), "Dxl");
}

}
