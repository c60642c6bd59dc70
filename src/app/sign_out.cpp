// Signing out: posted to the next frame, after the unsaved sections are saved. Signing out
// also forgets the demonstration teacher chosen by the start options, so that the program
// ends on the sign-in screen rather than in the demonstration school again.

#include "app/app.h"

namespace qm {

void App::SignOut()
{
    Post([this] {
        FlushTyping();
        AfterSaving([this] {
            ResetAfterSignOut();
            // The session's pictures go with it; their sealed copies stay for the next sign-in.
            ClearPictures();
            // The layout windows close, and what was being designed goes with the school.
            layoutsWindow = LayoutsWindowState {};
            layoutDraft = LayoutDraft {};
            layoutClipboard = LayoutClipboard {};
            pendingTemplate = PendingTemplate {};
            // The Word template window closes; a reply of its chain still out finds it replaced.
            const auto chain = wordTemplateWindow.chain + 1;
            wordTemplateWindow = WordTemplateWindowState {};
            wordTemplateWindow.chain = chain;
            // The page settings window closes too, and a save of it that was under way is over:
            // the stopped client brings no reply to end it. Which fonts show a sample is kept
            // for the run.
            styleWindow.open = false;
            styleWindow.saving = false;
            styleWindow.error.clear();
            signInTeacher = -1;
        });
    });
}

}
