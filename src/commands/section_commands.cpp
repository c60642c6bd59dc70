// The section commands: assessment, result, text size, text, appended text, grid boxes and
// grades of one section of one pupil.
//
// A change a setter refuses (a past report set, a subject for its own teachers, a section this
// version can't read) fails the command with the setter's reason, so that a script or an AI
// never takes a refused change for one that was made.

#include "commands/main_commands.h"

#include "app/open_class_internal.h"
#include "commands/commands_internal.h"
#include "page/grades.h"
#include "page/grid_cell.h"
#include "page/leading_int.h"
#include "page/open_class_layout.h"

#include <algorithm>

namespace qm::commands {

namespace {

// The section a handler works on; false with the range message when the pupil hasn't it.
bool FindSection(App& app, const Args& args, int& pupil, int& section, Result& failure)
{
    // Both indexes are filled in before the check, so the failure can give the range for this very
    // pupil. Handlers that get true may follow SectionAt's pointer without a null test of their
    // own.
    pupil = app.PupilArg(args);
    section = app.SectionArg(args);
    if (app.HasSection(pupil, section))
        return true;
    failure = Fail(app.SectionRangeHint(pupil));
    return false;
}

// Turns a setter's false into the command's failure. The setters used here return only yes or no,
// so the reason is asked for afterwards, and a general sentence stands in when there is none.
Result Refused(App& app, int pupil, int section)
{
    std::string reason = app.SectionReadOnlyReason(pupil, section);
    return Fail(reason.empty() ? std::string("That section can't be changed here.") : std::move(reason));
}

// True only for one or more ASCII digits. A sign, blank or decimal point makes it false, so "-1"
// or "2nd" is never taken for a position in a list.
bool IsDigits(std::string_view text)
{
    if (text.empty())
        return false;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
    }
    return true;
}

// The whole number at the start of a text after white space, with an optional sign; 0 when
// there is none.
int LeadingNumber(std::string_view text)
{
    size_t at = 0;
    // The range from \t to \r covers tab, line feed, vertical tab, form feed and carriage return.
    // " \t-20" reaches the parser as "-20".
    while (at < text.size() && (text[at] == ' ' || (text[at] >= '\t' && text[at] <= '\r')))
        ++at;
    return ParseLeadingInt(text.substr(at));
}

}

Result SectionAssess(App& app, const Args& args)
{
    int pupil = 0, section = 0;
    Result failure;
    if (!FindSection(app, args, pupil, section, failure))
        return failure;
    const std::string level = args.Get("level");
    // A level that is none of the three words below leaves this value, so it clears the assessment
    // instead of failing.
    Assessment value = kNoAssessment;
    if (level == "below")
        value = kBelow;
    else if (level == "at")
        value = kAt;
    else if (level == "above")
        value = kAbove;
    if (!app.SetAssessment(pupil, section, value))
        return Refused(app, pupil, section);
    return Result {};
}

Result SectionResult(App& app, const Args& args)
{
    int pupil = 0, section = 0;
    Result failure;
    if (!FindSection(app, args, pupil, section, failure))
        return failure;
    if (!app.SetAssessResult(pupil, section, args.Get("result")))
        return Refused(app, pupil, section);
    return Result {};
}

Result SectionSize(App& app, const Args& args)
{
    int pupil = 0, section = 0;
    Result failure;
    if (!FindSection(app, args, pupil, section, failure))
        return failure;
    // A stored size outside -100..100 (written by something else, or damaged) counts as the
    // nearest size the page can show, so a change always starts from what the teacher sees
    // and the sum can't overflow.
    const int current = std::clamp(LeadingNumber(internal::SectionAt(app, pupil, section)->scaler), -100, 100);
    // With reset the size stays 0, whatever change says.
    int size = 0;
    if (!args.Flag("reset")) {
        // Without a change setting the text grows by 10. From 95 that makes 105, which the clamp
        // brings back to 100.
        const long long change = args.Given("change") ? WholeArg(args, "change") : 10;
        size = int(std::clamp(current + change, -100LL, 100LL));
    }
    if (!app.SetTextSize(pupil, section, size))
        return Refused(app, pupil, section);
    return Result {};
}

