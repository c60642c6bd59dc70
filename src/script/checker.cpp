// Two walks of the script's tree: Assigned collects the globals the script sets anywhere, so
// that a global read before the line that sets it isn't reported; Walker then checks every
// global read, member access and call, and notes which locals are declared and used.

#include "script/checker.h"

#include "commands/command_line.h"
#include "commands/registry.h"
#include "script/engine.h"
#include "script/luau/parser.h"
#include "script/number_text.h"

#include <algorithm>
#include <set>

namespace qm::script {

namespace {

using namespace qm::luau;

// Names accepted straight after the module name, beside the command groups and helpers; they also
// serve as candidates when a misspelt member gets a suggestion.
const std::vector<std::string> kBuiltIns = { "run", "try", "on", "off", "spawn", "wait", "stop", "live" };
// Consulted only in plugin mode, and only while the script doesn't set a global called plugin
// itself.
const std::vector<std::string> kPluginMembers = { "menu", "panel", "on", "command", "id", "folder" };

bool Contains(const std::vector<std::string>& list, std::string_view name)
{
    return std::find(list.begin(), list.end(), name) != list.end();
}

Finding MakeFinding(const Location& location, bool error, std::string message)
{
    Finding finding;
    finding.line = static_cast<std::int32_t>(location.begin.line + 1);
    finding.column = static_cast<std::int32_t>(location.begin.column);
    finding.endColumn = static_cast<std::int32_t>(
        location.begin.line == location.end.line ? location.end.column : location.begin.column + 1);
    finding.error = error ? 1 : 0;
    finding.message = std::move(message);
    return finding;
}

// Gives a sentence ready to append, with its leading blank, or nothing when no candidate is close.
// `before` and `after` dress the name as the script would write it: "next" with "page." in front
// reads " Did you mean page.next?"
std::string Suggest(std::string_view name, const std::vector<std::string>& candidates, std::string_view before,
    std::string_view after)
{
    std::string close = cmd::ClosestName(name, candidates);
    if (close.empty())
        return std::string();
    return " Did you mean " + std::string(before) + close + std::string(after) + "?";
}

// Must finish its walk before Walker starts, since Walker asks it about globals that may be set
// further down. The visits return true so that the walk goes on into nested code, where a function
// body may set a global too.
struct Assigned : AstVisitor {
    std::set<std::string, std::less<>> names;

    // Only a bare global name counts. In `x, t.y = 1, 2` the set gains x; t.y changes a member and
    // doesn't make t a global the script sets.
    void Target(AstExpr* target)
    {
        if (AstExprGlobal* global = target->As<AstExprGlobal>())
            names.insert(std::string(global->name.View()));
    }
    bool visit(AstStatFunction* node) override
    {
        Target(node->name);
        return true;
    }
    bool visit(AstStatCompoundAssign* node) override
    {
        Target(node->var);
        return true;
    }
    bool visit(AstStatAssign* node) override
    {
        for (AstExpr* var : node->vars)
            Target(var);
        return true;
    }
};

// Keeps references to the names, the assigned set and the findings, so all three must outlive it.
// The AstLocal pointers belong to the parsed tree and are good only as long as its allocator.
struct Walker : AstVisitor {
    const CheckNames& names;
    const std::set<std::string, std::less<>>& assigned;
    std::vector<Finding>& findings;
    std::vector<std::string> groups;
    std::set<AstLocal*> declaredSet;
    // Holds the same locals as declaredSet, but in the order the walk met them; the set is ordered
    // by address, which would differ from run to run.
    std::vector<AstLocal*> declared;
    std::set<AstLocal*> used;

    Walker(const CheckNames& names, const std::set<std::string, std::less<>>& assigned, std::vector<Finding>& findings)
        : names(names)
        , assigned(assigned)
        , findings(findings)
    {
        if (names.registry) {
            for (const cmd::Command& command : names.registry->commands) {
                // "page.next" gives the group "page". A name without a dot gives itself whole,
                // because find then returns npos and substr takes everything.
                std::string group = command.name.substr(0, command.name.find('.'));
                if (!Contains(groups, group))
                    groups.push_back(group);
            }
        }
    }

