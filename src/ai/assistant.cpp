// The AI assistant: a conversation with an AI that works the program through its commands.
//
//   AskAssistant(question)      the account, the conversation kept or made (tools offered at
//   |                           "ai_access"), the question with what is in front of the
//   |                           teacher, names hidden
//   SendAssistantRequest        the key (school's or the keyring's), the call, an AiJob; the
//   |                           key wiped once the call is built
//   PollAssistant (each frame)  the AI writing and model jobs, then a finished reply read:
//   |                           its text, its tokens, and its tool calls
//   RunAssistantTurn            (assistant_turn.cpp) each call run as its command, one undo
//                               step "AI: " and the question; back to the AI at once, until
//                               the conversation has read 12 replies
//
// One request at a time; a question with tools is a chain of jobs. The conversation is dropped
// by a failed reply, the 12-reply limit, Stop, New conversation, another account or other tool
// prefixes, and the next question then makes a new one.

#include "ai/assistant.h"

#include "app/app.h"
#include "ai/ai_accounts.h"
#include "ai/ai_error_text.h"
#include "ai/ai_job.h"
#include "ai/ai_tools.h"
#include "ai/pupil_names.h"
#include "commands/param_builders.h"
#include "foundation/text.h"
#include "mcp/instructions.h"
#include "page/open_class_layout.h"
#include "platform/credentials.h"

#include <algorithm>

