// The main command table: every command of the program's own vocabulary, in the order the
// palette lists them, with its title, help text, settings and handler.
//
//   RegisterCommands()
//   | shared settings `pupil` and `section`, ranged over the open class
//   | AddMainCommand(record) for each row    (availability.cpp: checks and flags by name)
//   | registry.observer = CommandLog          (info_commands.cpp)
//
// It runs at start-up and again at the end of every class opening; the registry replaces
// commands by name, so each run leaves one command per name. Handlers capture the program
// object and read the selection, the open class and the settings when they run.

#include "app/app.h"

#include "commands/main_commands.h"
#include "commands/param_builders.h"
#include "page/open_class_layout.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace qm {

namespace commands {

// Gives a handler a setting as an int: "2.5" becomes 3, "-2.5" becomes -3, and 3000000000 is held
// at 2147483647. A missing or empty setting gives 0, which a handler can tell from a given 0 only
// through Args::Given.
int WholeArg(const Args& args, const std::string& name)
{
    const double value = std::round(args.Number(name)); // halves away from zero
    // This has to come before the clamp, which passes NaN through unchanged; converting NaN to int
    // is undefined.
    if (!std::isfinite(value))
        return 0;
    return int(std::clamp(value, -2147483647.0, 2147483647.0));
}

}

// Callers count pupils from 1 and the program from 0, so pupil=3 gives 2. The test is on Given
// because a setting left out reads as 0 and would turn into -1 instead of the selected pupil. The
// selection is passed on as it stands, and it need not be a pupil: CheckClassReady allows for that
// case.
int App::PupilArg(const cmd::Args& args) const
{
    return args.Given("pupil") ? commands::WholeArg(args, "pupil") - 1 : currentPupil;
}

// Works as PupilArg does, for sections. The upper bound of `section` is that of the longest layout
// in use, so a number that passed the checks may still lie beyond the sections of one pupil's
// layout: with layouts of 8 and 10 sections, section=10 gives index 9 for a pupil whose layout
// ends at index 7.
int App::SectionArg(const cmd::Args& args) const
{
    return args.Given("section") ? commands::WholeArg(args, "section") - 1 : currentSection;
}

cmd::Result App::RunCommand(const std::string& name, const cmd::SettingMap& settings)
{
    // Comes before the run, so that the handler works on the state that flushing leaves behind.
    FlushTyping();
    // The name goes into a fixed array before the command runs, so it is already there while the
    // handler works. It is cut to leave room for the closing zero, and line breaks become spaces
    // so that it stays one line. The settings, which can hold report text, are not put there.
    const size_t length = std::min(name.size(), sizeof lastCommandText - 1);
    for (size_t i = 0; i < length; ++i)
        lastCommandText[i] = name[i] == '\n' || name[i] == '\r' ? ' ' : name[i];
    lastCommandText[length] = '\0';
    return registry.Run(name, settings);
}

