// Luau to Lua 5.1: one walk over the parsed tree, writing Lua text a node at a time and
// moving to a node's source line before writing it, so the lines stay the script's.
//
// What Lua 5.1 lacks is written with the runtime's helpers, held in locals of the chunk's
// function (upvalues of the script's functions, so a call reaches them without a look-up):
//   __qm_s(v)      a value for `..`: a number as Luau writes it, anything else as it is
//   __qm_str(v)    Luau's tostring, for interpolated strings
//   __qm_iter(...) `for k, v in t`: a table's __iter or its order; an iterator as it is
//   __qm_floor     math.floor, for `//`
//   __qm_tick()    the time-limit check, called when the tick count __qm_n runs out; it
//                  returns the next count, or raises the limit's error

#include "script/luau/translate.h"

#include "script/luau/parser.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <unordered_set>

namespace qm::luau {

// Turns a Luau script into Lua 5.1 text, and writes numbers as Luau shows them. TranslateToLua
// parses the script and stops at parse errors; otherwise one Writer appends the whole chunk to
// `out`, with Statement and Expr calling each other down the tree. The Writer keeps the line it
// has reached, which only grows, a stack of loop labels for `continue` and a stack saying which
// open functions have `...`; pushes and pops on both must pair up. Failures are collected while
// the walk goes on, and the text is handed over only if there are none.
std::string LuauNumberText(double value)
{
    if (std::isnan(value))
        return "nan";
    if (std::isinf(value))
        return value > 0 ? "inf" : "-inf";
    if (value == 0)
        return std::signbit(value) ? "-0" : "0";
    // The fewest significant digits that read back exactly.
    char buffer[64];
    int precision = 1;
    // 17 significant digits always read back to the same double, so the loop ends with a fit; 0.1
    // already fits with one.
    for (; precision <= 17; ++precision) {
        std::snprintf(buffer, sizeof buffer, "%.*e", precision - 1, value);
        if (std::strtod(buffer, nullptr) == value)
            break;
    }
    // buffer: [-]d.ddde[+-]xx
    std::string text(buffer);
    const bool negative = text[0] == '-';
    if (negative)
        text.erase(0, 1);
    const size_t e = text.find('e');
    // With the point taken out, 1.25e+01 becomes the digits 125 and the exponent 1, the power of
    // ten of the first digit.
    std::string digits = text.substr(0, e);
    const int exponent = std::atoi(text.c_str() + e + 1);
    digits.erase(std::remove(digits.begin(), digits.end(), '.'), digits.end());
    while (digits.size() > 1 && digits.back() == '0')
        digits.pop_back();
    std::string result;
    // Plain notation covers exponents from -6 to 20. 1.5e-04 gives "0." with three zeros and 15,
    // so 0.00015; 1.5e+02 is filled up to 150; 1.25e+01 is cut after two digits to 12.5.
    if (exponent >= -6 && exponent < 21) {
        if (exponent < 0) {
            result = "0." + std::string(size_t(-exponent - 1), '0') + digits;
        } else if (size_t(exponent) + 1 >= digits.size()) {
            result = digits + std::string(size_t(exponent) + 1 - digits.size(), '0');
        } else {
            result = digits.substr(0, size_t(exponent) + 1) + "." + digits.substr(size_t(exponent) + 1);
        }
    } else {
        result = digits.substr(0, 1);
        if (digits.size() > 1)
            result += "." + digits.substr(1);
        char exponentText[16];
        std::snprintf(exponentText, sizeof exponentText, "e%c%02d", exponent < 0 ? '-' : '+', std::abs(exponent));
        result += exponentText;
    }
    return negative ? "-" + result : result;
}

namespace {

// Words Lua 5.1 (with LuaJIT's goto) reserves that Luau doesn't.
bool ReservedInLua(std::string_view name)
{
    return name == "goto";
}

// Writes a double-quoted Lua literal holding exactly these bytes. A line break becomes \010, so a
// string adds no line to the output that Line doesn't know of. The escapes have three digits each,
// since a shorter one would swallow a digit that follows it.
std::string QuoteLua(std::string_view text)
{
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += char(c);
        } else if (c >= 0x20 && c < 0x7F) {
            out += char(c);
        } else {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\%03u", unsigned(c));
            out += escape;
        }
    }
    return out + "\"";
}

