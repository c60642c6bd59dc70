// The wording of AI writing requests.

#include "ai/writing_prompts.h"

#include "foundation/text.h"

#include <charconv>

namespace qm::ai {

namespace {

// Begins with a space so that callers can append it straight after a full stop: "Maths" gives " It
// is from the Maths section of a report." An empty title adds nothing, so the prompt names no
// section.
std::string FromSection(std::string_view title)
{
    if (title.empty())
        return {};
    return " It is from the " + std::string(title) + " section of a report.";
}

// Text made up only of blanks counts as absent, so a prompt is never built around an empty-looking
// passage.
bool Present(std::string_view text)
{
    return !TrimmedView(text).empty();
}

// Shared by AssessmentClause and FitAttainmentPrompt. The assessment is appended directly, so the
// trailing space matters, and the full stop has to come from the assessment itself, as
// AssessmentWords supplies it.
constexpr std::string_view kAssessmentSentence = " The teacher's assessment of the pupil in this subject: ";
constexpr std::string_view kBulletLines = " Start each suggestion on a new line with [bullet] followed immediately by the text.";

}

// The string is built on the first call and lives until the program exits, so the reference may be
// kept. The literals are joined with nothing between them, so each piece needs its own trailing
// space.
const std::string& WritingSystemPrompt()
{
    static const std::string prompt =
        "You help a primary school teacher write pupils' school reports. Report text is written in the program's "
        "markup, which works for any pupil: [name] is the pupil's name, and pronouns are written as pairs chosen for "
        "the pupil, such as [He/She], [he/she], [His/Her], [his/her], [him/her] and [himself/herself] (the case "
        "written is the case printed). Never write a pupil's name or a plain pronoun (he, she, his, her) for the "
        "pupil: always use the markup, and keep any markup you are given exactly as it is. Other square-bracket "
        "codes ([b], [/b], [bullet]...) are formatting: keep them. Write in British English. Answer with the text "
        "only: no introduction, no quotation marks, no notes.";
    return prompt;
}

// Values other than 0 and 1 fall back to the neutral word. The views point at string literals, so
// they don't dangle.
std::string_view PupilNoun(int gender)
{
    switch (gender) {
    case 0:
        return "boy";
    case 1:
        return "girl";
    default:
        return "pupil";
    }
}

// Matches on the beginning, whatever the case or surrounding blanks: "Next Steps in maths"
// matches, "My next steps" doesn't.
bool IsNextSteps(std::string_view title)
{
    return ToLower(TrimSpace(title)).starts_with("next steps");
}

// Empty words give an empty clause, so callers append the result without testing for an assessment
// first.
std::string AssessmentClause(std::string_view words)
{
    if (words.empty())
        return {};
    return std::string(kAssessmentSentence) + std::string(words) + " Keep what you write consistent with it.";
}

// `action` is placed just before a full stop, so it should be a phrase without closing
// punctuation. The pupil's text comes last, after a blank line, to keep it apart from the
// instructions.
std::string RewritePrompt(std::string_view action, std::string_view title, std::string_view assessment,
                          std::string_view text)
{
    return "Using easy to understand words, rewrite the text below " + std::string(action) + "." + FromSection(title)
        + AssessmentClause(assessment) + "\n\n" + std::string(text);
}

// Picks one of six prompts by whether there is an assessment, whether there is text, and whether
// the title is a next steps one. The order of the tests matters: each return relies on the earlier
// ones having failed, and existing text is reworked before the title's kind is looked at.
std::string FitAttainmentPrompt(std::string_view text, std::string_view title, int gender, std::string_view assessment)
{
    std::string noun(PupilNoun(gender));
    // Carries its own leading space, so an empty title leaves "about a boy." and "Maths" gives
    // "about a boy in Maths."
    std::string in = title.empty() ? std::string() : " in " + std::string(title);
    bool hasAssessment = Present(assessment);
    bool hasText = Present(text);
    // Put together even when no assessment is present, but used only in the branches that test
    // hasAssessment; elsewhere it would end in a bare colon.
    std::string sentence = std::string(kAssessmentSentence) + std::string(assessment);
    if (hasAssessment && hasText)
        return "Using easy to understand words, rewrite the text below so that what it says about how well the pupil "
               "is doing fits the teacher's assessment."
            + FromSection(title) + sentence + " Change what doesn't fit it; keep the rest, and keep the markup.\n\n"
            + std::string(text);
    if (hasAssessment && IsNextSteps(title))
        return "As if written by a primary school teacher, write a few suggestions for the parents of a " + noun
            + ", to help with what the assessment below shows." + sentence + std::string(kBulletLines);
    if (hasAssessment)
        return "Write a paragraph, as if written by a primary school teacher, about a " + noun + in + "." + sentence
            + " Base what you write on it: how well the pupil is doing, and what they could do next.";
    // From here on there is no assessment, so none of the remaining prompts mentions one.
    if (hasText)
        return "Using easy to understand words, improve the text below, keeping its meaning." + FromSection(title)
            + " Keep the markup.\n\n" + std::string(text);
    if (IsNextSteps(title))
        return "As if written by a primary school teacher, write a few general suggestions for the parents of a " + noun
            + " to support their learning." + std::string(kBulletLines);
    return "Write a short, balanced paragraph, as if written by a primary school teacher, about a " + noun + in
        + ". Nothing is recorded about how they are doing, so don't invent particular achievements or difficulties.";
}

std::string NewTextPrompt(std::string_view word, std::string_view title, int gender, std::string_view assessment)
{
    std::string noun(PupilNoun(gender));
    // The word is quoted in mid-sentence, so "Tries hard" becomes "who is 'tries hard'".
    std::string said = ToLower(std::string(word));
    if (IsNextSteps(title))
        return "As if written by a primary school teacher, write a few suggestions for the parents of a " + noun
            + " who is '" + said + "' at school." + AssessmentClause(assessment) + std::string(kBulletLines);
    return "Write a paragraph, as if written by a primary school teacher, about a " + noun + " who is '" + said + "'"
        + (title.empty() ? std::string(".") : " in " + std::string(title) + ".") + AssessmentClause(assessment);
}

// Assessments are matched to versions by position: version 1 takes the first entry, and so on.
std::string VersionsPrompt(std::string_view text, int count, std::string_view title,
                           const std::vector<std::string>& assessments)
{
    std::string n = std::to_string(count);
    std::string prompt = "Rewrite the text below " + n
        + " times, each time with different words that have the same meaning, using easy to understand words";
    if (!title.empty())
        prompt += " (it is from the " + std::string(title) + " section of a report)";
    // Ends the sentence left open above, whether or not the section was named in brackets.
    prompt += ". Each version is for a different pupil, so keep the markup.";
    bool any = false;
    for (const std::string& words : assessments)
        any = any || !words.empty();
    if (any) {
        prompt += " The teacher's assessment of each pupil in this subject is below; keep each version consistent "
                  "with its pupil's assessment (you may adjust the emphasis, not the facts):";
        // Stops at the shorter of the two: a count of 3 with two assessments lists versions 1 and
        // 2. An empty entry still gets its line, so the numbers keep pointing at the right pupils.
        for (int i = 1; i <= count && size_t(i) <= assessments.size(); ++i) {
            const std::string& words = assessments[size_t(i - 1)];
            prompt += "\nVersion " + std::to_string(i) + ": " + (words.empty() ? std::string("nothing recorded.") : words);
        }
    }
    prompt += "\nAnswer with a JSON array of " + n + " strings, in that order, and nothing else.\n\n" + std::string(text);
    return prompt;
}

// The answer is asked for as an object keyed by each item's own number, so the numbers must be
// distinct but needn't be consecutive.
std::string WholeReportPrompt(int gender, const std::vector<WholeReportItem>& items)
{
    std::string prompt = "Write a primary school report for a " + std::string(PupilNoun(gender))
        + ", as their class teacher would, one section at a time. Write each section marked WRITE: a paragraph for "
          "that subject, consistent with the teacher's assessment where one is given (the level, the grades and any "
          "note). Where nothing is recorded, write a short, balanced paragraph and don't invent particular "
          "achievements. Use the sections already written to keep one voice and avoid repeating them. A Next steps "
          "section is a few suggestions, each on its own line starting [bullet]. Answer with a JSON object whose keys "
          "are the section numbers you wrote and whose values are the texts, and nothing else.\n";
    for (const WholeReportItem& item : items) {
        prompt += "\nSection " + std::to_string(item.number) + ": " + (item.title.empty() ? std::string("(untitled)") : item.title);
        prompt += item.write ? " - WRITE" : " - already written";
        // A limit of 0 means that side is open, and two zeros leave the range out. 50 and 80 give
        // "(50 to 80 words)", 0 and 80 "(up to 80 words)", 50 and 0 "(50 to any number of words)".
        if (item.write && (item.fewestWords != 0 || item.mostWords != 0))
            prompt += " (" + (item.fewestWords != 0 ? std::to_string(item.fewestWords) : std::string("up")) + " to "
                + (item.mostWords != 0 ? std::to_string(item.mostWords) : std::string("any number of")) + " words)";
        prompt += "\n  Assessment: " + (item.assessment.empty() ? std::string("nothing recorded.") : item.assessment);
        // Only a section already written passes its text on; one marked WRITE is asked for afresh,
        // even if its item holds text.
        if (!item.write && Present(item.text))
            prompt += "\n  Text: " + item.text;
    }
    return prompt;
}

// Collects phrases and joins them with semicolons. Level 1, a column "Effort" with values "A,B,C"
// and grade "1", and the note "Keen" give: working at the expected standard; Effort: B; the
// teacher's note: "Keen".
std::string AssessmentWords(int level, std::string_view note, std::string_view gradeText,
                            const std::vector<page::Grade>& columns)
{
    static constexpr std::string_view kLevels[] = { "below the expected standard", "at the expected standard",
                                                    "above the expected standard" };
    std::vector<std::string> phrases;
    // The test also keeps the index inside kLevels; other levels add no phrase.
    if (level >= 0 && level <= 2)
        phrases.push_back("working " + std::string(kLevels[level]));
    // Column i goes with field i of gradeText, so a column that is switched off still takes up its
    // place in that list.
    for (size_t i = 0; i < columns.size(); ++i) {
        const page::Grade& column = columns[i];
        std::string value = CommaField(gradeText, int(i));
        if (!column.on || TrimmedView(column.values).empty() || value.empty())
            continue;
        std::string choice;
        // A '$' makes the values a pattern rather than a list of choices: "$%" with the grade "72"
        // gives "72%". Only the first '$' is replaced.
        size_t dollar = column.values.find('$');
        if (dollar == std::string::npos) {
            // A value that isn't a whole number reads as 0, as the choice lists are numbered
            // from 0; a negative one names no choice.
            long long index = 0;
            std::from_chars(value.data(), value.data() + value.size(), index);
            // The upper bound keeps the cast to int from overflowing.
            if (index >= 0 && index < 1000000)
                choice = CommaField(column.values, int(index));
        } else {
            choice = column.values;
            choice.replace(dollar, 1, value);
        }
        if (choice.empty())
            continue;
        std::string label = TrimSpace(column.name);
        // A column without a usable name, or whose name starts with ';', still has its grade
        // reported, under a general label.
        if (label.empty() || label.front() == ';')
            label = "grade";
        phrases.push_back(label + ": " + choice);
    }
    std::string trimmedNote = TrimSpace(note);
    if (!trimmedNote.empty())
        phrases.push_back("the teacher's note: \"" + trimmedNote + "\"");
    std::string words;
    for (size_t i = 0; i < phrases.size(); ++i) {
        if (i > 0)
            words += "; ";
        words += phrases[i];
    }
    // With no phrases the result stays wholly empty, without even a full stop, which is what
    // AssessmentClause and VersionsPrompt test for.
    if (!phrases.empty())
        words += ".";
    return words;
}

// One list, built on first use and shared by all callers. The capitals are for these entries as
// they stand; NewTextPrompt lowers them itself.
const std::vector<std::string>& NewTextWords()
{
    static const std::vector<std::string> words = { "Excellent", "Tries hard", "Above average", "Average",
        "Below average", "Good progress", "Poor progress", "Improved", "Requires more support", "Distracting others",
        "Unfocused", "Could try harder", "Unhappy with progress", "Lazy" };
    return words;
}

}
