// Markup: runs with their flags and source spans, styles and colours, objects, names and
// pronouns, plain text and word counts, and random texts that the parser must take apart
// without ever leaving the source.
#include "text/markup.h"
#include "support/pupils.h"

#include "support/temp_home.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace qm;

using qm::test::MakePupil;

std::string Read(const char* text, const Pupil* pupil)
{
    MarkupContext context;
    context.pupil = pupil;
    return markup::ExpandText(text, context);
}

// One run in a line: 'text' start-end, then what is set of line break, tag, pupil word, kind,
// argument, style and colour.
std::string Describe(const markup::Run& run)
{
    std::string out = "'" + run.text + "' " + std::to_string(run.sourceStart) + "-" + std::to_string(run.sourceEnd);
    if (run.lineBreak)
        out += " br";
    if (run.fromTag)
        out += " tag";
    if (run.pupilWord)
        out += " pupil";
    if (run.kind)
        out += " kind=" + std::to_string(run.kind);
    if (!run.argument.empty())
        out += " arg='" + run.argument + "'";
    if (run.style)
        out += " style=" + std::to_string(run.style);
    if (run.colour) {
        char hex[16];
        std::snprintf(hex, sizeof hex, " colour=%06x", unsigned(run.colour));
        out += hex;
    }
    return out;
}

std::vector<std::string> DescribeRuns(const std::string& text, const MarkupContext& context)
{
    markup::RunList list(context);
    list.Parse(text);
    std::vector<std::string> out;
    for (const markup::Run& run : list.runs)
        out.push_back(Describe(run));
    return out;
}

struct RunCase {
    std::string text;
    std::vector<std::string> runs;
};

void ExpectRuns(const std::vector<RunCase>& cases, const MarkupContext& context)
{
    for (const RunCase& c : cases)
        EXPECT_EQ(DescribeRuns(c.text, context), c.runs) << "text: " << c.text;
}

class MarkupRuns : public ::testing::Test {
protected:
    Pupil kit = MakePupil("Kit", 0);
    MarkupContext context;
    void SetUp() override
    {
        context.pupil = &kit;
        context.subject = "Science";
    }
};

TEST_F(MarkupRuns, TextTagsAndLineBreaks)
{
    ExpectRuns({
                   { "Well done [forename]!", { "'Well done ' 0-10", "'Kit' 10-20 tag pupil", "'!' 20-21" } },
                   // No "]" after the bracket: all of it is one text run.
                   { "a [ b", { "'a [ b' 0-5" } },
                   { "a [b", { "'a [b' 0-4" } },
                   { "x[", { "'x[' 0-2" } },
                   { "a]b", { "'a]b' 0-3" } },
                   // Another "[" before the "]": the first bracket is text, the second opens the tag.
                   { "[b] x [c [/b]", { "' x [c ' 3-9 style=1" } },
                   { "[[forename]]", { "'[' 0-1", "'Kit' 1-11 tag pupil", "']' 11-12" } },
                   // A tag can't span lines.
                   { "[fore\nname]", { "'[fore' 0-5", "'' 5-6 br", "'name]' 6-11" } },
                   // The carriage return makes nothing; the line feed makes the break.
                   { "a\r\nb", { "'a' 0-1", "'' 2-3 br", "'b' 3-4" } },
                   { "\n\n", { "'' 0-1 br", "'' 1-2 br" } },
                   // Positions are bytes: "é" takes two.
                   { "café [subject]", { "'café ' 0-6", "'Science' 6-15 tag" } },
                   // Unknown and empty tags vanish, and the text either side stays apart.
                   { "a[unknown]b", { "'a' 0-1", "'b' 10-11" } },
                   { "[]", {} },
                   { "[,x]", {} },
                   { "[a/b/c]", {} },
                   // Each field is a run of its own, even next to another.
                   { "[forename][surname]", { "'Kit' 0-10 tag pupil", "'Hale' 10-19 tag" } },
                   { "[ FORENAME ,x]", { "'Kit' 0-14 tag pupil" } },
                   { "[\tKnownAs]", { "'Kit' 0-10 tag pupil" } },
                   { "[name] [upn]", { "'Hale, Kit' 0-6 tag", "' ' 6-7" } },
                   // A field that comes out empty makes no run.
                   { "[language][teacher][head]", {} },
               },
        context);
}