namespace qm {

namespace {

constexpr const char* kViewReportParameters
    = R"({"type":"object","properties":{"pupil":{"type":"integer","minimum":1,"description":"Pupil number (default: the selected pupil)."},"page":{"type":"integer","minimum":1,"description":"Page number, from 1 (default 1)."}}})";

std::string SystemPrompt()
{
    return "You are the AI assistant inside the program, talking with the teacher who is using it. Answer briefly and "
           "plainly, in British English. When the teacher asks you to change something, do it with the tools rather "
           "than describing how; when they ask a question, look with the tools first. Say what you changed. Don't "
           "make up facts about pupils: use what the reports and the teacher's notes say.\n\n"
        + mcp::InstructionsText("Slatewise");
}

ai::ToolSpec ViewReportSpec()
{
    ai::ToolSpec spec;
    spec.name = "view_report";
    spec.description = ai::kViewReportDescription;
    (void)json::Parse(kViewReportParameters, spec.parameters);
    return spec;
}

}

void App::RegisterAssistantCommands()
{
    cmd::Command open;
    open.name = "window.assistant";
    open.title = "AI assistant";
    open.help = "Opens the AI assistant: ask it to check, write or change reports.";
    open.recordable = false;
    open.opensWindow = true;
    open.available = cmd::AlwaysAvailable;
    open.handler = [this](const cmd::Args&) {
        assistant.open = true;
        assistant.focusAsk = true;
        assistant.placed = false;
        assistant.toolPrefixes.clear();
        return cmd::Result { true, "" };
    };
    registry.Add(std::move(open));
}

void App::InitAssistant()
{
    LoadModelSettings();
    const std::vector<ai::Account> accounts = UsableAiAccounts();
    assistant.account.clear();
    for (const ai::Account& account : accounts) {
        if (account.name == settings.ai_default) {
            assistant.account = account.name;
            return;
        }
    }
    if (!accounts.empty())
        assistant.account = accounts.front().name;
}

std::string App::AssistantContext()
{
    const ClassData& data = openClass;
    const int pupil = currentPupil;
    if (screen != 4 || data.PupilCount() == 0 || pupil < 0 || pupil >= data.PupilCount())
        return {};
    // 1.
    std::string text = "\n\n(In front of the teacher: " + data.className + ", " + data.reportSetName;
    if (data.past)
        text += ", read-only";
    text += "; pupil " + std::to_string(pupil + 1) + " is selected";
    // 2.
    const OpenLayout& layout = PupilLayout(data, pupil);
    const int section = currentSection;
    if (section >= 0 && size_t(section) < layout.sections.size()) {
        text += ", section " + std::to_string(section + 1) + " (" + layout.sections[size_t(section)].title + ")";
        if (!IsSectionHidden(data, pupil, section)) {
            const std::vector<Section>& sections = data.reports[size_t(pupil)].sections;
            const std::string* body = size_t(section) < sections.size() ? &sections[size_t(section)].text : nullptr;
            if (body && !body->empty())
                text += ", whose text is: " + *body;
            else
                text += ", which is empty";
        }
    }
    // 3.
    text += ")";
    return TextForAi(text);
}

void App::AddAssistantLine(int kind, std::string text, bool ok)
{
    assistant.transcript.push_back(AssistantLine { kind, std::move(text), ok });
    assistant.scrollToEnd = true;
}

void App::DropAssistantConversation()
{
    assistant.conversation.reset();
    assistant.turnCalls.clear();
    assistant.turnResults.clear();
    assistant.turnNext = 0;
    assistant.confirming = false;
    assistant.confirmText.clear();
}

void App::AskAssistant(const std::string& question)
{
    AssistantState& a = assistant;
    // 1. One request at a time, and none while a call waits for the teacher's word.
    if (assistantJob || a.confirming || question.empty())
        return;
    // The assistant works at the school's top AI level only.
    if (!AiLevelAllows(3)) {
        AddAssistantLine(AssistantLine::kError,
            "The school hasn't given you this much AI (ask the administrator: Admin > School AI).", false);
        return;
    }

    // 2.
    const std::vector<ai::Account> accounts = UsableAiAccounts();
    if (accounts.empty()) {
        AddAssistantLine(AssistantLine::kError, "There's no AI account yet: add one in View > AI assistants.", false);
        return;
    }
    auto chosen = std::find_if(
        accounts.begin(), accounts.end(), [&](const ai::Account& account) { return account.name == a.account; });
    const ai::Account& account = chosen != accounts.end() ? *chosen : accounts.front();

    // 3.
    FlushTyping();

    // 4.
    const bool keep = a.conversation && a.conversation->account.name == account.name
        && a.conversationPrefixes == a.toolPrefixes;
    if (!keep) {
        const int level = std::clamp(settings.ai_access, 1, 3);
        std::vector<ai::ToolSpec> tools = ai::OfferedTools(registry, a.toolPrefixes, level);
        tools.push_back(ViewReportSpec());
        DropAssistantConversation();
        a.conversation = std::make_shared<ai::Conversation>(account, std::move(tools), SystemPrompt());
        a.conversationPrefixes = a.toolPrefixes;
        a.conversationLevel = level;
        a.tokens = ai::Usage {};
    }

    // 5. A picture that can't be made is left out.
    std::string picture;
    if (settings.ai_picture) {
        std::string caption, error;
        if (!ViewReportTool(currentPupil, 0, 900, picture, caption, error))
            picture.clear();
    }

    // 6-7.
    AddAssistantLine(AssistantLine::kQuestion, question);
    a.conversation->AddUserMessage(TextForAi(question) + AssistantContext(), picture);

    // 8.
    a.question = question;
    a.questionChanged = false;
    a.questionStepMade = false;
    a.scrollToEnd = true;
    SendAssistantRequest();
}

void App::SendAssistantRequest()
{
    AssistantState& a = assistant;
    if (!a.conversation)
        return;
    const ai::Account& account = a.conversation->account;
    // 1-4. The key, which goes in clear nowhere beyond this computer.
    std::string key;
    std::string why;
    if (!KeyForAiRequest(account, key, why)) {
        AddAssistantLine(AssistantLine::kError, why, false);
        return;
    }
    // 3. The key is wiped as soon as the call holds it, and the call's copy once the job has its own.
    ai::HttpCall call = a.conversation->BuildRequest(settings.ai_stream);
    ai::AuthHeader(account.provider, key, call);
    WipeText(key);
    assistantJob = StartJob(host, account.provider, call);
    for (auto& header : call.headers)
        WipeText(header.second);
    if (!assistantJob)
        AddAssistantLine(AssistantLine::kError, "The AI request couldn't be started.", false);
}

void App::StopAssistant()
{
    if (!assistantJob && !assistant.confirming)
        return;
    assistantJob.reset(); // cancels the transfer and waits for the worker
    AddAssistantLine(AssistantLine::kNote, "Stopped.");
    DropAssistantConversation();
}

void App::PollAssistant()
{
    // 1-2.
    PollAiWriting();
    PollModelJobs();

    // 3. One atomic read a frame while a request runs.
    AssistantState& a = assistant;
    if (!assistantJob || !assistantJob->finished.load())
        return;
    std::shared_ptr<AiJob> job = std::move(assistantJob);
    assistantJob.reset();
    if (job->thread.joinable())
        job->thread.join();
    if (!a.conversation)
        return;

    // 3.1
    ai::Reply reply;
    if (job->status != 0) {
        reply = a.conversation->ReadReply(job->status, job->answer);
    } else {
        reply.ok = false;
        reply.error = ai::ErrorText(a.conversation->account.provider, 0, {}, job->error);
    }
    a.scrollToEnd = true;

    // 3.2
    if (!reply.ok) {
        AddAssistantLine(AssistantLine::kError, reply.error, false);
        DropAssistantConversation();
        return;
    }

    // 3.3
    a.tokens.tokensIn += reply.inputTokens;
    a.tokens.tokensOut += reply.outputTokens;
    ReportAiTokens(reply.inputTokens + reply.outputTokens);

    // 3.4-3.5
    if (!reply.text.empty())
        AddAssistantLine(AssistantLine::kAnswer, TextFromAi(reply.text));
    if (reply.truncated)
        AddAssistantLine(AssistantLine::kNote, "(The answer was cut short: it ran out of room.)");

    // 3.6
    if (reply.toolCalls.empty())
        return;
    a.turnCalls = std::move(reply.toolCalls);
    a.turnResults.clear();
    a.turnNext = 0;
    a.turnChanged = false;
    RunAssistantTurn();
}

void AskAssistantFromPanel(App& app, const std::vector<std::string>& panelKey, const std::string& question)
{
    AssistantState& a = app.assistant;
    if (app.assistantJob || a.confirming)
        return;
    a.open = true;
    a.placed = false;
    if (a.toolPrefixes != panelKey) {
        app.AddAssistantLine(AssistantLine::kNote, "(A new conversation, for this panel.)");
        a.toolPrefixes = panelKey;
    }
    app.AskAssistant(question);
}

long long AssistantTokenEstimate(App& app)
{
    const size_t bytes = app.assistant.draft.size() + app.AssistantContext().size();
    return (long long)((bytes + 3) / 4) + (app.settings.ai_picture ? 1526 : 0);
}

}
