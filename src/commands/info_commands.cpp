// The information commands, which answer in plain text lines and change nothing; the theme
// and own-word commands; and the command log, the registry's observer.

#include "commands/main_commands.h"

#include "app/open_class_internal.h"
#include "page/grid_cell.h"
#include "page/open_class_layout.h"
#include "text/markup.h"

#include <cstdio>

namespace qm {

// Runs on a command line and its result. A failure's message is shown whatever it holds; a success
// message is shown only when it is a single line, so the listings built below, which hold line
// feeds, stay out of the status text.
void App::CommandLog(const std::string& line, const cmd::Result& result)
{
    // Only successful commands are noted, and only by the name before the first blank:
    // "section.grid section=2" leaves "section.grid". Without a blank, find gives npos and substr
    // keeps the whole line.
    if (followAlong && result.ok)
        followDone.push_back(line.substr(0, line.find(' ')));
    if (!result.ok) {
        ShowStatus(result.message);
        return;
    }
    if (!result.message.empty() && result.message.find('\n') == std::string::npos)
        ShowStatus(result.message);
}

namespace commands {

namespace {

// Any state other than started or finished reads as "empty", so a new state needs its own case
// here to show up in InfoPupil.
const char* StateWord(int state)
{
    switch (state) {
    case kStarted:
        return "started";
    case kFinished:
        return "finished";
    default:
        return "empty";
    }
}

const char* AssessmentWord(int assessment)
{
    switch (assessment) {
    case kBelow:
        return "below";
    case kAt:
        return "at";
    case kAbove:
        return "above";
    default:
        return "none";
    }
}

// 0 and 1 have words of their own and every other value gives "they". Pronoun splits the values
// the same way, so InfoClass and InfoPupil agree about a pupil.
const char* GenderWord(int gender)
{
    return gender == 0 ? "male" : gender == 1 ? "female" : "they";
}

const char* Pronoun(int gender)
{
    return gender == 0 ? "he" : gender == 1 ? "she" : "they";
}

// For a tick box the answer also tells its state: a cell text that starts with '=' is a ticked
// one.
const char* KindWord(const grid::Cell& cell)
{
    switch (cell.Kind()) {
    case grid::kTick:
        return cell.text[0] == '=' ? "ticked" : "tick";
    case grid::kChoice:
        return "choice";
    case grid::kText:
        return "text";
    default:
        return "fixed";
    }
}

// Takes the index counted from 0 and words it counted from 1, as the listings do: index 4 in a
// class of four gives "no pupil 5", "use 1 to 4".
Result NoSuchPupil(const App& app, int pupil)
{
    return Fail("There's no pupil " + std::to_string(pupil + 1) + " in this class: use 1 to "
        + std::to_string(app.openClass.PupilCount()) + ".");
}

}

Result InfoClass(App& app, const Args&)
{
    const ClassData& data = app.openClass;
    std::string out = "Class: " + data.className + ", report set: " + data.reportSetName;
    if (data.past)
        out += " (read-only: nothing can be changed)";
    out += '\n';
    // An empty class has no selection to report, so the line is left out.
    if (data.PupilCount() > 0) {
        out += "Selected: pupil " + std::to_string(app.currentPupil + 1) + ", section "
            + std::to_string(app.currentSection + 1) + "\n";
    }
    out += "Sections:\n";
    for (size_t i = 0; i < data.layout.sections.size(); ++i) {
        const SectionSpec& spec = data.layout.sections[i];
        out += "  " + std::to_string(i + 1) + " " + spec.title;
        // A limit of 0 or less counts as not set: 50 and 0 read "50 to any words", 0 and 80 read
        // "0 to 80 words", and with neither set nothing is written.
        if (spec.number1 > 0 || spec.number2 > 0) {
            out += " (" + std::string(spec.number1 > 0 ? std::to_string(spec.number1) : "0") + " to "
                + (spec.number2 > 0 ? std::to_string(spec.number2) : std::string("any")) + " words)";
        }
        if (spec.grid)
            out += " (a grid: info.report shows its boxes, section.grid changes them)";
        out += '\n';
    }
    out += "Pupils (" + std::to_string(data.PupilCount()) + "):\n";
    for (int p = 0; p < data.PupilCount(); ++p) {
        const Pupil& pupil = data.pupils[size_t(p)];
        // Must stay a reference: the test below compares addresses to tell a pupil's own layout
        // from the class's, and a copy would make every pupil seem to have their own.
        const OpenLayout& layout = PupilLayout(data, p);
        const std::vector<Section>& sections = data.reports[size_t(p)].sections;
        int finished = 0;
        for (const Section& section : sections)
            finished += section.state == kFinished;
        out += "  " + std::to_string(p + 1) + " " + pupil.forename + " " + pupil.surname + " ("
            + Pronoun(pupil.gender) + "): " + std::to_string(finished) + " of " + std::to_string(sections.size())
            + " sections finished";
        if (&layout != &data.layout)
            out += ", has its own layout";
        out += '\n';
    }
    return Result { true, out };
}

Result InfoPupil(App& app, const Args& args)
{
    const int p = app.PupilArg(args);
    // The reports are a separate list indexed by the same number, so its size is tested too. The
    // test for a negative index comes first, before the cast to size_t.
    if (p < 0 || p >= app.openClass.PupilCount() || size_t(p) >= app.openClass.reports.size())
        return NoSuchPupil(app, p);
    const Pupil& pupil = app.openClass.pupils[size_t(p)];
    std::string out = pupil.forename + " " + pupil.surname;
    if (!pupil.knownAs.empty())
        out += " (known as " + pupil.knownAs + ")";
    out += std::string(", ") + GenderWord(pupil.gender) + "\n";

    const std::vector<SectionSpec>& specs = PupilLayout(app.openClass, p).sections;
    const std::vector<Section>& sections = app.openClass.reports[size_t(p)].sections;
    // Layout and stored sections are paired by position; stopping at the shorter list keeps both
    // indexes in range.
    for (size_t s = 0; s < specs.size() && s < sections.size(); ++s) {
        int words = 0;
        // A grid section isn't counted and shows 0 words.
        if (!specs[s].grid) {
            // Words are counted on the parsed runs, not on the stored markup, with the context of
            // this pupil and section.
            const MarkupContext context = app.MarkupContextFor(p, int(s));
            markup::RunList runs(context);
            runs.Parse(sections[s].text);
            words = markup::CountWords(runs.runs);
        }
        char line[256];
        // A longer line is cut at 255 characters, its line feed with it.
        std::snprintf(line, sizeof line, "%zu %s: %s, %s, %d words\n", s + 1, specs[s].title.c_str(),
            StateWord(sections[s].state), AssessmentWord(sections[s].assessment), words);
        out += line;
    }
    return Result { true, out };
}

// Answers in one of two forms: a grid box by box, or the stored markup followed by the text it
// expands to.
Result InfoReport(App& app, const Args& args)
{
    const int pupil = app.PupilArg(args);
    const int section = app.SectionArg(args);
    const ClassData& data = app.openClass;
    // Refuses only when both conditions hold, and before any section text is fetched, so neither
    // form of the answer can carry it.
    if (SectionAccessMode(data, pupil) == 2 && IsSectionHidden(data, pupil, section))
        return Fail("Only the teachers of this subject can see this section.");
    // Has to stay ahead of the SectionAt call, whose pointer is used at the end without a null
    // test.
    if (!app.HasSection(pupil, section))
        return Fail(app.SectionRangeHint(pupil));

    if (SectionIsGrid(data, pupil, section)) {
        const std::string text = SectionBoxText(data, pupil, section);
        const grid::Rows rows = grid::ParseRows(text);
        std::string out = "grid (change with section.grid):\n";
        // Rows and boxes are numbered from 1, and box numbers start again in each row.
        for (size_t r = 0; r < rows.size(); ++r) {
            out += "row " + std::to_string(r + 1) + ":";
            for (size_t c = 0; c < rows[r].size(); ++c) {
                const grid::Cell cell(rows[r][c]);
                out += " [" + std::to_string(c + 1) + " " + KindWord(cell) + ": "
                    + grid::TickSymbolName(grid::CellText(cell)) + "]";
            }
            out += '\n';
        }
        out += "reads:\n" + grid::DescribeTicked(text);
        return Result { true, out };
    }
    const Section* record = internal::SectionAt(app, pupil, section);
    const MarkupContext context = app.MarkupContextFor(pupil, section);
    return Result { true, "markup: " + record->text + "\nreads: " + markup::ExpandText(record->text, context) };
}

Result InfoCommands(App& app, const Args&)
{
    std::string out;
    for (const cmd::Command& command : app.registry.commands) {
        out += command.name;
        // A required setting is written "theme=", an optional one "theme?=".
        for (const cmd::Param& param : command.params)
            out += " " + param.name + (param.required ? "=" : "?=");
        out += "   " + command.title + "\n";
    }
    return Result { true, out };
}

Result ViewTheme(App& app, const Args& args)
{
    const std::string theme = args.Get("theme");
    // Stored as a number: "light" is 1, "dark" is 2, and any other text, an empty one too, is 0.
    app.settings.theme = theme == "light" ? 1 : theme == "dark" ? 2 : 0;
    app.themeChanged = true;
    app.SaveSettings();
    return Result {};
}

Result SpellingAddWord(App& app, const Args& args)
{
    app.AddOwnWord(args.Get("word"));
    return Result {};
}

}

}
