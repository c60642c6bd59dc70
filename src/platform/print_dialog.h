#pragma once
// The print dialog, drawn with Dear ImGui: the printers CUPS knows, the number of copies and
// collation (left to the printer), and the page count shown but not choosable. When CUPS isn't
// running the dialog says so. qm::platform::ChoosePrinter shows it and starts the job.

#include "platform/cups_print_job.h"
#include "platform/print_job.h"

#include <memory>
#include <string>
#include <vector>

namespace qm::platform {

/// One printer as the dialog lists it.
struct PrinterEntry {
    std::string name;     // the destination's name
    std::string instance; // empty for the main one
    std::string label;    // what the dialog shows: its description, else its name
    std::string uri;      // set for a printer reached at its own address
    bool isDefault = false;
};

struct PrintDialogState {
    std::vector<PrinterEntry> printers;
    bool cupsRunning = true; // false: CUPS didn't answer, so there is nothing to choose
    int selected = 0;        // index into printers
    int copies = 1;          // 1 to 999
    bool collate = true;
    int pageCount = 1;       // 1 to 65,535, shown only
    bool opened = false;     // the popup was opened
};

enum class PrintDialogResult { Open, Print, Cancel };

/// The printers CUPS lists, the default first. False when CUPS doesn't answer.
[[nodiscard]] bool ListPrinters(std::vector<PrinterEntry>& printers);

/// Draws the dialog for one frame (a modal popup in the current Dear ImGui frame); Print or
/// Cancel once the person has decided (Enter prints, Escape cancels).
[[nodiscard]] PrintDialogResult DrawPrintDialog(PrintDialogState& state);

/// The printer and settings chosen in `state`.
[[nodiscard]] PrinterChoice ChoiceOf(const PrintDialogState& state);

/// Shows the print dialog and returns a job whose first document, `firstDocument`, is started;
/// or null with `error` empty (cancelled) or set to a sentence ready to show. `pageCount` is
/// shown in the dialog, held to 1 to 65,535.
[[nodiscard]] std::unique_ptr<PrintJob> ChoosePrinter(const std::string& firstDocument, int pageCount, std::string& error);

}
