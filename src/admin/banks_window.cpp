// The administrator's "Statement banks" window: which banks the school's teachers are
// offered. The window edits a working copy of the school's bank list; offering and taking
// away change only that copy, and nothing reaches the school server until Save's reply is ok.

#include "app/app.h"

#include "app/host.h"
#include "app/ui_helpers.h"
#include "foundation/text.h"
#include "text/bank_list.h"
#include "writing/banner.h"

#include <imgui.h>

#include <algorithm>
#include <cfloat>

namespace qm {

namespace {

// Marks the offered banks that are on the list in their own right, added or combining others, as
// against those offered because a subject uses them.
const ImVec4 kListedColour(0.2f, 0.6f, 0.35f, 1.0f);
const ImVec4 kErrorColour(0.85f, 0.2f, 0.2f, 1.0f);

// The names of the banks on this computer that aren't offered, one per name ignoring letter
// case, sorted.
std::vector<std::string> NotOfferedNames(const BankFiles& files, const std::vector<BankListEntry>& offered)
{
    std::vector<std::string> names;
    // Holds lower-case names of two sorts: the banks already offered, and those taken into the
    // result so far. One lookup thus drops both offered banks and repeats. If the names come
    // through BankListName as they are, "French" offered and the files "french", "Maths" and
    // "MATHS" leave just "Maths", the first spelling met.
    std::vector<std::string> seen;
    for (const BankListEntry& entry : offered)
        seen.push_back(ToLower(entry.name));
    for (const banks::Bank& bank : files.banks) {
        const std::string name = BankListName(bank.subject);
        const std::string lower = ToLower(name);
        if (name.empty() || std::find(seen.begin(), seen.end(), lower) != seen.end())
            continue;
        seen.push_back(lower);
        names.push_back(name);
    }
    // CompareNoCase serves as the less-than test, so capitals don't sort ahead of small letters.
    std::stable_sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) { return CompareNoCase(a, b); });
    return names;
}

}

void App::OpenBanksAdmin()
{
    // Asking again while the window is open must not replace the working copy, which may hold
    // unsaved changes.
    if (banksWindow.open)
        return;
    // A fresh state also clears the last message, both choices and the placed flag, so each
    // opening is centred anew.
    banksWindow = BanksWindowState {};
    banksWindow.text = schoolRecord.details.banks;
    banksWindow.open = true;
}

void App::SaveBankList()
{
    // One save at a time; the flag is cleared when the reply comes, whether it is good or bad.
    if (banksWindow.saving)
        return;
    legacy::Request request = legacy::MakeRequest(credentials);
    request.Add("banks", legacy::Base64Url(banksWindow.text));
    // Set before the request goes out, so that the reply's handler is the last to write it.
    banksWindow.saving = true;
    if (!client)
        ConfigureClient();
    // The handler keeps its own copy of the text that was sent, since the working copy can still
    // be edited during the request. On success that copy becomes the school's list, so later edits
    // still differ from it and Save stays available for them. On failure the school's list is left
    // as it was.
    client->Send("updatedetails", request.Body(), true, [this, sent = banksWindow.text](const legacy::Reply& reply) {
        banksWindow.saving = false;
        if (reply.ok) {
            schoolRecord.details.banks = sent;
            banksWindow.message = "Saved.";
        } else {
            banksWindow.message = "It wasn't saved: " + reply.error;
        }
    });
}

