// Markup: runs, names and pronouns, word counts and plain text.
#include "text/markup.h"

#include <gtest/gtest.h>

namespace {

using namespace qm;

Pupil MakePupil(const char* forename, int gender, const char* knownAs = "", const char* surname = "Hale")
{
    Pupil pupil;
    pupil.forename = forename;
    pupil.knownAs = knownAs;
    pupil.surname = surname;
    pupil.gender = gender;
    return pupil;
}

std::string Read(const char* text, const Pupil* pupil)
{
    MarkupContext context;
    context.pupil = pupil;
    return markup::ExpandText(text, context);
}

TEST(Markup, RunsOfATag)
{
    const Pupil kit = MakePupil("Kit", 0);
    MarkupContext context;
    context.pupil = &kit;
    markup::RunList list(context);
    list.Parse("Well done [forename]!");
    ASSERT_EQ(list.runs.size(), 3u);
    EXPECT_EQ(list.runs[1].text, "Kit");
    EXPECT_EQ(list.runs[1].pupilWord, 1);
    EXPECT_EQ(list.runs[1].sourceStart, 10u);
    EXPECT_EQ(list.runs[1].sourceEnd, 20u);
}

TEST(Markup, NamesAndPronouns)
{
    const Pupil kit = MakePupil("Kit", 0);
    const Pupil jess = MakePupil("Jess", 1);
    const Pupil sam = MakePupil("Sam", 2);
    struct Case {
        const char* text;
        const Pupil* pupil;
        const char* reads;
    } cases[] = {
        { "[He/She] is kind. [He/She] helps.\n[His/Her] work is neat.", &kit,
            "Kit is kind. He helps.\nKit's work is neat." },
        { "[his/her]", &jess, "Jess'" },
        { "[*his/hers]", &jess, "Jesss" },
        { "x [he/she] [*he/she]", &jess, "x Jess Jess" },
        { "[=He/She]", &jess, "She" },
        { "[him/her]", &kit, "him" },
        { "[forename] is kind. [He/She] helps.", &kit, "Kit is kind. He helps." },
        { "[forename] [He/She] [HE/SHE] [boy/girl] [and/or]", &sam, "Sam They they boy ????????" },
        { "[he/she] [he/she]", nullptr, " they" },
        { "[Forename] [ SURNAME ] [name]", &kit, "Kit Hale Hale, Kit" },
        { "a [ b", &kit, "a [ b" },
        { "[fore\nname]", &kit, "[fore\nname]" },
        { "[raw,c]A [b] B[/RAW] C", &kit, "A [b] B C" },
        { "Line one\nLine two[smile][unknown][a/b/c]", &kit, "Line one\nLine two" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(Read(c.text, c.pupil), c.reads) << c.text;
}

TEST(Markup, CountsWords)
{
    MarkupContext context;
    const Pupil kit = MakePupil("Kit", 0);
    context.pupil = &kit;
    struct Case {
        const char* text;
        int words;
    } cases[] = {
        { "Hello, world -- it's 3.5", 4 },
        { "--", 0 },
        { "[tick]", 0 },
        { "[He/She] reads.\nWell", 3 },
        { "", 0 },
    };
    for (const Case& c : cases) {
        markup::RunList list(context);
        list.Parse(c.text);
        EXPECT_EQ(markup::CountWords(list.runs), c.words) << c.text;
    }
}

TEST(Markup, Fields)
{
    Pupil kit = MakePupil("Kit", 0);
    kit.dob = "2015-09-14";
    MarkupContext context;
    context.pupil = &kit;
    context.teachers = { "A", "B", "C" };
    context.date = "2024-09-14";
    context.attendance[0] = 180;
    context.attendance[1] = 4;
    context.attendance[2] = 6;
    context.attendance[3] = 190;
    EXPECT_EQ(markup::ExpandText("[teacher] [teachers] [age] [age,text] [dob,day] [date,yy-1]", context),
        "A, B and C s 9 Nine Monday 23");
    EXPECT_EQ(markup::ExpandText("[authorised%] [unauthorised%] [attended%] [absences]", context), "2.1 3.2 94.7 10");
    context.date = "2024-09-13";
    EXPECT_EQ(markup::ExpandText("[age]", context), "8");
}

}
