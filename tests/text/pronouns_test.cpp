// Choosing a pupil's name or pronoun for a choice tag, they-forms, and finding names and
// pronouns among typed words.
#include "text/pronouns.h"
#include "support/pupils.h"

#include <gtest/gtest.h>

namespace {

using namespace qm;
using namespace qm::markup;

using qm::test::MakePupil;

// The second argument is the pronoun kind that the cases below rely on: 0 picks the first half of
// a pair, 1 the second, and 2 the they-form. These pupils are shared by the tests through their
// addresses, so changing a name or kind here changes the expected text in several tables at once.
const Pupil kit = MakePupil("Kit", 0);
const Pupil jess = MakePupil("Jess", 1);
const Pupil sam = MakePupil("Sam", 2);
const Pupil christopher = MakePupil("Christopher", 0, "Kit"); // known as Kit
// The capital S at the end checks that a possessive takes only an apostrophe whatever the case of
// the letter: "THOMAS'".
const Pupil thomas = MakePupil("THOMAS", 0, "", "O'Brien");
const Pupil sian = MakePupil("Siân", 1, "", "ap Rhys");
// A hyphen inside a forename does not split it, and the surname is there to show that typing
// "O'Brien" does not count as her name.
const Pupil anneMarie = MakePupil("Anne-Marie", 1, "", "O'Brien");
// A forename with a blank is shown whole, with any possessive at its very end, but the typed word
// "Mary" alone does not match it.
const Pupil maryAnn = MakePupil("Mary Ann", 1, "", "Smith");
const Pupil zoe = MakePupil("Zoë", 2);
// The first letter is two bytes long. Trimming a typed word has to take off quotes but keep those
// bytes, otherwise "lodie" would be what is compared.
const Pupil elodie = MakePupil("Élodie", 1);
// The surname never stands in for the missing forename: a first mention shows nothing, and the
// typed word "Hale" is not a match.
const Pupil nameless = MakePupil("", 0, "", "Hale");
const Pupil strayKind = MakePupil("Kit", 7); // a pronoun kind outside 0 to 2

TEST(Pronouns, KindAndName)
{
    EXPECT_EQ(PronounKind(&kit), 0);
    EXPECT_EQ(PronounKind(&jess), 1);
    EXPECT_EQ(PronounKind(&sam), 2);
    // No pupil reads as kind 2 with an empty name, which is why a tag without a pupil is blank at
    // the first mention and "they" afterwards.
    EXPECT_EQ(PronounKind(nullptr), 2);
    EXPECT_EQ(ChoiceName(&kit), "Kit");
    EXPECT_EQ(ChoiceName(&christopher), "Kit");
    EXPECT_EQ(ChoiceName(&maryAnn), "Mary Ann");
    EXPECT_EQ(ChoiceName(nullptr), "");
}

// A plain tag depends on the mention count, while a leading "=" or "*" overrides it: for Jess,
// "he/she" is "she" after one mention, but "*he/she" is still "Jess" after four.
TEST(Pronouns, ChoiceText)
{
    struct Case {
        // The halves are cut at the slash with their blanks, so " he/she " holds " he" and "she ".
        // A name replaces the whole tag, blanks included.
        const char* tag; // as written between the brackets
        const Pupil* pupil;
        // Mentions already made, so 0 is the first one. Any higher count reads alike in these
        // cases.
        int mentions;
        // An empty result and the tag as written mean different things: "/big" gives Kit "" after
        // a mention because his half is empty, but "/big" at the first mention because the pair
        // has no name form. The fallback drops a prefix, so "*and/or" shows "and/or".
        const char* shows;
    } cases[] = {
        // Automatic: the name first, the pronoun after it.
        { "He/She", &kit, 0, "Kit" },
        { "He/She", &kit, 1, "He" },
        { "He/She", &jess, 2, "She" },
        { "he/she", &jess, 1, "she" },
        { "He/She", &christopher, 0, "Kit" },
        { "He/She", &maryAnn, 0, "Mary Ann" },
        { "He/She", &anneMarie, 0, "Anne-Marie" },
        { "His/Her", &kit, 0, "Kit's" },
        { "His/Her", &kit, 1, "His" },
        { "his/her", &jess, 0, "Jess'" },
        { "his/her", &thomas, 0, "THOMAS'" },
        { "His/Her", &sian, 0, "Siân's" },
        { "His/Her", &maryAnn, 0, "Mary Ann's" },
        { "His/Her", &christopher, 0, "Kit's" },
        { "his/hers", &kit, 0, "Kit's" },
        { "his/hers", &jess, 1, "hers" },
        // Object pronouns are never the name.
        { "him/her", &kit, 0, "him" },
        { "Himself/Herself", &kit, 0, "Himself" },
        { "himself/herself", &jess, 0, "herself" },
        { "HIM/HER", &jess, 0, "HER" },
        // Forced pronoun.
        { "=He/She", &kit, 0, "He" },
        { "=He/She", &jess, 0, "She" },
        { "=He/She", &sam, 0, "They" },
        { "=his/her", &zoe, 0, "their" },
        // Forced name, possessive for his/her and his/hers; a name ending in s takes "'".
        { "*he/she", &jess, 0, "Jess" },
        { "*he/she", &jess, 4, "Jess" },
        { "*He/She", &sam, 3, "Sam" },
        { "*his/her", &kit, 2, "Kit's" },
        { "*his/hers", &jess, 0, "Jess'" },
        { "*his/hers", &kit, 5, "Kit's" },
        { "*His/Hers", &thomas, 1, "THOMAS'" },
        { "*him/her", &kit, 1, "Kit" },
        // They-forms.
        { "He/She", &sam, 1, "They" },
        { "HE/SHE", &sam, 1, "they" },
        { "His/Her", &sam, 1, "Their" },
        { "his/hers", &sam, 1, "theirs" },
        { "Him/Her", &sam, 0, "Them" },
        { "himself/herself", &sam, 0, "themself" },
        { "boy/girl", &sam, 1, "child" },
        { "Boy/Girl", &sam, 1, "Child" },
        { "boy/girl", &kit, 1, "boy" },
        { "boy/girl", &jess, 1, "girl" },
        { "He/She", &zoe, 0, "Zoë" },
        { "He/She", &zoe, 1, "They" },
        // Blanks in the tag are kept.
        { " he/she ", &jess, 1, "she " },
        { " he/she ", &kit, 1, " he" },
        { " he/she ", &sam, 1, " they " },
        { " His/Her ", &kit, 0, "Kit's" },
        // Without a pupil: kind 2 and no name, so nothing at the first mention.
        { "he/she", nullptr, 0, "" },
        { "he/she", nullptr, 1, "they" },
        { "His/Her", nullptr, 0, "" },
        { "*his/hers", nullptr, 0, "" },
        { "his/her", &nameless, 0, "" },
        { "his/her", &nameless, 1, "his" },
        // A kind outside 0 to 2 has no pronoun.
        { "He/She", &strayKind, 1, "" },
        { "He/She", &strayKind, 0, "Kit" },
        // Pairs of the teacher's own keep their parts; where there is no name or they-form
        // for them, the tag shows as written.
        { "son/daughter", &kit, 1, "son" },
        { "son/daughter", &jess, 1, "daughter" },
        { "son/daughter", &sam, 1, "son/daughter" },
        { "son/daughter", &kit, 0, "son/daughter" },
        { "and/or", &sam, 1, "and/or" },
        { "and/or", &kit, 0, "and/or" },
        { "and/or", &kit, 1, "and" },
        { "*and/or", &kit, 1, "and/or" },
        { "=and/or", &sam, 0, "and/or" },
        { "n/a", &jess, 0, "n/a" },
        { "/big", &kit, 0, "/big" },
        { "/big", &kit, 1, "" },
        { "/big", &jess, 1, "big" },
        { "/raw", &sam, 0, "/raw" },
        { "/raw", nullptr, 1, "/raw" },
        { "He/", &jess, 1, "" },
    };
    for (const Case& c : cases) {
        // Some rows have no pupil, so the message must test the pointer before reading the
        // forename.
        EXPECT_EQ(ChoiceText(c.tag, c.pupil, c.mentions), c.shows)
            << "[" << c.tag << "] for " << (c.pupil ? c.pupil->forename : "no pupil") << " after " << c.mentions;
    }
}

// What a paragraph reads when its tags are chosen in turn, one mention each, restarting at
// each line.
std::string ReadTags(std::initializer_list<const char*> tags, const Pupil* pupil)
{
    std::string out;
    int mentions = 0;
    for (const char* tag : tags) {
        // The view compares the characters; comparing the bare pointers would not.
        if (std::string_view(tag) == "\n") {
            out += "|";
            // With the count back at 0, the next tag shows the name again. The break itself is not
            // counted as a mention.
            mentions = 0;
            continue;
        }
        // The tag gets the count from before it, so the first one sees 0. The added blank keeps an
        // empty choice visible in the result.
        out += ChoiceText(tag, pupil, mentions++) + " ";
    }
    return out;
}

TEST(Pronouns, ParagraphMentions)
{
    EXPECT_EQ(ReadTags({ "He/She", "He/She", "\n", "His/Her", "his/her" }, &kit), "Kit He |Kit's his ");
    // Every tag counts as a mention, even one that cannot show the name: "him/her" uses up the
    // first, so "He/She" reads "He" and Kit is not named.
    EXPECT_EQ(ReadTags({ "him/her", "He/She" }, &kit), "him He ");
    EXPECT_EQ(ReadTags({ "he/she", "he/she" }, nullptr), " they ");
}

// Capitals are not copied letter by letter: "He/She" gives "They", but "HIS/HER" gives plain
// "their". A prefix is not understood here, so "=He/She" comes back unchanged, though ChoiceText
// reads it as "They".
TEST(Pronouns, TheyForms)
{
    struct Case {
        const char* pair;
        const char* form;
    } cases[] = {
        { "He/She", "They" },
        { "His/Her", "Their" },
        { "His/Hers", "Theirs" },
        { "Him/Her", "Them" },
        { "Himself/Herself", "Themself" },
        { "Boy/Girl", "Child" },
        { "he/she", "they" },
        { "HIS/HER", "their" },
        { "his/HERS", "theirs" },
        { "him/her", "them" },
        { "himself/herself", "themself" },
        { "BOY/GIRL", "child" },
        { " He/She", " They" },
        { "x/y", "x/y" },
        { "and/or", "and/or" },
        { "=He/She", "=He/She" },
        { "", "" },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TheyForm(c.pair, 2), c.form) << c.pair;
        // Other kinds get an empty string even for pairs such as "x/y", which kind 2 returns as
        // written.
        EXPECT_EQ(TheyForm(c.pair, 0), "") << c.pair;
        EXPECT_EQ(TheyForm(c.pair, 1), "") << c.pair;
        EXPECT_EQ(TheyForm(c.pair, -1), "") << c.pair;
    }
}

