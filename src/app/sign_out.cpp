// Signing out: posted to the next frame, after the unsaved sections are saved.

#include "app/app.h"

namespace qm {

void App::SignOut()
{
    Post([this] {
        FlushTyping();
        AfterSaving([this] { FinishSignOut(); });
    });
}

}
