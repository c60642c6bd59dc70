// The desktop AI client's settings file: the program's entry merged in, pasted blocks joined,
// the file written back through links with the person's first file kept.

#include "mcp/claude_settings.h"

#include "foundation/files.h"

#include <algorithm>
#include <system_error>

namespace qm::mcp {

namespace {

// The client's JSON settings text is parsed, given one server entry and written out again, and the
// file is saved with a one-time backup. AddToClaudeSettings works on text alone: it tries a normal
// parse, falls back to JoinPastedBlocks, and reports through SettingsEdit whether the result may
// be written and whether it needs to be. WriteClaudeSettingsFile is the separate step that touches
// the disk. Text that can't be understood yields a message and no new text, so a caller must check
// ok before writing.
constexpr std::string_view kServers = "mcpServers";

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

size_t SkipBlanks(std::string_view text, size_t at)
{
    while (at < text.size() && IsBlank(text[at]))
        ++at;
    return at;
}

// The text read as objects one after the other (a comma between them allowed), later ones
// merged into the first; false when it isn't that.
bool JoinPastedBlocks(std::string_view text, json::Value& object)
{
    // With {"a":1},{"a":2} the first block ends at index 6, the comma at 7 is skipped, and the
    // second block starts at 8. The result is one object whose "a" is 2.
    size_t at = 0;
    int blocks = 0;
    for (;;) {
        at = SkipBlanks(text, at);
        if (at >= text.size())
            return blocks > 0;
        if (text[at] == ',')
            at = SkipBlanks(text, at + 1);
        // A comma must be followed by another block, so a trailing one after the last object makes
        // the whole text fail.
        if (at >= text.size() || text[at] != '{')
            return false;
        const size_t start = at;
        int depth = 0;
        bool inString = false;
        size_t end = std::string_view::npos;
        for (; at < text.size(); ++at) {
            const char c = text[at];
            if (inString) {
                // The escaped character is stepped over, so \" doesn't end the string. A backslash
                // at the very end runs past the text and leaves end unset, which is refused below.
                if (c == '\\')
                    ++at;
                else if (c == '"')
                    inString = false;
                continue;
            }
            if (c == '"') {
                inString = true;
            } else if (c == '{' || c == '[') {
                // Both bracket kinds share one counter, as this scan only looks for where the
                // block ends. A mismatch such as {] also reaches zero and is then turned down by
                // the parser.
                ++depth;
            } else if (c == '}' || c == ']') {
                if (--depth < 0)
                    return false;
                if (depth == 0) {
                    end = at;
                    break;
                }
            }
        }
        if (end == std::string_view::npos)
            return false;
        json::Value block;
        if (!json::Parse(text.substr(start, end + 1 - start), block) || block.kind != json::KindObject)
            return false;
        // Blocks are merged as they are read, so object may be half filled when a later block
        // fails. The caller must drop it on false.
        if (blocks++ == 0)
            object = std::move(block);
        else
            MergeSettingsObject(object, block);
        at = end + 1;
    }
}

}

std::vector<std::filesystem::path> FindClaudeSettingsFiles(const std::filesystem::path& configRoot)
{
    // The desktop has one place for the client's settings, whether or not its folder exists
    // yet; there are no store packages to look through.
    return { configRoot / "Claude" / "claude_desktop_config.json" };
}

void MergeSettingsObject(json::Value& target, const json::Value& source)
{
    for (size_t i = 0; i < source.keys.size() && i < source.values.size(); ++i) {
        const std::string& key = source.keys[i];
        const json::Value& value = source.values[i];
        json::Value* own = target.FindExact(key);
        // Only the server lists are combined, and only one level deep: entries "a" and "b" from
        // two blocks both survive, while a repeated name takes the source's entry whole. Any other
        // shared key, or a list that isn't an object on both sides, is replaced by the source's
        // value.
        if (own && key == kServers && own->kind == json::KindObject && value.kind == json::KindObject) {
            for (size_t j = 0; j < value.keys.size() && j < value.values.size(); ++j)
                own->Set(value.keys[j], value.values[j]);
        } else {
            target.Set(key, value);
        }
    }
}

std::string JsonErrorPlace(std::string_view text, size_t offset, std::string_view message)
{
    // Keeps the loop inside the text when the offset lies past its end.
    offset = std::min(offset, text.size());
    size_t line = 1, column = 1;
    for (size_t i = 0; i < offset; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '\n') {
            ++line;
            column = 1;
        } else if (c < 0x80 || c > 0xBF) {
            ++column;
        }
    }
    std::string reason(message);
    // The phrase searched for is 13 bytes long, so a shorter message can't hold it. It is cut off
    // with what follows because the line and column already give the place.
    if (reason.size() > 12) {
        if (size_t cut = reason.find(" at character"); cut != std::string::npos)
            reason.resize(cut);
    }
    return "line " + std::to_string(line) + ", column " + std::to_string(column) + " (" + reason + ")";
}