Result SectionSetText(App& app, const Args& args)
{
    int pupil = 0, section = 0;
    Result failure;
    if (!FindSection(app, args, pupil, section, failure))
        return failure;
    if (!app.SetSectionText(pupil, section, args.Get("text"), "Set text"))
        return Refused(app, pupil, section);
    return Result {};
}

// Adds to the end of the section's text with the spacing between sentences put right, then stores
// the whole text through the same setter as SectionSetText.
Result SectionAppend(App& app, const Args& args)
{
    int pupil = 0, section = 0;
    Result failure;
    if (!FindSection(app, args, pupil, section, failure))
        return failure;
    if (SectionIsGrid(app.openClass, pupil, section))
        return Fail("That section is a grid: change its boxes with section.grid.");
    // A copy: the trimming below must not touch the stored text, which changes only if the setter
    // accepts the result.
    std::string text = internal::SectionAt(app, pupil, section)->text;
    // Only spaces are dropped. A line break at the end stays, and the new text then starts its
    // line with no space before it.
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    if (!text.empty() && text.back() != '\n') {
        const char last = text.back();
        // With two_spaces on, "Good work." is followed by two spaces and "Good work," by one.
        text += app.settings.two_spaces && (last == '.' || last == '!' || last == '?') ? "  " : " ";
    }
    text += args.Get("text");
    if (!app.SetSectionText(pupil, section, text, "Add text"))
        return Refused(app, pupil, section);
    return Result {};
}

// Changes one box by rebuilding the section's whole grid text and storing that. A text setting
// fills a text box; without one, a tick or choice box moves on a step.
Result SectionGrid(App& app, const Args& args)
{
    int pupil = 0, section = 0;
    Result failure;
    if (!FindSection(app, args, pupil, section, failure))
        return failure;
    if (!SectionIsGrid(app.openClass, pupil, section))
        return Fail("That section isn't a grid.");
    // Asked before the box is looked at, so a locked section is reported as such and not as the
    // wrong kind of box.
    if (app.SectionReadOnly(pupil, section, false))
        return Fail("That section can't be changed here.");
    // Settings count rows and columns from 1, the grid functions from 0.
    const int row = WholeArg(args, "row") - 1;
    const int column = WholeArg(args, "column") - 1;
    const std::string grid = SectionBoxText(app.openClass, pupil, section);
    const grid::Cell cell = grid::CellAt(grid, row, column);
    const int kind = cell.Kind();

    std::string changed;
    const char* name = nullptr;
    if (args.Given("text")) {
        if (kind != grid::kText)
            return Fail("That box isn't one for text.");
        changed = grid::SetCellPicture(grid, row, column, args.Get("text"));
        name = "Grid text";
    } else {
        if (kind == grid::kText)
            return Fail("That box is for text: give text=\"...\".");
        if (kind == grid::kFixed)
            return Fail("That box can't be changed (a heading or fixed text).");
        changed = grid::SetCell(grid, row, column, args.Flag("back"));
        // The name describes the change from the box as it was before: a leading "=" means it was
        // ticked, so this change unticks it.
        if (kind == grid::kChoice)
            name = "Next choice";
        else
            name = cell.text[0] == '=' ? "Untick" : "Tick";
    }
    if (!app.SetSectionText(pupil, section, changed, name))
        return Refused(app, pupil, section);
    // Read from the new grid text, so the answer shows the box after the change.
    return Result { true, grid::CellText(grid::CellAt(changed, row, column)) };
}

