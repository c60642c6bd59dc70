// Starting a print or PDF run: who prints, and the request the next frame takes up.
//
// FIXME: the output job itself (layout, the printer dialog, PDF files) comes with the output
// subsystem; the request waits in outputRequest until then.

#include "app/app.h"

namespace qm {

void App::StartOutput(bool pdf, bool allListed, bool booklet)
{
    if (outputRunning) {
        ShowStatus("Wait for the printing or PDF that's going now (or stop it).");
        return;
    }
    if (openClass.PupilCount() == 0) {
        ShowStatus("There's no one to print.");
        return;
    }
    OutputRequest request;
    request.pdf = pdf;
    request.allListed = allListed;
    request.booklet = booklet;
    request.pupils = allListed ? PupilOrder() : SelectedPupils();
    Post([this, request = std::move(request)] { outputRequest = request; });
}

}
