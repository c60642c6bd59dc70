// The layout windows' editing controls, their logic without a window: the template texts and
// their order, the text helpers (lines, carriage returns), the field setters of a layout
// entry, the guard before a template replaces text, the colour channels and the subject
// picker's entries.

#include "design/edit_fields.h"
#include "page/layout_entries.h"
#include "support/layout_parts.h"
#include "support/run_tool.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace qm;
using test::MakeSubject;

// Gives an empty text when count is zero or negative, as the loop then never runs. The return slip
// tests use it to state their blank room as a number of line breaks.
std::string Repeat(const std::string& piece, int count)
{
    std::string text;
    for (int i = 0; i < count; ++i)
        text += piece;
    return text;
}

// Walks the list and stops at the first entry whose name matches exactly, case and blanks
// included. The result refers to the entry's own text rather than a copy, so it must not be kept
// longer than the list lives.
const std::string& TemplateText(const std::string& name)
{
    for (const LayoutTemplate& entry : LayoutTemplates()) {
        if (entry.name == name)
            return entry.text;
    }
    // Static because the function returns a reference, and a plain local would be gone by the time
    // the caller reads it. A mistyped name therefore shows up as this text in a failed comparison.
    static const std::string none = "(no such template)";
    return none;
}

}

// [SECTION] Templates

TEST(LayoutTemplates, SixteenInTheirOrder)
{
    // Compared as a whole list further down, so a template that is added, missing, renamed or
    // moved fails the test, even when its text is right.
    const std::vector<std::string> names = { "Signed - Teacher", "Signed - Headteacher",
        "Signed - Teacher and headteacher on one line", "Signed - Teacher and headteacher on multiple lines",
        "Signed (dots) - Teacher", "Signed (dots) - Headteacher", "Signed (dots) - Teacher and headteacher on one line",
        "Signed (dots) - Teacher and headteacher on multiple lines", "Attendance", "Attendance, signed and return slip",
        "Acknowledgement/Return Slip", "Grades - on one line", "Grades - on one line, right justified",
        "Grades - on multiple lines", "Grades - on multiple lines, right justified", "Personal qualities - Key" };
    std::vector<std::string> listed;
    for (const LayoutTemplate& entry : LayoutTemplates())
        listed.push_back(entry.name);
    EXPECT_EQ(listed, names);
}

TEST(LayoutTemplates, LineBreaksAreAlwaysCrLf)
{
    for (const LayoutTemplate& entry : LayoutTemplates()) {
        SCOPED_TRACE(entry.name);
        // The loop below would pass an empty text without checking anything, so emptiness has to
        // be ruled out first.
        ASSERT_FALSE(entry.text.empty());
        for (size_t i = 0; i < entry.text.size(); ++i) {
            // Both directions are needed: an LF must follow a CR, and a CR must come before an LF.
            // In "\r\r\n" the LF is fine and only the check on the first CR fails. The bounds are
            // tested before the neighbour is read, because i - 1 at i = 0 would wrap round to a
            // huge index.
            if (entry.text[i] == '\n')
                EXPECT_TRUE(i > 0 && entry.text[i - 1] == '\r') << "a bare LF at " << i;
            if (entry.text[i] == '\r')
                EXPECT_TRUE(i + 1 < entry.text.size() && entry.text[i + 1] == '\n') << "a bare CR at " << i;
        }
    }
}

