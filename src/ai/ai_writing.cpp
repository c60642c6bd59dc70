// Sending AI writing requests: the one gate, the two roads (the school's credits through the school
// server's AI service, or the teacher's own account as an AI job), the answer handed to the code
// that applies it, and the school's credit record.
//
//   CanStartAiWriting      the level, an account or the credits, nothing running
//   SendAiText
//   | UseSchoolCredits  -> "aigenerate" (serial kept)  -> reply callback -> ApplyAiAnswer
//   | else own account  -> Conversation + AiJob         -> PollAiWriting  -> ApplyAiAnswer
//   StopAiWriting          releases the job (cancelling it) and moves the serial on, so that
//                          a credits reply that comes afterwards is dropped
//
// Names are hidden in what goes out (TextForAi), and the class's pupils they were hidden over are
// kept with the request, so that the answer gets the right names back whatever class is open when
// it comes.

#include "app/app.h"

#include "ai/ai_accounts.h"
#include "ai/ai_error_text.h"
#include "ai/ai_job.h"
#include "ai/writing_prompts.h"
#include "foundation/text.h"
#include "platform/credentials.h"

#include <algorithm>

namespace qm {

namespace {

const char* KindName(int kind)
{
    switch (kind) {
    case 1:
        return "new_text";
    case 2:
        return "variants";
    case 3:
        return "whole_report";
    default:
        return "rewrite";
    }
}

} // namespace

bool App::CanStartAiWriting(std::string* message, int level)
{
    auto refuse = [&](const char* text) {
        if (message)
            *message = text;
        return false;
    };
    if (!AiLevelAllows(level))
        return refuse("The school hasn't given you this much AI (ask the "
                      "administrator: Admin > School AI).");
    if (UsableAiAccounts().empty() && !UseSchoolCredits()) {
        if (schoolCredits.banned)
            return refuse("The school doesn't use AI.");
        if (IsAdministrator() || SchoolAiSettings().ownAllowed)
            return refuse("There's no AI account yet: add one in View > AI assistants.");
        return refuse("The school's AI isn't set up yet: ask the administrator "
                      "(Admin > School AI).");
    }
    if (aiWriting.job || aiWriting.creditsPending)
        return refuse("The AI is still working on the last request.");
    return true;
}

bool App::UseSchoolCredits()
{
    const SchoolCredits& credits = schoolCredits;
    if (!signedInToSchool || !webPlatform || offline || !client || !credits.known || credits.banned
        || credits.allowedTiers.empty())
        return false;
    return settings.ai_use_credits || UsableAiAccounts().empty();
}

bool App::SendAiText(const std::string& prompt, int comments)
{
    AiWriting& w = aiWriting;
    // The names in the prompt are hidden over the class open now; the answer's numbers are turned
    // back into names over the same list.
    w.namesPupils = openClass.pupils;

    if (UseSchoolCredits()) {
        const std::string tier = settings.ai_credit_tier;
        json::Value body = json::Value::MakeObject()
                               .Set("tier", json::Value::MakeString(tier))
                               .Set("system", json::Value::MakeString(ai::WritingSystemPrompt()))
                               .Set("prompt", json::Value::MakeString(TextForAi(prompt)))
                               .Set("kind", json::Value::MakeString(KindName(w.kind)))
                               .Set("comments", json::Value::MakeInteger(std::max(1, comments)));
        const int serial = ++w.serial;
        w.creditsPending = true;
        w.status = "Asking (school credits, " + tier + ")...";
        w.result.clear();
        client->Send("aigenerate", json::Value::Dump(body), true, [this, serial](const legacy::Reply& reply) {
            AiWriting& state = aiWriting;
            // Stopped, or replaced by a newer request: this reply is no one's any more.
            if (serial != state.serial)
                return;
            state.creditsPending = false;
            ai::Reply answer;
            std::string note;
            if (reply.ok) {
                answer.ok = true;
                answer.text = reply.data.Get("text").Text();
                const json::Value& usage = reply.data.Get("usage");
                answer.inputTokens = ai::WholeNumberText(usage.Get("input_tokens"));
                answer.outputTokens = ai::WholeNumberText(usage.Get("output_tokens"));
                const json::Value& credits = reply.data.Get("credits");
                note = ai::CreditsText(ai::WholeNumberText(credits.Get("charged")));
                ai::ReadBalances(credits.Get("balances"), schoolCredits);
            } else {
                answer.error = reply.error;
            }
            ApplyAiAnswer(answer, note);
        });
        return true;
    }

    // 1-2. The account: the default one, else the first usable.
    std::vector<ai::Account> accounts = UsableAiAccounts();
    if (accounts.empty()) {
        w.status = "There's no AI account yet: add one in View > AI assistants.";
        return false;
    }
    auto chosen = std::find_if(accounts.begin(), accounts.end(),
        [&](const ai::Account& account) { return account.name == settings.ai_default; });
    const ai::Account account = chosen != accounts.end() ? *chosen : accounts.front();
    // 3-5. The key, which goes in clear nowhere beyond this computer.
    std::string key;
    if (!KeyForAiRequest(account, key, w.status))
        return false;
    // 6-8. The conversation and its call; the key is wiped as soon as the call holds it, and the
    // call's copy once the job has its own.
    auto conversation
        = std::make_shared<ai::Conversation>(account, std::vector<ai::ToolSpec> {}, ai::WritingSystemPrompt());
    conversation->AddUserMessage(TextForAi(prompt));
    ai::HttpCall call = conversation->BuildRequest(settings.ai_stream);
    ai::AuthHeader(account.provider, key, call);
    WipeText(key);
    w.job.reset(); // a job still held is cancelled
    w.conversation.reset();
    w.job = StartJob(host, account.provider, call);
    for (auto& header : call.headers)
        WipeText(header.second);
    if (!w.job) {
        w.status = "The AI request couldn't be started.";
        return false;
    }
    w.conversation = std::move(conversation);
    w.account = account;
    // Asking.
    w.status = "Asking " + account.name + "...";
    w.result.clear();
    return true;
}

void App::PollAiWriting()
{
    AiWriting& w = aiWriting;
    // One atomic read a frame while a request runs.
    if (!w.job || !w.job->finished.load())
        return;
    std::shared_ptr<AiJob> job = std::move(w.job);
    std::shared_ptr<ai::Conversation> conversation = std::move(w.conversation);
    w.job.reset();
    w.conversation.reset();
    if (job->thread.joinable())
        job->thread.join();

    ai::Reply answer;
    if (job->status != 0 && conversation) {
        answer = conversation->ReadReply(job->status, job->answer);
    } else {
        answer.ok = false;
        answer.error = ai::ErrorText(w.account.provider, 0, {}, job->error);
    }
    std::string note;
    if (answer.ok) {
        ReportAiTokens(answer.inputTokens + answer.outputTokens);
        note = ai::UsageText(w.account, ai::Usage { answer.inputTokens, answer.outputTokens });
    }
    ApplyAiAnswer(answer, note);
}

void App::StopAiWriting()
{
    AiWriting& w = aiWriting;
    w.job.reset(); // cancels the transfer and waits for the worker
    w.conversation.reset();
    w.creditsPending = false;
    ++w.serial;
    w.status = "Stopped.";
}

void App::ReportAiTokens(std::int64_t tokens)
{
    if (tokens <= 0 || !signedInToSchool || offline || !client)
        return;
    legacy::Request request = NewRequest();
    request.AddNumber("increment", tokens);
    client->Send("updatetokens", request.Body(), false, {});
}

void App::FetchCredits()
{
    if (!signedInToSchool || !webPlatform || !client || schoolCredits.fetching)
        return;
    schoolCredits.fetching = true;
    client->Send("aicredits", "{}", false, [this](const legacy::Reply& reply) {
        SchoolCredits& credits = schoolCredits;
        credits.fetching = false;
        if (!reply.ok) {
            credits.error = reply.error;
            return;
        }
        ai::ReadCreditsReply(reply.data, credits);
        // A tier the school doesn't allow gives way to its first (kept with the next save of the
        // settings).
        const std::vector<std::string>& tiers = credits.allowedTiers;
        if (!tiers.empty() && std::find(tiers.begin(), tiers.end(), settings.ai_credit_tier) == tiers.end())
            settings.ai_credit_tier = tiers.front();
    });
}

std::string App::CreditEstimate(int comments)
{
    if (!UseSchoolCredits())
        return {};
    auto found = schoolCredits.costs.find(settings.ai_credit_tier);
    const std::int64_t cost = found == schoolCredits.costs.end() ? 1 : found->second;
    return "about " + ai::CreditsText(std::int64_t(std::max(1, comments)) * cost);
}

bool App::KeyForAiRequest(const ai::Account& account, std::string& key, std::string& why)
{
    key.clear();
    if (!ai::CheckKeyAddress(account, &why))
        return false;
    const ai::SchoolAi& school = SchoolAiSettings();
    if (account.name == ai::kSchoolAccountName && school.usable)
        key = school.key;
    else
        (void)platform::LoadCredential(ai::CredentialTarget(account), key);
    if (key.empty() && account.provider != ai::Provider::local) {
        why = "There's no key for " + account.name + ": store one in View > AI assistants.";
        return false;
    }
    return true;
}

} // namespace qm