// Finds the grade by name or number, works out its new value from value or step, and stores that.
// A grade with choices is stored as the choice's number counted from 0, a typed grade as its text,
// and no grade as an empty text.
Result SectionGrade(App& app, const Args& args)
{
    // The grade text of a section holds at most 49 grades.
    constexpr int kGradeFields = 49;
    int pupil = 0, section = 0;
    Result failure;
    if (!FindSection(app, args, pupil, section, failure))
        return failure;
    if (app.SectionReadOnly(pupil, section, false))
        return Fail("That section can't be changed here.");

    const std::vector<GradeRow>& grades = app.openClass.grades;
    const std::string gradeSetting = args.Get("grade");
    int grade = -1;
    // The loop runs on after a match, so of two grades whose names differ only in case the later
    // one is taken.
    for (size_t i = 0; i < grades.size(); ++i) {
        if (cmd::internal::EqualsIgnoringAsciiCase(grades[i].name, gradeSetting))
            grade = int(i);
    }
    // Names go first: a grade called "3" is found by its name, even if it isn't third in the list.
    if (grade < 0 && IsDigits(gradeSetting)) {
        const int number = ParseLeadingInt(gradeSetting);
        if (number >= 1 && size_t(number) <= grades.size())
            grade = number - 1;
    }
    if (grade < 0)
        return Fail("There's no grade \"" + gradeSetting + "\" (School details > Grades).");
    // This refers into the open class's own list and is read again after SetGrade, so the setter
    // must leave that list in place.
    const GradeRow& row = grades[size_t(grade)];
    if (grade >= kGradeFields)
        return Fail(row.name + " can't be set: a section keeps only the first " + std::to_string(kGradeFields)
            + " grades of the school's list.");

    const std::vector<std::string> choices = layout::ChoiceList(row);
    const std::string current = CommaField(internal::SectionAt(app, pupil, section)->grade, grade);
    std::string value;
    if (args.Given("value")) {
        std::string given = args.Get("value");
        // Commas separate the grades in the section's grade text, so one inside a value would
        // shift every grade after it. "B,2" becomes "B2".
        std::erase(given, ',');
        // An empty value clears the grade even when it has choices; a grade without choices takes
        // the text as typed.
        if (given.empty() || choices.empty()) {
            value = given;
        } else {
            int choice = -1;
            for (size_t i = 0; i < choices.size(); ++i) {
                if (cmd::internal::EqualsIgnoringAsciiCase(choices[i], given))
                    choice = int(i);
            }
            // As with grades, a choice's own text wins over its position. Position 3 is stored as
            // "2".
            if (choice < 0 && IsDigits(given)) {
                const int number = ParseLeadingInt(given);
                if (number >= 1 && size_t(number) <= choices.size())
                    choice = number - 1;
            }
            if (choice < 0)
                return Fail("\"" + given + "\" isn't one of " + row.name + "'s choices.");
            value = std::to_string(choice);
        }
    } else {
        const std::string step = args.Get("step");
        if (step.empty())
            return Fail("Give a value, or step=next or back.");
        if (choices.empty())
            return Fail(row.name + " is typed, not chosen: give a value.");
        const int count = int(choices.size());
        int n = current.empty() ? -1 : LeadingNumber(current);
        // A stored number that names no choice shows as none, so step from none.
        if (n < -1 || n >= count)
            n = -1;
        // Stepping goes round the choices with "none" as one more stop. With three choices, next
        // runs none, 0, 1, 2, none, and back runs none, 2, 1, 0, none. Any step other than "back"
        // goes forward.
        int next = 0;
        if (step == "back")
            next = n == -1 ? count - 1 : n - 1;
        else
            next = n + 1 >= count ? -1 : n + 1;
        value = next < 0 ? std::string() : std::to_string(next);
    }

    if (!app.SetGrade(pupil, section, grade, value))
        return Refused(app, pupil, section);
    const std::string shown = layout::ChoiceText(row, value);
    return Result { true, row.name + ": " + (shown.empty() ? std::string("none") : shown) };
}

}