TEST_F(MarkupRuns, StylesAndColours)
{
    ExpectRuns({
                   { "[b]a[i]b[/b]c[/i]d",
                       { "'a' 3-4 style=1", "'b' 7-8 style=3", "'c' 12-13 style=2", "'d' 17-18" } },
                   { "[U]x[/u][S]y[/s]", { "'x' 3-4 style=4", "'y' 11-12 style=8" } },
                   // Closing what isn't open changes nothing.
                   { "[/b][/i][/red]x", { "'x' 14-15" } },
                   { "[RED]x[/blue]y", { "'x' 5-6 colour=a80000", "'y' 13-14" } },
                   { "[green]a[blue]b[purple]c[pink]d",
                       { "'a' 7-8 colour=008040", "'b' 14-15 colour=004080", "'c' 23-24 colour=400080",
                           "'d' 30-31 colour=f04080" } },
                   // Black differs from the default colour.
                   { "[black]x", { "'x' 7-8 colour=000001" } },
                   // Style and colour stay in force over line breaks; the break itself carries neither.
                   { "[b][red]a\nb", { "'a' 8-9 style=1 colour=a80000", "'' 9-10 br", "'b' 10-11 style=1 colour=a80000" } },
                   // A change of style parts plain text even when nothing else comes between.
                   { "a[b]b", { "'a' 0-1", "'b' 4-5 style=1" } },
                   // Field text takes the style and colour in force.
                   { "[i][pink][forename]", { "'Kit' 9-19 tag pupil style=2 colour=f04080" } },
               },
        context);
}

TEST_F(MarkupRuns, Objects)
{
    ExpectRuns({
                   { "[ Tick ]", { "'' 0-8 tag kind=1 arg='tick'" } },
                   { "[Smile,Big]", { "'' 0-11 tag kind=1 arg='smile,big'" } },
                   { "[bullet][cross]", { "'' 0-8 tag kind=1 arg='bullet'", "'' 8-15 tag kind=1 arg='cross'" } },
                   { "[R, Left ,x]", { "'' 0-12 tag kind=2 arg='left'" } },
                   { "[r]", { "'' 0-3 tag kind=2" } },
                   { "[C,ignored][/r][/C]", { "'' 0-11 tag kind=3", "'' 11-15 tag kind=4", "'' 15-19 tag kind=4" } },
                   { "[pageno,Page ]", { "'' 0-14 tag kind=5 arg='pageno,Page '" } },
                   { "[PageNo+1, of ]", { "'' 0-15 tag kind=6 arg='PageNo+1, of '" } },
                   { "[Font,Comic Sans,12][/FONT]", { "'' 0-20 tag kind=7 arg='comic sans'", "'' 20-27 tag kind=8" } },
                   { "[Logo,Crest.PNG,40]", { "'' 0-19 tag kind=9 arg='Logo,Crest.PNG,40'" } },
                   { "[image, a ]", { "'' 0-11 tag kind=9 arg='image, a '" } },
                   { "[portrait,x]", { "'' 0-12 tag kind=10" } },
                   { "[Signature,Head]", { "'' 0-16 tag kind=11 arg='head'" } },
                   { "[grades,Maths]", { "'' 0-14 tag kind=13 arg='grades,Maths'" } },
                   { "[Grid,3,A|B]", { "'' 0-12 tag kind=14 arg='Grid,3,A|B'" } },
                   // Objects carry the style and colour in force.
                   { "[b][red][tick]", { "'' 8-14 tag kind=1 arg='tick' style=1 colour=a80000" } },
                   { "a[tick]b", { "'a' 0-1", "'' 1-7 tag kind=1 arg='tick'", "'b' 7-8" } },
               },
        context);
}

TEST_F(MarkupRuns, RawText)
{
    ExpectRuns({
                   { "[raw,c]A [b] B[/RAW] C", { "'A [b] B' 0-20 tag kind=12 arg='c'", "' C' 20-22" } },
                   // Line breaks and carriage returns inside stay in the raw run.
                   { "[Raw, R ]a\r\nb[/raw]", { "'a\r\nb' 0-19 tag kind=12 arg='r'" } },
                   // No closing tag: the raw text runs to the end.
                   { "[raw]abc [/ra", { "'abc [/ra' 0-13 tag kind=12" } },
                   { "[raw]a[/ra]b[/rAw]", { "'a[/ra]b' 0-18 tag kind=12" } },
                   // Empty raw text makes no run, but the closing tag is still taken.
                   { "[raw][/raw]x", { "'x' 11-12" } },
                   { "[raw]", {} },
                   { "[b][raw]x[/raw]y", { "'x' 3-15 tag kind=12 style=1", "'y' 15-16 style=1" } },
               },
        context);
}

