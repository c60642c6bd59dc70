// The script console's completion and hover help (see script_completion.h), and the program
// object's two callbacks that the console's editor calls: ScriptAutocomplete when the
// suggestion popup opens or follows the typing, ScriptHoverPopup while the mouse rests over a
// word. Both scan the whole command registry on each call; the editor calls them only then,
// never every frame.

#include "script/script_completion.h"

#include "app/app.h"
#include "script/script_console.h"

#include <imgui.h>

#include <algorithm>
#include <cstdio>
#include <unordered_set>

namespace qm::script {

namespace {

// The dot counts as part of a word, so report.section.set_text is taken as one word. Bytes of
// characters beyond ASCII do not count, so an accented letter ends a word.
bool IsWordChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '.';
}

// A word character without the dot: one part of a dotted name.
bool IsNameChar(char c) { return c != '.' && IsWordChar(c); }

// Changes A to Z only and leaves other bytes alone, so UTF-8 text isn't damaged and the locale
// plays no part.
char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

// A text shorter than the prefix compares as unequal, so it needs no length check of its own.
bool StartsWith(const std::string& text, const std::string& prefix) { return text.compare(0, prefix.size(), prefix) == 0; }

// FillSuggestions tells "report.section." (two dots) from "string." (one dot) by this count.
size_t Dots(const std::string& text) { return size_t(std::count(text.begin(), text.end(), '.')); }

// The longest tail of `text` made of word characters.
std::string WordTail(const std::string& text)
{
    // Walks back from the end: "x = report.sec" gives "report.sec", and a text ending in a space
    // or a bracket gives an empty word.
    size_t start = text.size();
    while (start > 0 && IsWordChar(text[start - 1]))
        --start;
    return text.substr(start);
}

// The UTF-8 of a line's glyphs up to a column.
std::string LineTextBefore(const TextEditor::Line& line, std::uint64_t column)
{
    std::string text;
    char bytes[4];
    // A column past the end of the line takes the whole line.
    const size_t end = std::min<size_t>(size_t(column), line.glyphs.size());
    for (size_t i = 0; i < end; ++i)
        text.append(bytes, TextEditor::encodeUtf8(line.glyphs[i].codepoint, bytes));
    return text;
}

// The byte where code point `column` of a UTF-8 text starts (its length when it is shorter).
size_t ByteOfColumn(const std::string& text, std::uint64_t column)
{
    // Columns count code points and the string holds bytes: in a line starting with a two-byte
    // letter, column 1 is byte 2.
    size_t at = 0;
    for (std::uint64_t k = 0; k < column && at < text.size(); ++k)
        at += TextEditor::decodeUtf8(text, at).second;
    // A sequence cut short at the end of the text could carry the position past it, and the
    // callers use the result as an index.
    return std::min(at, text.size());
}

// Collects the names that start with the typed term, ignoring ASCII case, once each and in the
// order they were added. An empty term lets each name through. It keeps references to the term and
// the list, so both must outlive it.
class Candidates {
public:
    Candidates(const std::string& term, std::vector<std::string>& out) : m_term(term), m_out(out) {}

    void Add(const std::string& candidate)
    {
        // The length is checked first so that the loop below can index the candidate by the term's
        // positions.
        if (candidate.size() < m_term.size())
            return;
        for (size_t k = 0; k < m_term.size(); ++k)
            if (AsciiLower(candidate[k]) != AsciiLower(m_term[k]))
                return;
        // A script names the same things again and again: the list is kept without repeats
        // by a set, not by searching it.
        if (!m_seen.insert(candidate).second)
            return;
        m_out.push_back(candidate);
    }

private:
    const std::string& m_term;
    std::vector<std::string>& m_out;
    std::unordered_set<std::string> m_seen;
};

constexpr const char* kKeywords[] = { "and", "break", "continue", "do", "else", "elseif", "end", "false", "for", "function", "if",
    "in", "local", "nil", "not", "or", "repeat", "return", "then", "true", "until", "while" };

// The format must take exactly one double. Output longer than the buffer is cut, never written
// past it.
std::string Format(const char* format, double value)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, value);
    return buffer;
}

}

