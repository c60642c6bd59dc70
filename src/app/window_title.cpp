#include "app/window_title.h"

#include "app/app.h"
#include "app/host.h"

namespace qm {

void UpdateWindowTitle(App& app)
{
    std::string title = "Slatewise (release 0.1.0)";
    // FIXME: once a teacher can sign in, the title adds the school's code and the teacher's name.
    if (app.startOptions.guest)
        title += " - tutorial window (nothing here is kept)";
    if (title == app.windowTitle)
        return;
    app.windowTitle = title;
    if (app.host)
        app.host->SetTitle(title);
}

}