SettingsEdit AddToClaudeSettings(std::string_view text, std::string_view name, std::string_view command,
    const std::vector<std::string>& arguments)
{
    SettingsEdit edit;
    json::Value object = json::Value::MakeObject();

    // 1-3.
    if (SkipBlanks(text, 0) < text.size()) {
        // Blank text skips this block and starts from an empty object. Joining is tried only after
        // a normal parse fails, so a valid file never goes through it.
        std::string error;
        size_t offset = 0;
        json::Value read;
        if (json::Parse(text, read, &error, &offset)) {
            if (read.kind != json::KindObject) {
                edit.message = "Claude Desktop's settings file isn't a JSON object, so it was left alone.";
                return edit;
            }
            object = std::move(read);
        } else if (JoinPastedBlocks(text, object)) {
            edit.joined = true;
        } else {
            edit.message = "Claude Desktop's settings file isn't valid JSON at " + JsonErrorPlace(text, offset, error)
                + ", so it was left alone. Fix it (or delete it to start again), then try once more.";
            return edit;
        }
    }

    // 4.
    json::Value* servers = object.FindExact(kServers);
    if (!servers) {
        object.Set(std::string(kServers), json::Value::MakeObject());
        // Looked up again to get the stored object, since the entry is added to it in place.
        servers = object.FindExact(kServers);
    } else if (servers->kind != json::KindObject) {
        edit.message = "Claude Desktop's settings file has \"mcpServers\" that isn't an object, so it was left alone.";
        return edit;
    }

    // 5.
    json::Value args = json::Value::MakeArray();
    for (const std::string& argument : arguments)
        args.Append(json::Value::MakeString(argument));
    json::Value* entry = servers->FindExact(name);
    const bool existed = entry != nullptr;
    if (entry && entry->kind == json::KindObject) {
        const json::Value* oldCommand = entry->FindExact("command");
        const json::Value* oldArgs = entry->FindExact("args");
        // The comparison must come before the two Set calls, which overwrite the old values and
        // move args away. Arguments are compared as dumped JSON, so their order and types count,
        // and a missing "args" counts as a change.
        edit.changed = !(oldCommand && oldCommand->kind == json::KindString && oldCommand->text == command && oldArgs
            && json::Value::Dump(*oldArgs) == json::Value::Dump(args));
        // Only these two members are set, so others the person added to the entry, such as "env",
        // stay.
        entry->Set("command", json::Value::MakeString(std::string(command)));
        entry->Set("args", std::move(args));
    } else {
        // An entry that isn't an object has nothing to keep and is replaced; existed is still
        // true, so the message says "Updated".
        servers->Set(std::string(name),
            json::Value::MakeObject()
                .Set("command", json::Value::MakeString(std::string(command)))
                .Set("args", std::move(args)));
        edit.changed = true;
    }

    // 6-7.
    if (edit.joined)
        edit.changed = true;
    edit.ok = true;
    // The whole document is laid out afresh: the members are kept, the person's own spacing isn't.
    json::Value::WritePretty(edit.text, object, 0);
    edit.text += '\n';
    edit.message = !edit.changed ? "Already set up:" : existed ? "Updated" : "Added";
    edit.message += " \"" + std::string(name) + "\" in Claude Desktop's settings";
    if (edit.joined)
        edit.message += " (two blocks pasted one after the other were joined)";
    edit.message += '.';
    return edit;
}

std::filesystem::path BackupPathFor(const std::filesystem::path& path)
{
    std::filesystem::path backup = path;
    // On a path, += adds to the file name itself, where /= would make a new folder level.
    backup += ".before-slatewise.json";
    return backup;
}

bool WriteClaudeSettingsFile(const std::filesystem::path& path, bool existed, std::string_view text)
{
    // A settings file kept elsewhere and linked here (as dotfile managers do) is written where
    // it really is, so the link stays a link; the write keeps that file's permission bits.
    std::error_code ec;
    std::filesystem::path target = path;
    if (std::filesystem::is_symlink(path, ec)) {
        std::filesystem::path resolved = std::filesystem::weakly_canonical(path, ec);
        // If the link can't be resolved, target stays the given path.
        if (!ec && !resolved.empty())
            target = resolved;
    }
    if (existed) {
        // The first copy is the person's own file: a later change never replaces it. A failed
        // copy isn't reported; the write goes on.
        const std::filesystem::path backup = BackupPathFor(path);
        // The status of the link itself is asked for, so even a dangling link under the backup's
        // name counts as a copy and isn't written over. This has to happen before the final write,
        // or the backup would hold the new text.
        if (!std::filesystem::exists(std::filesystem::symlink_status(backup, ec))) {
            std::string old;
            if (ReadFile(target, old)) {
                std::error_code statError;
                const auto perms = std::filesystem::status(target, statError).permissions();
                if (statError)
                    (void)WriteFileAtomic(backup, old);
                else
                    (void)WriteFileAtomic(backup, old, static_cast<unsigned>(perms) & 0777u);
            }
        }
    }
    // The client's folder may not exist yet. The error is ignored here because a missing folder
    // makes the write below fail, and that is reported.
    std::filesystem::create_directories(target.parent_path(), ec);
    return WriteFileAtomic(target, text);
}

}