// Lua has no literal for infinity, so a division makes it. Whole numbers below 1e15 are written in
// full; others get 17 digits, which read back to the same value.
std::string NumberLiteral(double value)
{
    if (std::isinf(value))
        return value > 0 ? "(1/0)" : "(-1/0)";
    char buffer[64];
    if (value == std::floor(value) && std::fabs(value) < 1e15)
        std::snprintf(buffer, sizeof buffer, "%.0f", value);
    else
        std::snprintf(buffer, sizeof buffer, "%.17g", value);
    return buffer;
}

// Whether a loop's body holds a `continue` of that loop (not of a loop or function inside it).
class ContinueFinder : public AstVisitor {
public:
    bool found = false;
    Position first;
    bool visit(AstStatContinue* node) override
    {
        if (!found)
            first = node->location.begin;
        found = true;
        return false;
    }
    bool visit(AstStatWhile*) override { return false; }
    bool visit(AstStatRepeat*) override { return false; }
    bool visit(AstStatFor*) override { return false; }
    bool visit(AstStatForIn*) override { return false; }
    bool visit(AstExprFunction*) override { return false; }
};

// Tells whether `stat` holds a `continue` of the loop around it. A nested loop given as `stat`
// gives false, since the finder doesn't go into it. `where` is set only when one is found.
bool HoldsContinue(AstStat* stat, Position* where = nullptr)
{
    ContinueFinder finder;
    // The loop statement itself is not entered by the finder's loop rule, so its body is
    // walked statement by statement.
    stat->Visit(&finder);
    if (finder.found && where)
        *where = finder.first;
    return finder.found;
}

// Whether a function's own body calls anything: one that doesn't can only run long in its
// loops, which count for themselves, so its entry needs no count.
class CallFinder : public AstVisitor {
public:
    bool found = false;
    bool visit(AstExprCall*) override
    {
        found = true;
        return false;
    }
    // Functions inside count at their own entry. The finder is therefore started on a function's
    // body, as the function itself would be turned away here.
    bool visit(AstExprFunction*) override { return false; }
};

// Finds the first use of one of `locals`, which must be set before the walk. Locals are compared
// by pointer, so another local of the same name isn't taken for one of them.
class LocalUse : public AstVisitor {
public:
    const std::unordered_set<AstLocal*>* locals = nullptr;
    AstLocal* used = nullptr;
    bool visit(AstExprLocal* node) override
    {
        if (!used && locals->count(node->local))
            used = node->local;
        return true;
    }
};

// Writes one chunk and is then used up: the line, the label count and the errors aren't set back.
// After the walk `errors` must be looked at before `out`, since a failed node leaves `nil` or
// nothing in its place.
class Writer {
public:
    explicit Writer(TranslateOptions options)
        : m_options(options)
    {
    }

    std::string out;
    std::vector<TranslateError> errors;

    // The text returns a function that takes the helper table and then the script's own arguments,
    // so the script's `...` is what follows `__qm`. The whole head goes on one line, so the
    // script's first line is also the first line of the output.
    void Chunk(AstStatBlock* root)
    {
        out = "return function(__qm, ...) local __qm_tick, __qm_s, __qm_str, __qm_iter, __qm_floor, __qm_every = __qm.tick, "
              "__qm.s, __qm.str, __qm.iter, __qm.floor, __qm.every local __qm_n = 0 ";
        if (m_options.breakpoints)
            out += "local __qm_bp, __qm_brk = __qm.bp, __qm.brk ";
        Statements(root->body, 0, root->body.size);
        // The chunk's return, on the script's last line: left on the last statement's line, it
        // would read to a line hook as that line running once more.
        Line(root->location.end);
        Text(" end");
    }

private:
    TranslateOptions m_options;
    // Lines count from zero, as in the parser's positions; it is the number of line breaks in
    // `out`.
    unsigned m_line = 0;
    int m_labels = 0;
    // One entry for each open function, the innermost last; the first is the chunk, which takes
    // `...`.
    std::vector<bool> m_vararg { true };

