// The words of every AI writing request, byte for byte: the system prompt, the rewrite, the
// six cases of fitting a text to the teacher's assessment, new text, versions and whole
// reports, and the assessment put in words with the school's grade columns.
#include "ai/writing_prompts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qm::ai {
namespace {

// Checks the prompt builders by passing literal arguments and comparing the strings they return,
// so even a changed space or full stop fails a test. The tests share no state and can run in any
// order. Assessment wording links the builders: AssessmentWords turns a level, note and grades
// into one phrase ending in a full stop, AssessmentClause wraps such a phrase in a sentence, and
// that sentence appears inside the rewrite and new text prompts. The versions and whole report
// prompts instead list the bare phrases, one for each version or section. Blank input generally
// drops its whole sentence rather than leaving a gap.
TEST(WritingPrompts, TheSystemPromptIsTheFixedText)
{
    const std::string& prompt = WritingSystemPrompt();
    // The length is checked apart from the words, so an edit to the prompt needs both this count
    // and the literal below changed together.
    EXPECT_EQ(prompt.size(), 679u);
    EXPECT_EQ(prompt,
        "You help a primary school teacher write pupils' school reports. Report text is written in the program's markup, "
        "which works for any pupil: [name] is the pupil's name, and pronouns are written as pairs chosen for the pupil, "
        "such as [He/She], [he/she], [His/Her], [his/her], [him/her] and [himself/herself] (the case written is the case "
        "printed). Never write a pupil's name or a plain pronoun (he, she, his, her) for the pupil: always use the "
        "markup, and keep any markup you are given exactly as it is. Other square-bracket codes ([b], [/b], "
        "[bullet]...) are formatting: keep them. Write in British English. Answer with the text only: no "
        "introduction, no quotation marks, no notes.");
}

// The noun and the Next steps test decide the wording in several builders below, and the clause is
// the sentence they share.
TEST(WritingPrompts, NounsAndNextSteps)
{
    EXPECT_EQ(PupilNoun(0), "boy");
    EXPECT_EQ(PupilNoun(1), "girl");
    // Values other than the codes 0 and 1, here 2 and -1, fall back to the neutral noun.
    EXPECT_EQ(PupilNoun(2), "pupil");
    EXPECT_EQ(PupilNoun(-1), "pupil");
    // The match ignores case and surrounding white space, and looks only at how the title starts,
    // so words after the phrase are allowed.
    EXPECT_TRUE(IsNextSteps("  Next Steps for Spring \t"));
    EXPECT_TRUE(IsNextSteps("NEXT STEPS"));
    // The phrase has to come first; finding it later in the title is not enough.
    EXPECT_FALSE(IsNextSteps("My next steps"));
    // Spaces inside the phrase are not collapsed: two between the words make it a different title.
    EXPECT_FALSE(IsNextSteps("Next  steps"));
    EXPECT_FALSE(IsNextSteps(""));
    // An empty assessment gives an empty clause, so a prompt with nothing recorded gets no stray
    // space or half sentence.
    EXPECT_EQ(AssessmentClause(""), "");
    // The clause starts with a space because it follows another sentence, and adds no full stop
    // after the assessment because the phrase brings its own.
    EXPECT_EQ(AssessmentClause("working at the expected standard."),
        " The teacher's assessment of the pupil in this subject: working at the expected standard. Keep what you write consistent with it.");
}

TEST(WritingPrompts, RewritePrompt)
{
    // The instruction is placed straight after "rewrite the text below", and a blank line
    // separates the request from the teacher's text.
    EXPECT_EQ(RewritePrompt("more formal", "English", "", "Tom reads well."),
        "Using easy to understand words, rewrite the text below more formal. It is from the English section of a report.\n\nTom reads well.");
    // With no title the section sentence goes, and the assessment clause takes its place before
    // the blank line.
    EXPECT_EQ(RewritePrompt("in Spanish", "", "working at the expected standard.", "X"),
        "Using easy to understand words, rewrite the text below in Spanish. The teacher's assessment of the pupil in this "
        "subject: working at the expected standard. Keep what you write consistent with it.\n\nX");
}

// The case depends on whether the text is blank, whether the assessment is blank, and whether the
// title is Next steps. Text present means it is rewritten, whatever the gender; blank text means
// new writing, where the gender picks the noun. White space alone counts as blank for both text
// and assessment, as the rows with " ", "\n" and "  " show.
TEST(WritingPrompts, FitAttainmentPromptInEachCase)
{
    // This opens like the shared clause but lacks its closing "Keep what you write consistent with
    // it", because each case here follows the assessment with its own instruction.
    const std::string sentence = " The teacher's assessment of the pupil in this subject: working above the expected standard.";
    struct Case {
        const char* text;
        const char* title;
        int gender;
        const char* assessment;
        std::string expected;
    } cases[] = {
        { "[name] adds.", "Maths", 0, "working above the expected standard.",
            "Using easy to understand words, rewrite the text below so that what it says about how well the pupil is doing "
            "fits the teacher's assessment. It is from the Maths section of a report."
                + sentence + " Change what doesn't fit it; keep the rest, and keep the markup.\n\n[name] adds." },
        { "[name] adds.", "", 0, "working above the expected standard.",
            "Using easy to understand words, rewrite the text below so that what it says about how well the pupil is doing "
            "fits the teacher's assessment."
                + sentence + " Change what doesn't fit it; keep the rest, and keep the markup.\n\n[name] adds." },
        { " ", " Next steps ", 1, "working above the expected standard.",
            "As if written by a primary school teacher, write a few suggestions for the parents of a girl, to help with what "
            "the assessment below shows."
                + sentence + " Start each suggestion on a new line with [bullet] followed immediately by the text." },
        { "", "Science", 0, "working above the expected standard.",
            "Write a paragraph, as if written by a primary school teacher, about a boy in Science." + sentence
                + " Base what you write on it: how well the pupil is doing, and what they could do next." },
        { "", "", 2, "working above the expected standard.",
            "Write a paragraph, as if written by a primary school teacher, about a pupil." + sentence
                + " Base what you write on it: how well the pupil is doing, and what they could do next." },
        { "[name] adds.", "Maths", 2, "  ",
            "Using easy to understand words, improve the text below, keeping its meaning. It is from the Maths section of a "
            "report. Keep the markup.\n\n[name] adds." },
        { "[name] adds.", "", 2, "",
            "Using easy to understand words, improve the text below, keeping its meaning. Keep the markup.\n\n[name] adds." },
        { "", "Next steps", 0, "",
            "As if written by a primary school teacher, write a few general suggestions for the parents of a boy to support "
            "their learning. Start each suggestion on a new line with [bullet] followed immediately by the text." },
        { "", "Science", 1, "",
            "Write a short, balanced paragraph, as if written by a primary school teacher, about a girl in Science. Nothing "
            "is recorded about how they are doing, so don't invent particular achievements or difficulties." },
        { "\n", "", 2, "",
            "Write a short, balanced paragraph, as if written by a primary school teacher, about a pupil. Nothing "
            "is recorded about how they are doing, so don't invent particular achievements or difficulties." },
    };
    // The rows all fail on the same line, so title and text are printed to identify one; rows
    // sharing both, such as the two Maths ones, differ in the expected string.
    for (const Case& c : cases)
        EXPECT_EQ(FitAttainmentPrompt(c.text, c.title, c.gender, c.assessment), c.expected) << c.title << "|" << c.text;
}

TEST(WritingPrompts, NewTextPrompt)
{
    // The chosen word is put in lower case inside the quotation marks: "Tries hard" becomes 'tries
    // hard'.
    EXPECT_EQ(NewTextPrompt("Tries hard", "English", 2, ""),
        "Write a paragraph, as if written by a primary school teacher, about a pupil who is 'tries hard' in English.");
    // Without a title, " in ..." is left out and the sentence ends after the quoted word.
    EXPECT_EQ(NewTextPrompt("Lazy", "", 0, "working below the expected standard."),
        "Write a paragraph, as if written by a primary school teacher, about a boy who is 'lazy'. The teacher's assessment "
        "of the pupil in this subject: working below the expected standard. Keep what you write consistent with it.");
    // A Next steps title is not printed as a subject; it switches to suggestions for parents, with
    // the assessment clause placed before the bullet instruction.
    EXPECT_EQ(NewTextPrompt("Good progress", "Next steps", 1, "working at the expected standard."),
        "As if written by a primary school teacher, write a few suggestions for the parents of a girl who is 'good "
        "progress' at school. The teacher's assessment of the pupil in this subject: working at the expected standard. "
        "Keep what you write consistent with it. Start each suggestion on a new line with [bullet] followed immediately "
        "by the text.");
    const std::vector<std::string>& words = NewTextWords();
    // This is an ASSERT because the lines after it index the list: with fewer words, words[8]
    // could read past its end.
    ASSERT_EQ(words.size(), 14u);
    EXPECT_EQ(words.front(), "Excellent");
    EXPECT_EQ(words[8], "Requires more support");
    EXPECT_EQ(words.back(), "Lazy");
}

TEST(WritingPrompts, VersionsPrompt)
{
    // Two empty assessments count as none at all, so the assessment passage is left out instead of
    // listing "nothing recorded" twice.
    EXPECT_EQ(VersionsPrompt("[name] sings.", 2, "Music", { "", "" }),
        "Rewrite the text below 2 times, each time with different words that have the same meaning, using easy to "
        "understand words (it is from the Music section of a report). Each version is for a different pupil, so keep "
        "the markup.\nAnswer with a JSON array of 2 strings, in that order, and nothing else.\n\n[name] sings.");
    // One assessment that isn't empty is enough to list every version. The empty second becomes
    // "nothing recorded.", "a" is printed as given with no full stop added, and the fourth entry
    // is dropped because only 3 versions are asked for.
    EXPECT_EQ(VersionsPrompt("[name] sings.", 3, "", { "working at the expected standard.", "", "a", "extra" }),
        "Rewrite the text below 3 times, each time with different words that have the same meaning, using easy to "
        "understand words. Each version is for a different pupil, so keep the markup. The teacher's assessment of each "
        "pupil in this subject is below; keep each version consistent with its pupil's assessment (you may adjust the "
        "emphasis, not the facts):\nVersion 1: working at the expected standard.\nVersion 2: nothing recorded.\nVersion "
        "3: a\nAnswer with a JSON array of 3 strings, in that order, and nothing else.\n\n[name] sings.");
    // A list shorter than the count stops where it ends.
    EXPECT_NE(VersionsPrompt("t", 3, "", { "x" }).find(":\nVersion 1: x\nAnswer with"), std::string::npos);
}

TEST(WritingPrompts, WholeReportPrompt)
{
    // The head ends in a newline and each section starts with one, which leaves a blank line
    // before the first section but none between sections.
    const std::string head =
        "Write a primary school report for a girl, as their class teacher would, one section at a time. Write each section "
        "marked WRITE: a paragraph for that subject, consistent with the teacher's assessment where one is given (the "
        "level, the grades and any note). Where nothing is recorded, write a short, balanced paragraph and don't invent "
        "particular achievements. Use the sections already written to keep one voice and avoid repeating them. A Next "
        "steps section is a few suggestions, each on its own line starting [bullet]. Answer with a JSON object whose keys "
        "are the section numbers you wrote and whose values are the texts, and nothing else.\n";
    // Each row tests one rule. The two numbers are the fewest and most words, where 0 means no
    // limit: 0 and 80 give "up to 80 words", 40 and 0 give "40 to any number of words", and 0 and
    // 0 print no range. Sections marked true are to be written, so the text "ignored" is not
    // shown; the others show their text unless it is blank, and never their word limits.
    std::vector<WholeReportItem> items = {
        { 1, "English", "working at the expected standard.", "", 50, 120, true },
        { 2, "", "", "ignored", 0, 0, true },
        { 3, "Maths", "", "[name] counts.", 10, 20, false },
        { 4, "Science", "", "  ", 0, 80, false },
        { 5, "Art", "", "", 0, 80, true },
        { 6, "PE", "", "", 40, 0, true },
    };
    EXPECT_EQ(WholeReportPrompt(1, items),
        head
            + "\nSection 1: English - WRITE (50 to 120 words)\n  Assessment: working at the expected standard."
              "\nSection 2: (untitled) - WRITE\n  Assessment: nothing recorded."
              "\nSection 3: Maths - already written\n  Assessment: nothing recorded.\n  Text: [name] counts."
              "\nSection 4: Science - already written\n  Assessment: nothing recorded."
              "\nSection 5: Art - WRITE (up to 80 words)\n  Assessment: nothing recorded."
              "\nSection 6: PE - WRITE (40 to any number of words)\n  Assessment: nothing recorded.");
    // With no sections only the opening is checked, here for the noun that gender 2 gives.
    EXPECT_TRUE(WholeReportPrompt(2, {}).starts_with("Write a primary school report for a pupil, as their"));
}

TEST(WritingPrompts, AssessmentWordsWithGradeColumns)
{
    // A column offers either a comma-separated list of choices, picked by a number counted from 0,
    // or a pattern whose "$" is replaced by the grade.
    std::vector<page::Grade> columns = {
        { true, "Effort", "Poor,Good,Excellent" },
        { true, "Score", "$ out of 10" },
    };
    // Grades pair with columns by position: 2 picks the third choice, Excellent, and 7 fills "$
    // out of 10". The parts are joined by semicolons in the order level, grades, note, with one
    // full stop at the end.
    EXPECT_EQ(AssessmentWords(1, "Loves maths", "2,7", columns),
        "working at the expected standard; Effort: Excellent; Score: 7 out of 10; the teacher's note: \"Loves maths\".");

    // Level -1 adds no words, and a column whose first value is false is skipped. A title that is
    // empty or starts with ";" prints as "grade". A missing or empty grade leaves out only its own
    // column, so ",1" gives just "Focus: D.". A number past the last choice, such as 5 of two,
    // adds nothing, while "x" counts as 0 and gives A. Only the first "$" is replaced, so "$/$"
    // with 9 gives "9/$".
    struct Case {
        int level;
        const char* note;
        const char* grades;
        std::vector<page::Grade> columns;
        const char* expected;
    } cases[] = {
        { -1, "", "", {}, "" },
        { 0, "", "", {}, "working below the expected standard." },
        { 2, "  ", "", {}, "working above the expected standard." },
        { -1, " Shy \n", "", {}, "the teacher's note: \"Shy\"." },
        { -1, "", "1", { { true, "", "A,B" } }, "grade: B." },
        { -1, "", "1", { { true, ";Hidden", "A,B" } }, "grade: B." },
        { -1, "", " 0 ", { { true, "  Effort ", " A , B " } }, "Effort: A." },
        { -1, "", "1", { { false, "Effort", "A,B" } }, "" },
        { -1, "", "1", { { true, "Effort", "  " } }, "" },
        { -1, "", ",1", { { true, "Effort", "A,B" }, { true, "Focus", "C,D" } }, "Focus: D." },
        { -1, "", "1", { { true, "Effort", "A,B" }, { true, "Focus", "C,D" } }, "Effort: B." },
        { -1, "", "5", { { true, "Effort", "A,B" } }, "" },
        { -1, "", "x", { { true, "Effort", "A,B" } }, "Effort: A." },
        { -1, "", "9", { { true, "Score", "$/$" } }, "Score: 9/$." },
    };
    // When no part has anything to say the result is empty, without even a full stop, which is the
    // value AssessmentClause turns into no clause.
    for (const Case& c : cases)
        EXPECT_EQ(AssessmentWords(c.level, c.note, c.grades, c.columns), c.expected) << c.grades << "|" << c.note;
}

}
}
