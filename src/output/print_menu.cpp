// The toolbar's Print menu (preview, print, booklets and the printing options) and the PDF
// entries at the top of the Backups menu. The booklet and pages items only ask for their
// popups: a popup can't be opened from inside the menu's own window, so the popup's drawing
// opens it in the same or the next frame.

#include "app/app.h"
#include "app/icon_font.h"
#include "app/ui_helpers.h"

#include <imgui.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace qm {

namespace {

// A printing option as a check item, saved at once when flipped (the tutorial window saves
// nothing).
void OptionItem(App& app, const char* label, bool& value, const char* tip)
{
    // MenuItem gets the value by copy, just to draw the tick, and returns true in the frame of the
    // click, so the flip has to be made here. `value` refers to the setting itself, so the next
    // frame's tick shows the new state.
    if (ImGui::MenuItem(label, nullptr, value)) {
        value = !value;
        app.SaveSettings();
    }
    // Outside the `if`, so that the tip is offered in frames without a click too.
    ui::HoverTip(tip);
}

}

// Runs afresh in each frame the menu is drawn. The preview and print items just note a command
// name, which is run once at the end; the booklet and pages items leave a request in members for
// their popups; the options change the settings on the spot.
void App::DrawPrintMenu()
{
    const size_t chosen = SelectedPupils().size();
    std::string command;

    if (ui::MenuItemWithIcon(icon::kEye, "Preview"))
        command = "print.preview";

    // ImGui takes an item's id from "###" onwards and doesn't show that part. With 3 pupils chosen
    // the item reads "Print selected (3 pupils)", and its id stays the same when the count goes to
    // 4. With none or one chosen the plain label is used.
    const std::string printSelected = chosen >= 2
        ? "Print selected (" + std::to_string(chosen) + " pupils)###Print selected"
        : std::string("Print selected");
    if (ui::MenuItemWithIcon(icon::kPrinter, printSelected.c_str(), "Ctrl+P"))
        command = "print.pupil";
    if (ui::MenuItemWithIcon(nullptr, "Print all listed"))
        command = "print.all";

    ImGui::Separator();
    static const char* kBookletTip = "Each pupil's report as a folded booklet: two pages on each side of a sheet.";
    const std::string bookletSelected = chosen >= 2
        ? "Booklet selected (" + std::to_string(chosen) + " pupils)###Booklet selected"
        : std::string("Booklet selected");
    if (ui::MenuItemWithIcon(icon::kBookOpen, bookletSelected.c_str())) {
        // Both booklet items set both fields, so the scope left by an earlier choice can't carry
        // over into this request.
        bookletPopup.open = 1;
        bookletPopup.allListed = 0;
    }
    ui::HoverTip(kBookletTip);
    if (ui::MenuItemWithIcon(nullptr, "Booklet all listed")) {
        bookletPopup.open = 1;
        bookletPopup.allListed = 1;
    }
    ui::HoverTip(kBookletTip);

    ImGui::Separator();
    OptionItem(*this, "Leave out empty subjects", settings.print_skip_blank,
        "Subjects with nothing written (and no minimum height) aren't printed.");
    OptionItem(*this, "Spare blank page for odd pages", settings.print_spare_blank,
        "For printing on both sides: each pupil starts on a new sheet.");
    OptionItem(*this, "Print each pupil's copies", settings.print_copies,
        "A pupil whose details ask for more than one copy (parents living apart, say) is printed that many times, "
        "each copy its own print job. Off: one copy of everyone.");
    OptionItem(*this, "Turn landscape pages onto portrait paper", settings.print_rotate_landscape,
        "Landscape reports are turned a quarter, every other page the other way, so they read the right way up when "
        "printed on both sides. Off: the printer is asked for landscape paper.");

    ImGui::Separator();
    // The label carries the current choice: a setting of "1,3" reads "Pages: 1,3...", an empty one
    // "Pages: all...".
    const std::string pages = settings.print_pages.empty() ? std::string("Pages: all...")
                                                           : "Pages: " + settings.print_pages + "...";
    if (ImGui::MenuItem(pages.c_str())) {
        pagesPopupRequested = true;
        // One byte is kept for the terminator, and longer text is cut to fit. `sizeof` gives the
        // capacity only while pagesBuffer is a char array; with a pointer it would give the
        // pointer's size.
        const size_t length = std::min(settings.print_pages.size(), sizeof pagesBuffer - 1);
        std::memcpy(pagesBuffer, settings.print_pages.data(), length);
        // memcpy adds no terminator. For an empty setting the length is 0 and this write alone
        // clears what the buffer held before.
        pagesBuffer[length] = '\0';
    }
    ui::HoverTip("Which pages to print or save, and in what order. Applies to every pupil.");

    // Run after the items: a command may open a window or change the pupils.
    if (!command.empty())
        RunCommand(command, {});
}