    void Text(std::string_view text) { out += text; }
    void Line(const Position& position)
    {
        while (m_line < position.line) {
            out += '\n';
            ++m_line;
        }
    }
    void Fail(const Position& at, std::string message)
    {
        errors.push_back(TranslateError { at.line, at.column, std::move(message) });
    }
    // A function's entry counts the chunk's shared count down (a call chain or a tail-call
    // loop passes through entries only); a loop counts its own local, which costs a register
    // and an equality test an iteration where the shared count costs an upvalue's load and
    // store.
    void Tick()
    {
        // The count starts at 0, so the first counted entry calls __qm_tick at once; if that
        // returns 100, a hundred entries pass and the next one calls it again.
        if (m_options.ticks)
            Text(" __qm_n = __qm_n - 1 if __qm_n < 0 then __qm_n = __qm_tick() end ");
    }
    void LoopStart()
    {
        // The `do` keeps the count local to this loop; LoopEnd writes its `end`, so the two must
        // be called in pairs.
        if (m_options.ticks)
            Text("do local __qm_c = __qm_every ");
    }
    void LoopTick()
    {
        // Needs a count of at least 1, since the test is for exactly 0: from 3, the third pass
        // calls __qm_tick.
        if (m_options.ticks)
            Text(" __qm_c = __qm_c - 1 if __qm_c == 0 then __qm_c = __qm_tick() end ");
    }
    void LoopEnd()
    {
        if (m_options.ticks)
            Text(" end ");
    }
    std::string Name(AstName name)
    {
        // Used where a local is declared and where it is read, so both get the same new name:
        // `goto` becomes `__qm_goto`.
        const std::string_view text = name.View();
        return ReservedInLua(text) ? "__qm_" + std::string(text) : std::string(text);
    }

    // [SECTION] Statements

    void Statements(const AstArray<AstStat*>& body, size_t from, size_t to)
    {
        for (size_t i = from; i < to; ++i)
            Statement(body[i]);
    }

    void Block(AstStatBlock* block) { Statements(block->body, 0, block->body.size); }

    // A loop's body, with its `continue` label at the end. A goto may not jump into the scope
    // of a local, so the statements from the first local declared after a `continue` to the
    // end go into a block of their own; returns the locals so hidden from the rest.
    std::unordered_set<AstLocal*> LoopBody(AstStatBlock* body, int label, Position* continueAt)
    {
        std::unordered_set<AstLocal*> hidden;
        // A split at the body's size means none is needed. For `if a then continue end local x =
        // f() g(x)` the `if` is statement 0, so the local sets the split to 1, and the last two
        // statements go between `do` and `end` with the label after them.
        size_t split = body->body.size;
        bool seenContinue = false;
        for (size_t i = 0; i < body->body.size && split == body->body.size; ++i) {
            AstStat* stat = body->body[i];
            if (seenContinue && (stat->Is<AstStatLocal>() || stat->Is<AstStatLocalFunction>()))
                split = i;
            Position at;
            if (!seenContinue && HoldsContinue(stat, &at)) {
                seenContinue = true;
                if (continueAt)
                    *continueAt = at;
            }
        }
        Statements(body->body, 0, split);
        if (split < body->body.size) {
            for (size_t i = split; i < body->body.size; ++i) {
                if (auto* local = body->body[i]->As<AstStatLocal>())
                    for (AstLocal* var : local->vars)
                        hidden.insert(var);
                if (auto* function = body->body[i]->As<AstStatLocalFunction>())
                    hidden.insert(function->name);
            }
            Text(" do ");
            Statements(body->body, split, body->body.size);
            Text(" end ");
        }
        if (label >= 0)
            Text(" ::__qm_continue" + std::to_string(label) + ":: ");
        // The count goes last, after `continue`'s label: at the top of the body it cost a
        // loop LuaJIT compiles a third of its time.
        LoopTick();
        return hidden;
    }

    // `do <body> end` of a while or for loop, with its count, and the end of its count's block.
    // `end` goes on the loop's own `end` line, so that the jump back isn't taken for a line of
    // the body by a line hook.
    void LoopDoEnd(AstStatBlock* body, int label, const Position& end)
    {
        Text(" do ");
        // Pushed only around the body, so a `continue` inside finds this loop's label at the back
        // and one after it finds the outer loop's. The hidden locals don't matter here, since no
        // condition follows the body.
        m_loopLabels.push_back(label);
        LoopBody(body, label, nullptr);
        m_loopLabels.pop_back();
        Line(end);
        Text(" end ");
        LoopEnd();
    }

