// The print dialog and choosing the printer.
#include "platform/print_dialog.h"

#include "platform/cups_library.h"
#include "platform/modal_ui.h"

#include <algorithm>
#include <cstdlib>
#include <cups/cups.h>
#include <imgui.h>

namespace qm::platform {

// The codes the dialog's failures are reported with: no printer at all, and no dialog possible.
static constexpr int kNoPrinter = 4104;
static constexpr int kNoDialog = 65535;

// Both failure codes go through this one sentence, so only the number tells a missing printer
// (4104) from a dialog that couldn't be shown (65535).
static std::string DialogFailure(int code)
{
    return "The print dialog couldn't open (error " + std::to_string(code) + "). Is a printer installed?";
}

// The list is cleared first, so false comes with an empty list. True with an empty list means CUPS
// answered but has no printers, which ChoosePrinter reports as a failure instead of showing the
// dialog.
bool ListPrinters(std::vector<PrinterEntry>& printers)
{
    printers.clear();
    // Test seam: QM_TEST_PRINTER_URI names an IPP printer reached at its own address, listed
    // alone (and as the default) in place of the printers CUPS knows, so that tests print to a
    // virtual printer on a computer without a CUPS server.
    if (const char* uri = std::getenv("QM_TEST_PRINTER_URI"); uri && uri[0]) {
        printers.push_back({ "Test Printer", "", "Test Printer", uri, true });
        return true;
    }
    // Without the printing system's library there is no printing system to list.
    if (!LoadCups())
        return false;
    cups_dest_t* dests = nullptr;
    int count = Cups().cupsGetDests2(CUPS_HTTP_DEFAULT, &dests);
    // No destination and a failed request: nobody answered at CUPS's address.
    if (count == 0 && Cups().cupsLastError() > IPP_STATUS_OK_EVENTS_COMPLETE && Cups().cupsLastError() != IPP_STATUS_ERROR_NOT_FOUND) {
        Cups().cupsFreeDests(count, dests);
        return false;
    }
    // The strings belong to the CUPS array, so each entry copies them before cupsFreeDests
    // releases it.
    for (int i = 0; i < count; i++) {
        PrinterEntry entry;
        entry.name = dests[i].name ? dests[i].name : "";
        entry.instance = dests[i].instance ? dests[i].instance : "";
        const char* info = Cups().cupsGetOption("printer-info", dests[i].num_options, dests[i].options);
        // A description "Office" with instance "draft" is listed as "Office (draft)"; a missing or
        // empty description falls back to the name.
        entry.label = info && info[0] ? info : entry.name;
        if (!entry.instance.empty())
            entry.label += " (" + entry.instance + ")";
        entry.isDefault = dests[i].is_default != 0;
        printers.push_back(std::move(entry));
    }
    Cups().cupsFreeDests(count, dests);
    // A fresh dialog state selects index 0, so moving the default to the front preselects it. The
    // others keep their order: A, B, C with C as default becomes C, A, B.
    std::stable_partition(printers.begin(), printers.end(), [](const PrinterEntry& p) { return p.isDefault; });
    return true;
}

PrinterChoice ChoiceOf(const PrintDialogState& state)
{
    PrinterChoice choice;
    // With an empty list, 0 < 0 fails and the name, instance and address are left as PrinterChoice
    // sets them.
    if (state.selected >= 0 && state.selected < static_cast<int>(state.printers.size())) {
        const PrinterEntry& printer = state.printers[state.selected];
        choice.name = printer.name;
        choice.instance = printer.instance;
        choice.uri = printer.uri;
    }
    choice.copies = std::clamp(state.copies, 1, 999);
    choice.collate = state.collate;
    return choice;
}

// Call this once for each frame with the same state, which carries the selection, the copies and
// the opened flag from one frame to the next.
PrintDialogResult DrawPrintDialog(PrintDialogState& state)
{
    // Dear ImGui takes the identity from the part after ###, so the visible title can change
    // without making it another popup.
    const char* popup = "Print###PrintDialog";
    if (!state.opened) {
        ImGui::OpenPopup(popup);
        state.opened = true;
    }
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(viewport->GetCenter(), ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
    // False means that the popup is no longer open, which counts as cancelling; EndPopup may only
    // follow a true result.
    if (!ImGui::BeginPopupModal(popup, nullptr, ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoSavedSettings))
        return PrintDialogResult::Cancel;

    PrintDialogResult result = PrintDialogResult::Open;
    const bool canPrint = state.cupsRunning && !state.printers.empty();
    // With three printers an index of 7 becomes 2. For an empty list the inner max keeps the upper
    // bound at 0 rather than -1, and canPrint then guards the indexing below.
    state.selected = std::clamp(state.selected, 0, std::max(0, static_cast<int>(state.printers.size()) - 1));

    // Printer
    if (!state.cupsRunning) {
        ImGui::PushTextWrapPos(ImGui::GetFontSize() * 28);
        ImGui::TextUnformatted("The printing service (CUPS) isn't running on this computer, so there is no printer to choose. "
                               "Start it, then try again.");
        ImGui::PopTextWrapPos();
    } else {
        ImGui::SetNextItemWidth(ImGui::GetFontSize() * 20);
        const char* current = canPrint ? state.printers[state.selected].label.c_str() : "";
        if (ImGui::BeginCombo("Printer", current)) {
            for (int i = 0; i < static_cast<int>(state.printers.size()); i++) {
                // The index keeps two printers with the same label apart, as Dear ImGui derives
                // identities from labels.
                ImGui::PushID(i);
                if (ImGui::Selectable(state.printers[i].label.c_str(), i == state.selected))
                    state.selected = i;
                ImGui::PopID();
            }
            ImGui::EndCombo();
        }

        // Copies and pages
        ImGui::SetNextItemWidth(ImGui::GetFontSize() * 8);
        if (ImGui::InputInt("Copies", &state.copies))
            state.copies = std::clamp(state.copies, 1, 999);
        // Collating means nothing for a single copy; the tick is kept while the box is disabled.
        ImGui::BeginDisabled(state.copies < 2);
        ImGui::Checkbox("Collate", &state.collate);
        ImGui::EndDisabled();
        ImGui::Text("Pages: all %d", std::clamp(state.pageCount, 1, 65535));
    }

    // Buttons
    ImGui::Separator();
    ImGui::BeginDisabled(!canPrint);
    bool print = ImGui::Button("Print");
    ImGui::EndDisabled();
    ImGui::SameLine();
    bool cancel = ImGui::Button("Cancel");
    // Enter pressed while the copies field is being edited belongs to that field and must not
    // start printing.
    bool typing = ImGui::GetIO().WantTextInput;
    if (!typing && canPrint && ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Enter), false))
        print = true;
    if (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false))
        cancel = true;
    // Print wins when both are asked for in the same frame.
    if (print && canPrint)
        result = PrintDialogResult::Print;
    else if (cancel)
        result = PrintDialogResult::Cancel;
    if (result != PrintDialogResult::Open)
        ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
    return result;
}

std::unique_ptr<PrintJob> ChoosePrinter(const std::string& firstDocument, int pageCount, std::string& error)
{
    error.clear();
    PrintDialogState state;
    state.pageCount = std::clamp(pageCount, 1, 65535);
    // When CUPS doesn't answer the dialog still opens, to say so, and can only be cancelled.
    state.cupsRunning = ListPrinters(state.printers);
    // A running CUPS without a single printer: as a system without printers, nothing to show.
    if (state.cupsRunning && state.printers.empty()) {
        error = DialogFailure(kNoPrinter);
        return nullptr;
    }
    // Starting from Cancel means that a runner which never calls the frame starts no job.
    PrintDialogResult result = PrintDialogResult::Cancel;
    bool shown = RunModal([&] {
        result = DrawPrintDialog(state);
        return result == PrintDialogResult::Open;
    });
    if (!shown) {
        error = DialogFailure(kNoDialog);
        return nullptr;
    }
    // Null with an empty error tells the caller that this was no failure. A window that goes while
    // the dialog is still Open ends here too.
    if (result != PrintDialogResult::Print)
        return nullptr;
    return CupsPrintJob::Start(ChoiceOf(state), firstDocument, error);
}

}
