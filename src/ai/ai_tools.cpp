// The commands as AI tools: the offered list and one call run through the registry.

#include "ai/ai_tools.h"

#include "commands/params_schema.h"
#include "mcp/tool_access.h"

namespace qm::ai {

namespace {

// ASCII ranges are spelled out so the locale plays no part; each byte of a multi-byte UTF-8
// character fails the test.
bool IsToolByte(unsigned char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

// An empty list matches nothing, so OfferedTools checks for that case first and treats it as no
// restriction.
bool StartsWithAny(const std::string& name, const std::vector<std::string>& prefixes)
{
    for (const std::string& prefix : prefixes) {
        if (name.starts_with(prefix))
            return true;
    }
    return false;
}

ToolResult Refused(ToolResult result, std::string content)
{
    result.isError = true;
    result.content = std::move(content);
    return result;
}

}

// Each byte outside the allowed set becomes an underscore, so "window.assistant" turns into
// "window_assistant". That can't be reversed ("a.b" and "a_b" give the same name), which is why
// FindToolCommand converts every command's name again instead of decoding the tool's.
std::string ToolName(std::string_view commandName)
{
    std::string name;
    const size_t length = std::min<size_t>(commandName.size(), 64);
    name.reserve(length);
    for (size_t i = 0; i < length; ++i) {
        const unsigned char c = static_cast<unsigned char>(commandName[i]);
        name.push_back(IsToolByte(c) ? char(c) : '_');
    }
    return name;
}

// Level 0 or below offers nothing, 1 only read-only commands, 2 adds changing commands that don't
// need files access, and 3 adds those too. The prefixes narrow only the changing commands.
std::vector<ToolSpec> OfferedTools(const cmd::Registry& registry, const std::vector<std::string>& prefixes, int level)
{
    std::vector<ToolSpec> tools;
    if (level <= 0)
        return tools;
    for (const cmd::Command& command : registry.commands) {
        // A command that shows a window needs a person in front of it.
        if (command.opensWindow)
            continue;
        if (!command.readOnly) {
            if (level == 1)
                continue;
            if (level < 3 && mcp::NeedsFilesAccess(command))
                continue;
            // The prefixes are compared with the command's own name, dots included, not with the
            // converted tool name.
            if (!prefixes.empty() && !StartsWithAny(command.name, prefixes))
                continue;
        }
        ToolSpec spec;
        spec.name = ToolName(command.name);
        spec.description = command.help;
        // A schema that doesn't parse leaves the tool on offer, described as an object with no
        // listed properties.
        if (!json::Parse(cmd::ParamsSchema(command.params), spec.parameters))
            spec.parameters = json::Value::MakeObject()
                                  .Set("type", json::Value::MakeString("object"))
                                  .Set("properties", json::Value::MakeObject());
        tools.push_back(std::move(spec));
    }
    return tools;
}

// The result points into the registry's own list, so it mustn't be used after anything that may
// change that list.
const cmd::Command* FindToolCommand(const cmd::Registry& registry, std::string_view toolName)
{
    for (const cmd::Command& command : registry.commands) {
        if (ToolName(command.name) == toolName)
            return &command;
    }
    return nullptr;
}

// An empty string means the call may go ahead. RunToolCall asks this again at call time, since a
// model can name a tool that its level didn't offer.
std::string ToolRefusal(const cmd::Command& command, int level)
{
    if (command.opensWindow)
        return command.title + " opens a window for a person, so it isn't offered to AIs.";
    if (level <= 0)
        return "AI access is off.";
    if (!command.readOnly && level == 1)
        return "AI access is set to Read: questions only, nothing can be changed.";
    if (!command.readOnly && mcp::NeedsFilesAccess(command) && level != 3)
        return command.title + " uses files, macros or scripts, which needs AI access set to Files.";
    return {};
}

bool ToolNeedsConfirmation(const cmd::Command& command)
{
    return mcp::NeedsFilesAccess(command);
}

// Every refusal returns before either hook is called, so before and after see only changing
// commands that really run; after is also called when the run fails.
ToolResult RunToolCall(cmd::Registry& registry, int level, const ToolCall& call, const ToolTextFilter& filter,
    const ToolBeforeRun& before, const ToolAfterRun& after)
{
    // 1.
    ToolResult result;
    // Filled in first, so that refusals carry the call's id too.
    result.callId = call.id;
    result.name = call.name;

    // 2.
    const cmd::Command* found = FindToolCommand(registry, call.name);
    if (!found)
        return Refused(std::move(result), "There's no tool called " + call.name + ".");

    // 3.
    if (std::string reason = ToolRefusal(*found, level); !reason.empty())
        return Refused(std::move(result), std::move(reason));

    // 4. Nothing runs when one member can't be a setting.
    cmd::SettingMap settings;
    // Arguments of any other kind are ignored, and the command runs with no settings.
    if (call.arguments.kind == json::KindObject) {
        for (size_t i = 0; i < call.arguments.keys.size() && i < call.arguments.values.size(); ++i) {
            const std::string& key = call.arguments.keys[i];
            const json::Value& value = call.arguments.values[i];
            switch (value.kind) {
            case json::KindNull:
                // A null counts as not given: the key is left out.
                break;
            case json::KindString:
                // Only text goes through the filter; numbers and true/false are passed on as they
                // were written.
                settings[key] = filter ? filter(value.text) : value.text;
                break;
            case json::KindBool:
            case json::KindNumber:
                settings[key] = value.text;
                break;
            default:
                return Refused(std::move(result),
                    "The setting \"" + key + "\" must be a number, true/false or text.");
            }
        }
    }

    // 5. A copy: the handler may add, replace or remove commands, this one included.
    const cmd::Command command = *found;
    if (!command.readOnly && before)
        before(command);

    // 6. The raised counters keep the call out of a macro being recorded, and keep scripts it
    // starts to the program's own folders.
    ++registry.nesting;
    ++registry.aiCalls;
    const cmd::Result run = registry.Run(command.name, settings);
    --registry.aiCalls;
    --registry.nesting;

    // 7.
    if (!command.readOnly && after)
        after(command, run);

    // 8.
    result.isError = !run.ok;
    // The content is never empty: a silent success reads "Done." and a silent failure "It failed."
    result.content = !run.message.empty() ? run.message : run.ok ? "Done." : "It failed.";
    return result;
}

}