    // Uses up a number only if the body holds a `continue` of this loop; -1 tells LoopBody to
    // write no label.
    int LabelFor(AstStatBlock* body)
    {
        for (AstStat* stat : body->body)
            if (HoldsContinue(stat))
                return m_labels++;
        return -1;
    }

    std::vector<int> m_loopLabels;

    void Statement(AstStat* stat)
    {
        Line(stat->location.begin);
        // The lines a breakpoint can stop at are those where a statement with code begins.
        if (m_options.breakpoints && !stat->Is<AstStatBlock>() && !stat->Is<AstStatTypeAlias>() &&
            !stat->Is<AstStatTypeFunction>() && !stat->Is<AstStatError>()) {
            const std::string line = std::to_string(stat->location.begin.line + 1);
            Text("if __qm_bp[" + line + "] then __qm_brk(" + line + ") end ");
        }
        switch (stat->kind) {
        case AstKind::AstStatBlock:
            Text("do ");
            Block(static_cast<AstStatBlock*>(stat));
            Text(" end ");
            break;
        case AstKind::AstStatIf: {
            auto* node = static_cast<AstStatIf*>(stat);
            Text("if ");
            Expr(node->condition);
            Text(" then ");
            Block(node->thenbody);
            AstStat* rest = node->elsebody;
            // An `elseif` is an AstStatIf in the else part. Following the chain here, not through
            // Statement, gives one flat `if` with a single `end`, however long it is.
            while (rest) {
                if (auto* elseif = rest->As<AstStatIf>()) {
                    Line(elseif->location.begin);
                    Text(" elseif ");
                    Expr(elseif->condition);
                    Text(" then ");
                    Block(elseif->thenbody);
                    rest = elseif->elsebody;
                } else {
                    Text(" else ");
                    Block(static_cast<AstStatBlock*>(rest));
                    rest = nullptr;
                }
            }
            // The jump out of a branch belongs to `end`, not to the branch's last line.
            Line(stat->location.end);
            Text(" end ");
            break;
        }
        case AstKind::AstStatWhile: {
            auto* node = static_cast<AstStatWhile*>(stat);
            const int label = LabelFor(node->body);
            LoopStart();
            Text("while ");
            Expr(node->condition);
            LoopDoEnd(node->body, label, stat->location.end);
            break;
        }
        case AstKind::AstStatRepeat: {
            auto* node = static_cast<AstStatRepeat*>(stat);
            const int label = LabelFor(node->body);
            LoopStart();
            Text("repeat ");
            m_loopLabels.push_back(label);
            // Filled by LoopBody when it meets a `continue`; locals are hidden only after one, so
            // it is set wherever it is used below.
            Position continueAt;
            const std::unordered_set<AstLocal*> hidden = LoopBody(node->body, label, &continueAt);
            m_loopLabels.pop_back();
            if (!hidden.empty()) {
                // Lua's `until` can see the body's locals, but not those moved into the inner
                // block. A condition that uses one would quietly read something else of that name,
                // so it is an error instead.
                LocalUse use;
                use.locals = &hidden;
                node->condition->Visit(&use);
                if (use.used)
                    Fail(node->condition->location.begin,
                        "Local " + std::string(use.used->name.View())
                            + " used in the repeat..until condition is undefined because continue statement on line "
                            + std::to_string(continueAt.line + 1) + " jumps over it");
            }
            Line(node->condition->location.begin);
            Text(" until ");
            Expr(node->condition);
            Text(" ");
            LoopEnd();
            break;
        }
        // Lua 5.1 wants `break` last in its block, and other text may follow it here, such as the
        // loop's label or count; the `do` makes it last.
        case AstKind::AstStatBreak: Text("do break end "); break;
        case AstKind::AstStatContinue:
            Text("goto __qm_continue" + std::to_string(m_loopLabels.empty() ? 0 : m_loopLabels.back()) + " ");
            break;
        case AstKind::AstStatReturn: {
            auto* node = static_cast<AstStatReturn*>(stat);
            // In a block of its own for the same reason as `break`: a count may follow a `return`
            // that ends a loop's body.
            Text("do return ");
            List(node->list);
            Text(" end ");
            break;
        }
        case AstKind::AstStatExpr:
            Expr(static_cast<AstStatExpr*>(stat)->expr);
            // Without the semicolon, a next statement that begins with '(' would be read as a call
            // of this one's result.
            Text("; ");
            break;
        case AstKind::AstStatLocal: {
            auto* node = static_cast<AstStatLocal*>(stat);
            Text("local ");
            for (size_t i = 0; i < node->vars.size; ++i) {
                if (i)
                    Text(", ");
                Text(Name(node->vars[i]->name));
            }
            if (node->values.size) {
                Text(" = ");
                List(node->values);
            }
            Text("; ");
            break;
        }
        case AstKind::AstStatFor: {
            auto* node = static_cast<AstStatFor*>(stat);
            const int label = LabelFor(node->body);
            LoopStart();
            Text("for " + Name(node->var->name) + " = ");
            Expr(node->from);
            Text(", ");
            Expr(node->to);
            if (node->step) {
                Text(", ");
                Expr(node->step);
            }
            LoopDoEnd(node->body, label, stat->location.end);
            break;
        }
        case AstKind::AstStatForIn: {
            auto* node = static_cast<AstStatForIn*>(stat);
            const int label = LabelFor(node->body);
            LoopStart();
            Text("for ");
            for (size_t i = 0; i < node->vars.size; ++i) {
                if (i)
                    Text(", ");
                Text(Name(node->vars[i]->name));
            }
            Text(" in ");
            // One value may be a table to iterate (Luau's generalised iteration). A call of
            // pairs, ipairs or next is left as it is, which LuaJIT's compiler knows.
            bool plain = node->values.size != 1;
            if (!plain) {
                if (auto* call = node->values[0]->As<AstExprCall>()) {
                    if (auto* global = call->func->As<AstExprGlobal>())
                        plain = global->name == "pairs" || global->name == "ipairs" || global->name == "next";
                }
            }
            if (plain) {
                List(node->values);
            } else {
                // A call stays the last argument, so all its results reach __qm_iter, such as an
                // iterator, its state and its first key.
                Text("__qm_iter(");
                Expr(node->values[0]);
                Text(")");
            }
            LoopDoEnd(node->body, label, stat->location.end);
            break;
        }
        case AstKind::AstStatAssign: {
            auto* node = static_cast<AstStatAssign*>(stat);
            List(node->vars);
            Text(" = ");
            List(node->values);
            Text("; ");
            break;
        }
        case AstKind::AstStatCompoundAssign: CompoundAssign(static_cast<AstStatCompoundAssign*>(stat)); break;
        case AstKind::AstStatFunction: {
            auto* node = static_cast<AstStatFunction*>(stat);
            Text("function ");
            FunctionName(node->name);
            FunctionBody(node->func);
            break;
        }
        case AstKind::AstStatLocalFunction: {
            auto* node = static_cast<AstStatLocalFunction*>(stat);
            Text("local function " + Name(node->name->name));
            FunctionBody(node->func);
            break;
        }
        case AstKind::AstStatTypeAlias:
        case AstKind::AstStatTypeFunction:
            break; // types are the checker's, and this program has none
        default:
            Fail(stat->location.begin, "this statement can't be translated");
            break;
        }
    }

