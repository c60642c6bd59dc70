#pragma once
// Every word the program says to an AI when it asks for writing: the system prompt sent with
// each writing request, the prompts of a rewrite, of fitting a text to the teacher's
// assessment, of new text, of several versions and of a whole report, the assessment put in
// words, and the built-in words offered for new text. Plain functions of their inputs; the
// callers hide pupils' names in what they pass. Pure logic: no ImGui, no qm::App.

#include "page/grades.h"

#include <string>
#include <string_view>
#include <vector>

namespace qm::ai {

/// The system prompt of every AI writing request.
[[nodiscard]] const std::string& WritingSystemPrompt();

/// "boy" for gender 0, "girl" for 1, "pupil" for anything else.
[[nodiscard]] std::string_view PupilNoun(int gender);

/// True when the title, trimmed and lower-cased, begins with "next steps".
[[nodiscard]] bool IsNextSteps(std::string_view title);

/// " The teacher's assessment of the pupil in this subject: " + words + " Keep what you write
/// consistent with it.", or empty for empty words.
[[nodiscard]] std::string AssessmentClause(std::string_view words);

/// A rewrite of `text` in the way `action` says ("more formal").
[[nodiscard]] std::string RewritePrompt(std::string_view action, std::string_view title, std::string_view assessment,
                                        std::string_view text);

/// Fitting `text` to the teacher's assessment, or writing one from it when the text is blank.
[[nodiscard]] std::string FitAttainmentPrompt(std::string_view text, std::string_view title, int gender,
                                              std::string_view assessment);

/// New text about a pupil described by one of the words of NewTextWords.
[[nodiscard]] std::string NewTextPrompt(std::string_view word, std::string_view title, int gender,
                                        std::string_view assessment);

/// `count` versions of `text`, one per pupil, with each pupil's assessment words.
[[nodiscard]] std::string VersionsPrompt(std::string_view text, int count, std::string_view title,
                                         const std::vector<std::string>& assessments);

/// One section of a whole-report request.
struct WholeReportItem {
    int number = 0;         // from 1
    std::string title;
    std::string assessment; // the assessment in words
    std::string text;       // what the section holds
    int fewestWords = 0;    // 0 for none
    int mostWords = 0;      // 0 for none
    bool write = false;     // the AI is to write this section
};

/// The request for a whole report of a pupil of `gender`.
[[nodiscard]] std::string WholeReportPrompt(int gender, const std::vector<WholeReportItem>& items);

/// The assessment in words: the level (-1 none, 0 below, 1 at, 2 above), each grade column's
/// choice from the section's grade text, and the teacher's note, as "; "-joined phrases with a
/// full stop; empty when there is nothing.
[[nodiscard]] std::string AssessmentWords(int level, std::string_view note, std::string_view gradeText,
                                          const std::vector<page::Grade>& columns);

/// The fourteen words offered for new text, built once.
[[nodiscard]] const std::vector<std::string>& NewTextWords();

}
