// The statement banks of the program object: loading the bank files, the daily check of the
// web service's banks through the content updater, the bank status with its two buttons, and
// the banks offered to the teacher by the school's bank list.
//
//   start-up                LoadBankFiles, then CheckBanks(false)
//   RunPosted, each frame   banks::FinishDownload: a finished check keeps today's date (when
//                           it completed) and reloads the banks (when files came or the
//                           teacher asked)

#include "app/app.h"

#include "app/host.h"
#include "app/ui_helpers.h"
#include "foundation/text.h"
#include "platform/folders.h"
#include "text/bank_list.h"

#include <imgui.h>

#include <algorithm>
#include <cstdlib>

namespace qm {

namespace {

// Where the web service offers the statement bank files and their manifest.json.
constexpr const char* kBanksAddress = "https://content.slatewise.example/banks/";

}

void App::LoadBankFiles()
{
    qm::LoadBankFiles(bankFiles);
}

void App::CheckBanks(bool force)
{
    if (banksUpdater.busy)
        return;
    if (!force && settings.banks_checked == TodayIso())
        return;
    banksCheckForced = force;
    StartContentCheck(banksUpdater, kBanksAddress, "QM_BANKS_URL", "banks", "statement banks");
}

std::vector<size_t> App::OfferedBanks() const
{
    std::vector<size_t> offered;
    const std::vector<legacy::Subject>& subjects = schoolRecord.subjects;
    const bool everyBank = !signedInToSchool || subjects.empty();
    std::vector<std::string> names;
    if (!everyBank) {
        for (const BankListEntry& entry : ParseBankList(schoolRecord.details.banks, subjects))
            names.push_back(ToLower(entry.name));
    }
    for (size_t i = 0; i < bankFiles.banks.size(); ++i) {
        const std::string subject = ToLower(bankFiles.banks[i].subject);
        if (everyBank || std::find(names.begin(), names.end(), subject) != names.end())
            offered.push_back(i);
    }
    return offered;
}

void App::DrawBanksSettings()
{
    const float unit = host ? host->DpiScale() : 1.0f;
    if (banksUpdater.busy) {
        const int total = banksUpdater.total;
        if (total <= 0) {
            ImGui::TextUnformatted("Checking for new statement banks...");
        } else {
            const int done = banksUpdater.done;
            const std::string label = "Downloading statement banks " + std::to_string(done) + " / " + std::to_string(total);
            ImGui::ProgressBar(float(done) / float(total), ImVec2(-1.0f, 0.0f), label.c_str());
        }
        return;
    }
    if (bankFiles.demoBanksInUse) {
        ImGui::TextWrapped("Demonstration banks: the real statement banks are downloaded from the website.");
    } else {
        std::string line = std::to_string(bankFiles.banks.size()) + " statement banks";
        if (!settings.banks_version.empty())
            line += ", version " + settings.banks_version;
        if (bankFiles.ownBankCount != 0)
            line += ", " + std::to_string(bankFiles.ownBankCount) + " of your own";
        line += ".";
        ImGui::TextWrapped("%s", line.c_str());
    }
    if (!banksMessage.empty())
        ImGui::TextWrapped("%s", banksMessage.c_str());
    if (ImGui::SmallButton("Check for new banks"))
        CheckBanks(true);
    ui::HoverTip("Statement banks are updated on the website, separately from the program. This is also checked once a day.");
    ImGui::SameLine(0.0f, 8.0f * unit);
    // Failures to make the folder or to open it are let go: the folder is the teacher's.
    if (ImGui::SmallButton("Your own banks..."))
        (void)OpenOwnBanksFolder();
    ui::HoverTip("Put bank files (.txt, in the statement bank format) in this folder: they're added to the list, and "
                 "replace a downloaded bank with the same name. Reloaded when you check for new banks.");
}

namespace banks {

void FinishDownload(App& app)
{
    const ContentUpdater::Status result = app.banksUpdater.TakeStatus();
    if (!result.finished)
        return;
    app.banksMessage = result.message;
    // A check that couldn't complete leaves the date, so the next start tries again.
    if (result.succeeded) {
        app.settings.banks_checked = TodayIso();
        if (!result.version.empty())
            app.settings.banks_version = result.version;
        app.SaveSettings();
    }
    if (result.files > 0 || app.banksCheckForced) {
        app.LoadBankFiles();
        app.ShowStatus(result.message);
    }
    app.banksCheckForced = false;
}

}

}