    // Goes down to the leftmost name and writes on the way back: for `a.b:c` first `a`, then `.b`,
    // then `:c`. The colon is kept, so Lua itself adds `self`.
    void FunctionName(AstExpr* name)
    {
        if (auto* index = name->As<AstExprIndexName>()) {
            FunctionName(index->expr);
            Text(std::string(1, index->op) + Name(index->index));
            return;
        }
        Expr(name);
    }

    // `t[i] += 2` becomes `do local __qm_t, __qm_k = t, i; __qm_t[__qm_k] = __qm_t[__qm_k] + (2)
    // end`. The `do` ends the scope of the helper locals at once, so they hold no register for
    // longer and later statements can't meet them.
    void CompoundAssign(AstStatCompoundAssign* node)
    {
        // The target is evaluated once: its table and key go into locals first.
        auto combine = [&](const std::string& current) {
            // `current` is text that reads the target a second time, so it must hold no calls. The
            // value is put in parentheses, so `x *= a + b` multiplies by the whole sum.
            if (node->op == AstExprBinary::Concat) {
                Text("__qm_s(" + current + ") .. __qm_s(");
                Expr(node->value);
                Text(")");
            } else if (node->op == AstExprBinary::FloorDiv) {
                Text("__qm_floor(" + current + " / (");
                Expr(node->value);
                Text("))");
            } else {
                Text(current + " " + OpText(node->op) + " (");
                Expr(node->value);
                Text(")");
            }
        };
        if (auto* index = node->var->As<AstExprIndexName>()) {
            Text("do local __qm_t = ");
            Expr(index->expr);
            const std::string target = "__qm_t" + Field(index->index);
            Text("; " + target + " = ");
            combine(target);
            Text(" end ");
        } else if (auto* index = node->var->As<AstExprIndexExpr>()) {
            Text("do local __qm_t, __qm_k = ");
            Expr(index->expr);
            Text(", ");
            Expr(index->index);
            Text("; __qm_t[__qm_k] = ");
            combine("__qm_t[__qm_k]");
            Text(" end ");
        } else {
            std::string target;
            if (auto* local = node->var->As<AstExprLocal>())
                target = Name(local->local->name);
            else if (auto* global = node->var->As<AstExprGlobal>())
                target = Name(global->name);
            Text(target + " = ");
            combine(target);
            Text("; ");
        }
    }