// Choice tags hold one "/"; how each reads for the pupil is the pronoun rule's business, and
// here only their runs and mentions are looked at.
TEST_F(MarkupRuns, ChoiceTagsAreOneRunAndOneMention)
{
    for (const char* tag : { "[and/or]", "[/big]", "[/raw]", "[ He/She ]", "[=he/she,x]", "[*his/her]" }) {
        markup::RunList list(context);
        list.Parse(tag);
        ASSERT_EQ(list.runs.size(), 1u) << tag;
        const markup::Run& run = list.runs[0];
        EXPECT_FALSE(run.text.empty()) << tag;
        EXPECT_EQ(run.pupilWord, 1) << tag;
        EXPECT_EQ(run.fromTag, 1) << tag;
        EXPECT_EQ(run.kind, 0) << tag;
        EXPECT_EQ(run.sourceStart, 0u) << tag;
        EXPECT_EQ(run.sourceEnd, std::string_view(tag).size()) << tag;
        EXPECT_EQ(list.mentions, 1) << tag;
    }
    // "/ red" holds one "/" but isn't "/red": a choice, which leaves the colour alone.
    markup::RunList list(context);
    list.Parse("[red][/ red]x");
    ASSERT_EQ(list.runs.size(), 2u);
    EXPECT_EQ(list.runs[0].pupilWord, 1);
    EXPECT_EQ(list.runs[0].colour, 0xA80000u);
    EXPECT_EQ(Describe(list.runs[1]), "'x' 12-13 colour=a80000");
}

TEST_F(MarkupRuns, MentionsCountPupilWordsSinceTheLastBreak)
{
    struct Case {
        const char* text;
        int mentions;
    } cases[] = {
        { "[forename] [knownas] [he/she]", 3 },
        { "[name] [surname] [upn]", 0 },
        { "[he/she]\n[he/she]", 1 },
        { "[he/she] [his/her]\r", 0 },
        { "[forename]\r[he/she]", 1 },
        { "[a/b/c] [unknown]", 0 },
    };
    for (const Case& c : cases) {
        markup::RunList list(context);
        list.Parse(c.text);
        EXPECT_EQ(list.mentions, c.mentions) << c.text;
    }
    // Without a pupil names are empty but still count, so a choice after them is a pronoun.
    MarkupContext nobody;
    markup::RunList list(nobody);
    list.Parse("[forename][knownas]");
    EXPECT_TRUE(list.runs.empty());
    EXPECT_EQ(list.mentions, 2);
}

TEST(Markup, NamesAndPronouns)
{
    const Pupil kit = MakePupil("Kit", 0);
    const Pupil jess = MakePupil("Jess", 1);
    const Pupil sam = MakePupil("Sam", 2);
    const Pupil alex = MakePupil("Alexander", 0, "Alex");
    struct Case {
        const char* text;
        const Pupil* pupil;
        const char* reads;
    } cases[] = {
        { "[He/She] is kind. [He/She] helps.\n[His/Her] work is neat.", &kit,
            "Kit is kind. He helps.\nKit's work is neat." },
        // A carriage return starts the mentions again too.
        { "[He/She] is kind.\r[He/She] helps.", &kit, "Kit is kind.Kit helps." },
        { "[his/her]", &jess, "Jess'" },
        { "x [he/she] [*he/she]", &jess, "x Jess Jess" },
        { "[=He/She]", &jess, "She" },
        { "[=He/She]", &kit, "He" },
        { "[him/her]", &kit, "him" },
        { "[Himself/Herself]", &kit, "Himself" },
        { "[forename] is kind. [He/She] helps.", &kit, "Kit is kind. He helps." },
        { "[*his/hers]", &jess, "Jess'" },
        { "[forename] [He/She] [HE/SHE] [boy/girl] [and/or]", &sam, "Sam They they child and/or" },
        { "[he/she] [he/she]", nullptr, " they" },
        { "[forename] [ he/she ]", &jess, "Jess she " },
        { "[knownas] [forename] [name]", &alex, "Alex Alexander Hale, Alexander" },
        { "[He/She] and [his/her] book", &alex, "Alex and his book" },
        { "[Forename] [ SURNAME ] [name]", &kit, "Kit Hale Hale, Kit" },
        { "[name] [surname] [upn] [forename]", nullptr, "   " },
    };
    for (const Case& c : cases)
        EXPECT_EQ(Read(c.text, c.pupil), c.reads) << c.text;
}