    void Error(const Location& at, std::string message) { findings.push_back(MakeFinding(at, true, std::move(message))); }
    void Warning(const Location& at, std::string message)
    {
        findings.push_back(MakeFinding(at, false, std::move(message)));
    }

    bool Assigns(std::string_view name) const { return assigned.find(name) != assigned.end(); }
    // The expression is the global `name`, which the script doesn't set itself.
    bool IsFreeGlobal(AstExpr* expr, std::string_view name) const
    {
        // A local of the same name is a different kind of node, so it doesn't match. Once the
        // script assigns the global, its contents are the script's own business and the checks on
        // its members stop.
        AstExprGlobal* global = expr->As<AstExprGlobal>();
        return global && global->name.View() == name && !Assigns(name);
    }
    bool IsModule(AstExpr* expr) const { return IsFreeGlobal(expr, names.moduleName); }
    // `report.G` for a command group G: the group, else empty.
    std::string GroupOf(AstExpr* expr) const
    {
        // `M.page.next`, with M the module name, is an index of "next" on an index of "page" on M.
        // Callers pass the inner expression, `M.page`, and get "page".
        AstExprIndexName* index = expr->As<AstExprIndexName>();
        if (!index || !IsModule(index->expr))
            return std::string();
        std::string group(index->index.View());
        return Contains(groups, group) ? group : std::string();
    }
    const cmd::Command* Command(const std::string& name) const
    {
        return names.registry ? names.registry->Find(name) : nullptr;
    }

    // Called for `local` statements and local functions only, so parameters and loop variables are
    // never reported as unused.
    void Declare(AstLocal* local)
    {
        if (local && declaredSet.insert(local).second)
            declared.push_back(local);
    }

    bool visit(AstStatLocalFunction* node) override
    {
        Declare(node->name);
        return true;
    }
    bool visit(AstStatLocal* node) override
    {
        for (AstLocal* local : node->vars)
            Declare(local);
        return true;
    }
    // Uses are matched by the declaration's pointer rather than by name, so an inner local that
    // shadows an outer one doesn't count as a use of it.
    bool visit(AstExprLocal* node) override
    {
        used.insert(node->local);
        return true;
    }

    bool visit(AstExprGlobal* node) override
    {
        const std::string name(node->name.View());
        // The binary search needs names.globals in ascending order; out of order, known globals
        // would be reported. The module name has no exemption of its own here, so it has to be
        // among those globals or be set by the script.
        if (Assigns(name) || std::binary_search(names.globals.begin(), names.globals.end(), name) ||
            (names.pluginMode && name == "plugin"))
            return true;
        // The script's own globals are candidates too, so a slip in one of them is matched as well
        // as a slip in a built-in name.
        std::vector<std::string> candidates = names.globals;
        candidates.insert(candidates.end(), assigned.begin(), assigned.end());
        Warning(node->location, "\"" + name + "\" is never set, so it's nil." + Suggest(name, candidates, "", ""));
        return true;
    }

    bool visit(AstExprIndexName* node) override
    {
        const std::string member(node->index.View());
        const std::string& module = names.moduleName;
        // The cases run from the module to plugin, to a command group, to other global tables, and
        // each returns, so one node yields at most one finding. With a misspelt group, as in
        // `M.pgae.next`, the outer node matches no case and stays quiet; the inner node, visited
        // next, reports "pgae".
        if (IsModule(node->expr)) {
            if (Contains(groups, member) || Contains(kBuiltIns, member) || Contains(names.helpers, member))
                return true;
            std::vector<std::string> candidates = groups;
            candidates.insert(candidates.end(), names.helpers.begin(), names.helpers.end());
            candidates.insert(candidates.end(), kBuiltIns.begin(), kBuiltIns.end());
            Error(node->indexLocation,
                "There's no " + module + "." + member + "." + Suggest(member, candidates, module + ".", ""));
            return true;
        }
        if (names.pluginMode && IsFreeGlobal(node->expr, "plugin")) {
            if (!Contains(kPluginMembers, member))
                Error(node->indexLocation,
                    "There's no plugin." + member + "." + Suggest(member, kPluginMembers, "plugin.", ""));
            return true;
        }
        if (std::string group = GroupOf(node->expr); !group.empty()) {
            if (!names.registry || Command(group + "." + member))
                return true;
            std::vector<std::string> actions;
            for (const cmd::Command& command : names.registry->commands) {
                // The dot is part of the comparison, so group "page" doesn't take in "pages.add".
                // For "page.next" the first 5 characters are compared with "page." and substr(5)
                // leaves "next".
                if (command.name.compare(0, group.size() + 1, group + ".") == 0)
                    actions.push_back(command.name.substr(group.size() + 1));
            }
            const std::string prefix = module + "." + group + ".";
            Error(node->indexLocation,
                "There's no command " + prefix + member + "." + Suggest(member, actions, prefix, ""));
            return true;
        }
        // A table that isn't in globalTables is passed over here; if its name is unknown as well,
        // the visit to the global itself gives the warning.
        if (AstExprGlobal* global = node->expr->As<AstExprGlobal>()) {
            const std::string table(global->name.View());
            if (table == module || Assigns(table))
                return true;
            auto found = names.globalTables.find(table);
            if (found == names.globalTables.end() || Contains(found->second, member))
                return true;
            Error(node->indexLocation,
                "There's no " + table + "." + member + "." + Suggest(member, found->second, table + ".", ""));
        }
        return true;
    }