    // The key itself must not change, as other code may use it, so the field `goto` is written as
    // `["goto"]` and not renamed.
    std::string Field(AstName name)
    {
        const std::string text(name.View());
        return ReservedInLua(text) ? "[" + QuoteLua(text) + "]" : "." + text;
    }

    // Writes all that follows the word `function` and any name: the parameters, the count, the
    // body and `end`. The entry gets a count only if the body holds a call.
    void FunctionBody(AstExprFunction* function)
    {
        Text("(");
        bool first = true;
        for (AstLocal* arg : function->args) {
            Text(first ? "" : ", ");
            first = false;
            Text(Name(arg->name));
        }
        if (function->vararg)
            Text(first ? "..." : ", ...");
        Text(") ");
        CallFinder calls;
        function->body->Visit(&calls);
        if (calls.found)
            Tick();
        m_vararg.push_back(function->vararg);
        std::vector<int> loops;
        // A `goto` can't leave its function, so the outer loops' labels are put aside while the
        // body is written; the second swap brings them back.
        loops.swap(m_loopLabels);
        Block(function->body);
        loops.swap(m_loopLabels);
        m_vararg.pop_back();
        Line(function->location.end);
        Text(" end ");
    }

    // [SECTION] Expressions

    void List(const AstArray<AstExpr*>& list)
    {
        for (size_t i = 0; i < list.size; ++i) {
            if (i)
                Text(", ");
            Expr(list[i]);
        }
    }

    // Lua lets only a name, an index, a call or a parenthesised expression stand before '.', '[',
    // ':' or '('. Anything else is wrapped, so a call on a string literal becomes `("x"):rep(3)`.
    void Prefix(AstExpr* expr)
    {
        if (expr->Is<AstExprLocal>() || expr->Is<AstExprGlobal>() || expr->Is<AstExprIndexName>()
            || expr->Is<AstExprIndexExpr>() || expr->Is<AstExprCall>() || expr->Is<AstExprGroup>()) {
            Expr(expr);
            return;
        }
        Text("(");
        Expr(expr);
        Text(")");
    }

    // Whether a value is sure to be neither nil nor false, so `c and a or b` is exact.
    static bool NeverFalse(AstExpr* expr)
    {
        // The list may be too short but not too long: a missing kind only costs the slower form,
        // while a kind that can be nil or false would make `c and a or b` give b when c holds.
        return expr->Is<AstExprConstantNumber>() || expr->Is<AstExprConstantString>() || expr->Is<AstExprTable>()
            || expr->Is<AstExprFunction>() || expr->Is<AstExprInterpString>()
            || (expr->Is<AstExprConstantBool>() && expr->As<AstExprConstantBool>()->value);
    }

