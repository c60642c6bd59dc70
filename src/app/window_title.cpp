#include "app/window_title.h"

#include "app/app.h"
#include "app/release.h"
#include "app/host.h"

namespace qm {

void UpdateWindowTitle(App& app)
{
    // While a tutorial video is being made the title tells how far it has got.
    if (app.video.making)
        return;
    std::string title = std::string("Slatewise (release ") + kReleaseText + ")";
    if (app.screen == 4)
        title += " - " + app.school.code + " - Logged in as " + app.userName;
    if (app.startOptions.guest)
        title += " - tutorial window (nothing here is kept)";
    if (title == app.windowTitle)
        return;
    app.windowTitle = title;
    if (app.host)
        app.host->SetTitle(title);
}

}
