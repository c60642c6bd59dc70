// The editor's autocomplete popup through a headless Dear ImGui context, on a clock the test
// moves: when a request fires and with which word, no popup inside comments or strings, the
// trigger key with an empty word, Up and Down wrapping round, choosing as one undo step over the
// whole word, and what closes the popup.

#include "editor/editor_input.h"
#include "editor/marked_text.h"
#include "editor/text_editor.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include <chrono>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;

class EditorAutocomplete : public EditorInput {
protected:
    void SetUp() override
    {
        EditorInput::SetUp();
        editor.setLanguage(&TextEditor::Language::Lua());
        editor.autoClosePairs = false;
        editor.clock = [this] { return now; };
        TextEditor::AutoCompleteConfig config;
        config.callback = [this](TextEditor::AutoCompleteState& state) {
            asked.push_back(state.searchTerm);
            lastState = state;
            for (std::string const& word : words)
                if (word.rfind(state.searchTerm, 0) == 0)
                    state.suggestions.push_back(word);
        };
        editor.setAutoCompleteConfig(&config);
    }
    void Later(std::chrono::milliseconds step)
    {
        now += step;
        Frame();
    }
    std::vector<std::string> const& Suggestions() const { return editor.autoComplete.state.suggestions; }

    std::chrono::steady_clock::time_point now {};
    std::vector<std::string> words = { "print", "pairs", "prime", "pcall" };
    std::vector<std::string> asked;
    TextEditor::AutoCompleteState lastState;
};

TEST_F(EditorAutocomplete, TypingFiresAfterTheDelayWithTheWordAsItIsThen)
{
    Set("|");
    Type(U"p");
    EXPECT_TRUE(editor.autoComplete.pending);
    Type(U"r");
    // Typing more while pending doesn't restart the delay; nothing fires before it.
    Later(199ms);
    EXPECT_TRUE(asked.empty());
    EXPECT_FALSE(editor.autoComplete.open);
    Later(1ms);
    // The request was for "p"; in the same frame the list follows the cursor to "pr".
    ASSERT_EQ(asked, (std::vector<std::string> { "p", "pr" }));
    EXPECT_TRUE(editor.autoComplete.open);
    EXPECT_EQ(Suggestions(), (std::vector<std::string> { "print", "prime" }));
    EXPECT_EQ(lastState.wordStart, (DocPos { 0, 0 }));
    EXPECT_EQ(lastState.cursor, (DocPos { 0, 2 }));
    EXPECT_TRUE(lastState.inIdentifier);
    EXPECT_FALSE(lastState.byKey);
    // Typing on narrows the list.
    Type(U"in");
    EXPECT_EQ(Suggestions(), (std::vector<std::string> { "print" }));
    // Backspace over the whole word closes the popup.
    for (int k = 0; k < 4; ++k)
        Press(0, Key::Backspace);
    EXPECT_FALSE(editor.autoComplete.open);
}

TEST_F(EditorAutocomplete, NothingInCommentsOrStrings)
{
    struct Case {
        char const* name;
        std::string text;
    };
    for (Case const& c : { Case { "a line comment", "-- p|" }, Case { "a string", "x = \"p|" },
             Case { "a long comment's next line", "--[[\np|" } }) {
        asked.clear();
        Set(c.text);
        Type(U"r");
        Later(200ms);
        EXPECT_TRUE(asked.empty()) << c.name;
        EXPECT_FALSE(editor.autoComplete.open) << c.name;
    }
}

TEST_F(EditorAutocomplete, TheTriggerKeyOnAnEmptyWordKeepsAnEmptyListOpen)
{
    words.clear();
    Set("|");
    Press(Mod::Ctrl, Key::Space);
    EXPECT_EQ(editor.getText(), "");
    Later(200ms);
    ASSERT_EQ(asked, std::vector<std::string> { "" });
    EXPECT_TRUE(lastState.byKey);
    EXPECT_TRUE(editor.autoComplete.open);
    Frame();
    EXPECT_TRUE(editor.autoComplete.open);
    EXPECT_TRUE(ImGui::IsPopupOpen("AutoCompleteContextMenu", ImGuiPopupFlags_AnyPopupId));
    // Escape closes it, and the popup is gone from the UI library's stack too.
    Press(0, Key::Escape);
    Frame();
    EXPECT_FALSE(editor.autoComplete.open);
    EXPECT_FALSE(ImGui::IsPopupOpen("AutoCompleteContextMenu", ImGuiPopupFlags_AnyPopupId));
}

