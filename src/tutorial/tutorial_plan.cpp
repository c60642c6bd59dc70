// Tutorial plans: the reader, the list of plans, a plan's recorded run, and the rules under
// which a plan's commands run.
//
// What a plan makes the program do is limited, since a plan and its recorded run may come from
// any ".tutorial" file:
//   - its step checks run only question commands (which change nothing), and only when the
//     command says it is available, so that a handler never runs outside the state it needs;
//   - its recorded run is a built-in run or a file inside the plan's own folder, never an
//     absolute path or one that climbs out with "..";
//   - the set-up commands of a recorded run from a file are limited as the player limits any
//     run from a file.

#include "tutorial/tutorial_plan.h"

#include "app/app.h"
#include "commands/registry.h"
#include "foundation/files.h"
#include "foundation/json.h"
#include "platform/folders.h"
#include "tutorial/tutorial_player.h"
#include "tutorial/tutorial_run.h"

#include <system_error>

namespace qm {

namespace {

std::string TextOf(const json::Value& object, std::string_view key)
{
    return object.Get(key).Text();
}

// An array's elements as texts; anything else (a single string too) gives an empty list.
std::vector<std::string> ListOf(const json::Value& object, std::string_view key)
{
    std::vector<std::string> list;
    const json::Value& value = object.Get(key);
    if (value.kind != json::KindArray)
        return list;
    list.reserve(value.items.size());
    for (const json::Value& item : value.items)
        list.push_back(item.Text());
    return list;
}

TutorialCheck CheckOf(const json::Value& step)
{
    TutorialCheck check;
    const json::Value& value = step.Get("check");
    if (value.kind == json::KindObject) {
        check.command = TextOf(value, "command");
        check.contains = TextOf(value, "contains");
        const json::Value& args = value.Get("args");
        if (args.kind == json::KindObject)
            for (size_t i = 0; i < args.keys.size(); ++i)
                check.settings[args.keys[i]] = args.values[i].Text();
        return check;
    }
    // A check written as a plain value names the command alone; null gives no check.
    check.command = value.Text();
    return check;
}

TutorialStep StepOf(const json::Value& element)
{
    TutorialStep step;
    step.title = TextOf(element, "title");
    step.aim = TextOf(element, "aim");
    step.shot = TextOf(element, "shot");
    step.teach = ListOf(element, "teach");
    step.expect = ListOf(element, "expect");
    step.instruction = TextOf(element, "instruction");
    step.hint = TextOf(element, "hint");
    step.check = CheckOf(element);
    return step;
}

// Whether `name` stays inside the folder it is taken relative to: not absolute, no root, and
// no ".." part.
bool StaysInside(const std::filesystem::path& name)
{
    if (name.empty() || name.has_root_path())
        return false;
    for (const std::filesystem::path& part : name)
        if (part == "..")
            return false;
    return true;
}

bool IsRegularFile(const std::filesystem::path& path)
{
    // Only plain files: opening a named pipe to read it would wait for a writer.
    std::error_code error;
    return std::filesystem::is_regular_file(path, error);
}

}

bool ReadTutorialPlan(std::string_view text, TutorialPlan& plan, std::string& error)
{
    plan = TutorialPlan();
    json::Value root;
    std::string parseError;
    if (!json::Parse(text, root, &parseError)) {
        error = parseError;
        return false;
    }
    if (root.kind != json::KindObject) {
        error = "it isn't a JSON object";
        return false;
    }
    plan.id = TextOf(root, "id");
    plan.title = TextOf(root, "title");
    plan.level = TextOf(root, "level");
    plan.description = TextOf(root, "description");
    plan.goal = TextOf(root, "goal");
    plan.voice = TextOf(root, "voice");
    plan.fallbackRun = TextOf(root, "fallbackRun");

    const json::Value& steps = root.Get("steps");
    if (steps.kind == json::KindArray) {
        for (size_t i = 0; i < steps.items.size(); ++i) {
            TutorialStep step = StepOf(steps.items[i]);
            if (step.title.empty()) {
                error = "step " + std::to_string(i + 1) + " has no title";
                return false;
            }
            plan.steps.push_back(std::move(step));
        }
    }
    if (plan.title.empty()) {
        error = "the tutorial has no title";
        return false;
    }
    if (plan.steps.empty()) {
        error = "the tutorial has no steps";
        return false;
    }
    return true;
}

std::vector<TutorialPlanEntry> ListTutorialPlans()
{
    std::vector<TutorialPlanEntry> entries;
    for (const BuiltinTutorialPlan& row : BuiltinTutorialPlans())
        entries.push_back({ row.title, row.text, {} });

    const std::filesystem::path folder = platform::SettingsFolder() / "tutorials";
    std::error_code ec;
    std::filesystem::directory_iterator it(folder, ec);
    if (ec)
        return entries; // no folder: the built-in plans only
    for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
        if (ec)
            break;
        const std::filesystem::path& path = it->path();
        // The extension as written: "x.TUTORIAL" isn't a plan.
        if (path.extension() != ".tutorial" || !IsRegularFile(path))
            continue;
        std::string text;
        if (!ReadFile(path, text))
            continue;
        entries.push_back({ path.stem().string(), std::move(text), folder }); // UTF-8 on this system
    }
    return entries;
}

