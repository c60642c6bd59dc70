// Pupils' names hidden from AIs and put back: whole words as the program defines them, full
// names before single names, the first pupil of a shared name taking it, and placeholders
// restored only for whole "Pupil " and a number of the class.
#include "ai/pupil_names.h"

#include "support/pupils.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qm::ai {
namespace {

// A class of 30: pupil 3 is Ann Smith, known as Annie; pupil 7 is Jo Lee; pupil 9 has no
// surname; pupil 12 is a one-letter forename.
std::vector<Pupil> ClassOfThirty()
{
    std::vector<Pupil> pupils;
    for (int i = 1; i <= 30; ++i)
        pupils.push_back(test::MakePupil(("Name" + std::to_string(i)).c_str(), 2, "", ("Sur" + std::to_string(i)).c_str()));
    pupils[2] = test::MakePupil("Ann", 1, "Annie", "Smith");
    pupils[6] = test::MakePupil("Jo", 0, "", "Lee");
    pupils[8] = test::MakePupil("Ezra", 0, "", "");
    pupils[11] = test::MakePupil("X", 1, "", "Quill");
    pupils[13] = test::MakePupil("Jos", 0, "", "Mora");
    return pupils;
}

TEST(ReplaceWholeWords, ReplacesOnlyWholeWordsAndSkipsShortNames)
{
    struct Case {
        const char* text;
        const char* name;
        const char* expected;
    } cases[] = {
        { "Ann.", "Ann", "P." },
        { "(Ann)", "Ann", "(P)" },
        { "Ann-Marie", "Ann", "P-Marie" },
        { "Ann's_[Ann]", "Ann", "P's_[P]" },
        { "Annabel DeAnn Ann2 2Ann", "Ann", "Annabel DeAnn Ann2 2Ann" },
        { "ANN ann Ann", "Ann", "ANN ann P" },
        { "Jos\xC3\xA9 Jos", "Jos", "Jos\xC3\xA9 P" },
        { "\xC3\xA9Jos", "Jos", "\xC3\xA9Jos" },
        { "X marks X", "X", "X marks X" },
        { "Jo and Jo", "Jo", "P and P" },
        { "", "Ann", "" },
        { "Ann", "", "Ann" },
        // An occurrence that isn't a whole word is passed over whole, so the one that overlaps
        // it (at byte 2, after the hyphen) isn't looked at.
        { "a-a-a", "a-a", "P-a" },
        { "a-ab-a", "b-a", "a-ab-a" },
        // The search goes on after the replacement, so a replacement holding the name is kept.
        { "Ann Ann", "Ann", "P P" },
    };
    for (const Case& c : cases) {
        std::string text = c.text;
        ReplaceWholeWords(text, c.name, "P");
        EXPECT_EQ(text, c.expected) << c.text << " / " << c.name;
    }
    std::string text = "Ann Ann";
    ReplaceWholeWords(text, "Ann", "Ann Ann");
    EXPECT_EQ(text, "Ann Ann Ann Ann");
    // Right after a replacement the byte before is the replacement's own last one.
    text = ".a.a";
    ReplaceWholeWords(text, ".a", "P1");
    EXPECT_EQ(text, "P1.a");
    text = ".a.a";
    ReplaceWholeWords(text, ".a", "P-");
    EXPECT_EQ(text, "P-P-");
}

TEST(HidePupilNames, HidesFullNamesFirstThenSingleNames)
{
    std::vector<Pupil> pupils = ClassOfThirty();
    struct Case {
        const char* text;
        const char* expected;
    } cases[] = {
        { "Ann Smith's report", "Pupil 3's report" },
        { "Smith, Ann", "Pupil 3" },
        { "Annie Smith and Annie", "Pupil 3 and Pupil 3" },
        { "Ms Smith saw Ann", "Ms Pupil 3 saw Pupil 3" },
        { "Annabel, DeAnn and Ann2 stay; Ann. (Ann) Ann-Marie", "Annabel, DeAnn and Ann2 stay; Pupil 3. (Pupil 3) Pupil 3-Marie" },
        { "ANN and ann stay", "ANN and ann stay" },
        { "Jos\xC3\xA9 stays, Jos goes", "Jos\xC3\xA9 stays, Pupil 14 goes" },
        { "Jo Lee and Jo", "Pupil 7 and Pupil 7" },
        { "X Quill and X", "Pupil 12 and X" },
        { "Ezra writes", "Pupil 9 writes" },
        { "Name1 Sur1, Sur30", "Pupil 1, Pupil 30" },
        { "", "" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(HidePupilNames(pupils, c.text), c.expected) << c.text;
}

TEST(HidePupilNames, ThePupilFirstInTheListTakesASharedName)
{
    std::vector<Pupil> pupils = { test::MakePupil("Tom", 0, "", "Ash"), test::MakePupil("Ann", 1, "", "Birch"),
        test::MakePupil("Ann", 1, "", "Smith") };
    EXPECT_EQ(HidePupilNames(pupils, "Ann Smith met Ann Birch; Ann waved."), "Pupil 3 met Pupil 2; Pupil 2 waved.");
    // A pupil with no surname has no full names: "Ann " followed by a blank is only a forename.
    std::vector<Pupil> alone = { test::MakePupil("Ann", 1, "", "") };
    EXPECT_EQ(HidePupilNames(alone, "Ann , Ann"), "Pupil 1 , Pupil 1");
}

TEST(RestorePupilNames, PutsBackTheEverydayNameOfWholePlaceholdersOnly)
{
    std::vector<Pupil> pupils = ClassOfThirty();
    struct Case {
        const char* text;
        const char* expected;
    } cases[] = {
        { "Pupil 3.", "Annie." },
        { "Pupil 3's target", "Annie's target" },
        { "Pupil 007 and Pupil 7", "Jo and Jo" },
        { "Pupil 0, Pupil 31, Pupil 3a, APupil 3, pupil 3, Pupil x", "Pupil 0, Pupil 31, Pupil 3a, APupil 3, pupil 3, Pupil x" },
        { "Pupil 30", "Name30" },
        { "Pupil 99999999999999999999999 and Pupil 18446744073709551619", "Pupil 99999999999999999999999 and Pupil 18446744073709551619" },
        { "Pupil 3-Marie", "Annie-Marie" },
        { "Pupil Pupil 3", "Pupil Annie" },
        { "Pupil", "Pupil" },
        { "Pup", "Pup" },
        { "Pupil ", "Pupil " },
        { "", "" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(RestorePupilNames(pupils, c.text), c.expected) << c.text;
}

TEST(RestorePupilNames, GivesBackWhatHidingTookForEveryPupil)
{
    std::vector<Pupil> pupils = ClassOfThirty();
    for (size_t i = 0; i < pupils.size(); ++i) {
        const Pupil& pupil = pupils[i];
        if (pupil.forename.size() < 2)
            continue;
        std::string everyday = pupil.knownAs.empty() ? pupil.forename : pupil.knownAs;
        std::string text = "[b]" + pupil.forename + "[/b] reads well; " + pupil.forename + "'s writing improved.";
        std::string hidden = HidePupilNames(pupils, text);
        EXPECT_EQ(hidden.find(pupil.forename + "'"), std::string::npos) << hidden;
        EXPECT_EQ(RestorePupilNames(pupils, hidden), "[b]" + everyday + "[/b] reads well; " + everyday + "'s writing improved.");
    }
}

}
}