TEST(Markup, Fields)
{
    Pupil kit = MakePupil("Kit", 0);
    kit.dob = "2015-09-14";
    kit.upn = "A123";
    MarkupContext context;
    context.pupil = &kit;
    context.subject = "Science";
    context.language = "Welsh";
    context.country = "Wales";
    context.form = "5B";
    context.year = "Year 5";
    context.report = "Summer";
    context.school = "Oakfield";
    context.head = "Ms Head";
    context.deputy = "Mr Deputy";
    context.teachers = { "A", "B", "C" };
    context.date = "2024-09-14";
    context.attendance[0] = 180;
    context.attendance[1] = 4;
    context.attendance[2] = 6;
    context.attendance[3] = 190;
    struct Case {
        const char* text;
        const char* reads;
    } cases[] = {
        { "[subject]/[Language]/[COUNTRY]", "Science/Welsh/Wales" },
        { "[form] [class] [year] [report] [school]", "5B 5B Year 5 Summer Oakfield" },
        { "[head] [headteacher] [deputy] [DeputyHead]", "Ms Head Ms Head Mr Deputy Mr Deputy" },
        { "teacher[teachers]: [teacher] / [classteacher]", "teachers: A, B and C / A, B and C" },
        { "[upn] [sessions]", "A123 days" },
        { "[$,Student] [$, Form ,x] [$]", "student form " },
        { "[teacher] [teachers] [age] [age,text] [dob,day] [date,yy-1]", "A, B and C s 9 Nine Monday 23" },
        { "[DATE, DD ]/[date,MM]/[Date,yyyy] [dob,Month3]", "14/09/2024 Sep" },
        { "[date] [dob,nonsense]", " " },
        { "[authorised%] [unauthorised%] [attended%] [absences]", "2.1 3.2 94.7 10" },
        { "[Attended] [late] [LATE%] [total] [authorised] [unauthorised]", "180 4 2.1 190 4 6" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(markup::ExpandText(c.text, context), c.reads) << c.text;

    context.date = "2024-09-13";
    EXPECT_EQ(markup::ExpandText("[age]", context), "8");
    context.sessions = true;
    context.teachers = { "A" };
    EXPECT_EQ(markup::ExpandText("[sessions] teacher[teachers] [teacher]", context), "sessions teacher A");

    // Field values are text for the pupil: brackets in them are never read as tags.
    context.school = "[b]St Mary's[/b]";
    markup::RunList list(context);
    list.Parse("[school]");
    ASSERT_EQ(list.runs.size(), 1u);
    EXPECT_EQ(Describe(list.runs[0]), "'[b]St Mary's[/b]' 0-8 tag");
}

TEST(Markup, ExpandText)
{
    const Pupil kit = MakePupil("Kit", 0);
    struct Case {
        const char* text;
        const char* reads;
    } cases[] = {
        { "Line one\nLine two[smile]", "Line one\nLine two" },
        { "a\r\nb\r", "a\nb" },
        { "[b]bold[/b] [red]red[/red] [raw,c]raw [x][/raw].", "bold red raw [x]." },
        { "[grid,a,b][pageno,Page ][logo,x][r][c][font,x][portrait][signature,x][grades]", "" },
        { "a [ b [unknown] [a/b/c] c]", "a [ b   c]" },
        { "", "" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(Read(c.text, &kit), c.reads) << c.text;
}

TEST(Markup, CountsWords)
{
    MarkupContext context;
    const Pupil kit = MakePupil("Kit", 0);
    context.pupil = &kit;
    context.teachers = { "A", "B", "C" };
    struct Case {
        const char* text;
        int words;
    } cases[] = {
        { "Hello, world -- it's 3.5", 4 },
        { "--", 0 },
        { "[tick]", 0 },
        { "", 0 },
        { "[He/She] reads.\nWell", 3 },
        // A line break separates words; a carriage return makes nothing, so it doesn't.
        { "one\ntwo", 2 },
        { "one\rtwo", 1 },
        { "one\r\ntwo", 2 },
        // Runs are joined as they are: a tag between letters doesn't part them.
        { "a[b]b", 1 },
        { "well[tick]done", 1 },
        // Field and choice text count as what they expand to; raw text counts.
        { "[forename]'s book", 2 },
        { "[teacher]", 4 },
        { "[raw]one two[/raw] three", 3 },
        // Bytes of 32 or below end words; other bytes neither start nor end them.
        { "\tone\vtwo\x01three", 3 },
        { "caf\xc3\xa9 au lait", 3 },
        { "\xc3\xa9t\xc3\xa9", 1 },
        { "\xc3\xa9 -- \xe2\x80\x94", 0 },
        { "(a)(b) x.y", 2 },
    };
    for (const Case& c : cases) {
        markup::RunList list(context);
        list.Parse(c.text);
        EXPECT_EQ(markup::CountWords(list.runs), c.words) << c.text;
    }
}

// [SECTION] Random texts

// A text made of the pieces a teacher writes: words, names, pronoun and field tags, styles,
// colours, objects, raw text, stray brackets, line ends, accented letters and stray bytes.
std::string RandomMarkup(std::mt19937_64& random)
{
    static const char* pieces[] = { "Kit", "works", "hard", "in", "class", ".", ",", " ", " ", " ", "caf\xc3\xa9",
        "\xe2\x80\x94", "[forename]", "[Forename]", "[knownas]", "[name]", "[surname]", "[upn]", "[He/She]",
        "[he/she]", "[his/her]", "[*his/hers]", "[=him/her]", "[ Himself/Herself ]", "[boy/girl]", "[and/or]",
        "[a/b/c]", "[/big]", "[subject]", "[teacher]", "[teachers]", "[school]", "[date,month]", "[dob,dd]",
        "[age,text]", "[attended%]", "[late]", "[$,Student]", "[b]", "[/b]", "[i]", "[/i]", "[u]", "[/u]", "[s]",
        "[/s]", "[red]", "[/red]", "[black]", "[/blue]", "[tick]", "[ Smile ]", "[r,left]", "[c]", "[/r]",
        "[pageno,Page ]", "[pageno+1]", "[font,Arial]", "[/font]", "[logo,x.png]", "[portrait]", "[signature,head]",
        "[grades]", "[grid,2,a]", "[raw]", "[raw,c]", "[/raw]", "[/RAW]", "[unknown]", "[]", "[", "]", "[[", "]]",
        "\n", "\r", "\r\n", "\t", "[fore\nname]", "[,]", "[,,,]" };
    std::string text;
    const int count = int(random() % 60);
    for (int i = 0; i < count; ++i) {
        if (random() % 12 == 0) {
            text += char(random() % 256); // any byte at all, NUL and invalid UTF-8 included
            continue;
        }
        text += pieces[random() % std::size(pieces)];
    }
    return text;
}

// Everything a run list must hold for any text: runs in source order inside the text, plain
// runs that are their source bytes, tag runs that start at a bracket, and read-outs that agree.
void CheckRuns(const std::string& text, const MarkupContext& context)
{
    markup::RunList list(context);
    list.Parse(text);
    std::uint64_t previousEnd = 0;
    std::string joined;
    for (const markup::Run& run : list.runs) {
        ASSERT_LT(run.sourceStart, run.sourceEnd) << Describe(run);
        ASSERT_LE(run.sourceEnd, text.size()) << Describe(run);
        ASSERT_GE(run.sourceStart, previousEnd) << Describe(run);
        previousEnd = run.sourceEnd;
        const std::string_view source = std::string_view(text).substr(run.sourceStart, run.sourceEnd - run.sourceStart);
        if (run.lineBreak) {
            EXPECT_EQ(source, "\n");
            EXPECT_TRUE(run.text.empty() && !run.fromTag && run.style == 0 && run.colour == 0);
        } else if (!run.fromTag) {
            EXPECT_EQ(run.text, source);
            EXPECT_EQ(run.kind, 0);
            EXPECT_EQ(run.pupilWord, 0);
        } else {
            EXPECT_EQ(source.front(), '[');
            EXPECT_LE(run.kind, 14);
            if (run.kind != markup::KindText && run.kind != markup::KindRaw) {
                EXPECT_TRUE(run.text.empty());
            }
            if (run.kind != markup::KindRaw) {
                EXPECT_EQ(source.back(), ']');
            }
        }
        joined += run.lineBreak ? "\n" : run.text;
    }
    EXPECT_EQ(markup::ExpandText(text, context), joined);
    const int words = markup::CountWords(list.runs);
    EXPECT_GE(words, 0);
    EXPECT_LE(size_t(words), joined.size());
}

TEST(Markup, RandomTextsStayInsideTheirSource)
{
    std::mt19937_64 random(qm::test::TestSeed());
    Pupil pupils[] = { MakePupil("Kit", 0), MakePupil("Jess", 1, "Jessie"), MakePupil("Sam", 2, "", ""),
        MakePupil("", 7, "", "") };
    for (int i = 0; i < 3000; ++i) {
        const std::string text = RandomMarkup(random);
        MarkupContext context;
        const size_t which = random() % (std::size(pupils) + 1);
        context.pupil = which < std::size(pupils) ? &pupils[which] : nullptr;
        context.subject = "Science";
        context.teachers = { "A", "B" };
        context.date = "2024-03-01";
        context.surnameFirst = random() % 2 == 0;
        CheckRuns(text, context);
        if (::testing::Test::HasFailure()) {
            ADD_FAILURE() << "text " << i << ": " << ::testing::PrintToString(text);
            return;
        }
    }
}

}
