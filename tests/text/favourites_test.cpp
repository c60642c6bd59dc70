// Favourites kept in the bank text format, and statements prepared for a section.
#include "text/favourites.h"

#include <gtest/gtest.h>

namespace {

using namespace qm;

TEST(Favourites, AddAndRemove)
{
    std::string text;
    banks::AddFavourite(text, "English", "Good", "First.");
    EXPECT_EQ(text, "T\tEnglish\rL\tGood\rS\tFirst.\r");
    banks::AddFavourite(text, "english", "good", "Second.");
    EXPECT_EQ(text, "T\tEnglish\rL\tGood\rS\tSecond.\rS\tFirst.\r");
    banks::AddFavourite(text, "English", "Targets", "Aim.");
    EXPECT_EQ(text, "T\tEnglish\rL\tTargets\rS\tAim.\rL\tGood\rS\tSecond.\rS\tFirst.\r");
    banks::AddFavourite(text, "Science", "Good", "Other.");
    EXPECT_TRUE(text.ends_with("\rT\tScience\rL\tGood\rS\tOther.\r"));

    EXPECT_FALSE(banks::RemoveFavourite(text, "English", "Good", "first."));
    EXPECT_FALSE(banks::RemoveFavourite(text, "English", "General", "First."));
    EXPECT_FALSE(banks::RemoveFavourite(text, "Science", "Good", "First."));
    EXPECT_FALSE(banks::RemoveFavourite(text, "English", "Targets", "First.")); // kept under Good
    EXPECT_TRUE(banks::RemoveFavourite(text, "English", "Good", "First."));
    EXPECT_EQ(text.find("First."), std::string::npos);
}

TEST(Favourites, TextsCantChangeTheFileStructure)
{
    // Line breaks, tabs and other control characters would end a line early or start a line of
    // their own: each run becomes one blank, in the subject, the level and the statement.
    std::string text;
    EXPECT_TRUE(banks::AddFavourite(text, "Eng\rL\tX", "Go\r\nod", "Kind.\rT\tMaths\rL\tGood\rS\tPlanted"));
    EXPECT_EQ(text, "T\tEng L X\rL\tGo od\rS\tKind. T Maths L Good S Planted\r");
    EXPECT_TRUE(banks::AddFavourite(text, "Eng\nL X", "Go\td", std::string_view("Two\0lines\x7f", 10)));
    EXPECT_EQ(text, "T\tEng L X\rL\tGo d\rS\tTwo lines \rL\tGo od\rS\tKind. T Maths L Good S Planted\r");
    // What was added is found again by the same texts.
    EXPECT_TRUE(banks::RemoveFavourite(text, "Eng\rL\tX", "Go\r\nod", "Kind.\rT\tMaths\rL\tGood\rS\tPlanted"));
    EXPECT_EQ(text.find("Planted"), std::string::npos);

    // A blank statement is refused, and a level with "|", which would start a tooltip; a blank
    // level is the first default heading.
    struct Case {
        const char* level;
        const char* statement;
        const char* refusal;
    } cases[] = {
        { "Good", "", "the statement is empty" },
        { "Good", " \r\n\t ", "the statement is empty" },
        { "Good|Tip", "Kind.", "a level's name can't hold \"|\"" },
        { "", "Kind.", "" },
        { "\r", "Kind.", "" },
    };
    for (const Case& c : cases) {
        std::string kept = "T\tEnglish\rL\tGood\rS\tFirst.\r";
        const std::string before = kept;
        EXPECT_EQ(banks::FavouriteRefusal(c.level, c.statement), c.refusal) << c.level;
        EXPECT_EQ(banks::AddFavourite(kept, "English", c.level, c.statement), c.refusal[0] == 0) << c.level;
        if (c.refusal[0] != 0)
            EXPECT_EQ(kept, before) << c.level;
        else
            EXPECT_EQ(kept, "T\tEnglish\rL\tGeneral\rS\tKind.\rL\tGood\rS\tFirst.\r") << c.level;
    }
    EXPECT_EQ(banks::FavouriteLevel("  "), "General");
    EXPECT_EQ(banks::FavouriteLevel("Targets"), "Targets");
}

TEST(Favourites, NormalisesSubjects)
{
    EXPECT_EQ(banks::NormaliseSubject("Mathematical Development"), "Mathmatics");
    EXPECT_EQ(banks::NormaliseSubject("Expressive Arts and Design"), "Art and Design");
    EXPECT_EQ(banks::NormaliseSubject("Knowledge and Understanding of the World"), "Understanding the World");
    EXPECT_EQ(banks::NormaliseSubject("General Comments"), "General");
    EXPECT_EQ(banks::NormaliseSubject("English"), "English");
}

TEST(Favourites, PreparesStatements)
{
    SectionSpec section;
    section.title = "Science";
    EXPECT_EQ(banks::PrepareStatement("M3 Enjoys [Subject].", section, false), "Enjoys Science. ");
    EXPECT_EQ(banks::PrepareStatement("Enjoys it!", section, true), "Enjoys it!  ");
    EXPECT_EQ(banks::PrepareStatement("*Practise", section, true), "\n[bullet]Practise");
    EXPECT_EQ(banks::PrepareStatement("E1", section, true), "");
}

}