    void IfElse(AstExprIfElse* node)
    {
        if (NeverFalse(node->trueExpr)) {
            Text("(");
            Expr(node->condition);
            Text(" and ");
            Expr(node->trueExpr);
            Text(" or ");
            Expr(node->falseExpr);
            Text(")");
            return;
        }
        // Otherwise a function called at once, which only runs the branch taken.
        const bool vararg = m_vararg.back();
        // Inside this function the outer `...` is out of reach, so it is passed in again. No entry
        // goes on m_vararg, since the wrapper has `...` exactly when the function around it does.
        Text(vararg ? "(function(...) " : "(function() ");
        AstExprIfElse* branch = node;
        bool first = true;
        for (;;) {
            Text(first ? "if " : " elseif ");
            first = false;
            Expr(branch->condition);
            Text(" then return (");
            Expr(branch->trueExpr);
            Text(")");
            // A chain in the else part becomes `elseif` in the same function, not a call within a
            // call. The parentheses after `return` keep one value: `if c then x else y` becomes
            // `(function() if c then return (x) end return (y) end)()`.
            if (auto* next = branch->falseExpr->As<AstExprIfElse>()) {
                branch = next;
                continue;
            }
            Text(" end return (");
            Expr(branch->falseExpr);
            Text(")");
            break;
        }
        Text(vararg ? " end)(...)" : " end)()");
    }

    // Flattens nested concatenations into one Lua chain, so the parts are joined in one go and a
    // long chain nests no parentheses. The operands keep their order.
    void Concat(AstExprBinary* node)
    {
        std::vector<AstExpr*> operands;
        std::vector<AstExpr*> stack { node };
        while (!stack.empty()) {
            AstExpr* expr = stack.back();
            stack.pop_back();
            auto* binary = expr->As<AstExprBinary>();
            if (binary && binary->op == AstExprBinary::Concat) {
                // The right side is pushed first so that the left is popped first, which yields a,
                // b, c for `a .. b .. c`.
                stack.push_back(binary->right);
                stack.push_back(binary->left);
            } else {
                operands.push_back(expr);
            }
        }
        Text("(");
        for (size_t i = 0; i < operands.size(); ++i) {
            if (i)
                Text(" .. ");
            AstExpr* operand = operands[i];
            if (auto* number = operand->As<AstExprConstantNumber>()) {
                Text(QuoteLua(LuauNumberText(number->value)));
            } else if (operand->Is<AstExprConstantString>() || operand->Is<AstExprInterpString>()) {
                Expr(operand);
            } else {
                Text("__qm_s(");
                Expr(operand);
                Text(")");
            }
        }
        Text(")");
    }