// The two report items go through a command name run at the end, as in DrawPrintMenu, while the
// Word items call their methods directly from inside the menu.
void App::DrawPdfMenu()
{
    const size_t chosen = SelectedPupils().size();
    std::string command;

    const std::string selected = chosen >= 2
        ? "Report as PDF (" + std::to_string(chosen) + " selected)###Report as PDF (selected)"
        : std::string("Report as PDF (selected)");
    if (ui::MenuItemWithIcon(icon::kFileText, selected.c_str()))
        command = "pdf.pupil";
    if (ui::MenuItemWithIcon(nullptr, "Report as PDF (all listed)"))
        command = "pdf.all";

    // EndMenu belongs inside this block: ImGui wants it only when BeginMenu returned true.
    if (ImGui::BeginMenu("PDF options")) {
        struct Quality {
            const char* label;
            int dpi;
        };
        // At 25.4 mm to the inch these are 5, 10 and 20 pixels per millimetre, so a page 210 mm
        // wide comes to 1050, 2100 or 4200 pixels across. Each step up has four times the pixels.
        static const Quality kQualities[] = { { "Draft (127 dpi)", 127 }, { "Good (254 dpi)", 254 }, { "Best (508 dpi)", 508 } };
        for (const Quality& quality : kQualities) {
            // The three items act as one choice, because the tick comes from comparing the stored
            // value. A stored dpi that isn't in the table ticks none of them and is kept until one
            // is picked.
            if (ImGui::MenuItem(quality.label, nullptr, settings.pdf_dpi == quality.dpi)) {
                settings.pdf_dpi = quality.dpi;
                SaveSettings();
            }
        }
        ImGui::Separator();
        OptionItem(*this, "Smaller files (photocopy quality)", settings.pdf_jpeg, nullptr);
        OptionItem(*this, "One file for each pupil", settings.pdf_per_pupil,
            "All listed: a PDF for each pupil, named \"UPN - Name - Report\". Off: one PDF with a bookmark for each pupil.");
        OptionItem(*this, "Open the file afterwards (PDF and Word)", settings.pdf_open, nullptr);
        ImGui::EndMenu();
    }

    // Word: the reports as RTF, and the fill-in of the school's own RTF document. Each call
    // posts its dialogs to the next frame.
    ImGui::Separator();
    static const char* kExportTip = "Each report's titles and text, ready to edit in Word, saved as RTF.";
    static const char* kMergeTip = "Fills in your own RTF document for each pupil: [forename], [he/she], [attended]... and a "
                                   "subject's name,\nsuch as [English], for that subject's text. One document for each pupil.";
    // The first argument is true for all listed pupils and false for the selected ones; the second
    // asks for a document each instead of one for all.
    if (ui::MenuItemWithIcon(icon::kFileText, "Text to Word (selected)"))
        WordExport(false, false);
    ui::HoverTip(kExportTip);
    if (ui::MenuItemWithIcon(nullptr, "Text to Word (all listed, one document)"))
        WordExport(true, false);
    ui::HoverTip(kExportTip);
    if (ui::MenuItemWithIcon(nullptr, "Text to Word (all listed, a document each)"))
        WordExport(true, true);
    ui::HoverTip(kExportTip);
    // The argument has the same meaning as WordExport's first: false for the selected pupils, true
    // for all listed.
    if (ui::MenuItemWithIcon(nullptr, "Merge with RTF (selected)..."))
        WordMerge(false);
    ui::HoverTip(kMergeTip);
    if (ui::MenuItemWithIcon(nullptr, "Merge with RTF (all listed)..."))
        WordMerge(true);
    ui::HoverTip(kMergeTip);

    // Still empty unless a report item was clicked in this frame.
    if (!command.empty())
        RunCommand(command, {});
}

}