    // Adds one error for each required setting absent from `given`, all at the same place, the
    // call.
    void NeedsError(const cmd::Command& command, const Location& at, const std::vector<std::string>& given)
    {
        for (const cmd::Param& param : command.params) {
            if (param.required && !Contains(given, param.name))
                Error(at, command.name + " needs \"" + param.name + "\": " + param.description);
        }
    }

    void CheckSettings(const cmd::Command& command, AstExprTable* table, const Location& call)
    {
        // Stays true while each entry has the form `name = value`. An entry such as `[key] =
        // value` may supply a setting whose name is known only at run time, so one of them is
        // enough to drop the check for missing settings.
        bool plain = true;
        std::vector<std::string> given;
        std::vector<std::string> settingNames;
        for (const cmd::Param& param : command.params)
            settingNames.push_back(param.name);
        for (const AstExprTable::Item& item : table->items) {
            AstExprConstantString* key = item.key ? item.key->As<AstExprConstantString>() : nullptr;
            if (item.kind != AstExprTable::Item::Record || !key) {
                plain = false;
                continue;
            }
            const std::string name(key->value);
            // Noted before the value is looked at, so a setting with a bad value gets that one
            // error and isn't also reported as missing.
            given.push_back(name);
            const cmd::Param* param = nullptr;
            for (const cmd::Param& each : command.params) {
                if (each.name == name)
                    param = &each;
            }
            if (!param) {
                Error(key->location, "There's no setting \"" + name + "\" for " + command.name + "." +
                        Suggest(name, settingNames, "\"", "\""));
                continue;
            }
            std::string value;
            AstExpr* expr = item.value;
            // Check takes its value as text, so a literal is first put in that form: `true`
            // becomes "true", and a number goes through NumberText. A table or a function has no
            // such form and is an error whatever the setting.
            if (AstExprConstantString* text = expr->As<AstExprConstantString>())
                value = std::string(text->value);
            else if (AstExprConstantNumber* number = expr->As<AstExprConstantNumber>())
                value = NumberText(number->value);
            else if (AstExprConstantBool* flag = expr->As<AstExprConstantBool>())
                value = flag->value ? "true" : "false";
            else if (expr->Is<AstExprTable>() || expr->Is<AstExprFunction>()) {
                Error(expr->location, "The setting \"" + name + "\" must be a number, true/false or text.");
                continue;
            } else {
                continue; // a variable, a call, an operation: known only when it runs
            }
            std::string error;
            if (!param->Check(value, error))
                Error(expr->location, error);
        }
        if (plain)
            NeedsError(command, call, given);
    }