void App::DrawBanksAdmin()
{
    BanksWindowState& state = banksWindow;
    if (!state.open)
        return;
    // Checked in every frame, so losing the administrator's role closes a window that is already
    // open.
    if (!IsAdministrator()) {
        state.open = false;
        return;
    }
    const float unit = host ? host->DpiScale() : 1.0f;
    const ImGuiStyle& style = ImGui::GetStyle();
    const float buttonWidth = 110.0f * unit;
    // Position and size are forced in the first frame of an opening only; after that the user can
    // move and resize the window.
    if (!state.placed) {
        const ImGuiViewport* viewport = ImGui::GetMainViewport();
        ImGui::SetNextWindowPos(viewport->GetWorkCenter(), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
        ImGui::SetNextWindowSize(ImVec2(std::min(viewport->WorkSize.x * 0.95f, 860.0f * unit),
                                     std::min(viewport->WorkSize.y * 0.92f, 600.0f * unit)),
            ImGuiCond_Always);
        state.placed = true;
    }
    // Room for two buttons side by side with their margins, but never below 560 scaled units.
    const float minWidth = std::max(560.0f * unit,
        2 * buttonWidth + style.ItemSpacing.x + 2 * style.WindowPadding.x + style.ScrollbarSize);
    ImGui::SetNextWindowSizeConstraints(ImVec2(minWidth, 360.0f * unit), ImVec2(FLT_MAX, FLT_MAX));
    // Only panels begun through the dock layer dock, so the window never docks.
    bool open = true;
    const bool shown = ImGui::Begin("Statement banks###adm_banks", &open, ImGuiWindowFlags_NoCollapse);
    // Nothing is drawn in this case, but End is still owed, and a click on the cross must still be
    // taken over.
    if (!shown) {
        ImGui::End();
        state.open = open;
        return;
    }
    DrawBanner("banks", "Statement banks");

    // Both lists are worked out from the working copy in every frame, so a bank moved across shows
    // up in the next frame with no list to keep in step.
    const std::vector<BankListEntry> offered = ParseBankList(state.text, schoolRecord.subjects);
    const std::vector<std::string> available = NotOfferedNames(bankFiles, offered);
    // The choices are positions, and a list may have become shorter since the last frame.
    // Resetting to -1 keeps the buttons below from reading past its end.
    if (state.chosenOffered >= int(offered.size()))
        state.chosenOffered = -1;
    if (state.chosenAvailable >= int(available.size()))
        state.chosenAvailable = -1;

    const float width = ImGui::GetContentRegionAvail().x;
    // Four buttons of 110 units make 440, and the rest allows for spacing. With a spacing of 8 at
    // scale 1 the limit is 480: below it Save and Close go on a row of their own, which is the
    // third row reserved here.
    const bool narrow = width < 440.0f * unit + 5 * style.ItemSpacing.x;
    const int controlRows = narrow ? 3 : 2;
    const float below = controlRows * ImGui::GetFrameHeightWithSpacing() + style.ItemSpacing.y;
    // In a low window the panes keep a height of three frames instead of shrinking to nothing.
    const float paneHeight = std::max(ImGui::GetContentRegionAvail().y - below, ImGui::GetFrameHeight() * 3);
    const float leftWidth = width * 0.5f - style.ItemSpacing.x * 0.5f;

    // What the panes ask for is done after both are drawn, on the lists they were drawn from.
    std::string changed;
    bool change = false;

    ImGui::BeginChild("##included", ImVec2(leftWidth, paneHeight), true);
    ImGui::Text("Offered to teachers (%d)", int(offered.size()));
    ImGui::Separator();
    for (size_t i = 0; i < offered.size(); ++i) {
        const BankListEntry& entry = offered[i];
        std::string label = entry.name;
        if (entry.kind == 1)
            label += "  (combines " + entry.combines + ")";
        else if (entry.kind == 0)
            label += "  (added)";
        // The position after "##" isn't shown; it gives every row its own id, even where two
        // labels read the same.
        label += "##i" + std::to_string(i);
        // The same test decides the pop after the row. Both see the same entry, because the list
        // isn't changed while it is drawn, so push and pop stay paired.
        if (entry.kind != 2)
            ImGui::PushStyleColor(ImGuiCol_Text, kListedColour);
        if (ImGui::Selectable(label.c_str(), state.chosenOffered == int(i), ImGuiSelectableFlags_AllowDoubleClick)) {
            state.chosenOffered = int(i);
            if (ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left)) {
                // Only the new text is worked out here; the working copy takes it over after End.
                // The choice is dropped because the positions shift once the bank is gone.
                changed = BankListTakeAway(state.text, entry);
                change = true;
                state.chosenOffered = -1;
            }
        }
        if (entry.kind != 2)
            ImGui::PopStyleColor();
        else
            ui::HoverTip("A subject uses this bank. Taking it away hides it from teachers even so.");
    }
    ImGui::EndChild();

    ImGui::SameLine();
    ImGui::BeginChild("##available", ImVec2(0.0f, paneHeight), true);
    ImGui::Text("Not offered (%d)", int(available.size()));
    ImGui::Separator();
    if (available.empty())
        ImGui::TextDisabled("Every bank on this computer is offered.");
    for (size_t i = 0; i < available.size(); ++i) {
        const std::string label = available[i] + "##a" + std::to_string(i);
        if (ImGui::Selectable(label.c_str(), state.chosenAvailable == int(i), ImGuiSelectableFlags_AllowDoubleClick)) {
            state.chosenAvailable = int(i);
            if (ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left)) {
                changed = BankListOffer(state.text, available[i]);
                change = true;
                state.chosenAvailable = -1;
            }
        }
    }
    ImGui::EndChild();

    // The start of the message decides its look: "Saved." is plain, while "It wasn't saved: " with
    // the server's reason is red.
    if (state.message.rfind("Saved", 0) == 0)
        ImGui::TextUnformatted(state.message.c_str());
    else if (!state.message.empty())
        ImGui::TextColored(kErrorColour, "%s", state.message.c_str());
    else
        ImGui::TextUnformatted("Double-click a bank to move it across. Banks a subject uses are offered unless you take them away.");
    ImGui::Separator();

    ImGui::BeginDisabled(state.chosenAvailable < 0);
    // The check on the choice is repeated beside the disabled state because the index is turned
    // into an unsigned one, where -1 would become a huge number.
    if (ImGui::Button("Offer", ImVec2(buttonWidth, 0.0f)) && state.chosenAvailable >= 0) {
        changed = BankListOffer(state.text, available[size_t(state.chosenAvailable)]);
        change = true;
        state.chosenAvailable = -1;
    }
    ImGui::EndDisabled();
    ImGui::SameLine();
    ImGui::BeginDisabled(state.chosenOffered < 0);
    if (ImGui::Button("Take away", ImVec2(buttonWidth, 0.0f)) && state.chosenOffered >= 0) {
        changed = BankListTakeAway(state.text, offered[size_t(state.chosenOffered)]);
        change = true;
        state.chosenOffered = -1;
    }
    ImGui::EndDisabled();
    if (!narrow) {
        ImGui::SameLine();
        // Pushes Save and Close to the right edge, but never to the left of where the cursor
        // already is, so they can't cover the first two buttons.
        ImGui::SetCursorPosX(std::max(ImGui::GetCursorPosX(),
            ImGui::GetWindowContentRegionMax().x - 2 * buttonWidth - style.ItemSpacing.x));
    }
    // Save is available only while the working copy differs from the school's list; taking a bank
    // away and offering it again may bring the same text back.
    ImGui::BeginDisabled(state.saving || state.text == schoolRecord.details.banks);
    const bool save = ImGui::Button("Save", ImVec2(buttonWidth, 0.0f));
    ImGui::EndDisabled();
    ImGui::SameLine();
    if (ImGui::Button("Close", ImVec2(buttonWidth, 0.0f)))
        open = false;
    ImGui::End();

    // Applied once both lists are finished with, and before the save below, so a save sends the
    // copy as it now stands.
    if (change)
        state.text = changed;
    if (save && !state.saving && state.text != schoolRecord.details.banks)
        SaveBankList();
    // Closing drops unsaved changes without a question.
    state.open = open;
}

}
