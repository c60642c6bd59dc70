#pragma once
// The three popups of saving (a conflict with another teacher's save, a close request while
// changes wait, a failed save that an action waits for): their texts and what their buttons
// do, apart from the drawing (App::DrawConflictPopup, App::DrawCloseUnsavedPopup and
// App::DrawNotSavedPopup in saving_popups.cpp), so that the buttons' effects can be had
// without a click.

#include <string>

namespace qm {

class App;

/// The buttons of "Close the program?".
enum class CloseChoice {
    CloseNow,    // keep the changes on this computer and close
    KeepWaiting, // hide the popup for another 8 seconds
    DontClose,   // the close is dropped (also the Escape key)
};

/// The buttons of "Not saved".
enum class NotSavedChoice {
    TryAgain,
    KeepForLater, // keep the changes on this computer and let the waiting action run
    Cancel,       // the waiting action is dropped
};

/// Does what the close popup's button does (the popup itself closes at its next frame).
void ChooseInClosePopup(App& app, CloseChoice choice);
/// Does what the "Not saved" popup's button does.
void ChooseInNotSavedPopup(App& app, NotSavedChoice choice);

/// The number of changed sections of the open class that wait to be sent.
[[nodiscard]] int CountUnsavedSections(const App& app);

/// The conflict popup's question: who changed which pupil's section.
[[nodiscard]] std::string ConflictQuestionText(const App& app);
/// The close popup's reason why the changes haven't reached the server.
[[nodiscard]] std::string CloseReasonText(const App& app);
/// The close popup's two lines for `count` changes and `reason`.
[[nodiscard]] std::string CloseSummaryText(int count, const std::string& reason);
[[nodiscard]] std::string CloseAdviceText(int count);
/// The "Not saved" popup's text for `count` changes that failed with `error`.
[[nodiscard]] std::string NotSavedText(int count, const std::string& error);

}