bool FindPlanFallbackRun(
    std::string_view fallbackRun, const std::filesystem::path& folder, std::string& text, bool& fromFile)
{
    text.clear();
    fromFile = false;
    if (fallbackRun.empty())
        return false;
    for (const BuiltinTutorialRun& run : BuiltinTutorialRuns()) {
        if (run.id == fallbackRun) {
            text = run.text;
            return true;
        }
    }
    // A file only inside the plan's own folder; a built-in plan has none.
    const std::filesystem::path name = std::filesystem::u8path(fallbackRun);
    if (folder.empty() || !StaysInside(name))
        return false;
    const std::filesystem::path path = folder / name;
    if (!IsRegularFile(path) || !ReadFile(path, text)) {
        text.clear();
        return false;
    }
    fromFile = true;
    return true;
}

bool RunTutorialCheck(
    cmd::Registry& registry, std::string_view command, const cmd::SettingMap& settings, std::string& message)
{
    message.clear();
    const cmd::Command* found = registry.Find(command);
    if (!found || !found->handler) {
        message = "there's no command " + std::string(command);
        return false;
    }
    // A copy: the handler may change the list of commands.
    const cmd::Command copy = *found;
    found = nullptr;
    if (!copy.readOnly) {
        message = copy.name + " isn't a question command, so it can't check anything";
        return false;
    }
    if (copy.available) {
        if (std::string reason = copy.available(); !reason.empty()) {
            message = copy.title + " isn't available now: " + reason;
            return false;
        }
    }
    cmd::Args args;
    std::string error;
    if (!cmd::CheckArgs(copy, settings, args, error)) {
        message = std::move(error);
        return false;
    }
    cmd::Result result = copy.handler(args);
    message = std::move(result.message);
    return result.ok;
}

void RunTutorialSetUp(App& app, const TutorialRun& run, bool fromFile)
{
    // Copies of the commands: one of them may start a run that replaces this one.
    std::vector<std::pair<std::string, cmd::SettingMap>> commands;
    for (const TutorialEvent& event : run.events) {
        if (event.kind == TutorialEvent::kChapter)
            break;
        if (event.kind == TutorialEvent::kRun)
            commands.emplace_back(event.command, event.settings);
    }
    for (const auto& [name, settings] : commands) {
        const cmd::Command* command = app.registry.Find(name);
        if (command && fromFile && RefusedInFileRun(*command))
            continue;
        (void)app.RunCommand(name, settings);
    }
}

}