// The bounds of `pupil` and `section` are copied into the records here and don't follow the class
// afterwards. That is why a class opening has to run this again: after going from 30 pupils to 28,
// the old records would still accept pupil=29. The handlers need no such refresh, as they read the
// program object at each run. They hold its address, so the object must stay where it is for as
// long as the registry can run them.
void App::RegisterCommands()
{
    using cmd::ChoiceParam;
    using cmd::FlagParam;
    using cmd::IntParam;
    using cmd::Param;
    using cmd::TextParam;
    namespace c = commands;

    // 1. The shared settings, ranged over the open class.
    const int pupils = openClass.PupilCount();
    // Starts from the class's own layout and is raised by any longer layout that a report uses.
    size_t sections = openClass.layout.sections.size();
    // Gathers each layout once, however many reports share it, and passes over an index outside
    // the list. Other layouts that no report points at don't count: with 8 sections in the class's
    // layout, an unused layout of 12 and a used one of 10, the bound becomes 10.
    std::set<int> used;
    for (const PupilReport& report : openClass.reports) {
        if (report.layoutIndex >= 0 && size_t(report.layoutIndex) < openClass.otherLayouts.size())
            used.insert(report.layoutIndex);
    }
    for (int index : used)
        sections = std::max(sections, openClass.otherLayouts[size_t(index)].sections.size());
    // The upper bound is kept at 1 or more. For a class without pupils the range would otherwise
    // be 1 to 0, which no number can meet. So pupil=1 passes the range check even in an empty
    // class, and it is CheckClassReady that reports the missing pupils.
    const Param pupil = IntParam("pupil", "Pupil number, 1 to the number of pupils (default: the selected pupil).",
        false, 1, pupils >= 2 ? pupils : 1);
    // Kept at 1 or more for the same reason as the pupil bound, here for a layout without
    // sections.
    const Param section = IntParam("section",
        "Section number on the layout, 1 to the number of sections (default: the selected section).", false, 1,
        sections >= 1 ? double(sections) : 1);

    // 2. The commands, in the palette's order.
    using Handler = cmd::Result (*)(App&, const cmd::Args&);
    // Builds the usual record from a plain function, to which the lambda adds the program object.
    // Every record starts as recordable; AddMainCommand later takes that away from names such as
    // "view." and "window.", so the value set here isn't final for them.
    auto make = [this](std::string name, std::string title, std::string help, Handler handler,
                    std::vector<Param> params = {}, std::string shortcut = {}) {
        cmd::Command command;
        command.name = std::move(name);
        command.title = std::move(title);
        command.help = std::move(help);
        command.params = std::move(params);
        command.handler = [this, handler](const cmd::Args& args) { return handler(*this, args); };
        command.shortcut = std::move(shortcut);
        command.recordable = true;
        return command;
    };
    auto add = [this](cmd::Command command) { AddMainCommand(std::move(command)); };
    // Lets a command run before anyone has signed in. It must be applied before `add`, because
    // AddMainCommand supplies the sign-in check only where `available` is still empty. Checks that
    // AddMainCommand chooses by name would still be wrapped round this one, but none of the
    // commands marked this way has such a name.
    auto always = [](cmd::Command command) {
        command.available = cmd::AlwaysAvailable;
        return command;
    };
    // For commands whose names AddMainCommand doesn't take out of recording by itself, such as
    // those in "help." and "account.".
    auto notRecorded = [](cmd::Command command) {
        command.recordable = false;
        return command;
    };
    // Sets the same check that AddMainCommand gives a record without one. The wrappers chosen by
    // name still go round it: batchscribe.write also needs a class with pupils and sections and
    // the current report set, window.batchscribe just the current set.
    auto ownSignIn = [this](cmd::Command command) {
        command.available = [this] { return CheckSignedIn(); };
        return command;
    };
    auto readOnly = [](cmd::Command command) {
        command.readOnly = true;
        return command;
    };
    // Makes the handler for one kind of output, so the printing and PDF commands share
    // StartOutputCommand and differ in three flags. The order is PDF, all listed, booklet: (false,
    // true, true) prints booklets for the whole list.
    auto output = [](bool pdf, bool allListed, bool booklet) {
        return [pdf, allListed, booklet](App& app, const cmd::Args&) {
            return c::StartOutputCommand(app, pdf, allListed, booklet);
        };
    };
    // Does the work of `make` for the handlers from `output`. Those are lambdas with captures,
    // which don't convert to the function pointer type Handler, so the handler is taken as `auto`
    // here.
    auto outputCommand = [this](std::string name, std::string title, std::string help, auto handler) {
        cmd::Command command;
        command.name = std::move(name);
        command.title = std::move(title);
        command.help = std::move(help);
        command.handler = [this, handler](const cmd::Args& args) { return handler(*this, args); };
        command.recordable = true;
        return command;
    };
    const Param scope = ChoiceParam("scope",
        "auto: the section being written in, else everything; section: only that section; all: the latest change of "
        "all.",
        { "auto", "section", "all" }, "auto", false);
    // A text setting, not a choice, because a user's own levels are allowed too. Param::Check
    // therefore accepts any word and leaves its case as typed, and the handler has to deal with a
    // level that doesn't exist.
    const Param level = TextParam("level",
        "The favourites level: General, Excellent, Good, Satisfactory, Paragraphs, Targets or one of your own.", false,
        "General");

    add(make("pupil.next", "Next pupil",
        "Selects the next pupil in the list (wraps round); with several selected, the next of those.", c::PupilNext, {},
        "Ctrl+PgDn"));
    add(make("pupil.previous", "Previous pupil",
        "Selects the previous pupil in the list (wraps round); with several selected, the previous of those.",
        c::PupilPrevious, {}, "Ctrl+PgUp"));
    add(always(notRecorded(make("help.check_updates", "Check for updates",
        "Opens the Updates window and asks the website whether there's a newer release (its signed update "
        "information). Nothing is downloaded or installed without the person choosing to.",
        c::HelpCheckUpdates))));
    add(always(notRecorded(make("help.open", "Help",
        "Opens the Help window at a page (\"printing\", \"printing#booklets\"), or the first page.", c::HelpOpen,
        { TextParam("page", "The page's name, optionally with #heading (empty: Getting started).", false, "") }))));
    {
        // The window mark is set by hand because "account." isn't among the names AddMainCommand
        // marks. Without it, signing out could be offered to AIs.
        cmd::Command signOut = notRecorded(make("account.sign_out", "Sign out",
            "Signs out to the Teacher login window (anything unsaved is kept and sent at the next sign-in).",
            c::AccountSignOut));
        signOut.opensWindow = true;
        add(std::move(signOut));
    }
    {
        // A copy with its own description: the shared text promises the selected pupil as the
        // default, which makes no sense for a command that changes the selection. Neither setting
        // is required, so the handler can be called with both left out.
        Param number = pupil;
        number.description = "Pupil number.";
        add(make("pupil.select", "Select pupil",
            "Selects a pupil by number, or by name (the first pupil whose name contains the text).", c::PupilSelect,
            { number, TextParam("name", "Part of the pupil's name.", false, "") }));
    }
    // AddMainCommand asks for the right to add pupils and for the current report set, but not for
    // a class that has pupils, so the first pupil can be added to an empty class. pupil.edit needs
    // all of these checks, with the right to change details in place of the right to add.
    add(make("pupil.add", "Add pupil", "Opens the pupil details window to add a pupil to this class.", c::PupilAdd));
    add(make("pupil.edit", "Edit pupil details", "Opens the selected pupil's details: names, gender, UPN.",
        c::PupilEdit));
    add(make("section.select", "Select section", "Selects a section of the report: the statement banks follow it.",
        c::SectionSelect, { section }));
    // With the default of true, "section.finish section=2" marks the section finished; taking the
    // mark away needs finished=false.
    add(make("section.finish", "Mark section finished", "Marks a section finished, or not finished.", c::SectionFinish,
        { pupil, section,
            FlagParam("finished", "true to mark it finished, false to mark it not finished.", "true") }));
    // CheckArgs looks at `required` before the default, so leaving `level` out is an error and
    // clearing an assessment has to be asked for with level=none.
    add(make("section.assess", "Set assessment",
        "Sets the assessment in a section's right margin: below, at or above expectations, or none.", c::SectionAssess,
        { pupil, section,
            ChoiceParam("level", "The assessment.", { "none", "below", "at", "above" }, "", true) }));
    // Left out, `result` reaches the handler as the same empty text as result="", which clears;
    // only Args::Given tells the two apart.
    add(make("section.result", "Set assessment result",
        "Sets the result shown with a section's assessment in the Assessments window (a level, a score, \"EXS\"...). "
        "Empty clears it.",
        c::SectionResult, { pupil, section, TextParam("result", "The result.", false, "") }));
    add(make("reports.refresh", "Refresh everyone's reports",
        "Fetches the latest reports for this class from the school server (what other teachers have written), after "
        "saving yours.",
        c::ReportsRefresh));
    // A change of up to 200 either way is enough to go from one end of the -100 to 100 scale to
    // the other. `change` has no default, so a run that gives just reset=true reads it as 0.
    add(make("section.size", "Text size",
        "Makes a section's text a little smaller or larger (the classic program's Smaller and Larger: -100 to 100, "
        "each 50 is one tenth of a millimetre on the letters).",
        c::SectionSize,
        { pupil, section,
            IntParam("change", "How much to change it by (negative: smaller).", false, -200, 200),
            FlagParam("reset", "true to go back to the normal size.", "false") }));
    // `required` asks for the setting to be there, not for it to hold anything: text="" passes the
    // checks and reaches the handler.
    add(make("section.set_text", "Set section text",
        "Replaces a section's text. The text may use report markup ([He/She], [name]...).", c::SectionSetText,
        { pupil, section, TextParam("text", "The new text, with markup.", true, "") }));
    add(make("section.append", "Add text to section", "Adds text to the end of a section, spaced as a new sentence.",
        c::SectionAppend, { pupil, section, TextParam("text", "The text to add, with markup.", true, "") }));
    // The limit of 30 is fixed and doesn't come from the layout, so passing the range check
    // doesn't show that the grid has such a box, or that the section is a grid at all.
    add(make("section.grid", "Change a grid box",
        "Changes one box of a grid section, as clicking it on the page does: a tick box ticks (clearing the row's "
        "other ticks) or unticks, a box of choices moves to the next choice (back: the one before), and a text box "
        "takes the text given.",
        c::SectionGrid,
        { pupil, section, IntParam("row", "Row, from 1 at the top.", true, 1, 30),
            IntParam("column", "Column, from 1 at the left.", true, 1, 30),
            FlagParam("back", "Choices: go to the one before instead.", "false"),
            TextParam("text", "Text boxes: the new text (| starts a new line).", false, "") }));
    // `value` and `step` are two ways to say the same thing, and the checks don't stop a caller
    // giving both or neither. Leaving `step` out gives the handler an empty text, but step="" is
    // refused, since an empty text isn't one of its choices; value="" is accepted and means clear.
    add(make("section.grade", "Set a grade",
        "Sets one of the school's grades (Effort, Attainment...) for a section's subject, as clicking it on the page "
        "or the right-click menu does. The grade is the subject's: every section of the subject shares it.",
        c::SectionGrade,
        { pupil, section,
            TextParam("grade", "The grade: its name (\"Effort\") or number from 1.", true, ""),
            TextParam("value",
                "The choice (its words, or number from 1), or the typed value for a grade like \"$%\"; empty clears it.",
                false, ""),
            ChoiceParam("step", "Instead of a value: the next choice or the one before (after the last: none).",
                { "next", "back" }, "", false) }));
    add(make("statement.insert", "Insert statement",
        "Inserts a statement into the selected section: at the caret when writing there, otherwise at the end.",
        c::StatementInsert, { TextParam("text", "The statement, with markup.", true, "") }));
    // `pupils` is plain text to the checks, so its numbers aren't compared with the class the way
    // a `pupil` setting is; that falls to the handler.
    add(ownSignIn(make("batchscribe.write", "BatchScribe: write for several pupils",
        "Adds the same text (with markup, so names and pronouns fit each pupil) to one section for several pupils at "
        "once, as one undo step.",
        c::BatchScribeWrite,
        { section, TextParam("pupils", "Pupil numbers separated by commas, or \"all\".", true, ""),
            TextParam("text", "The text, with markup.", true, ""),
            ChoiceParam("mode", "add to the end, or replace the section's text.", { "add", "replace" }, "add",
                false) })));
    add(make("favourite.add", "Add to favourites",
        "Keeps a statement in your favourites for the selected section's subject.", c::FavouriteAdd,
        { TextParam("text", "The statement, with markup.", true, ""), level }));
    add(make("favourite.remove", "Remove from favourites",
        "Removes a statement from your favourites for the selected section's subject.", c::FavouriteRemove,
        { TextParam("text", "The statement, exactly as kept.", true, ""), level }));
    // The usesFiles mark depends on the name in AddMainCommand's list. A renamed command that no
    // longer matches there would lose the mark, and with it the limit to the Files level for AIs.
    add(always(make("banks.update", "Check for new statement banks",
        "Checks the website for new or changed statement banks and downloads them (also done once a day).",
        c::BanksUpdate)));
    add(make("window.banks_admin", "Statement banks",
        "Chooses the statement banks the school's teachers are offered (the school's administrator).",
        c::WindowBanksAdmin));
    add(always(make("window.ai_assistants", "AI assistants",
        "Opens the AI assistants' accounts: the provider, model and key for each.", c::WindowAiAssistants)));
    add(make("edit.undo", "Undo", "Undoes the last change (writing in a section: that section's last change).",
        c::EditUndo, { scope }, "Ctrl+Z"));
    add(make("edit.redo", "Redo", "Redoes the last change undone (writing in a section: that section's).", c::EditRedo,
        { scope }, "Ctrl+Y"));
    add(make("file.save", "Save",
        "Sends every change to the school server now (it also happens on changing pupil and every minute). The "
        "demonstration school is kept in memory only.",
        c::FileSave, {}, "Ctrl+S"));
    {
        // A Param starts as a whole number, so the kind must be set for a zoom such as 1.25 to
        // pass.
        Param zoom;
        zoom.name = "zoom";
        zoom.kind = cmd::kNumber;
        zoom.description = "Zoom, 0.25 to 4 (1 = actual size).";
        zoom.required = true;
        zoom.minimum = 0.25;
        zoom.maximum = 4;
        add(make("view.zoom", "Zoom", "Sets the page zoom.", c::ViewZoom, { zoom }));
    }
    add(make("view.zoom_in", "Zoom in", "Zooms the page in.", c::ViewZoomIn, {}, "Ctrl+="));
    add(make("view.zoom_out", "Zoom out", "Zooms the page out.", c::ViewZoomOut, {}, "Ctrl+-"));
    add(make("view.actual_size", "Actual size", "Shows the page at actual size.", c::ViewActualSize, {}, "Ctrl+0"));
    add(make("view.fit_width", "Fit width",
        "Keeps the page filling the width of the report panel, re-fitted whenever the panel is resized (on=false: "
        "stay at the zoom it has).",
        c::ViewFitWidth, { FlagParam("on", "true to fit (the default), false to stop fitting.", "true") }));
    add(make("view.theme", "Theme", "Light, dark, or follow the system.", c::ViewTheme,
        { ChoiceParam("theme", "The theme.", { "system", "light", "dark" }, "", true) }));
    add(make("view.reset_layout", "Reset panel layout", "Puts the panels back where they started.",
        c::ViewResetLayout));
    // The one "print." command built by `make`. Its name also takes it out of macro recording,
    // while the other printing commands stay recordable.
    add(make("print.preview", "Print preview", "Shows the selected pupil's report exactly as it will print.",
        c::PrintPreview));
    // For this group AddMainCommand adds no class or report-set check, so being signed in is the
    // whole of their `available` test.
    add(outputCommand("print.pupil", "Print selected", "Prints the selected pupil's report.",
        output(false, false, false)));
    add(outputCommand("print.all", "Print all listed", "Prints the report of every pupil in the list.",
        output(false, true, false)));
    add(outputCommand("print.booklet", "Booklet selected",
        "Prints the selected pupil's report as a folded booklet (two pages a side; print on both sides).",
        output(false, false, true)));
    add(outputCommand("print.booklet_all", "Booklet all listed",
        "Prints every listed pupil's report as a folded booklet.", output(false, true, true)));
    add(outputCommand("pdf.pupil", "Report as PDF (selected)", "Saves the selected pupil's report as a PDF.",
        output(true, false, false)));
    add(outputCommand("pdf.all", "Report as PDF (all listed)",
        "Saves every listed pupil's report as PDF: one file with a bookmark each, or a file each.",
        output(true, true, false)));
    add(make("spelling.check", "Spellchecker",
        "Opens the Spellchecker: finds words that aren't in the dictionary or your words.", c::SpellingCheck));
    add(make("spelling.add_word", "Add to my words", "Adds a word to your own words, so the spellchecker accepts it.",
        c::SpellingAddWord, { TextParam("word", "The word.", true, "") }));
    add(make("spelling.update", "Check for new dictionaries", "Downloads new spelling dictionaries from the website.",
        c::SpellingUpdate));
    // The manager, the assessments and BatchScribe are refused while a past report set is open;
    // the history and the palette, further down, are not. The "window." beginning also marks all
    // of them as opening a window and keeps them out of macros.
    add(make("window.manager", "Manager",
        "Shows every pupil's progress: each section's state and word count. Click a cell to go there.",
        c::WindowManager));
    add(make("window.assessment", "Assessments", "Shows every pupil's assessments: click a cell to change it.",
        c::WindowAssessment));
    add(ownSignIn(make("window.batchscribe", "BatchScribe",
        "Opens BatchScribe: write one section for several pupils at once.", c::WindowBatchScribe)));
    add(make("window.history", "History on this computer",
        "Copies of your reports kept on this computer: see them, restore one, and choose how many are kept.",
        c::WindowHistory));
    add(make("window.palette", "Command palette", "Lists every command; type to find one.", c::WindowPalette, {},
        "Ctrl+Shift+P"));
    add(readOnly(make("info.pupil", "Pupil information",
        "Gives a pupil's name, gender and, for each section, its state, assessment and word count.", c::InfoPupil,
        { pupil })));
    add(readOnly(make("info.report", "Section text",
        "Gives a section's text: the stored markup and how it reads for the pupil.", c::InfoReport,
        { pupil, section })));
    // Unlike info.pupil and info.report, this asks for no pupils or sections, so it can also
    // answer for an empty class.
    add(readOnly(make("info.class", "Class information",
        "Gives the open class and report set, the selected pupil and section, the layout's sections (numbered, with "
        "their word limits) and every pupil with their number, pronouns and how many sections are finished. Ask this "
        "first.",
        c::InfoClass)));
    add(always(readOnly(make("info.commands", "List commands", "Lists every command with its parameters.",
        c::InfoCommands))));

    // 3. The command log.
    registry.observer = [this](const std::string& line, const cmd::Result& result) { CommandLog(line, result); };

    // 4. Scripting.
    RegisterScriptCommands();
    // These calls are repeated whenever a class is opened, so each of these functions has to bear
    // being run more than once on the same registry.
    RegisterPluginCommands();
    RegisterMcpCommands();
    RegisterAssistantCommands();
    RegisterTutorialCommands();
    RegisterVoiceCommands();
    RegisterFollowCommands();
    RegisterWatchCommands();
}

}