TEST(LayoutTemplates, Texts)
{
    const std::string line = "_______________________";
    const std::string dots = "..............................................";
    EXPECT_EQ(TemplateText("Signed - Teacher"), "\r\n\r\nTeacher[teachers]: [signature,teacher]" + line + "\r\n");
    EXPECT_EQ(TemplateText("Signed - Headteacher"), "\r\n\r\nHeadteacher: [signature,head]" + line + "\r\n");
    // On one line, a blank and a tab part the two signatures. The version on multiple lines has
    // two line breaks there instead, which leaves one empty line between them.
    EXPECT_EQ(TemplateText("Signed - Teacher and headteacher on one line"),
        "\r\n\r\nTeacher[teachers]: [signature,teacher]" + line + " \tHeadteacher: [signature,head]" + line + "\r\n");
    EXPECT_EQ(TemplateText("Signed - Teacher and headteacher on multiple lines"),
        "\r\n\r\nTeacher[teachers]: [signature,teacher]" + line + "\r\n\r\nHeadteacher: [signature,head]" + line + "\r\n");
    // Pins the length of the test's own constant, since a dot too many or too few is hard to see
    // in the literal.
    EXPECT_EQ(dots.size(), 46u);
    EXPECT_EQ(TemplateText("Signed (dots) - Teacher"), "\r\n\r\nTeacher[teachers]: [signature,teacher]" + dots + "\r\n");
    EXPECT_EQ(TemplateText("Signed (dots) - Headteacher"), "\r\n\r\nHeadteacher: [signature,head]" + dots + "\r\n");
    EXPECT_EQ(TemplateText("Signed (dots) - Teacher and headteacher on one line"),
        "\r\n\r\nTeacher[teachers]: [signature,teacher]" + dots + " \tHeadteacher: [signature,head]" + dots + "\r\n");
    EXPECT_EQ(TemplateText("Signed (dots) - Teacher and headteacher on multiple lines"),
        "\r\n\r\nTeacher[teachers]: [signature,teacher]" + dots + "\r\n\r\nHeadteacher: [signature,head]" + dots + "\r\n");
    // Unlike the signature templates, which open with two line breaks and close with one, the
    // attendance, grades and key texts begin and end without any.
    EXPECT_EQ(TemplateText("Attendance"),
        "Number of [sessions] attended since last September: [attended]\r\nTotal possible [sessions] since last September: "
        "[total]\r\nPercent attendance: [attended%]%\r\nNumber of unauthorised absences: [unauthorised] ([unauthorised%]%)");
    EXPECT_EQ(TemplateText("Grades - on one line"), "[grades,0,0,0,0,0,0,0,0,0,0]");
    EXPECT_EQ(TemplateText("Grades - on one line, right justified"), "[r][grades,0,0,0,0,0,0,0,0,0,0]");
    EXPECT_EQ(TemplateText("Personal qualities - Key"),
        "[smile,1] = Outstanding, [smile,2] = Good, [smile,3] = Satisfactory, [smile,4] = Room For Improvement, "
        "[smile,5] = Poor");
}

TEST(LayoutTemplates, ReturnSlipsHaveTheirRoomToWrite)
{
    const std::string attendance = TemplateText("Attendance, signed and return slip");
    const std::string head = "\r\n[b]Attendance Information:[/b]\r\n\r\nAttended:\t\t\t\t\t[attended]/[total]\t[attended%]%\r\n"
                             "Authorised absences:\t\t\t\t[authorised]\t[authorised%]%\r\nUnauthorised absences:\t\t\t"
                             "[unauthorised]\t[unauthorised%]%\r\n\r\n\r\n[b]Signed:[/b]\r\n\r\nTeacher: [signature,teacher]"
                             "............................................  Headteacher: [signature,head]"
                             "..............................................\r\n\r\n\r\n[b]Return Slip:[/b]\r\n\r\nPlease "
                             "sign and date this reply form, then Return it to the school.\r\n\r\nChild's name: [forename] "
                             "[surname]\r\n\r\nYour comment:";
    const std::string foot = "I confirm that I have received and read my child's report.\r\n\r\n\r\nParent/Guardian: "
                             "............................................................    Date: "
                             "..................................\r\n";
    // Twenty line breaks after "Your comment:" leave 19 empty lines to write on, because the first
    // break only ends the comment line itself.
    EXPECT_EQ(attendance, head + Repeat("\r\n", 20) + foot);

    const std::string slip = TemplateText("Acknowledgement/Return Slip");
    // Thirteen breaks leave 12 empty lines here. The wording also differs slightly from the slip
    // above ("return it" for "Return it", "Parent/guardian" for "Parent/Guardian") and no line
    // break ends the text, so the two can't share one expected text.
    EXPECT_EQ(slip,
        "Please sign and date this reply form, then return it to the school.\r\n\r\nChild's name: [forename] [surname]\r\n\r\n"
        "Your comment:"
            + Repeat("\r\n", 13)
            + "I confirm that I have received and read my child's report.\r\n\r\nParent/guardian: "
              "____________________________    Date: ______________");
}

TEST(LayoutTemplates, GradesOnMultipleLinesShowOneGradeALine)
{
    const std::vector<std::string> lines = TextLines(TemplateText("Grades - on multiple lines"));
    // Stops the test when the count is wrong, since lines up to index 9 are read next. The count
    // can't reveal a line break at the end, because TextLines drops empty lines there; that is why
    // the raw text is checked last.
    ASSERT_EQ(lines.size(), 10u);
    EXPECT_EQ(lines[0], "[grades,0,!,!,!,!,!,!,!,!,!]");
    EXPECT_EQ(lines[1], "[grades,!,0,!,!,!,!,!,!,!,!]");
    EXPECT_EQ(lines[9], "[grades,!,!,!,!,!,!,!,!,!,0]");
    const std::vector<std::string> right = TextLines(TemplateText("Grades - on multiple lines, right justified"));
    ASSERT_EQ(right.size(), 10u);
    for (size_t k = 0; k < 10; ++k) {
        // Builds line k with "0" in place k and "!" in the other nine: k = 1 gives
        // "[grades,!,0,!,!,!,!,!,!,!,!]". The literals above guard against a mistake in this loop.
        std::string expected = "[grades";
        for (size_t value = 0; value < 10; ++value)
            expected += value == k ? ",0" : ",!";
        expected += "]";
        EXPECT_EQ(lines[k], expected);
        EXPECT_EQ(right[k], "[r]" + expected);
    }
    // Joined by CR LF with none at the end.
    EXPECT_EQ(TemplateText("Grades - on multiple lines").substr(0, 30), "[grades,0,!,!,!,!,!,!,!,!,!]\r\n");
    EXPECT_EQ(TemplateText("Grades - on multiple lines").back(), ']');
}

