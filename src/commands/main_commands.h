#pragma once
// The handlers of the main command table, one function per command, grouped by the file that
// defines them. Each takes the program object and the checked settings.

#include "app/app.h"
#include "commands/command.h"

namespace qm::commands {

using cmd::Args;
using cmd::Result;

// Navigation, view, window, print and help (navigation_commands.cpp)
Result HelpCheckUpdates(App& app, const Args& args);
Result HelpOpen(App& app, const Args& args);
Result AccountSignOut(App& app, const Args& args);
Result SectionSelect(App& app, const Args& args);
Result SectionFinish(App& app, const Args& args);
Result ReportsRefresh(App& app, const Args& args);
Result BanksUpdate(App& app, const Args& args);
Result WindowBanksAdmin(App& app, const Args& args);
// The AI assistants' accounts (ai/ai_accounts_window.cpp)
Result WindowAiAssistants(App& app, const Args& args);
Result FileSave(App& app, const Args& args);
Result ViewZoom(App& app, const Args& args);
Result ViewZoomIn(App& app, const Args& args);
Result ViewZoomOut(App& app, const Args& args);
Result ViewActualSize(App& app, const Args& args);
Result ViewFitWidth(App& app, const Args& args);
Result ViewResetLayout(App& app, const Args& args);
Result PrintPreview(App& app, const Args& args);
Result StartOutputCommand(App& app, bool pdf, bool allListed, bool booklet);
Result SpellingCheck(App& app, const Args& args);
Result SpellingUpdate(App& app, const Args& args);
Result WindowManager(App& app, const Args& args);
Result WindowAssessment(App& app, const Args& args);
Result WindowBatchScribe(App& app, const Args& args);
Result WindowPalette(App& app, const Args& args);
Result WindowHistory(App& app, const Args& args);

// Pupils (pupil_commands.cpp)
Result PupilNext(App& app, const Args& args);
Result PupilPrevious(App& app, const Args& args);
Result PupilSelect(App& app, const Args& args);
Result PupilAdd(App& app, const Args& args);
Result PupilEdit(App& app, const Args& args);

// Sections (section_commands.cpp)
Result SectionAssess(App& app, const Args& args);
Result SectionResult(App& app, const Args& args);
Result SectionSize(App& app, const Args& args);
Result SectionSetText(App& app, const Args& args);
Result SectionAppend(App& app, const Args& args);
Result SectionGrid(App& app, const Args& args);
Result SectionGrade(App& app, const Args& args);

// Statements, favourites, BatchScribe (statement_commands.cpp)
Result StatementInsert(App& app, const Args& args);
Result BatchScribeWrite(App& app, const Args& args);
Result FavouriteAdd(App& app, const Args& args);
Result FavouriteRemove(App& app, const Args& args);

// Undo and redo (undo_commands.cpp)
Result EditUndo(App& app, const Args& args);
Result EditRedo(App& app, const Args& args);

// Information, theme, own words (info_commands.cpp)
Result InfoClass(App& app, const Args& args);
Result InfoPupil(App& app, const Args& args);
Result InfoReport(App& app, const Args& args);
Result InfoCommands(App& app, const Args& args);
Result ViewTheme(App& app, const Args& args);
Result SpellingAddWord(App& app, const Args& args);

/// The result of a command that couldn't do what it was asked.
inline Result Fail(std::string message)
{
    return Result { false, std::move(message) };
}

/// A whole number read from the settings, rounded halves away from zero.
int WholeArg(const Args& args, const std::string& name);

}
