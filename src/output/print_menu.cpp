// The Print menu and the PDF items at the top of the Backups menu.
//
// FIXME: the menus' own items (preview, booklets, the e-mail and Word items) come with the
// output subsystem; until then they list its commands.

#include "app/app.h"
#include "app/icon_font.h"
#include "app/menus.h"

namespace qm {

void App::DrawPrintMenu()
{
    DrawCommandMenuItems(*this, "print.", icon::kPrinter);
}

void App::DrawPdfMenu()
{
    DrawCommandMenuItems(*this, "pdf.", icon::kFileText);
}

}
