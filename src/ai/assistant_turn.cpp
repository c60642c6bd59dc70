// A tool turn of the AI assistant: each tool call of a reply run in order, as its command
// through the registry (ai::RunToolCall) or as the assistant's own page picture, every change
// one undo step named "AI: " and the question, and the results sent back at once.
//
// A call of a command that reaches files, macros, scripts or plug-ins runs only once the
// teacher has allowed it in a popup that names the command and its settings: text in reports,
// imported files or tool results could otherwise steer the AI there. The turn waits meanwhile
// (no request runs), and a refusal goes back to the AI as that call's result.

#include "app/app.h"

#include "ai/ai_tools.h"
#include "foundation/base64.h"

#include <algorithm>

namespace qm {

namespace {

constexpr int kMostReplies = 12;

std::string FirstLineOf(const std::string& text)
{
    return text.substr(0, text.find('\n'));
}

// "Title (name = value, ...)" of a call, for the teacher to judge.
std::string CallDescription(const cmd::Command& command, const ai::ToolCall& call)
{
    std::string text = command.title + " (" + command.name + ")";
    if (call.arguments.kind != json::KindObject || call.arguments.keys.empty())
        return text;
    text += " with ";
    for (size_t i = 0; i < call.arguments.keys.size() && i < call.arguments.values.size(); ++i) {
        if (i > 0)
            text += ", ";
        const json::Value& value = call.arguments.values[i];
        text += call.arguments.keys[i] + " = "
            + (value.kind == json::KindString ? json::Quote(value.text) : json::Value::Dump(value));
    }
    return text;
}

}

void App::RunAssistantTurn()
{
    AssistantState& a = assistant;
    if (!a.conversation)
        return;
    // 1. The level the conversation was made with is the most a turn may use.
    const int level = std::min(std::clamp(settings.ai_access, 1, 3), std::max(1, a.conversationLevel));
    while (a.turnNext < a.turnCalls.size()) {
        // A copy: the command it runs may reach the assistant's state.
        const ai::ToolCall call = a.turnCalls[a.turnNext];
        if (call.name != "view_report" && !a.confirmed) {
            const cmd::Command* command = ai::FindToolCommand(registry, call.name);
            if (command && ai::ToolRefusal(*command, level).empty() && ai::ToolNeedsConfirmation(*command)) {
                a.confirming = true;
                a.confirmText = CallDescription(*command, call);
                a.open = true;
                a.scrollToEnd = true;
                return;
            }
        }
        a.confirmed = false;
        RunAssistantCall(call, level);
        // The conversation may have been dropped meanwhile (Stop, another account).
        if (!a.conversation)
            return;
        ++a.turnNext;
    }
    FinishAssistantTurn();
}

void App::ConfirmAssistantCall(bool allowed)
{
    AssistantState& a = assistant;
    if (!a.confirming)
        return;
    a.confirming = false;
    a.confirmText.clear();
    if (!a.conversation || a.turnNext >= a.turnCalls.size())
        return;
    if (allowed) {
        a.confirmed = true;
        RunAssistantTurn();
        return;
    }
    const ai::ToolCall call = a.turnCalls[a.turnNext];
    const cmd::Command* command = ai::FindToolCommand(registry, call.name);
    const std::string title = command ? command->title : call.name;
    ai::ToolResult result;
    result.callId = call.id;
    result.name = call.name;
    result.isError = true;
    result.content = "The teacher didn't allow " + title + " to run.";
    AddAssistantLine(AssistantLine::kStep, title + ": " + result.content, false);
    a.turnResults.push_back(std::move(result));
    ++a.turnNext;
    RunAssistantTurn();
}

void App::RunAssistantCall(const ai::ToolCall& call, int level)
{
    AssistantState& a = assistant;
    ai::ToolResult result;
    std::string title;
    if (call.name == "view_report") {
        // The assistant's own tool: a present argument that isn't a number reads as 0 for the
        // pupil and 1 for the page.
        title = "Looked at the page";
        const int64_t pupil = call.arguments.Find("pupil") ? call.arguments.GetInt("pupil", 0) - 1 : currentPupil;
        const int64_t page = call.arguments.Find("page") ? call.arguments.GetInt("page", 1) - 1 : 0;
        auto narrow = [](int64_t value) { return int(std::clamp<int64_t>(value, -1000000000, 1000000000)); };
        std::string png, caption, error;
        result.callId = call.id;
        result.name = call.name;
        if (ViewReportTool(narrow(pupil), narrow(page), 900, png, caption, error) && !png.empty()) {
            result.content = ai::kViewReportDescription;
            result.picture = std::move(png);
        } else {
            result.content = error.empty() ? "The report couldn't be drawn." : error;
            result.isError = true;
        }
    } else {
        const cmd::Command* command = ai::FindToolCommand(registry, call.name);
        title = command ? command->title : call.name;
        // Labels the AI saw can be turned back into names only while their class is open.
        std::string refusal;
        if (!settings.mcp_show_names && call.arguments.kind == json::KindObject) {
            for (const json::Value& value : call.arguments.values) {
                if (value.kind == json::KindString && refusal.empty())
                    refusal = NamesBackRefusal(value.text);
            }
        }
        if (!refusal.empty()) {
            result.callId = call.id;
            result.name = call.name;
            result.isError = true;
            result.content = refusal;
        } else {
            std::uint64_t changesBefore = 0;
            result = ai::RunToolCall(
                registry, level, call, [this](std::string_view text) { return TextFromAi(text); },
                [&](const cmd::Command&) {
                    FlushTyping();
                    changesBefore = undo.changeCount;
                    undo.BeginGroup("AI: " + a.question, a.questionChanged && a.questionStepMade, "");
                },
                [&](const cmd::Command&, const cmd::Result& run) {
                    const bool merges = undo.groupMergeable && undo.lastGroupMergeable && !undo.done.empty();
                    const bool makesStep = undo.depth == 1 && !undo.group.changes.empty() && !merges;
                    undo.EndGroup();
                    if (makesStep) {
                        // The question's later changes join this step: the history lets a
                        // group merge only into one that a mergeable group made.
                        undo.lastGroupMergeable = true;
                        a.questionStepMade = true;
                    }
                    if (undo.changeCount != changesBefore || run.ok) {
                        a.questionChanged = true;
                        a.turnChanged = true;
                    }
                });
        }
    }

    // The step line shows names; what goes back to the AI has them hidden.
    std::string line = title;
    if (result.isError || !call.name.starts_with("info_"))
        line += ": " + FirstLineOf(result.content);
    AddAssistantLine(AssistantLine::kStep, std::move(line), !result.isError);
    result.content = TextForAi(result.content);
    a.turnResults.push_back(std::move(result));
}

void App::FinishAssistantTurn()
{
    AssistantState& a = assistant;
    if (!a.conversation)
        return;
    // 2.
    if (a.turnChanged && settings.ai_picture && !a.turnResults.empty() && a.turnResults.back().picture.empty()) {
        std::string png, caption, error;
        if (ViewReportTool(currentPupil, 0, 900, png, caption, error))
            a.turnResults.back().picture = std::move(png);
    }
    // 3.
    a.conversation->AddToolResults(a.turnResults);
    a.turnCalls.clear();
    a.turnResults.clear();
    a.turnNext = 0;
    // 4.
    if (a.conversation->replies < kMostReplies) {
        SendAssistantRequest();
        return;
    }
    AddAssistantLine(AssistantLine::kNote,
        "Stopped after " + std::to_string(kMostReplies) + " rounds of tools: ask again to carry on.");
    DropAssistantConversation();
}

}