TEST(Pronouns, AlternativesAndNameForms)
{
    // Parts are counted from 0, and a third part written by the teacher serves kind 2.
    EXPECT_EQ(Alternative("he/she/they", 2), "they");
    // An empty third part counts as none, so the whole text comes back. An empty first part is
    // different: "/" at 0 gives "".
    EXPECT_EQ(Alternative("he/she/", 2), "he/she/");
    EXPECT_EQ(Alternative("a/b/c", 1), "b");
    // An index outside 0 to 2 gives nothing rather than the text as written.
    EXPECT_EQ(Alternative("He/She", 3), "");
    EXPECT_EQ(Alternative("He/She", -1), "");
    EXPECT_EQ(Alternative("/", 0), "");
    EXPECT_EQ(Alternative("/", 2), "/");

    EXPECT_TRUE(IsKnownPair("He/She"));
    // Case and outer blanks are ignored, but the order of the halves matters and a prefix makes
    // the pair unknown.
    EXPECT_TRUE(IsKnownPair(" HIMSELF/HERSELF "));
    EXPECT_TRUE(IsKnownPair("boy/girl"));
    EXPECT_FALSE(IsKnownPair("she/he"));
    EXPECT_FALSE(IsKnownPair("and/or"));
    EXPECT_FALSE(IsKnownPair("=he/she"));

    EXPECT_EQ(NameForm("his/her", "Jess"), "Jess'");
    EXPECT_EQ(NameForm("his/hers", "Jess"), "Jess'");
    EXPECT_EQ(NameForm("His/Hers", "CHRIS"), "CHRIS'");
    EXPECT_EQ(NameForm("his/hers", "Kit"), "Kit's");
    EXPECT_EQ(NameForm("boy/girl", "Kit"), "Kit");
    // An empty name stays empty instead of becoming a lone "'s".
    EXPECT_EQ(NameForm("his/her", ""), "");
    EXPECT_EQ(NameForm("son/daughter", "Kit"), "son/daughter");
}

