// The report toolbar above the page view.
//
// FIXME: the toolbar's buttons (text size, pronouns, spelling, the several-pupils switch)
// come with the toolbar; until then it draws nothing and the page view shows one pupil.

#include "app/app.h"

namespace qm {

void App::DrawReportToolbar()
{
}

}