TEST_F(EditorAutocomplete, AnEmptyListAfterTypingClosesAndTheArrowsMoveTheText)
{
    Set("ab\n|");
    Type(U"z");
    Later(200ms);
    EXPECT_EQ(asked, std::vector<std::string> { "z" });
    EXPECT_FALSE(editor.autoComplete.open);
    Press(0, Key::UpArrow);
    EXPECT_EQ(Shown(), "a|b\nz");
}

TEST_F(EditorAutocomplete, UpAndDownWrapRound)
{
    Set("|");
    Type(U"p");
    Later(200ms);
    ASSERT_EQ(Suggestions().size(), 4u);
    EXPECT_EQ(editor.autoComplete.state.selected, 0u);
    Press(0, Key::UpArrow);
    EXPECT_EQ(editor.autoComplete.state.selected, 3u);
    Press(0, Key::DownArrow);
    EXPECT_EQ(editor.autoComplete.state.selected, 0u);
    Press(0, Key::DownArrow);
    EXPECT_EQ(editor.autoComplete.state.selected, 1u);
    // The text's cursor stayed where it was.
    EXPECT_EQ(Shown(), "p|");
    // Enter takes the highlighted one.
    Press(0, Key::Enter);
    EXPECT_EQ(Shown(), "pairs|");
    EXPECT_FALSE(editor.autoComplete.open);
}

TEST_F(EditorAutocomplete, ChoosingReplacesTheWholeWordAsOneUndoStep)
{
    words = { "print" };
    Set("x = pri|nt");
    Press(Mod::Ctrl, Key::Space);
    Later(200ms);
    ASSERT_EQ(asked, std::vector<std::string> { "pri" });
    ASSERT_TRUE(editor.autoComplete.open);
    uint64_t steps = editor.transactions().next;
    Press(0, Key::Tab);
    EXPECT_EQ(Shown(), "x = print|");
    EXPECT_EQ(editor.transactions().next, steps + 1);
    editor.undo();
    EXPECT_EQ(editor.getText(), "x = print");
    // insertSingleOnKey takes a single suggestion at once.
    TextEditor::AutoCompleteConfig config = editor.autoComplete.config;
    config.insertSingleOnKey = true;
    editor.setAutoCompleteConfig(&config);
    Set("pr|");
    Press(Mod::Ctrl, Key::Space);
    Later(200ms);
    Frame();
    EXPECT_EQ(Shown(), "print|");
}

TEST_F(EditorAutocomplete, WhatNeverAsks)
{
    // Two cursors.
    Set("a| b|");
    Type(U"p");
    EXPECT_FALSE(editor.autoComplete.pending);
    // A character that isn't a word character.
    Set("|");
    Type(U"(");
    EXPECT_FALSE(editor.autoComplete.pending);
    // No configuration.
    editor.setAutoCompleteConfig(nullptr);
    Type(U"p");
    Press(Mod::Ctrl, Key::Space);
    EXPECT_FALSE(editor.autoComplete.pending);
    // Typing switched off, the key still asks.
    TextEditor::AutoCompleteConfig config;
    config.triggerOnTyping = false;
    editor.setAutoCompleteConfig(&config);
    Type(U"p");
    EXPECT_FALSE(editor.autoComplete.pending);
    Press(Mod::Ctrl, Key::Space);
    EXPECT_TRUE(editor.autoComplete.pending);
}

TEST_F(EditorAutocomplete, AnUndoThatTakesTheLineAwayCloses)
{
    Set("x|");
    Press(0, Key::Enter);
    Type(U"p");
    Later(200ms);
    ASSERT_TRUE(editor.autoComplete.open);
    ASSERT_EQ(editor.autoComplete.requestPos, (DocPos { 1, 1 }));
    // Ctrl+Z is no key of the popup's: the typed letter and the new line go.
    Press(Mod::Ctrl, Key::Z);
    Press(Mod::Ctrl, Key::Z);
    Frame();
    EXPECT_EQ(editor.getText(), "x");
    EXPECT_FALSE(editor.autoComplete.open);
}

TEST_F(EditorAutocomplete, MovingToAnotherLineCloses)
{
    Set("x\n|");
    Type(U"p");
    Later(200ms);
    ASSERT_TRUE(editor.autoComplete.open);
    editor.setCursorPosition({ 0, 1 });
    Frame();
    EXPECT_FALSE(editor.autoComplete.open);
}

}
