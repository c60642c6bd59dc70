// The section's Edit menu.

#include "app/app.h"

namespace qm {

void App::DrawEditMenu() {}
void App::DrawSectionMenus() {}

}
