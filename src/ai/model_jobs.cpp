// The teacher's own AI accounts in the settings, their keys in the credential store, the daily
// download of the suggested models (ai-models.json), and the model job: an account's model
// listing or its test request, one at a time.
//
//   start-up: LoadModelSettings (the cached file) --> StartModelSettingsDownload (once a day)
//   RefreshProviderModels / StartModelTest --> modelJob
//   PollModelJobs, each frame: a finished download checked and kept whole or not at all; a
//     finished model job's result put on the account and in the message; else the daily
//     refresh of the next account not yet listed today
//
// Keys are read from the credential store for a request, put in its header and wiped; whether
// an account has one is asked once and then kept (AiKeyStored), so that drawing the window
// doesn't ask the keyring every frame.

#include "ai/ai_accounts.h"
#include "ai/ai_conversation.h"
#include "ai/ai_error_text.h"
#include "ai/ai_job.h"
#include "ai/model_list.h"
#include "app/app.h"
#include "app/ui_helpers.h"
#include "foundation/files.h"
#include "foundation/text.h"
#include "platform/credentials.h"
#include "platform/folders.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>

namespace qm {

namespace {

// The suggested-models list of the program's web service.
constexpr const char* kModelSettingsUrl = "https://www.slatewise.example/downloads/ai/models.json";

std::filesystem::path ModelSettingsPath()
{
    const std::filesystem::path folder = platform::LocalFolder();
    return folder.empty() ? folder : folder / "ai-models.json";
}

std::string ModelSettingsUrl()
{
    const char* url = std::getenv("QM_AI_MODELS_URL");
    return url && *url ? std::string(url) : std::string(kModelSettingsUrl);
}

const ai::Account* FindAccount(const std::vector<ai::Account>& accounts, const std::string& name)
{
    auto found = std::find_if(accounts.begin(), accounts.end(), [&](const ai::Account& a) { return a.name == name; });
    return found == accounts.end() ? nullptr : &*found;
}

}

std::vector<ai::Account> App::OwnAiAccounts() const
{
    std::vector<ai::Account> accounts;
    for (const std::string& text : settings.ai_account) {
        ai::Account account;
        if (ai::AccountFromJson(text, account) && account.name != ai::kSchoolAccountName)
            accounts.push_back(std::move(account));
    }
    return accounts;
}

std::vector<ai::Account> App::UsableAiAccounts()
{
    std::vector<ai::Account> accounts;
    if (!AiLevelAllows(1))
        return accounts;
    const ai::SchoolAi& school = SchoolAiSettings();
    if (school.usable)
        accounts.push_back(school.account);
    if (IsAdministrator() || school.ownAllowed) {
        std::vector<ai::Account> own = OwnAiAccounts();
        accounts.insert(accounts.end(), std::make_move_iterator(own.begin()), std::make_move_iterator(own.end()));
    }
    return accounts;
}

void App::SaveAiAccounts(const std::vector<ai::Account>& accounts)
{
    settings.ai_account.clear();
    for (const ai::Account& account : accounts)
        settings.ai_account.push_back(ai::AccountToJson(account));
    SaveSettings();
}

int App::AiKeyStored(const ai::Account& account)
{
    const std::string target = ai::CredentialTarget(account);
    auto found = aiAccounts.keyStored.find(target);
    if (found != aiAccounts.keyStored.end())
        return found->second;
    std::string key;
    const bool stored = platform::LoadCredential(target, key) && !key.empty();
    WipeText(key);
    const int place = !stored ? 0 : platform::CredentialInFile(target) ? 2 : 1;
    aiAccounts.keyStored.emplace(target, place);
    return place;
}

void App::LoadModelSettings()
{
    const std::filesystem::path path = ModelSettingsPath();
    std::error_code error;
    if (path.empty() || !std::filesystem::is_regular_file(path, error))
        return;
    std::ifstream in(path, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ai::ModelSettings read;
    if (ai::ReadDownloadedModelSettings(text, read))
        ai::ModelSettings::Install(std::move(read));
}

void App::StartModelSettingsDownload()
{
    if (modelSettingsJob || settings.ai_models_checked == TodayIso())
        return;
    // Only over https (or from this computer): the list steers the models every request uses.
    const std::string url = ModelSettingsUrl();
    if (!ai::IsModelSettingsAddress(url))
        return;
    ai::HttpCall call;
    call.method = "GET";
    call.url = url;
    modelSettingsJob = StartJob(host, ai::Provider::local, call);
}

bool App::RefreshProviderModels(const std::string& name, bool quiet)
{
    if (modelJob)
        return false;
    const std::vector<ai::Account> accounts = OwnAiAccounts();
    const ai::Account* account = FindAccount(accounts, name);
    if (!account || !ai::CheckKeyAddress(*account))
        return false;
    std::string key;
    if (!platform::LoadCredential(ai::CredentialTarget(*account), key) && account->provider != ai::Provider::local)
        return false;
    ai::HttpCall call = ai::ModelListCall(*account);
    ai::AuthHeader(account->provider, key, call);
    WipeText(key);
    modelJob = StartJob(host, account->provider, call);
    for (auto& header : call.headers)
        WipeText(header.second);
    if (!modelJob)
        return false;
    aiAccounts.listing = true;
    aiAccounts.jobAccount = name;
    aiAccounts.quiet = quiet;
    if (!quiet)
        aiAccounts.message = std::string("Asking ") + ai::ProviderDisplayName(account->provider) + " for its models...";
    return true;
}

void App::StartModelTest(const std::string& name)
{
    if (modelJob)
        return;
    const std::vector<ai::Account> accounts = OwnAiAccounts();
    const ai::Account* account = FindAccount(accounts, name);
    if (!account || !ai::CheckKeyAddress(*account))
        return;
    ai::Conversation conversation(*account, {}, "");
    conversation.AddUserMessage("Say OK.");
    ai::HttpCall call = conversation.BuildRequest(false);
    std::string key;
    (void)platform::LoadCredential(ai::CredentialTarget(*account), key);
    ai::AuthHeader(account->provider, key, call);
    WipeText(key);
    modelJob = StartJob(host, account->provider, call);
    for (auto& header : call.headers)
        WipeText(header.second);
    if (!modelJob)
        return;
    aiAccounts.listing = false;
    aiAccounts.jobAccount = name;
    aiAccounts.quiet = false;
    aiAccounts.message = "Asking " + account->model + "...";
}

void App::PollModelJobs()
{
    // The suggested-models download: kept only when all of it is sound; nothing is said
    // either way, and a failed one is tried again at the next start.
    if (modelSettingsJob && modelSettingsJob->finished) {
        std::shared_ptr<AiJob> job = std::move(modelSettingsJob);
        if (job->thread.joinable())
            job->thread.join();
        ai::ModelSettings read;
        const std::filesystem::path path = ModelSettingsPath();
        if (job->status == 200 && ai::ReadDownloadedModelSettings(job->answer, read) && !path.empty()
            && WriteFileAtomic(path, job->answer)) {
            ai::ModelSettings::Install(std::move(read));
            settings.ai_models_checked = TodayIso();
            SaveSettings();
        }
    }

    // A finished listing or test.
    if (modelJob && modelJob->finished) {
        std::shared_ptr<AiJob> job = std::move(modelJob);
        if (job->thread.joinable())
            job->thread.join();
        std::vector<ai::Account> accounts = OwnAiAccounts();
        auto found = std::find_if(accounts.begin(), accounts.end(), [&](const ai::Account& a) { return a.name == aiAccounts.jobAccount; });
        if (found == accounts.end())
            return;
        ai::Account& account = *found;
        std::string text;
        if (aiAccounts.listing) {
            std::vector<std::string> listed;
            if (job->status == 200)
                listed = ai::ParseModelList(account.provider, job->answer);
            if (listed.empty()) {
                text = job->status == 200 ? "No models were listed."
                                          : ai::ErrorText(account.provider, job->status, job->answer, job->error);
            } else {
                text = ai::ListingText(account.models, account.model, listed);
                account.models = std::move(listed);
                account.modelsChecked = TodayIso();
                SaveAiAccounts(accounts);
            }
        } else {
            ai::Conversation conversation(account, {}, "");
            conversation.AddUserMessage("Say OK.");
            ai::Reply reply;
            if (job->status != 0) {
                reply = conversation.ReadReply(job->status, job->answer);
            } else {
                reply.error = ai::ErrorText(account.provider, 0, "", job->error);
            }
            text = ai::TestText(account.model, reply.ok, reply.text, reply.error);
        }
        const bool shown = aiAccounts.open && aiAccounts.selected >= 0 && size_t(aiAccounts.selected) < accounts.size()
            && accounts[size_t(aiAccounts.selected)].name == account.name;
        if (!aiAccounts.quiet || shown)
            aiAccounts.message = text;
        return;
    }

    // The daily refresh: the first account not listed today nor tried in this run, one at a
    // time, and not while the assistant waits for an answer.
    if (modelJob || assistantJob)
        return;
    const std::string today = TodayIso();
    for (const ai::Account& account : OwnAiAccounts()) {
        if (account.modelsChecked == today
            || std::find(aiAccounts.triedToday.begin(), aiAccounts.triedToday.end(), account.name) != aiAccounts.triedToday.end())
            continue;
        aiAccounts.triedToday.push_back(account.name);
        if (RefreshProviderModels(account.name, true))
            break;
    }
}

}
