// The spelling windows' work on the open class: the SpellMenu's preparation and replacement,
// the Spellchecker's search through sections and pupils, and both windows drawn headless.

#include "app/app.h"

#include "../app/section_fixture.h"
#include "app/test_host.h"
#include "support/temp_home.h"

#include <gtest/gtest.h>

#include <imgui.h>

#include <algorithm>
#include <cstring>

namespace {

using namespace qm;

// Whether any popup is open (the SpellMenu is the only one these windows open).
bool AnyPopupOpen()
{
    return ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId | ImGuiPopupFlags_AnyPopupLevel);
}

class SpellingWindowsTest : public test::SignedInTest {
protected:
    void SetUp() override
    {
        test::SignedInTest::SetUp();
        app.dictionary = { "reads", "well", "good", "writes", "neatly", "and", "the", "class", "he", "she" };
        app.userName = "demo";
    }

    // Sets section text `text` for pupil `pupil` (a position in the class) and section 0.
    void Text(int pupil, int section, const std::string& text) { SectionOf(pupil, section).text = text; }

    std::string Found() const { return app.spellchecker.word; }

    test::TempHome home;
};

TEST_F(SpellingWindowsTest, ARightClickOffersAlternativesOrSuggestions)
{
    // "good" has alternatives: the 18 others of its group, in group order.
    ASSERT_TRUE(app.PrepareSuggestions("very good work", 5, 9));
    EXPECT_TRUE(app.spellMenu.alternatives);
    EXPECT_TRUE(app.spellMenu.openRequest);
    ASSERT_EQ(app.spellMenu.suggestions.size(), 18u);
    EXPECT_EQ(app.spellMenu.suggestions.front(), "extraordinary");
    EXPECT_EQ(std::count(app.spellMenu.suggestions.begin(), app.spellMenu.suggestions.end(), "good"), 0);
    EXPECT_EQ(app.spellMenu.word, "good");

    // Without quick replace, a known word opens nothing.
    app.spellMenu = {};
    app.settings.quick_replace = false;
    EXPECT_FALSE(app.PrepareSuggestions("very good work", 5, 9));
    EXPECT_FALSE(app.spellMenu.openRequest);

    // An unknown word gets up to 8 suggestions.
    ASSERT_TRUE(app.PrepareSuggestions("raeds", 0, 5));
    EXPECT_FALSE(app.spellMenu.alternatives);
    EXPECT_EQ(app.spellMenu.suggestions, std::vector<std::string> { "reads" });

    // Nothing to offer: an empty word, or no dictionary (alternatives only then).
    EXPECT_FALSE(app.PrepareSuggestions("abc", 2, 2));
    EXPECT_FALSE(app.PrepareSuggestions("abc", 9, 12));
    app.dictionary.clear();
    EXPECT_FALSE(app.PrepareSuggestions("raeds", 0, 5));
    app.settings.quick_replace = true;
    EXPECT_TRUE(app.PrepareSuggestions("good", 0, 4));
}

TEST_F(SpellingWindowsTest, ReplacingTheWordIsOneUndoStep)
{
    app.currentPupil = 0;
    Text(0, 0, "She raeds well.");
    app.BeginSectionEdit(0, 0);
    ASSERT_TRUE(app.PrepareSuggestions(SectionOf(0, 0).text, 4, 9));
    app.ReplaceSpellWord("reads");
    EXPECT_EQ(SectionOf(0, 0).text, "She reads well.");
    EXPECT_EQ(app.edit.caret, 9u);
    EXPECT_EQ(app.edit.anchor, 9u);
    ASSERT_FALSE(app.undo.done.empty());
    EXPECT_EQ(app.undo.done.back().name, "Spelling");

    // The text at the kept place has changed since: nothing is replaced.
    ASSERT_TRUE(app.PrepareSuggestions("She wel done.", 4, 7));
    app.ReplaceSpellWord("well");
    EXPECT_EQ(SectionOf(0, 0).text, "She reads well.");
}

TEST_F(SpellingWindowsTest, AllListedPupilsAreSearchedFromTheCurrentOneRound)
{
    // One unknown word in the first section of every pupil, named after the pupil.
    const std::vector<int> order = app.PupilOrder();
    ASSERT_EQ(order.size(), 5u);
    for (int pupil : order)
        Text(pupil, 0, "reads well zzz" + std::string(1, char('a' + pupil)));
    app.spellchecker.scope = 2;
    app.currentPupil = order[3];
    app.currentSection = 0;
    std::vector<int> found;
    for (bool first = true; first ? app.FindNextMistake(true) : app.FindNextMistake(false); first = false) {
        found.push_back(app.currentPupil);
        EXPECT_EQ(Found(), "zzz" + std::string(1, char('a' + app.currentPupil)));
        // The word is selected in the section being edited.
        EXPECT_TRUE(app.edit.editing);
        EXPECT_EQ(app.edit.anchor, 11u);
        EXPECT_EQ(app.edit.caret, 15u);
        app.spellchecker.skipped.insert(Found());
        ASSERT_LE(found.size(), 5u);
    }
    EXPECT_EQ(found, (std::vector<int> { order[3], order[4], order[0], order[1], order[2] }));
    EXPECT_EQ(Found(), "");
}