// [SECTION] Text helpers

TEST(TextLines, CutAtLineFeedsWithoutCarriageReturnsOrEmptyLinesAtTheEnd)
{
    struct Case {
        const char* text;
        std::vector<std::string> lines;
    };
    // Empty lines are dropped only at the end, so those at the start or in the middle keep their
    // place. A line of blanks isn't empty and stays. A lone CR is removed without cutting, so
    // "a\rb" is one line.
    const Case cases[] = {
        { "", {} },
        { "\r\n\r\n", {} },
        { "one", { "one" } },
        { "one\r\ntwo", { "one", "two" } },
        { "one\ntwo\n", { "one", "two" } },
        { "one\r\n\r\ntwo\r\n\r\n", { "one", "", "two" } },
        { "\r\n\r\none", { "", "", "one" } },
        { "a\rb", { "ab" } },
        { "  \n", { "  " } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(TextLines(c.text), c.lines);
    }
}

TEST(CarriageReturns, RemovedAndMadeAgain)
{
    // Each CR goes, whether or not an LF follows it, and only the LF still marks a line end.
    EXPECT_EQ(WithoutCarriageReturns("a\r\nb\rc\r"), "a\nbc");
    EXPECT_EQ(WithoutCarriageReturns(""), "");
    struct Case {
        const char* typed;
        const char* stored;
    };
    const Case cases[] = {
        { "", "" },
        { "a\nb", "a\r\nb" },
        { "\n\n", "\r\n\r\n" },
        { "a\r\nb", "a\r\nb" },  // a pasted CR LF isn't doubled
        { "a\rb", "ab" },        // a lone CR is dropped
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        EXPECT_EQ(WithCarriageReturns(c.typed), c.stored);
    }
}

// [SECTION] Entry fields

TEST(EntryFields, SetBlanksTheSeparatorsAndLengthensTheList)
{
    layout::Entry item;
    item.fields = { "S" };
    // Fields are joined by "," and items by ":", so this value written as it stands would read
    // back as a shorter field plus a second item. Setting field 3 of a one-field entry also has to
    // create fields 1 and 2, which stay empty.
    item.Set(3, "a:b,c");
    ASSERT_EQ(item.fields.size(), 4u);
    EXPECT_EQ(item.fields[3], "a b c");
    EXPECT_EQ(item.fields[1], "");
    EXPECT_EQ(item.fields[2], "");
    // The item's text keeps four fields: the value didn't add a field or an item.
    EXPECT_EQ(layout::JoinFields({ item }), "S,,,a b c");
    EXPECT_EQ(layout::ParseEntries(layout::JoinFields({ item })).front().fields.size(), 4u);
}

TEST(EntryFields, SetIntWritesDecimalText)
{
    layout::Entry item;
    // The entry starts with no fields at all, so writing field 2 must first make fields 0 and 1.
    item.SetInt(2, -600);
    ASSERT_EQ(item.fields.size(), 3u);
    EXPECT_EQ(item.fields[2], "-600");
    EXPECT_EQ(item.Int(2), -600);
    item.SetInt(2, 2147483647);
    EXPECT_EQ(item.fields[2], "2147483647");
    // Zero is written out as "0" and not left as an empty field.
    item.SetInt(0, 0);
    EXPECT_EQ(item.fields[0], "0");
}

TEST(EntryFields, KindTextIsFieldZeroAsWritten)
{
    // An entry without fields has no field 0 to read and must give an empty text.
    layout::Entry none;
    EXPECT_EQ(none.KindText(), "");
    layout::Entry simple;
    simple.fields = { "S", "12" };
    EXPECT_EQ(simple.KindText(), "S");
    layout::Entry advanced;
    advanced.fields = { "17", "0" };
    EXPECT_EQ(advanced.KindText(), "17");
    layout::Entry odd;
    odd.fields = { "Zz" };
    EXPECT_EQ(odd.KindText(), "Zz");
}

TEST(EntryFields, EncodedTextIsBase64UrlWithoutPadding)
{
    // The text has bytes that base64 writes as '+' and '/' and would pad.
    const std::string text = "\xfb\xff\xfe?\r\n~";
    layout::Entry item;
    item.SetEncoded(1, text);
    // Python works out the expected text, so the encoder isn't checked against itself. The first
    // three bytes are "+//+" in standard base64 and "-__-" in the URL form; the seven bytes in all
    // would end in two "=".
    const std::vector<std::string> expected
        = test::PythonMap("base64", "base64.urlsafe_b64encode(data).rstrip(b'=')", { text });
    ASSERT_EQ(expected.size(), 1u);
    EXPECT_EQ(item.fields[1], expected[0]);
    EXPECT_EQ(item.Text(1), text);
    // An empty text must clear what the field held before.
    item.SetEncoded(1, "");
    EXPECT_EQ(item.fields[1], "");
}

// [SECTION] Load the template?

TEST(AskBeforeReplacing, RunsAtOnceOrKeepsTheLatestAction)
{
    PendingTemplate pending;
    int first = 0;
    int second = 0;
    // With nothing to replace, the action runs inside the call and leaves no question or action
    // behind.
    AskBeforeReplacing(pending, false, [&] { ++first; });
    EXPECT_EQ(first, 1);
    EXPECT_FALSE(pending.ask);
    EXPECT_FALSE(pending.action);

    AskBeforeReplacing(pending, true, [&] { ++first; });
    EXPECT_EQ(first, 1);
    EXPECT_TRUE(pending.ask);
    // A second template before the question is answered replaces the first, unrun.
    AskBeforeReplacing(pending, true, [&] { ++second; });
    EXPECT_TRUE(pending.ask);
    // The action is called next, so the test must stop here if none was kept.
    ASSERT_TRUE(pending.action);
    // Stands for the user's yes: the counters then show that only the second action ran.
    pending.action();
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 1);
}

