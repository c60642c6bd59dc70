// The "AI assistants" window: the teacher's own AI accounts (name, provider, model, address,
// key, prices), testing one and refreshing its model list, and the settings every account
// shares. Keys go to the desktop's keyring (or, without one, the sealed credentials.dat) and
// are never shown; whether one is stored is kept rather than asked of the keyring each frame.

#include "ai/ai_accounts.h"
#include "ai/school_ai.h"
#include "app/app.h"
#include "app/imgui_compat.h"
#include "app/ui_helpers.h"
#include "commands/main_commands.h"
#include "foundation/text.h"
#include "platform/credentials.h"
#include "tutorial/uimap.h"
#include "writing/banner.h"
#include "writing/window_helpers.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <string>

namespace qm {

namespace commands {

// Only sets state: the window itself is drawn by App::DrawAiAccounts, which returns at once while
// `open` is false.
Result WindowAiAssistants(App& app, const Args&)
{
    // A key left half typed at an earlier opening must not reappear in the field.
    WipeText(app.aiAccounts.keyField);
    app.aiAccounts.open = true;
    // FindWindowByName reads the current ImGui context, so it can't be called without one.
    if (ImGui::GetCurrentContext()) {
        // ImGui takes a window's ID from "###aiaccounts" on, so that part must stay equal to the
        // one given to Begin in DrawAiAccounts. A window that hasn't been drawn yet isn't found,
        // and setting `open` is then enough.
        if (ImGuiWindow* window = ImGui::FindWindowByName("AI assistants###aiaccounts"))
            ImGui::FocusWindow(window);
    }
    return Result {};
}

}

namespace {

const ImVec4 kGreen(0.2f, 0.5f, 0.3f, 1.0f);
const ImVec4 kOrange(220 / 255.0f, 120 / 255.0f, 40 / 255.0f, 1.0f);

// Starts a row of the details: the text is lowered to line up with a framed field, and SameLine
// puts the next item at `column`. The caller must draw the field straight after it.
void RowLabel(const char* text, float column)
{
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted(text);
    ImGui::SameLine(column);
}

}

// Draws the window for one frame and applies what was done in it. The fields edit a local copy of
// the accounts, and each edit sets `changed`; the copy is saved once, after End. Keys don't take
// that way: Store, Forget, Remove and a rename act on the credential store at once. Work on a
// provider's models is handed to Post with the account's name, because the copy is gone when this
// returns.
void App::DrawAiAccounts()
{
    AiAccountsState& w = aiAccounts;
    if (!w.open)
        return;
    const float s = host ? host->DpiScale() : 1.0f;
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    // The size wanted at the current scale, but no more than 95% of the work area's width and 92%
    // of its height. With a scale of 1 and a work area 800 wide, that is 760 rather than 820.
    const float width = std::min(820 * s, 0.95f * viewport->WorkSize.x);
    const float height = std::min(600 * s, 0.92f * viewport->WorkSize.y);
    // With ImGuiCond_Appearing the place and size are set only when the window appears, so moving
    // or resizing it afterwards isn't undone by the next frame.
    ImGui::SetNextWindowPos(viewport->GetCenter(), ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
    ImGui::SetNextWindowSize(ImVec2(width, height), ImGuiCond_Appearing);
    const float button = 110 * s;
    // The width the bottom row needs: three buttons as wide as their labels with padding on both
    // sides (hence 6), Close at its fixed width, the gaps between them with one to spare, and the
    // window's own padding. A button added to that row must be counted here.
    const float bottomButtons = ImGui::CalcTextSize("Add").x + ImGui::CalcTextSize("Remove").x
        + ImGui::CalcTextSize("Make default").x + ImGui::GetStyle().FramePadding.x * 6 + button
        + ImGui::GetStyle().ItemSpacing.x * 4 + ImGui::GetStyle().WindowPadding.x * 2;
    // The least size wins over the one asked for above: on a work area 500 wide at scale 1, the
    // width of 475 is raised to at least 560.
    ImGui::SetNextWindowSizeConstraints(ImVec2(std::max(560 * s, bottomButtons), 440 * s), ImVec2(FLT_MAX, FLT_MAX));
    // End is due even when Begin returns false, as it does for a window that needs no drawing. The
    // title bar's close button clears `w.open`, which stops the drawing from the next frame on.
    if (!ImGui::Begin("AI assistants###aiaccounts", &w.open, ImGuiWindowFlags_NoCollapse)) {
        ImGui::End();
        return;
    }
    DrawBanner("ai", "AI accounts");

    const ai::SchoolAi& school = SchoolAiSettings();
    // 1. A school that keeps teachers to its own account.
    if (!IsAdministrator() && !school.ownAllowed) {
        ImGui::TextWrapped("The school uses its own AI account, set up by the administrator (Admin > School AI), and teachers can't add their own.");
        if (ImGui::Button("Close", ImVec2(button, 0)))
            w.open = false;
        // This leaves before the teacher's own accounts are read, so nothing is changed or saved
        // on this path.
        ImGui::End();
        return;
    }
    // 2. The school's account.
    if (school.usable)
        ImGui::TextColored(kGreen, "The school's AI account (%s) is set up for you; you can add your own as well.",
            ai::ProviderDisplayName(school.account.provider));

    // The working copy for this frame. An edit that doesn't set `changed` is lost when the
    // function returns.
    std::vector<ai::Account> accounts = OwnAiAccounts();
    bool changed = false;
    // The list may be shorter than when the selection was made: 2 with two accounts left becomes
    // 1, and with none left it becomes -1, which means nothing is selected.
    if (w.selected >= int(accounts.size()))
        w.selected = accounts.empty() ? -1 : int(accounts.size()) - 1;

    // Room for two rows of buttons under the scrolling part, as Close moves to a second row when
    // the first is too narrow. The negative height below means "all but this much".
    const float foot = ImGui::GetFrameHeightWithSpacing() * 2;
    ImGui::BeginChild("##accounts", ImVec2(0, -foot));
    ImGui::TextWrapped("The assistant uses your own account with an AI company, or an AI running on this computer. Its key "
                       "stays in the desktop's keyring (without one, sealed in credentials.dat for you alone), is sent "
                       "only to that company, and never goes in %s's settings or reports.", "Slatewise");
    // A school on the web platform: its credits first, then the teacher's own accounts.
    if (signedInToSchool && webPlatform) {
        DrawSchoolCredits();
        ui::SeparatorText("Your own accounts");
    }

    // The list.
    const float listWidth = std::max(180 * s, 0.3f * ImGui::GetContentRegionAvail().x);
    ImGui::BeginChild("##list", ImVec2(listWidth, 330 * s), true);
    if (accounts.empty())
        ImGui::TextUnformatted("None yet: Add one.");
    for (size_t i = 0; i < accounts.size(); ++i) {
        // What follows "##" isn't shown but counts in the item's ID, so the index keeps two rows
        // with the same text apart. The second account, when default, is "My AI 2  (default)##1"
        // and reads "My AI 2  (default)".
        std::string line = accounts[i].name + (accounts[i].name == settings.ai_default ? "  (default)" : "") + "##" + std::to_string(i);
        if (ImGui::Selectable(line.c_str(), w.selected == int(i))) {
            w.selected = int(i);
            // An empty name field makes the details take the name of the account now selected. The
            // key field is wiped so that a key typed for one account can't be stored for another.
            w.nameField.clear();
            WipeText(w.keyField);
            w.message.clear();
        }
        uimap::AddLastItem("Account " + accounts[i].name);
    }
    ImGui::EndChild();
    ImGui::SameLine();

    // The details.
    ImGui::BeginChild("##details", ImVec2(0, 330 * s), true);
    if (w.selected < 0) {
        ImGui::TextUnformatted("Choose an account, or Add one.");
    } else {
        // Refers into the working copy. It stays valid through the details because accounts are
        // added and erased only further down, outside this block.
        ai::Account& account = accounts[size_t(w.selected)];
        const float column = 90 * s;
        // Made from the name before any rename in this frame, so the rename below can still find
        // the key under the old name.
        const std::string target = ai::CredentialTarget(account);

        // Name: a rename moves the key to the new name's target.
        if (w.nameField.empty())
            w.nameField = account.name;
        RowLabel("Name", column);
        ImGui::SetNextItemWidth(-FLT_MIN);
        const bool enter = InputString("##name", w.nameField, ImGuiInputTextFlags_EnterReturnsTrue);
        uimap::AddLastItem("Name");
        // A rename is taken on Enter or on leaving the edited field, not at each letter, because
        // each one moves the stored key.
        if (enter || ImGui::IsItemDeactivatedAfterEdit()) {
            const std::string name = TrimSpace(w.nameField);
            const bool taken = std::any_of(accounts.begin(), accounts.end(), [&](const ai::Account& a) { return a.name == name; });
            // An account is found by its name, and so is its key, so the name must be filled,
            // unlike the others and not the one reserved for the school's account. `taken` also
            // counts this account itself, which does no harm as its unchanged name is ruled out
            // anyway.
            if (!name.empty() && name != account.name && !taken && name != ai::kSchoolAccountName) {
                ai::Account renamed = account;
                renamed.name = name;
                const std::string newTarget = ai::CredentialTarget(renamed);
                std::string key;
                bool moved = true;
                if (platform::LoadCredential(target, key) && !key.empty()) {
                    // The order matters: the old entry is deleted only once the new one is saved,
                    // so a failed save leaves the key where it was.
                    moved = platform::SaveCredential(newTarget, key) && platform::DeleteCredential(target);
                }
                WipeText(key);
                // What was remembered about both targets no longer holds, so it is dropped and
                // looked up again.
                w.keyStored.erase(target);
                w.keyStored.erase(newTarget);
                if (moved) {
                    // The default is kept by name and must follow the rename. It is compared
                    // before `account.name` changes; afterwards the old name would no longer
                    // match.
                    if (settings.ai_default == account.name)
                        settings.ai_default = name;
                    account.name = name;
                    changed = true;
                } else {
                    w.message = "The key couldn't be moved to the new name.";
                }
            }
            // Shows the name as it now stands: the trimmed new one, or the old one when the rename
            // was refused or failed.
            w.nameField = account.name;
        }

        // Provider.
        RowLabel("Provider", column);
        ImGui::SetNextItemWidth(-FLT_MIN);
        if (ImGui::BeginCombo("##provider", ai::ProviderDisplayName(account.provider))) {
            for (int kind = 0; kind < ai::kProviderCount; ++kind) {
                const ai::Provider provider = ai::Provider(kind);
                // Choosing the provider that is already set does nothing; otherwise it would throw
                // away the model and address.
                if (ImGui::Selectable(ai::ProviderDisplayName(provider), provider == account.provider) && provider != account.provider) {
                    account.provider = provider;
                    // The model, the listing and the address belong to the provider just left. An
                    // empty address stands for the new provider's default, so requests don't go on
                    // to the old one's server.
                    account.model = ai::DefaultModel(provider);
                    account.models.clear();
                    account.modelsChecked.clear();
                    account.baseUrl.clear();
                    std::erase(w.triedToday, account.name);
                    changed = true;
                }
            }
            ImGui::EndCombo();
        }
        uimap::AddLastItem("Provider");

        // Model.
        RowLabel("Model", column);
        ImGui::SetNextItemWidth(std::max(80 * s, ImGui::GetContentRegionAvail().x - ImGui::GetFrameHeight() - ImGui::GetStyle().ItemSpacing.x));
        if (InputString("##model", account.model))
            changed = true;
        uimap::AddLastItem("Model");
        // Asks about the item drawn last, so it must come before the next one is drawn. The prices
        // are looked up when typing ends, not for each unfinished name.
        bool pickModel = ImGui::IsItemDeactivatedAfterEdit();
        ui::HoverTip("Any model the provider offers can be typed. The list (newest first) is refreshed from the provider each day.");
        ImGui::SameLine();
        if (ImGui::BeginCombo("##models", nullptr, ImGuiComboFlags_NoPreview)) {
            const bool own = !account.models.empty();
            ImGui::TextDisabled("%s", own ? "The provider's models, newest first:"
                                          : "Suggested (the provider's own list comes once a key is stored):");
            // The provider's own listing is preferred; until there is one, the suggested models
            // for its kind are offered.
            const std::vector<std::string> choices = own ? account.models : ai::ModelChoices(account.provider);
            for (size_t i = 0; i < choices.size(); ++i) {
                const std::string line = choices[i] + (own && i == 0 ? "   (newest)" : "");
                if (ImGui::Selectable(line.c_str(), choices[i] == account.model)) {
                    account.model = choices[i];
                    pickModel = true;
                }
            }
            ImGui::EndCombo();
        }
        if (pickModel) {
            // Fills in the prices of the model just chosen, by its exact name and from the first
            // entry that has it. A model without an entry leaves the prices as they are, so typed
            // ones aren't cleared.
            for (const ai::ModelPrice& price : ai::ModelSettings::Current().prices) {
                if (price.model == account.model) {
                    account.priceIn = price.priceIn;
                    account.priceOut = price.priceOut;
                    break;
                }
            }
            changed = true;
        }
        // An empty listing says nothing about the model, so the warning needs a listing to compare
        // with.
        if (!account.models.empty() && std::find(account.models.begin(), account.models.end(), account.model) == account.models.end()) {
            ImGui::PushStyleColor(ImGuiCol_Text, kOrange);
            ImGui::TextWrapped("%s isn't in %s's list: it may be retired or misspelt. The newest is %s.", account.model.c_str(),
                ai::ProviderDisplayName(account.provider), account.models.front().c_str());
            ImGui::PopStyleColor();
        }

        // Address.
        RowLabel("Address", column);
        ImGui::SetNextItemWidth(-FLT_MIN);
        // Copied to a string because a string_view doesn't promise the closing zero that ImGui's
        // hint needs.
        const std::string hint(ai::DefaultBaseUrl(account.provider));
        // ImGui writes straight into the string's own storage, whose size is the capacity and one
        // more for the closing zero (15 gives 16). InputStringResize is called when the text
        // changes length, and needs the string's address for that.
        if (ImGui::InputTextWithHint("##url", hint.c_str(), account.baseUrl.data(), account.baseUrl.capacity() + 1,
                ImGuiInputTextFlags_CallbackResize, InputStringResize, &account.baseUrl))
            changed = true;
        uimap::AddLastItem("Address");
        ui::HoverTip("Can be left empty for the provider's own address. A server on this computer: for example "
                     "http://localhost:1234/v1 (LM Studio's address). Anywhere else needs https.");

        // Key.
        const int place = AiKeyStored(account);
        const bool stored = place != 0;
        RowLabel("Key", column);
        const float storeWidth = ImGui::CalcTextSize("Store").x + ImGui::CalcTextSize("Forget").x
            + ImGui::GetStyle().FramePadding.x * 4 + ImGui::GetStyle().ItemSpacing.x * 2;
        ImGui::SetNextItemWidth(std::max(80 * s, ImGui::GetContentRegionAvail().x - storeWidth));
        (void)InputString("##key", w.keyField, ImGuiInputTextFlags_Password);
        uimap::AddLastItem("Key");
        ImGui::SameLine();
        ImGui::BeginDisabled(w.keyField.empty());
        if (ImGui::Button("Store")) {
            bool inKeyring = false;
            const bool saved = platform::SaveCredential(target, TrimSpace(w.keyField), inKeyring);
            w.keyStored.erase(target);
            // `inKeyring` is set by the save, so this must be read after it to name the place the
            // key went to.
            w.message = !saved ? "The key couldn't be stored."
                : inKeyring ? "The key is stored in the desktop's keyring."
                            : "No keyring answered: the key is stored in credentials.dat, sealed for you.";
            // The field is wiped even when the save failed, so the key has to be pasted again.
            WipeText(w.keyField);
            if (saved) {
                if (std::find(w.triedToday.begin(), w.triedToday.end(), account.name) == w.triedToday.end())
                    w.triedToday.push_back(account.name);
                // The name is captured by value: `account` refers into this frame's copy and would
                // dangle by the time the posted work runs.
                Post([this, name = account.name] { (void)RefreshProviderModels(name, false); });
            }
        }
        uimap::AddLastItem("Store");
        ImGui::EndDisabled();
        ImGui::SameLine();
        ImGui::BeginDisabled(!stored);
        if (ImGui::Button("Forget")) {
            (void)platform::DeleteCredential(target);
            w.keyStored.erase(target);
            w.message = "The key is forgotten.";
        }
        uimap::AddLastItem("Forget");
        ImGui::EndDisabled();
        // Place 2 is tested first because `stored` is true for it as well.
        ImGui::TextDisabled("%s", place == 2 ? "A key is stored, sealed in credentials.dat: no keyring answered."
                : stored ? "A key is stored."
                : account.provider == ai::Provider::local ? "No key needed (one can be stored)."
                                                          : "No key yet: paste it above and Store.");

        // Prices.
        RowLabel("Prices", column);
        ImGui::SetNextItemWidth(90 * s);
        if (ImGui::InputDouble("in##pin", &account.priceIn, 0, 0, "%.3f"))
            changed = true;
        ImGui::SameLine();
        ImGui::SetNextItemWidth(90 * s);
        if (ImGui::InputDouble("out, per million tokens##pout", &account.priceOut, 0, 0, "%.3f"))
            changed = true;
        // Runs each frame before the save at the end, so a negative price isn't kept: -2 becomes
        // 0. So does a NaN, because std::max returns its first argument when the comparison is
        // false.
        account.priceIn = std::max(0.0, account.priceIn);
        account.priceOut = std::max(0.0, account.priceOut);
        ui::HoverTip("From the provider's price list, so the assistant can show what a conversation costs. 0: tokens only.");

        // Test and Refresh models.
        std::string refusal;
        const bool addressAllowed = ai::CheckKeyAddress(account, &refusal);
        // Disabled blocks nest. This one holds back both buttons while a model job exists; the one
        // inside adds Test's own conditions. Refresh models stays usable with a refused address,
        // and its posted work then gives the reason.
        ImGui::BeginDisabled(modelJob != nullptr);
        ImGui::BeginDisabled(!addressAllowed || (!stored && account.provider != ai::Provider::local));
        if (ImGui::Button("Test"))
            Post([this, name = account.name] { StartModelTest(name); });
        uimap::AddLastItem("Test");
        ui::HoverTip("A tiny request with no tools: checks the key, the model and the address.");
        ImGui::EndDisabled();
        ImGui::SameLine();
        if (ImGui::Button("Refresh models"))
            Post([this, name = account.name] {
                // A job already running is no fault of the address, so nothing is said then. The
                // account is looked up afresh by name, as it may have been changed or removed
                // since the click.
                if (!RefreshProviderModels(name, false) && !modelJob) {
                    std::string why;
                    const std::vector<ai::Account> now = OwnAiAccounts();
                    auto it = std::find_if(now.begin(), now.end(), [&](const ai::Account& a) { return a.name == name; });
                    if (it != now.end() && !ai::CheckKeyAddress(*it, &why))
                        aiAccounts.message = why;
                }
            });
        uimap::AddLastItem("Refresh models");
        ui::HoverTip("Asks the provider for the models this key can use, newest first. Done by itself once a day.");
        ImGui::EndDisabled();
        if (!account.modelsChecked.empty()) {
            ImGui::SameLine();
            ImGui::TextDisabled("Refreshed %s", account.modelsChecked == TodayIso() ? "today" : account.modelsChecked.c_str());
        }
        if (!addressAllowed)
            ImGui::TextWrapped("%s", refusal.c_str());
        if (!w.message.empty())
            ImGui::TextWrapped("%s", w.message.c_str());
    }
    ImGui::EndChild();

    // For every account.
    ImGui::Spacing();
    ImGui::TextUnformatted("For every account");
    ImGui::Separator();
    // These controls write to `settings` directly rather than to the accounts' copy, so they have
    // a flag of their own.
    bool settingsChanged = ImGui::Checkbox("Show answers as they come", &settings.ai_stream);
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted("The assistant may");
    ImGui::SameLine();
    ImGui::SetNextItemWidth(320 * s);
    const char* access[3] = { "Read: questions and looking only", "Edit: also write and change reports", "Files: also macros, scripts and plugins" };
    // The setting counts from 1 and the array from 0. A value out of range is only shown as the
    // nearest choice (7 as Files) and stays as it is until another is picked.
    const int accessIndex = std::clamp(settings.ai_access, 1, 3) - 1;
    if (ImGui::BeginCombo("##aiaccess", access[accessIndex])) {
        for (int i = 0; i < 3; ++i) {
            if (ImGui::Selectable(access[i], i == accessIndex) && i != accessIndex) {
                settings.ai_access = i + 1;
                settingsChanged = true;
            }
        }
        ImGui::EndCombo();
    }
    // With |= the checkbox is drawn whatever the flag holds; || would skip it in a frame where
    // something above had changed.
    settingsChanged |= ImGui::Checkbox("Show pupils' real names to AIs", &settings.mcp_show_names);
    ui::HoverTip("Off (recommended): AIs see \"Pupil 3\" instead of names, in text and on the page. The same setting as AI access.");
    ImGui::EndChild();

    // The buttons.
    if (ImGui::Button("Add")) {
        ai::Account account;
        account.name = ai::NewAccountName(accounts);
        account.provider = ai::Provider::anthropic;
        account.model = ai::DefaultModel(ai::Provider::anthropic);
        accounts.push_back(account);
        w.selected = int(accounts.size()) - 1;
        w.nameField.clear();
        WipeText(w.keyField);
        w.message.clear();
        // The first account added becomes the default; later ones leave it alone.
        if (settings.ai_default.empty())
            settings.ai_default = account.name;
        changed = true;
    }
    uimap::AddLastItem("Add");
    ImGui::SameLine();
    ImGui::BeginDisabled(w.selected < 0);
    if (ImGui::Button("Remove") && w.selected >= 0) {
        // A copy, because the element is erased below while its name is still needed.
        const ai::Account removed = accounts[size_t(w.selected)];
        (void)platform::DeleteCredential(ai::CredentialTarget(removed));
        w.keyStored.erase(ai::CredentialTarget(removed));
        accounts.erase(accounts.begin() + w.selected);
        // The default passes to the first account left, or to none.
        if (settings.ai_default == removed.name)
            settings.ai_default = accounts.empty() ? std::string() : accounts.front().name;
        // Removing the last of three moves the selection from 2 to 1, and removing the only
        // account makes it -1. Otherwise the index stays and now means the account that followed.
        if (w.selected >= int(accounts.size()))
            w.selected = int(accounts.size()) - 1;
        w.nameField.clear();
        WipeText(w.keyField);
        changed = true;
    }
    uimap::AddLastItem("Remove");
    ImGui::SameLine();
    // Checks the selection again because Remove, just above, can make it -1 after the disabled
    // state was decided.
    if (ImGui::Button("Make default") && w.selected >= 0) {
        settings.ai_default = accounts[size_t(w.selected)].name;
        changed = true;
    }
    uimap::AddLastItem("Make default");
    ImGui::EndDisabled();
    ImGui::SameLine();
    const float right = ImGui::GetWindowContentRegionMax().x - button;
    // Close sits at the right edge. When the other buttons already reach past its place, it goes
    // on the next row instead of over them.
    if (ImGui::GetCursorPosX() > right)
        ImGui::NewLine();
    else
        ImGui::SetCursorPosX(right);
    if (ImGui::Button("Close", ImVec2(button, 0)))
        w.open = false;
    uimap::AddLastItem("Close");
    ImGui::End();

    // Every change to `settings.ai_default` above also sets `changed`, so it goes with the
    // accounts; SaveSettings runs alone only when the shared settings are all that changed.
    if (changed)
        SaveAiAccounts(accounts);
    else if (settingsChanged)
        SaveSettings();
}

}