TEST_F(SpellingWindowsTest, SkipPassesOverTheWordEverywhereAndChangeGoesOn)
{
    const std::vector<int> order = app.PupilOrder();
    Text(order[0], 0, "He raeds well and raeds neatly.");
    Text(order[1], 0, "She raeds well.");
    Text(order[1], 3, "She writes neetly.");
    app.spellchecker.scope = 2;
    app.currentPupil = order[0];
    app.currentSection = 0;
    ASSERT_TRUE(app.FindNextMistake(true));
    EXPECT_EQ(Found(), "raeds");
    EXPECT_EQ(app.spellchecker.suggestions, std::vector<std::string> { "reads" });
    EXPECT_EQ(app.spellchecker.chosen, 0);
    EXPECT_STREQ(app.spellchecker.changeTo.data(), "reads");

    // Skip: every later "raeds" is passed over, in this pupil and the next.
    app.spellchecker.skipped.insert(Found());
    ASSERT_TRUE(app.FindNextMistake(false));
    EXPECT_EQ(app.currentPupil, order[1]);
    EXPECT_EQ(app.currentSection, 3);
    EXPECT_EQ(Found(), "neetly");
    EXPECT_EQ(app.spellchecker.suggestions, std::vector<std::string> { "neatly" });
    EXPECT_FALSE(app.FindNextMistake(false));
    EXPECT_EQ(Found(), "");
    EXPECT_EQ(app.spellchecker.chosen, -1);
    // The grid section (3rd) is never searched: "Good" of its headings would be known anyway,
    // but "Listens" isn't.
    EXPECT_EQ(app.dictionary.count("Listens"), 0u);
}

TEST_F(SpellingWindowsTest, ThisSectionAndThisPupilStayInTheirScope)
{
    const std::vector<int> order = app.PupilOrder();
    Text(order[0], 0, "He reads well.");
    Text(order[0], 1, "He writs.");
    Text(order[1], 0, "She raeds.");
    app.currentPupil = order[0];
    app.currentSection = 0;
    app.spellchecker.scope = 0;
    EXPECT_FALSE(app.FindNextMistake(true));
    app.spellchecker.scope = 1;
    ASSERT_TRUE(app.FindNextMistake(true));
    EXPECT_EQ(Found(), "writs");
    EXPECT_EQ(app.currentSection, 1);
    EXPECT_FALSE(app.FindNextMistake(false));
    EXPECT_EQ(app.currentPupil, order[0]);
    // With no dictionary nothing is searched and the word shown stays.
    app.spellchecker.word = "kept";
    app.dictionary.clear();
    EXPECT_FALSE(app.FindNextMistake(true));
    EXPECT_EQ(Found(), "kept");
}

TEST_F(SpellingWindowsTest, OwnWordsCountAsKnown)
{
    const std::vector<int> order = app.PupilOrder();
    Text(order[0], 0, "Bobby reads well.");
    app.currentPupil = order[0];
    app.currentSection = 0;
    app.spellchecker.scope = 0;
    ASSERT_TRUE(app.FindNextMistake(true));
    EXPECT_EQ(Found(), "Bobby");
    app.AddOwnWord(Found());
    EXPECT_FALSE(app.FindNextMistake(false));
    EXPECT_FALSE(app.FindNextMistake(true));
}

TEST_F(SpellingWindowsTest, BothWindowsDrawHeadless)
{
    test::ImGuiContextScope context;
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = ImVec2(1280, 800);
    io.DeltaTime = 1.0f / 60;
    const std::vector<int> order = app.PupilOrder();
    Text(order[0], 0, "He raeds well.");
    app.currentPupil = order[0];
    app.currentSection = 0;
    app.ownWords = { "Oakfield", "phonics" };
    app.spellcheckerOpen = true;
    auto frame = [&] {
        ImGui::NewFrame();
        app.DrawSpellchecker();
        app.DrawSpellMenu();
        ImGui::Render();
    };
    // The download notice without a dictionary, then the search's three areas.
    const spell::WordSet dictionary = app.dictionary;
    app.dictionary.clear();
    frame();
    app.dictionary = dictionary;
    frame();
    ASSERT_TRUE(app.FindNextMistake(true));
    frame();
    frame();
    // The popup opens on the frame after the right-click and closes without an edited section.
    ASSERT_TRUE(app.PrepareSuggestions(SectionOf(order[0], 0).text, 3, 8));
    frame();
    EXPECT_FALSE(app.spellMenu.openRequest);
    EXPECT_TRUE(AnyPopupOpen());
    app.EndSectionEdit();
    frame();
    frame();
    EXPECT_FALSE(AnyPopupOpen());
    // Close shuts the window; closed, it draws nothing.
    app.spellcheckerOpen = false;
    frame();
}

}