// Looks at the text before the typed word and takes the first branch that fits, so the order
// matters: "report." also ends in its single dot and would count as a library table if that branch
// came first. The typed term itself is matched by Candidates, not by the branches.
void FillSuggestions(const CompletionSources& sources, TextEditor::AutoCompleteState& state)
{
    state.suggestions.clear();
    if (!sources.document || !sources.engine)
        return;
    const TextEditor::Document& document = *sources.document;
    const std::string& module = sources.engine->moduleName;
    const std::string prefix = module + ".";
    std::string before;
    // A request for a line that no longer exists leaves `before` empty and ends in the last
    // branch, the general names.
    if (state.wordStart.line < document.lines.size())
        before = LineTextBefore(document.lines[state.wordStart.line], state.wordStart.column);
    // With report.section.se typed and the word starting at "se", this is "report.section.", dot
    // included. The comparisons below count on that last dot.
    const std::string word = WordTail(before);
    Candidates add(state.searchTerm, state.suggestions);
    const std::vector<cmd::Command> noCommands;
    const std::vector<cmd::Command>& commands = sources.registry ? sources.registry->commands : noCommands;

    // Exactly the module name and its dot, with nothing between that and the typed word.
    if (word == prefix) {
        // report.: the command groups, the helpers, and the task and event functions.
        for (const cmd::Command& command : commands)
            add.Add(command.name.substr(0, command.name.find('.')));
        // Helpers sit directly under the module, so they are offered beside the group names, which
        // are the command names cut at their first dot.
        for (const Helper& helper : sources.engine->helpers)
            add.Add(helper.name);
        for (const char* name : { "run", "try", "on", "off", "spawn", "wait", "stop", "live" })
            add.Add(name);
    } else if (word == "plugin." && sources.pluginFile) {
        for (const char* name : { "menu", "panel", "on", "command", "id", "folder" })
            add.Add(name);
    } else if (word == "ui.") {
        for (const char* name :
            { "text", "heading", "button", "checkbox", "slider", "slider_int", "input", "choice", "separator", "same_line" })
            add.Add(name);
    } else if (before.size() > 3 && (before.ends_with("on(\"") || before.ends_with("on('"))) {
        // Only the last four characters are tested, so plugin.on(" gets the event names as well as
        // report.on(".
        for (const std::string& event : EventNames())
            add.Add(event);
    } else if (StartsWith(word, prefix) && Dots(word) == 2) {
        // report.group.: the group's commands.
        const std::string group = word.substr(prefix.size());
        for (const cmd::Command& command : commands)
            if (StartsWith(command.name, group))
                add.Add(command.name.substr(group.size()));
    } else if (!word.empty() && word.back() == '.' && Dots(word) == 1) {
        // A library table: its members, or nothing.
        const auto tables = sources.engine->GlobalTables();
        // The table is looked up without the dot: "string." asks for "string". For an unknown name
        // nothing is offered, since keywords and globals would make no sense after a dot.
        auto table = tables.find(word.substr(0, word.size() - 1));
        if (table != tables.end())
            for (const std::string& member : table->second)
                add.Add(member);
    } else {
        // Inside a command's settings table, report.section.set_text{ te: its setting names.
        size_t brace = before.rfind('{');
        // The last "{" with no "}" after it means the word is still inside the table. Only this
        // line's text up to the word is searched.
        if (brace != std::string::npos && before.find('}', brace) == std::string::npos) {
            std::string call = before.substr(0, brace);
            // Lets a call be written with blanks before its brace, as in report.section.set_text {
            // te.
            while (!call.empty() && (call.back() == ' ' || call.back() == '\t'))
                call.pop_back();
            const std::string name = WordTail(call);
            // "report.section.set_text" is looked up as "section.set_text". An unknown command
            // adds nothing, and the general names below still follow.
            if (StartsWith(name, prefix) && sources.registry)
                if (const cmd::Command* command = sources.registry->Find(name.substr(prefix.size())))
                    for (const cmd::Param& param : command->params)
                        add.Add(param.name);
        }
        // Offered inside a settings table too, because a setting's value can be an expression that
        // uses any of them.
        for (const char* keyword : kKeywords)
            add.Add(keyword);
        for (const std::string& name : sources.engine->GlobalNames())
            add.Add(name);
        document.forEachIdentifier([&add](const std::string& identifier) { add.Add(identifier); });
    }
    // The names come from several sources one after another, so only a sort of the whole list puts
    // them in order.
    std::sort(state.suggestions.begin(), state.suggestions.end());
}

// A column on a dot gives the name to its left: column 6 of report.pupil gives "report". A column
// past the end counts as the end of the line, and a place with no word character beside it gives
// an empty word.
std::string HoverWordAt(const std::string& lineText, std::uint64_t column)
{
    const size_t at = ByteOfColumn(lineText, column);
    size_t start = at, end = at;
    while (start > 0 && IsWordChar(lineText[start - 1]))
        --start;
    while (end < lineText.size() && IsNameChar(lineText[end]))
        ++end;
    return lineText.substr(start, end - start);
}

