// The two popups of printing: which pages to print, and how to print a booklet. Each is asked
// for by a flag that a menu item sets and opened here, outside the menu's window.

#include "app/app.h"

#include <imgui.h>

#include <cfloat>
#include <string>

namespace qm {

namespace {

// The text of the pages field with every blank taken out.
std::string WithoutBlanks(const char* text)
{
    // Blanks go wherever they stand, so "1 - 3, 5" becomes "1-3,5", and a field of nothing but
    // blanks becomes the empty text that means every page.
    std::string out;
    for (const char* c = text; *c; ++c) {
        if (*c != ' ' && *c != '\t')
            out += *c;
    }
    return out;
}

// A modal popup of a fixed width, as high as its contents, centred on the main viewport.
void PlacePopup(float width)
{
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    // The pivot of one half puts the popup's middle, not its corner, on the viewport's centre. It
    // applies only on appearing, so a popup the user has dragged stays where it was put.
    ImGui::SetNextWindowPos(viewport->GetCenter(), ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
    // Equal least and greatest widths fix the width, while the height may follow the contents.
    ImGui::SetNextWindowSizeConstraints(ImVec2(width, 0), ImVec2(width, FLT_MAX));
}

// Asks about the current window, so it has to be called between a popup's begin and end. Holding
// the key down counts once, as repeats are turned off.
bool EscapePressed()
{
    return ImGui::IsWindowFocused(ImGuiFocusedFlags_RootAndChildWindows)
        && ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false);
}

}

void App::DrawPagesToPrint()
{
    const float dpi = host ? host->DpiScale() : 1.0f;
    const char* kName = "Pages to print";
    // Cleared as it is read, so one request opens the popup once; ImGui keeps it open over the
    // following frames.
    if (pagesPopupRequested) {
        pagesPopupRequested = false;
        ImGui::OpenPopup(kName);
    }
    PlacePopup(460 * dpi);
    if (!ImGui::BeginPopupModal(kName, nullptr, ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoSavedSettings))
        return;

    ImGui::PushTextWrapPos(0.0f);
    ImGui::TextUnformatted("Pages are counted from 0, the first page. Separate them with commas:");
    ImGui::PopTextWrapPos();
    ImGui::BulletText("0   or   1-3   or   3-1 (backwards)");
    ImGui::BulletText("odd  or  even  (before ranges, they pick from them)");
    ImGui::BulletText("blank  for an empty page");
    ImGui::TextDisabled("Empty: every page.");

    // Only on the first frame: asked for on every frame, the focus would never leave the text
    // field.
    if (ImGui::IsWindowAppearing())
        ImGui::SetKeyboardFocusHere();
    ImGui::SetNextItemWidth(-FLT_MIN);
    bool accept = ImGui::InputText("##pages", pagesBuffer, sizeof pagesBuffer, ImGuiInputTextFlags_EnterReturnsTrue);

    const ImVec2 button(130 * dpi, 0);
    // The |= still calls Button when Enter has already accepted, so the button doesn't vanish for
    // that frame.
    accept |= ImGui::Button("OK", button);
    ImGui::SameLine();
    const bool all = ImGui::Button("All pages", button);
    ImGui::SameLine();
    // Button stands first so that it is drawn whether or not Escape is down.
    const bool cancel = ImGui::Button("Cancel", button) || EscapePressed();

    if (accept) {
        settings.print_pages = WithoutBlanks(pagesBuffer);
        SaveSettings();
        ShowStatus(settings.print_pages.empty() ? std::string("Every page will be printed.")
                                                : "Printing pages " + settings.print_pages + ".");
        ImGui::CloseCurrentPopup();
    } else if (all) {
        settings.print_pages.clear();
        SaveSettings();
        ImGui::CloseCurrentPopup();
    } else if (cancel) {
        // Typing has changed only pagesBuffer, so the saved setting stays as it was.
        ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
}

void App::DrawBookletPopup()
{
    const float dpi = host ? host->DpiScale() : 1.0f;
    const char* kName = "Booklet printing";
    if (bookletPopup.open) {
        // Only the request is cleared; allListed has to last until the button is pressed, some
        // frames later.
        bookletPopup.open = 0;
        ImGui::OpenPopup(kName);
    }
    PlacePopup(480 * dpi);
    if (!ImGui::BeginPopupModal(kName, nullptr, ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoSavedSettings))
        return;

    ImGui::PushTextWrapPos(0.0f);
    ImGui::TextUnformatted("Booklet printing puts four pages on each sheet of paper: two on each side, ready to fold.");
    ImGui::PopTextWrapPos();
    ImGui::BulletText("Set the printer to print on both sides (duplex).");
    ImGui::BulletText("If there's a choice, flip the paper on the long edge.");
    ImGui::BulletText("Don't use the printer's own booklet mode.");

    const ImVec2 button(130 * dpi, 0);
    const bool print = ImGui::Button("Print booklet...", button);
    ImGui::SameLine();
    const bool cancel = ImGui::Button("Cancel", button) || EscapePressed();
    // Filled inside the popup but run after EndPopup, so that the command starts outside the
    // popup's window.
    std::string command;
    if (print) {
        command = bookletPopup.allListed ? "print.booklet_all" : "print.booklet";
        ImGui::CloseCurrentPopup();
    } else if (cancel) {
        ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
    if (!command.empty())
        RunCommand(command, {});
}

}