// The word is trimmed of punctuation and symbols at both ends, then compared whole and without
// regard to case. Pronouns of either kind match for any pupil, so "(Her," counts for Kit, but
// they-forms do not, even for Sam. An apostrophe inside stays, so "Kit's" is no match.
TEST(Pronouns, IsNameOrPronoun)
{
    struct Case {
        const char* word;
        // Without a pupil the pronouns still match, but no name can.
        const Pupil* pupil;
        bool is;
    } cases[] = {
        { "(Her,", &kit, true },
        { "he", &kit, true },
        { "HIMSELF.", &jess, true },
        { "girl!", nullptr, true },
        { "hers", nullptr, true },
        { "Boy", &sam, true },
        { "they", &sam, false },
        { "boys", &kit, false },
        { "Kit's", &kit, false },
        { "KIT", &kit, true },
        { "kit", &kit, true },
        { "Kit", nullptr, false },
        { "Hale", &kit, false },
        { "--", &kit, false },
        { "", &kit, false },
        { "\xE2\x80\x9CKit\xE2\x80\x9D", &kit, true },       // curly quotes around it
        { "Kit\xE2\x80\xA6", &kit, true },                    // an ellipsis after it
        { "Kit\xF0\x9F\x98\x80", &kit, true },                // a smiley after it
        { "\xC2\xABKit\xC2\xBB", &kit, true },                // guillemets
        { "Christopher", &christopher, true },
        { "Kit", &christopher, true },
        { "Chris", &christopher, false },
        { "Anne-Marie", &anneMarie, true },
        { "Anne-Marie's", &anneMarie, false },
        { "O'Brien", &anneMarie, false },
        { "Mary", &maryAnn, false },
        { "Siân", &sian, true },
        { "siân,", &sian, true },
        { "Zoë", &zoe, true },
        { "Zoë!", &zoe, true },
        { "Zo", &zoe, false },
        { "Élodie", &elodie, true },
        { "\"Élodie\"", &elodie, true },
        { "lodie", &elodie, false },
        { "THOMAS", &thomas, true },
        { "Thomas", &thomas, true },
        { "\x80Kit\xC3", &kit, true },                         // stray bytes of broken UTF-8
        { "Hale", &nameless, false },
        { "x", &nameless, false },
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsNameOrPronoun(c.word, c.pupil), c.is) << c.word;
}

}
