// The program's commands and the server's own tools as MCP tools: which are offered at the
// access level, how they are described, and how a call runs.

#include "mcp/server.h"

#include "commands/params_schema.h"
#include "mcp/json_get.h"
#include "mcp/tool_access.h"

namespace qm::mcp {

// A list request and a call share one gate: ListTools leaves out each command for which
// RefusalReason gives a text, and CallTool asks it again, since the level may have changed since
// the list was read. CallTool checks the arguments, looks among the server's own tools, then among
// the commands, and runs what it finds. Refusals and results alike end in ToolResult, which
// rewrites texts through textForAi, builds the MCP content and sends the one log entry. Names
// travel the other way through namesBack before a handler or command sees them.
ToolOutcome ToolOutcome::Text(std::string text, bool isError)
{
    ToolOutcome outcome;
    outcome.isError = isError;
    outcome.items.push_back({ std::move(text), {} });
    return outcome;
}

// The mapping can't be undone, since both characters become "_": "a.b-c" gives "a_b_c". CallTool
// therefore maps each command's name and compares, instead of turning a tool name back.
std::string ToolName(std::string_view commandName)
{
    std::string name(commandName);
    for (char& c : name) {
        if (c == '.' || c == '-')
            c = '_';
    }
    return name;
}

// A line feed at the very end counts too: "Saved\n" becomes "Saved ...".
std::string FirstLine(std::string_view text)
{
    size_t end = text.find('\n');
    if (end == std::string_view::npos)
        return std::string(text);
    return std::string(text.substr(0, end)) + " ...";
}

std::string_view LevelName(int level)
{
    switch (level) {
    case kAccessOff: return "Off";
    case kAccessRead: return "Read";
    case kAccessEdit: return "Edit";
    case kAccessFiles: return "Files";
    default: return {};
    }
}

// The order decides which reason is given: a command that opens a window is refused at every
// level, so that comes before the level is looked at. Read-only commands pass from Read upwards
// even when they use files. A changing command that uses files is refused at Read by the third
// test, at Edit by the fourth, and passes at Files.
std::string Server::RefusalReason(const cmd::Command& command) const
{
    if (command.opensWindow)
        return command.title + " opens a window for a person, so it isn't offered to AIs.";
    if (accessLevel == kAccessOff)
        return "AI access is off.";
    if (!command.readOnly && accessLevel == kAccessRead)
        return "AI access is set to Read: questions only, nothing can be changed.";
    if (!command.readOnly && NeedsFilesAccess(command) && accessLevel != kAccessFiles)
        return command.title + " uses files, macros or scripts, which needs AI access set to Files.";
    return {};
}

json::Value Server::ListTools() const
{
    json::Value tools = json::Value::MakeArray();
    for (const cmd::Command& command : registry.commands) {
        if (!RefusalReason(command).empty())
            continue;
        json::Value schema;
        // A schema that doesn't parse becomes a bare object schema, so the command stays listed
        // with its settings undescribed.
        if (!json::Parse(cmd::ParamsSchema(command.params), schema))
            schema = json::Value::MakeObject().Set("type", json::Value::MakeString("object"));
        json::Value annotations = json::Value::MakeObject().Set("readOnlyHint", json::Value(command.readOnly));
        // MCP takes a tool that isn't read-only as destructive unless told otherwise, so the hint
        // is given as false explicitly.
        if (!command.readOnly)
            annotations.Set("destructiveHint", json::Value(false));
        tools.Append(json::Value::MakeObject()
                         .Set("name", json::Value::MakeString(ToolName(command.name)))
                         .Set("title", json::Value::MakeString(command.title))
                         .Set("description", json::Value::MakeString(command.help))
                         .Set("inputSchema", std::move(schema))
                         .Set("annotations", std::move(annotations)));
    }
    // RefusalReason has already kept every command out at Off; this keeps out the server's own
    // tools whatever their lowestLevel.
    if (accessLevel == kAccessOff)
        return tools;
    for (const Tool& tool : ownTools) {
        if (tool.lowestLevel > accessLevel)
            continue;
        tools.Append(json::Value::MakeObject()
                         .Set("name", json::Value::MakeString(tool.name))
                         .Set("title", json::Value::MakeString(tool.title))
                         .Set("description", json::Value::MakeString(tool.description))
                         .Set("inputSchema", tool.inputSchema)
                         .Set("annotations",
                             json::Value::MakeObject().Set("readOnlyHint", json::Value(tool.lowestLevel == 1))));
    }
    return tools;
}

// The entry is a copy, so its result and ok can be filled in here without touching the caller's.
json::Value Server::ToolResult(LogEntry entry, const ToolOutcome& outcome) const
{
    json::Value content = json::Value::MakeArray();
    bool textSeen = false;
    for (const ContentItem& item : outcome.items) {
        if (!item.data.empty()) {
            content.Append(json::Value::MakeObject()
                               .Set("type", json::Value::MakeString("image"))
                               .Set("data", json::Value::MakeString(item.data))
                               .Set("mimeType", json::Value::MakeString("image/png")));
            // A placeholder for the log: a later text item still replaces it, because textSeen
            // stays false.
            if (!textSeen && entry.result.empty())
                entry.result = "(a picture)";
            continue;
        }
        // The log line is cut from the rewritten text, so it shows what the AI was sent.
        std::string text = textForAi ? textForAi(item.text) : item.text;
        if (!textSeen) {
            entry.result = FirstLine(text);
            textSeen = true;
        }
        content.Append(json::Value::MakeObject()
                           .Set("type", json::Value::MakeString("text"))
                           .Set("text", json::Value::MakeString(std::move(text))));
    }
    entry.ok = !outcome.isError;
    Log(entry);
    return json::Value::MakeObject().Set("content", std::move(content)).Set("isError", json::Value(outcome.isError));
}

json::Value Server::CallTool(const json::Value& params)
{
    // 1-2.
    const std::string toolName = json::Get(params, "name").Text();
    const json::Value& arguments = json::Get(params, "arguments");
    LogEntry entry { clientName, toolName, {}, true, false };
    // The entry is captured by reference but copied into ToolResult, so a refusal is logged with
    // changed still false.
    auto refuse = [&](std::string text) { return ToolResult(entry, ToolOutcome::Text(std::move(text), true)); };

    // 3.
    if (arguments.kind != json::KindNull && arguments.kind != json::KindObject)
        return refuse("The arguments must be an object of settings.");
    // Checked before any tool is looked up, so nothing has run when a name can't be put back.
    if (namesBackRefusal && arguments.kind == json::KindObject) {
        for (const json::Value& value : arguments.values) {
            if (value.kind != json::KindString)
                continue;
            if (std::string reason = namesBackRefusal(value.text); !reason.empty())
                return refuse(reason);
        }
    }

    // 4. The server's own tools first.
    for (const Tool& tool : ownTools) {
        if (tool.name != toolName)
            continue;
        // With access Off, a tool whose lowestLevel is 1 is refused with "needs AI access set to
        // Read".
        if (accessLevel == kAccessOff || tool.lowestLevel > accessLevel)
            return refuse(tool.title + " needs AI access set to " + std::string(LevelName(tool.lowestLevel)) + ". "
                + accessHint);
        // A copy, because namesBack rewrites the values and the request's own arguments are const.
        // Missing or null arguments reach the handler as an empty object.
        json::Value given = arguments.kind == json::KindObject ? arguments : json::Value::MakeObject();
        if (namesBack) {
            for (json::Value& value : given.values) {
                if (value.kind == json::KindString)
                    value.text = namesBack(value.text);
            }
        }
        return ToolResult(entry, tool.handler ? tool.handler(given) : ToolOutcome::Text("It failed.", true));
    }

    // 5-6. Then the commands, by their tool names.
    const cmd::Command* found = nullptr;
    // If two commands map to the same tool name, the first in the registry is run.
    for (const cmd::Command& command : registry.commands) {
        if (ToolName(command.name) == toolName) {
            found = &command;
            break;
        }
    }
    // This path skips ToolResult, so no log entry is sent from here.
    if (!found)
        return json::Value();
    // A copy: the handler may add, replace or remove commands, this one included.
    const cmd::Command command = *found;
    if (std::string reason = RefusalReason(command); !reason.empty())
        return refuse(reason + " " + accessHint);

    // 7. The settings, as their texts were written; nothing runs when one can't be a setting.
    cmd::SettingMap settings;
    if (arguments.kind == json::KindObject) {
        for (size_t i = 0; i < arguments.keys.size(); ++i) {
            const std::string& key = arguments.keys[i];
            const json::Value& value = arguments.values[i];
            switch (value.kind) {
            // Null means not given: the key is left out of the settings, and a value set under it
            // earlier in this loop is dropped.
            case json::KindNull: settings.erase(key); break;
            case json::KindString: settings[key] = namesBack ? namesBack(value.text) : value.text; break;
            case json::KindBool:
            case json::KindNumber: settings[key] = value.text; break;
            default: return refuse("The setting \"" + key + "\" must be a number, true/false or text.");
            }
        }
    }

    // 8-10.
    if (!command.readOnly && beforeRun)
        beforeRun(command);
    // Both counters are raised only around Run, so beforeRun and afterRun see them at their outer
    // values.
    ++registry.nesting;
    ++registry.aiCalls;
    cmd::Result result = registry.Run(command.name, settings);
    --registry.aiCalls;
    --registry.nesting;
    if (!command.readOnly) {
        if (afterRun)
            afterRun(command, result);
        // Only a changing command that succeeded is logged as a change; read-only ones keep false.
        entry.changed = result.ok;
    }

    // 11.
    std::string text = !result.message.empty() ? result.message : result.ok ? "Done." : "It failed.";
    return ToolResult(entry, ToolOutcome::Text(std::move(text), !result.ok));
}

}
