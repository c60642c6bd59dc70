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
    Post([this, pdf, allListed, booklet] {
        OutputRequest request = MakeOutputRequest(allListed);
        request.mode = pdf ? 0 : 1;
        request.booklet = booklet;
        outputRequest = std::move(request);
    });
}

}