// Tries the meanings in turn and returns the first that answers: a paused script's variable, a
// command, a helper, then a group. Words outside the module get help only as variables.
HoverHelp HoverHelpAt(const CompletionSources& sources, const std::string& lineText, std::uint64_t column)
{
    HoverHelp help;
    if (!sources.engine)
        return help;
    Engine& engine = *sources.engine;
    const std::string word = HoverWordAt(lineText, column);
    if (word.empty())
        return help;

    // A paused script's variable.
    if (engine.Paused() && word.find('.') == std::string::npos) {
        // Only names without a dot are evaluated. An empty answer isn't shown but lets the search
        // go on. The result has no heading, so ScriptHoverPopup takes this text as the heading it
        // records.
        const std::string value = engine.Evaluate(word);
        if (!value.empty()) {
            help.text = word + " = " + value;
            help.wrapEm = 40;
            return help;
        }
    }
    const std::string prefix = engine.moduleName + ".";
    if (!StartsWith(word, prefix))
        return help;
    const std::string rest = word.substr(prefix.size());

    // A command: its title, help and settings.
    if (sources.registry)
        if (const cmd::Command* command = sources.registry->Find(rest)) {
            help.heading = engine.moduleName + "." + command->name + "  -  " + command->title;
            help.text = command->help;
            for (const cmd::Param& param : command->params) {
                std::string line = param.name + (param.required ? " (required): " : ": ") + param.description;
                bool numeric = param.kind == cmd::kWholeNumber || param.kind == cmd::kNumber;
                // The range is shown only when both ends are set: limits of 1 and 10 add " 1 to
                // 10.", while a parameter with one limit shows none.
                if (numeric && param.minimum > cmd::kNoMinimum && param.maximum < cmd::kNoMaximum)
                    line += Format(" %g", param.minimum) + Format(" to %g.", param.maximum);
                if (param.kind == cmd::kChoice) {
                    line += " One of:";
                    for (const std::string& choice : param.choices)
                        line += " " + choice;
                }
                if (!param.defaultValue.empty())
                    line += " Default " + param.defaultValue + ".";
                help.bullets.push_back(line);
            }
            return help;
        }
    // A helper: its signature and description.
    for (const Helper& helper : engine.helpers)
        if (helper.name == rest) {
            help.heading = helper.signature;
            help.text = helper.description;
            return help;
        }
    // A group: its commands.
    std::string members;
    // Reached only when no command or helper has this very name. The added dot keeps "section"
    // from matching "sections.next", and each member is shown without its group.
    if (sources.registry)
        for (const cmd::Command& command : sources.registry->commands)
            if (StartsWith(command.name, rest + ".")) {
                if (!members.empty())
                    members += ", ";
                members += command.name.substr(rest.size() + 1);
            }
    if (!members.empty()) {
        help.heading = engine.moduleName + "." + rest + ": a group of commands";
        help.text = members;
    }
    return help;
}

}

namespace qm {

// `request` must point to a TextEditor::AutoCompleteState, which is what the callback set in
// OpenScriptConsole passes. The list is emptied before the checks, so each early return leaves no
// old suggestions behind.
void App::ScriptAutocomplete(void* request)
{
    auto& state = *static_cast<TextEditor::AutoCompleteState*>(request);
    state.suggestions.clear();
    if (!scriptConsole || !scriptConsole->editor || !scriptEngine)
        return;
    // Strings are asked about only for the event names of report.on("...": anywhere else in a
    // string the popup stays shut.
    if (state.inString && state.wordStart.line < scriptConsole->editor->document().lines.size()) {
        std::string line = scriptConsole->editor->getLineText(state.wordStart.line);
        line.resize(std::min(line.size(), size_t(state.wordStart.column)));
        if (!(line.size() > 3 && (line.ends_with("on(\"") || line.ends_with("on('"))))
            return;
    }
    // The sources are plain pointers into the App and the editor, gathered anew for each request
    // and used only during the call.
    script::CompletionSources sources { &registry, scriptEngine.get(), &scriptConsole->editor->document(), !ConsolePluginId().empty() };
    script::FillSuggestions(sources, state);
}

// Called by the editor to fill its hover popup. It draws into the popup that is already open, so
// when there is no help it returns without drawing.
void App::ScriptHoverPopup(const TextEditor::PopupData& data)
{
    if (!scriptConsole || !scriptConsole->editor || !scriptEngine)
        return;
    TextEditor& editor = *scriptConsole->editor;
    if (data.line >= editor.document().lines.size())
        return;
    script::CompletionSources sources { &registry, scriptEngine.get(), &editor.document(), !ConsolePluginId().empty() };
    const script::HoverHelp help = script::HoverHelpAt(sources, editor.getLineText(data.line), data.column);
    if (help.Empty())
        return;
    // Records what the popup showed and in which frame, so that a reader can tell a popup of this
    // frame from an older one.
    scriptConsole->hoverHeading = help.heading.empty() ? help.text : help.heading;
    scriptConsole->hoverFrame = ImGui::GetFrameCount();
    if (!help.heading.empty())
        ImGui::TextUnformatted(help.heading.c_str());
    // The wrap starts after the heading, which stays on its own line at full width. With a 16
    // pixel font and 32 em the text wraps 512 pixels from the cursor. The matching pop comes after
    // the bullets, so they wrap too.
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + help.wrapEm * ImGui::GetFontSize());
    if (!help.text.empty())
        ImGui::TextUnformatted(help.text.c_str());
    for (const std::string& bullet : help.bullets) {
        ImGui::Bullet();
        ImGui::TextUnformatted(bullet.c_str());
    }
    ImGui::PopTextWrapPos();
}

}