    // Operators bring their own parentheses, so precedence is never worked out here; where Lua's
    // grammar wants more, Prefix adds it. Moving to the line first keeps an expression that runs
    // over several lines on the script's lines.
    void Expr(AstExpr* expr)
    {
        Line(expr->location.begin);
        switch (expr->kind) {
        case AstKind::AstExprGroup:
            // The parentheses carry meaning: `(f())` is one value, while `f()` may be several.
            Text("(");
            Expr(static_cast<AstExprGroup*>(expr)->expr);
            Text(")");
            break;
        case AstKind::AstExprConstantNil: Text("nil"); break;
        case AstKind::AstExprConstantBool: Text(static_cast<AstExprConstantBool*>(expr)->value ? "true" : "false"); break;
        case AstKind::AstExprConstantNumber: Text(NumberLiteral(static_cast<AstExprConstantNumber*>(expr)->value)); break;
        case AstKind::AstExprConstantString: Text(QuoteLua(static_cast<AstExprConstantString*>(expr)->value)); break;
        case AstKind::AstExprLocal: Text(Name(static_cast<AstExprLocal*>(expr)->local->name)); break;
        case AstKind::AstExprGlobal: Text(Name(static_cast<AstExprGlobal*>(expr)->name)); break;
        case AstKind::AstExprVarargs: Text("..."); break;
        case AstKind::AstExprCall: {
            auto* call = static_cast<AstExprCall*>(expr);
            if (call->self) {
                auto* method = call->func->As<AstExprIndexName>();
                Prefix(method->expr);
                Text(":" + Name(method->index));
            } else {
                Prefix(call->func);
            }
            // Written before any move to the arguments' line, because Lua 5.1 rejects a call whose
            // '(' begins a new line as ambiguous.
            Text("(");
            List(call->args);
            Text(")");
            break;
        }
        case AstKind::AstExprIndexName: {
            auto* index = static_cast<AstExprIndexName*>(expr);
            Prefix(index->expr);
            Text(Field(index->index));
            break;
        }
        case AstKind::AstExprIndexExpr: {
            auto* index = static_cast<AstExprIndexExpr*>(expr);
            Prefix(index->expr);
            Text("[");
            Expr(index->index);
            Text("]");
            break;
        }
        case AstKind::AstExprFunction:
            Text("function");
            FunctionBody(static_cast<AstExprFunction*>(expr));
            break;
        case AstKind::AstExprTable: {
            Text("{");
            bool first = true;
            for (const AstExprTable::Item& item : static_cast<AstExprTable*>(expr)->items) {
                Text(first ? "" : ", ");
                first = false;
                if (item.kind == AstExprTable::Item::Record) {
                    const std::string_view name = static_cast<AstExprConstantString*>(item.key)->value;
                    Text(ReservedInLua(name) ? "[" + QuoteLua(name) + "]" : std::string(name));
                    Text(" = ");
                } else if (item.kind == AstExprTable::Item::General) {
                    Text("[");
                    Expr(item.key);
                    Text("] = ");
                }
                Expr(item.value);
            }
            Text("}");
            break;
        }
        case AstKind::AstExprUnary: {
            auto* unary = static_cast<AstExprUnary*>(expr);
            // With the parentheses `- -x` comes out as `(-(-x))`; two minus signs together would
            // begin a comment.
            Text(unary->op == AstExprUnary::Not ? "(not " : unary->op == AstExprUnary::Minus ? "(-" : "(#");
            Expr(unary->expr);
            Text(")");
            break;
        }
        case AstKind::AstExprBinary: {
            auto* binary = static_cast<AstExprBinary*>(expr);
            if (binary->op == AstExprBinary::Concat) {
                Concat(binary);
            } else if (binary->op == AstExprBinary::FloorDiv) {
                // Division first, then floor: `-7 // 2` gives `__qm_floor((-7) / 2)`, so -4.
                Text("__qm_floor(");
                Expr(binary->left);
                Text(" / ");
                Expr(binary->right);
                Text(")");
            } else {
                Text("(");
                Expr(binary->left);
                Text(std::string(" ") + OpText(binary->op) + " ");
                Expr(binary->right);
                Text(")");
            }
            break;
        }
        case AstKind::AstExprTypeAssertion:
            Text("(");
            Expr(static_cast<AstExprTypeAssertion*>(expr)->expr);
            Text(")");
            break;
        case AstKind::AstExprIfElse: IfElse(static_cast<AstExprIfElse*>(expr)); break;
        case AstKind::AstExprInterpString: {
            auto* interp = static_cast<AstExprInterpString*>(expr);
            if (interp->expressions.size == 0) {
                Text(QuoteLua(interp->strings[0]));
                break;
            }
            Text("(");
            bool first = true;
            for (size_t i = 0; i < interp->strings.size; ++i) {
                // Empty pieces are left out, and there may be one more string than expressions,
                // hence the test below: `{x}` between backticks gives just `(__qm_str(x))`.
                if (!interp->strings[i].empty()) {
                    Text(first ? "" : " .. ");
                    first = false;
                    Text(QuoteLua(interp->strings[i]));
                }
                if (i < interp->expressions.size) {
                    Text(first ? "" : " .. ");
                    first = false;
                    Text("__qm_str(");
                    Expr(interp->expressions[i]);
                    Text(")");
                }
            }
            Text(")");
            break;
        }
        default:
            Fail(expr->location.begin, "this expression can't be translated");
            Text("nil");
            break;
        }
    }
};

}

// Gives either the text or the errors, not both. The tree lives in the local allocator and goes
// when this returns, so the result holds only strings of its own.
Translation TranslateToLua(std::string_view script, TranslateOptions options)
{
    Translation translation;
    Allocator allocator;
    NameTable names(allocator);
    ParseResult parsed = Parser::parse(script, names, allocator);
    for (const ParseError& error : parsed.errors)
        translation.errors.push_back(TranslateError { error.location.begin.line, error.location.begin.column, error.message });
    if (!translation.errors.empty())
        return translation;
    Writer writer(options);
    writer.Chunk(parsed.root);
    if (!writer.errors.empty()) {
        translation.errors = std::move(writer.errors);
        return translation;
    }
    translation.lua = std::move(writer.out);
    return translation;
}

}