// [SECTION] Colours

TEST(ColourFromChannels, ClampedScaledAndRoundedHalfUp)
{
    struct Case {
        float red, green, blue;
        std::uint32_t colour;
    };
    // Red takes the top byte, green the middle and blue the lowest. A channel is multiplied by 255
    // and rounded, so 127.4 / 255 gives 0x7F and 254.6 / 255 gives 0xFF. Unclamped, 2.0 would
    // become 510, which doesn't fit in one byte.
    const Case cases[] = {
        { 1, 0, 0, 0xFF0000 },
        { 0, 1, 0, 0x00FF00 },
        { 0, 0, 1, 0x0000FF },
        { 0.5f, 0.5f, 0.5f, 0x808080 },                         // 127.5 rounds up
        { 127.4f / 255, 1.0f / 255, 254.6f / 255, 0x7F01FF },
        { -0.5f, 2.0f, 1.0001f, 0x00FFFF },                      // out of range held to 0-1
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.colour);
        EXPECT_EQ(ColourFromChannels(c.red, c.green, c.blue), c.colour);
    }
    // Every channel value survives the trip through the picker's floats.
    for (std::uint32_t v = 0; v < 256; ++v)
        EXPECT_EQ(ColourFromChannels(float(v) / 255, 0, float(255 - v) / 255), v << 16 | (255 - v));
}

// [SECTION] Subject picker entries

TEST(SubjectChoices, HiddenLeftOutAndBanksShownWhenTheyDiffer)
{
    // Only a "!" at the start hides a subject, so "Music!" stays in. Its bank "MUSIC" differs by
    // more than case and is shown, while "maths" for "Maths" isn't. An empty bank adds nothing,
    // and a negative id is listed like the others.
    const std::vector<legacy::Subject> subjects = { MakeSubject(-2, "Personal", ""), MakeSubject(4, "English", "English KS2"),
        MakeSubject(5, "!Old science", "Science"), MakeSubject(6, "Maths", "maths"),
        MakeSubject(8, "Music!", "MUSIC"), MakeSubject(9, "Art", "") };
    const std::vector<SubjectChoice> choices = SubjectChoices(subjects);
    // Pairs of id and text let one comparison check the content, the order and the number of
    // entries together.
    std::vector<std::pair<std::int32_t, std::string>> listed;
    for (const SubjectChoice& choice : choices)
        listed.emplace_back(choice.id, choice.text);
    const std::vector<std::pair<std::int32_t, std::string>> expected
        = { { -2, "Personal" }, { 4, "English  (English KS2)" }, { 6, "Maths" }, { 8, "Music!  (MUSIC)" }, { 9, "Art" } };
    EXPECT_EQ(listed, expected);
}