    bool visit(AstExprCall* node) override
    {
        // Only calls through a member are checked. An unknown member isn't reported here, since
        // the walk goes on to the function expression and visit(AstExprIndexName) reports it
        // there.
        AstExprIndexName* function = node->func->As<AstExprIndexName>();
        if (!function)
            return true;
        const std::string name(function->index.View());
        AstExpr* object = function->expr;
        // Comes before the registry test because event names don't depend on the registry. An
        // event name that isn't a literal can't be judged before the script runs.
        if (name == "on" && (IsModule(object) || (names.pluginMode && IsFreeGlobal(object, "plugin")))) {
            if (node->args.size > 0) {
                if (AstExprConstantString* event = node->args[0]->As<AstExprConstantString>()) {
                    const std::string text(event->value);
                    if (!Contains(EventNames(), text))
                        Error(event->location,
                            "There's no " + text + " event." + Suggest(text, EventNames(), "", ""));
                }
            }
            return true;
        }
        if (!names.registry)
            return true;
        if (std::string group = GroupOf(object); !group.empty()) {
            if (const cmd::Command* command = Command(group + "." + name)) {
                // A first argument that isn't a table literal, such as a variable, is left
                // unchecked. With no argument at all nothing is given, so each required setting is
                // missing.
                if (node->args.size > 0) {
                    if (AstExprTable* table = node->args[0]->As<AstExprTable>())
                        CheckSettings(*command, table, node->location);
                } else {
                    NeedsError(*command, node->location, {});
                }
            }
            return true;
        }
        // Here the command is named by text and the settings move to the second argument:
        // `M.run("page.next", { count = 2 })` gets the same check as `M.page.next({ count = 2 })`.
        if (IsModule(object) && (name == "run" || name == "try") && node->args.size > 0) {
            AstExprConstantString* text = node->args[0]->As<AstExprConstantString>();
            if (!text)
                return true;
            const std::string commandName(text->value);
            const cmd::Command* command = Command(commandName);
            if (!command) {
                std::vector<std::string> all;
                for (const cmd::Command& each : names.registry->commands)
                    all.push_back(each.name);
                Error(text->location,
                    "There's no command \"" + commandName + "\"." + Suggest(commandName, all, "\"", "\""));
                return true;
            }
            if (node->args.size > 1) {
                if (AstExprTable* table = node->args[1]->As<AstExprTable>())
                    CheckSettings(*command, table, node->location);
            } else {
                NeedsError(*command, node->location, {});
            }
        }
        return true;
    }
};

}

// The helper names are copied as they are now, so a helper added to the engine later is unknown to
// the checker until the names are made again.
CheckNames MakeCheckNames(Engine& engine)
{
    CheckNames names;
    names.moduleName = engine.moduleName;
    names.registry = engine.registry;
    for (const Helper& helper : engine.helpers)
        names.helpers.push_back(helper.name);
    names.globals = engine.GlobalNames();
    names.globalTables = engine.GlobalTables();
    return names;
}

std::vector<Finding> CheckScript(std::string_view text, const CheckNames& names)
{
    std::vector<Finding> findings;
    // Owns the tree's nodes, so it has to stay alive until the last use of walker.declared below.
    // The findings carry their own text and can outlast it.
    Allocator allocator;
    NameTable nameTable(allocator);
    ParseResult parsed = Parser::parse(text, nameTable, allocator);
    for (const ParseError& error : parsed.errors)
        findings.push_back(MakeFinding(error.location, true, error.message));
    // After a syntax error the tree may be incomplete, and walking it could report names wrongly,
    // so the parser's errors are returned alone.
    if (!parsed.root || !parsed.errors.empty())
        return findings;
    Assigned assigned;
    parsed.root->Visit(&assigned);
    Walker walker(names, assigned.names, findings);
    parsed.root->Visit(&walker);
    // Waits for the end of the walk, as a use comes after its declaration. A name beginning with
    // "_" marks a local left unused on purpose.
    for (AstLocal* local : walker.declared) {
        const std::string_view name = local->name.View();
        if (name.empty() || name[0] == '_' || walker.used.count(local))
            continue;
        findings.push_back(MakeFinding(local->location, false, "\"" + std::string(name) + "\" is never used."));
    }
    // The unused locals were added last and move up to their own lines here. Being stable, the
    // sort keeps findings at one position in the order they were made, so several missing settings
    // of one call stay in the command's parameter order.
    std::stable_sort(findings.begin(), findings.end(), [](const Finding& a, const Finding& b) {
        return a.line != b.line ? a.line < b.line : a.column < b.column;
    });
    return findings;
}

}
