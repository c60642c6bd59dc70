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