namespace {

using namespace qm;

TEST(Favourites, RemovingFindsOnlyWholeLinesOfTheChosenLevel)
{
    // A favourites text from the school server may hold lines that no adding made. A tab line
    // or level line inside another line is no line, and a statement of another level, or of
    // another subject, isn't the one asked for.
    struct Case {
        const char* what;
        std::string text;
        const char* subject;
        const char* level;
        const char* statement;
        std::string after; // empty: nothing removed
    } cases[] = {
        { "the tab line inside a statement", "T\tArt\rL\tGood\rS\tSee T\tEnglish\rL\tGood\rS\tKind.\r", "English",
            "Good", "Kind.", "" },
        { "the level line inside a statement", "T\tEnglish\rL\tTargets\rS\tAim L\tGood\rS\tKind.\r", "English",
            "Good", "Kind.", "" },
        { "the statement line inside another", "T\tEnglish\rL\tGood\rS\tVery S\tKind.\r", "English", "Good", "Kind.",
            "" },
        { "a later level", "T\tEnglish\rL\tGood\rS\tOther.\rL\tTargets\rS\tKind.\r", "English", "Good", "Kind.", "" },
        { "a later subject", "T\tEnglish\rL\tGood\rS\tOther.\rT\tMaths\rL\tGood\rS\tKind.\r", "English", "Good",
            "Kind.", "" },
        { "the real line after a false one",
            "T\tArt\rS\tT\tEnglish\rT\tEnglish\rL\tGood\rS\tKind.\r", "English", "Good", "Kind.",
            "T\tArt\rS\tT\tEnglish\rT\tEnglish\rL\tGood\r" },
        { "the real statement after a false one", "T\tEnglish\rL\tGood\rS\tVery S\tKind.\rS\tKind.\r", "English",
            "Good", "Kind.", "T\tEnglish\rL\tGood\rS\tVery S\tKind.\r" },
        { "the level line stays", "T\tEnglish\rL\tGood\rS\tKind.\rL\tTargets\rS\tKind.\r", "English", "Good",
            "Kind.", "T\tEnglish\rL\tGood\rL\tTargets\rS\tKind.\r" },
    };
    for (const Case& c : cases) {
        std::string text = c.text;
        const bool removed = banks::RemoveFavourite(text, c.subject, c.level, c.statement);
        EXPECT_EQ(removed, !c.after.empty()) << c.what;
        EXPECT_EQ(text, c.after.empty() ? c.text : c.after) << c.what;
    }

    // Adding files under the real tab line, not a false one inside a statement.
    std::string text = "T\tArt\rL\tGood\rS\tSee T\tEnglish\rL\tGood\r";
    EXPECT_TRUE(banks::AddFavourite(text, "English", "Good", "Kind."));
    EXPECT_EQ(text, "T\tArt\rL\tGood\rS\tSee T\tEnglish\rL\tGood\rT\tEnglish\rL\tGood\rS\tKind.\r");
}

TEST(Favourites, TheMisspeltMathematicsNameIsKeptOnPurpose)
{
    // Favourites already kept on the school server are filed under this spelling, so the
    // mathematics subjects must go on finding them there.
    EXPECT_EQ(banks::NormaliseSubject("Mathematical Development"), "Mathmatics");
    EXPECT_EQ(banks::NormaliseSubject("mathematical"), "Mathmatics");
    std::string text;
    banks::AddFavourite(text, "Mathematical Development", "Good", "Counts to ten.");
    EXPECT_EQ(text, "T\tMathmatics\rL\tGood\rS\tCounts to ten.\r");
}

TEST(Favourites, TheExamplesOfTheFormat)
{
    std::string text;
    banks::AddFavourite(text, "Personal, Social and Emotional Development", "Good", "Reads well.");
    EXPECT_EQ(text, "T\tPersonal and Social\rL\tGood\rS\tReads well.\r");
    banks::AddFavourite(text, "Personal, Social and Emotional Development", "Good", "Reads well.");
    EXPECT_EQ(text, "T\tPersonal and Social\rL\tGood\rS\tReads well.\rS\tReads well.\r");
    EXPECT_EQ(banks::DefaultHeadings(),
        (std::vector<std::string> { "General", "Excellent", "Good", "Satisfactory", "Paragraphs", "Targets" }));
    EXPECT_EQ(&banks::DefaultHeadings(), &banks::DefaultHeadings());
}

}
