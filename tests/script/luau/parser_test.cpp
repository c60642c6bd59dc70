// The Luau parser: what each construct reads into, how names resolve to locals, where broken
// scripts are reported and in what words, that no input runs it out of stack, and that it
// accepts a Lua 5.1 program exactly when LuaJIT's own compiler does.

#include "script/examples.h"
#include "script/luau/parser.h"

#include "support/run_tool.h"
#include "support/temp_home.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

using qm::luau::Allocator;
using qm::luau::NameTable;
using qm::luau::Parser;

// What a parse leaves once its memory is gone: the tree as text and the errors. Neither holds a
// pointer to a node, so a Parsed can be kept as long as a test likes.
struct Parsed {
    std::string tree;
    std::vector<qm::luau::ParseError> errors;
};

// The nodes live in the local allocator and go with it on return, so the tree is turned into text
// here, while they still exist. Tests that need the nodes themselves call Parser::parse with an
// allocator of their own that outlives their use of the tree.
Parsed Parse(const std::string& text)
{
    Allocator allocator;
    NameTable names(allocator);
    qm::luau::ParseResult result = Parser::parse(text, names, allocator);
    return { qm::luau::DumpTree(result.root), std::move(result.errors) };
}

// One line for each error, as line:column and the message, both counted from zero as the parser
// gives them. Used for failure messages; without errors it is empty.
std::string ErrorsOf(const Parsed& parsed)
{
    std::string text;
    for (const qm::luau::ParseError& error : parsed.errors)
        text += std::to_string(error.location.begin.line) + ":" + std::to_string(error.location.begin.column) + " "
            + error.message + "\n";
    return text;
}

// A script and the tree it must read into. The declaration places make scoping visible: in `local
// x = x print(x)` the x on the right is written `global x`, because the new local isn't in scope
// until its statement ends, while the printed one is `local x@0:6`. A local function sees itself,
// as an upvalue; a function assigned to a local doesn't.
struct Conformance {
    const char* script;
    const char* tree; // the block's picture less "(block " and ")"
};

// A row per construct: locals are written name@line:column of their declaration, so a use
// shows which local it reads.
const Conformance kConformance[] = {
    // Scopes
    { "local x = x print(x)", "(local x@0:6 = global x) (call global print local x@0:6)" },
    { "local x = 1 do local x = x + 1 print(x) end print(x)",
        "(local x@0:6 = 1) (block (local x@0:21 = (+ local x@0:6 1)) (call global print local x@0:21)) (call global print "
        "local x@0:6)" },
    { "local function f() return f end", "(local-function f@0:15 (function () (block (return upvalue f@0:15))))" },
    { "local f = function() return f end", "(local f@0:6 = (function () (block (return global f))))" },
    { "repeat local y = 1 until y == 1", "(repeat (block (local y@0:13 = 1)) (== local y@0:13 1))" },
    { "for i = i, 2 do print(i) end", "(for i@0:4 global i 2 (block (call global print local i@0:4)))" },
    { "for k, v in pairs(t) do print(k, v) end",
        "(for-in k@0:4 v@0:7 in (call global pairs global t) (block (call global print local k@0:4 local v@0:7)))" },
    { "function M:m(a) return self, a end",
        "(function-stat (: global M m) (function (self@0:0 a@0:13) (block (return local self@0:0 local a@0:13))))" },
    { "local t = {} function t.a.b() end",
        "(local t@0:6 = (table)) (function-stat (. (. local t@0:6 a) b) (function () (block)))" },
    // Statements of Luau
    { "x += 1 x -= 1 x *= 2 x /= 3 x //= 4 x %= 5 x ^= 6 x ..= \"a\"",
        "(+= global x 1) (-= global x 1) (*= global x 2) (/= global x 3) (//= global x 4) (%= global x 5) (^= global x 6) "
        "(..= global x \"a\")" },
    { "while x do if y then continue end break end",
        "(while global x (block (if global y (block continue)) break))" },
    { "local continue = 1 type = 2 export = continue",
        "(local continue@0:6 = 1) (assign global type = 2) (assign global export = local continue@0:6)" },
    { "@native function f() end local g = @checked function() end @native local function h() end",
        "(function-stat global f (function @native () (block))) (local g@0:31 = (function @checked () (block))) "
        "(local-function h@0:82 (function @native () (block)))" },
    // Expressions
    { "v = if a then 1 elseif b then 2 else 3", "(assign global v = (if-expr global a 1 (if-expr global b 2 3)))" },
    { "v = a // b", "(assign global v = (// global a global b))" },
    { "v = - - #t ^ 2", "(assign global v = (neg (neg (# (^ global t 2)))))" },
    { "v = a or b and c == d .. e .. f + g * h",
        "(assign global v = (or global a (and global b (== global c (.. global d (.. global e (+ global f (* global g "
        "global h))))))))" },
    { "v = {1, a = 2, [3] = 4; 5}", "(assign global v = (table 1 a=2 [3]=4 5))" },
    { "f{1} f\"s\" f[[r]] a:b(1) a.b.c[d]()",
        "(call global f (table 1)) (call global f \"s\") (call global f \"r\") (method-call (: global a b) 1) (call ([] "
        "(. (. global a b) c) global d))" },
    { "v = (f())", "(assign global v = (group (call global f)))" },
    { "function g(...) return ... end", "(function-stat global g (function (...) (block (return ...))))" },
    // Interpolated strings
    { "v = `a{b}c{ {d = 1} }e`", "(assign global v = (interp \"a\" global b \"c\" (table d=1) \"e\"))" },
    { "v = `plain` w = `\\{x}`", "(assign global v = (interp \"plain\")) (assign global w = (interp \"{x}\"))" },
    { "v = `{ `x{y}` }`", "(assign global v = (interp \"\" (interp \"x\" global y \"\") \"\"))" },
    // Numbers and strings
    { "v = {0b1010, 1_000, 0xFF_FF, 0XfF, 1e5, .5, 3.25e-2, 2E+2}",
        "(assign global v = (table 10 1000 65535 255 100000 0.5 0.032500000000000001 200))" },
    { "v = \"\\u{48}\\x41\\065\\z\n     b\\n\\\\\"", "(assign global v = \"HAAb\\n\\\\\")" },
    { "v = [==[a]]b]==] --[=[ comment ]] ]=]\nw = [[\nline]] -- to the end", "(assign global v = \"a]]b\") (assign global w = \"line\")" },
    // Types: parsed and kept
    { "local x: number? = 1 :: any", "(local x@0:6: number? = (:: 1 any))" },
    { "local a: string | number, b: boolean & any", "(local a@0:6: (string | number) b@0:26: (boolean & any))" },
    { "local t: {string}, u: {[string]: number, read a: boolean, write b: M.T<string>}",
        "(local t@0:6: {[number]: string} u@0:19: {read a: boolean, write b: M.T<string>, [string]: number})" },
    { "type A<T, U = number, V... = ...string> = (T, U) -> (V...)",
        "(type A<T, U = number, V... = ...string> (T, U) -> V...)" },
    { "export type B = \"a\" | true | nil type C = typeof(x)", "(export-type B (\"a\" | true | nil)) (type C typeof(global x))" },
    { "type F = <T>(a: T, ...string) -> ...any type G = () -> () type H = { (x: number) -> string }",
        "(type F <T>(a: T, ...string) -> ...any) (type G () -> ) (type H {[number]: (x: number) -> string})" },
    { "type P<T...> = (T...) -> T... type O = P<(number, string), ()>",
        "(type P<T...> (T...) -> T...) (type O P<(number, string), ()>)" },
    { "local function f<T>(x: T, ...: number): (T, ...string) return x end",
        "(local-function f@0:15 (function<T> (x@0:20: T ...: ...number) -> T, ...string (block (return local x@0:20))))" },
    { "type X = | A | B type function tf(t) return t end",
        "(type X (A | B)) (type-function tf (function (t@0:34) (block (return local t@0:34))))" },
};

}

TEST(LuauParser, EachConstructReadsIntoItsTree)
{
    for (const Conformance& row : kConformance) {
        const Parsed parsed = Parse(row.script);
        // The wrapper the rows leave out is put back here, so a row with two statements has two
        // bracketed groups side by side inside one block.
        EXPECT_EQ(parsed.tree, std::string("(block ") + row.tree + ")") << row.script;
        // Checked apart from the tree, since the parser recovers from errors and still returns
        // one: a matching tree alone wouldn't show that the script was read without complaint.
        EXPECT_TRUE(parsed.errors.empty()) << row.script << "\n" << ErrorsOf(parsed);
    }
}

// The examples the program carries are scripts like any a teacher writes: each reads whole.
TEST(LuauParser, TheBuiltInExamplesReadWithoutErrors)
{
    // Only the errors are looked at; the shape of these trees isn't pinned, so an example can be
    // reworded without a change here.
    for (const qm::script::ExampleScript& example : qm::script::ExampleScripts()) {
        const Parsed parsed = Parse(example.code);
        EXPECT_TRUE(parsed.errors.empty()) << example.title << "\n" << ErrorsOf(parsed);
    }
}

TEST(LuauParser, PlacesCountLinesAndByteColumnsFromZero)
{
    Allocator allocator;
    NameTable names(allocator);
    const std::string text = "local a = 1\n  print(\"é\", a)";
    qm::luau::ParseResult result = Parser::parse(text, names, allocator);
    ASSERT_TRUE(result.errors.empty());
    // The lines below index both statements, so a wrong count must stop the test.
    ASSERT_EQ(result.root->body.size, 2u);
    auto* call = result.root->body[1]->As<qm::luau::AstStatExpr>()->expr->As<qm::luau::AstExprCall>();
    ASSERT_NE(call, nullptr);
    EXPECT_EQ(call->location.begin, (qm::luau::Position { 1, 2 }));
    // The end is the column after the last character. The call starts at 2, the opening quote is
    // at 8, é takes 9 and 10, the closing quote is at 11, `a` at 14 and the bracket at 15, so the
    // end is 16. Counted in characters it would be 15.
    EXPECT_EQ(call->location.end, (qm::luau::Position { 1, 16 })); // "é" is two bytes
    EXPECT_EQ(call->args[1]->location.begin, (qm::luau::Position { 1, 14 }));
    // Compared as pointers: the use and the declaration must share one local object, not merely
    // have the same name.
    EXPECT_EQ(call->args[1]->As<qm::luau::AstExprLocal>()->local, result.root->body[0]->As<qm::luau::AstStatLocal>()->vars[0]);
    EXPECT_EQ(result.root->location.begin, (qm::luau::Position { 0, 0 }));
    // The root reaches to the end of the text, which here is the end of the call, as no newline
    // follows it.
    EXPECT_EQ(result.root->location.end, (qm::luau::Position { 1, 16 }));
}

TEST(LuauParser, BrokenScriptsAreReportedWhereAndAsLuauReportsThem)
{
    const struct {
        const char* script;
        // Line and column count from zero, but the places inside the messages count from one. In
        // `function f() if x then` the word `then` starts at column 18 and the message says column
        // 19. The message names a column when the opening word is on the same line as the error,
        // and a line otherwise.
        unsigned line;
        unsigned column;
        const char* message; // the first error
    } cases[] = {
        { "function f()\n", 1, 0, "Expected 'end' (to close 'function' at line 1), got <eof>" },
        { "function f() if x then", 0, 22, "Expected 'end' (to close 'then' at column 19), got <eof>" },
        { "while x do\nx = 1\n", 2, 0, "Expected 'end' (to close 'do' at line 1), got <eof>" },
        { "repeat x = 1", 0, 12, "Expected 'until' (to close 'repeat' at column 1), got <eof>" },
        { "local = 1", 0, 6, "Expected identifier when parsing variable name, got '='" },
        { "x = ", 0, 4, "Expected identifier when parsing expression, got <eof>" },
        { "f(a b)", 0, 4, "Expected ')' (to close '(' at column 2), got 'b'" },
        { "x", 0, 0, "Incomplete statement: expected assignment or a function call" },
        { ")", 0, 0, "Expected identifier when parsing expression, got ')'" },
        { "if x y = 1 end", 0, 5, "Expected 'then' when parsing if statement, got 'y'" },
        { "local s = \"abc", 0, 10, "Malformed string; did you forget to finish it?" },
        { "local s = \"a\\qb\"", 0, 10, "Malformed string; did you forget to finish it?" },
        { "local n = 1e", 0, 10, "Malformed number" },
        { "local n = 0x1g", 0, 10, "Malformed number" },
        { "break", 0, 0, "break statement must be inside a loop" },
        { "function g() continue end", 0, 13, "continue statement must be inside a loop" },
        { "function g() return ... end", 0, 20, "Cannot use '...' outside of a vararg function" },
        { "(a) = 1", 0, 0, "Assigned expression must be a variable or a field" },
        { "(a) += 1", 0, 0, "Assigned expression must be a variable or a field" },
        { "f\n(g)", 1, 0, "Ambiguous syntax: this looks like an argument list for a function call, but could also be a start of new statement; use ';' to separate statements" },
        { "x = `a{}b`", 0, 7, "Malformed interpolated string, expected expression inside '{}'" },
        { "x = `a{b`", 0, 4, "Malformed interpolated string; did you forget to add a '`'?" },
        { "x = `a{{b}}`", 0, 4, "Double braces are not permitted within interpolated strings; did you mean '\\{'?" },
        { "--[[ never closed", 0, 0, "Unfinished long comment" },
        { "x = [==[ never closed ]]", 0, 4, "Malformed string; did you forget to finish it?" },
        { "type X = number & string | nil", 0, 9, "Mixing union and intersection types is not allowed; consider wrapping in parentheses." },
        { "x = 1 end", 0, 6, "Expected <eof>, got 'end'" },
        { "while true do break x() end", 0, 20, "Expected 'end' (to close 'do' at column 12), got 'x'" },
        { "@foo function f() end", 0, 0, "Invalid attribute '@foo'" },
        { "local x: = 1", 0, 9, "Expected type, got '='" },
        { "x = é", 0, 4, "Expected identifier when parsing expression, got invalid UTF-8 sequence" },
    };
    for (const auto& row : cases) {
        const Parsed parsed = Parse(row.script);
        // Must stop the test on an empty list, because the next lines read errors[0]. Later errors
        // are ignored, since recovery may add some that only follow from the first.
        ASSERT_FALSE(parsed.errors.empty()) << row.script;
        EXPECT_EQ(parsed.errors[0].message, row.message) << row.script;
        EXPECT_EQ(parsed.errors[0].location.begin.line, row.line) << row.script;
        EXPECT_EQ(parsed.errors[0].location.begin.column, row.column) << row.script;
    }
}

TEST(LuauParser, RecoveryReportsSeveralErrorsAndGoesOn)
{
    // Lines one, two and four are broken and the third is sound. At least three errors show that
    // the parser went on after each, and the print call in the tree shows that the sound statement
    // wasn't swallowed by the recovery around it.
    const Parsed parsed = Parse("x = \nlocal = 2\nprint(1)\ny = )\n");
    EXPECT_GE(parsed.errors.size(), 3u) << ErrorsOf(parsed);
    EXPECT_NE(parsed.tree.find("(call global print 1)"), std::string::npos) << parsed.tree;
}

TEST(LuauParser, NoInputRunsItOutOfStack)
{
    // Nesting past the limit is one error; chains of any length are trees the walk takes
    // without recursion.
    const std::string deep[] = {
        "x = " + std::string(10000, '(') + "1" + std::string(10000, ')'),
        [] { std::string s = "x = "; for (int i = 0; i < 10000; ++i) s += "not "; return s + "1"; }(),
        "x = " + std::string(10000, '{'),
        "type x = " + std::string(10000, '{'),
        "type x = " + std::string(10000, '('),
        [] { std::string s; for (int i = 0; i < 10000; ++i) s += "if x then "; return s; }(),
        [] { std::string s = "x = "; for (int i = 0; i < 10000; ++i) s += "1 .. "; return s + "1"; }(),
        [] { std::string s = "x = "; for (int i = 0; i < 10000; ++i) s += "`{"; return s; }(),
        [] { std::string s = "x = "; for (int i = 0; i < 10000; ++i) s += "function() "; return s; }(),
    };
    // Each of these makes the parser go 10000 levels down. The chain of `..` belongs here because
    // that operator groups to the right: each one holds the rest of the chain as its right side.
    for (const std::string& script : deep) {
        const Parsed parsed = Parse(script);
        ASSERT_FALSE(parsed.errors.empty()) << script.substr(0, 40);
        bool tooDeep = false;
        // Searched for among all the errors, since several of these scripts are also left unclosed
        // and may be reported for that too.
        for (const auto& error : parsed.errors)
            tooDeep = tooDeep || error.message == "Exceeded allowed recursion depth; simplify your expression to make the code compile";
        EXPECT_TRUE(tooDeep) << script.substr(0, 40) << "\n" << ErrorsOf(parsed).substr(0, 400);
    }
    // Long chains parse, and the visitor walks all of them.
    struct Count : qm::luau::AstVisitor {
        size_t nodes = 0;
        // Counts the node, then returns true so that the walk goes on into its children. Returning
        // false would end the count at the root.
        bool visit(qm::luau::AstNode*) override { return ++nodes, true; }
    };
    const std::string chains[] = {
        "x = a" + [] { std::string s; for (int i = 0; i < 100000; ++i) s += ".b"; return s; }(),
        "x = 1" + [] { std::string s; for (int i = 0; i < 100000; ++i) s += "+1"; return s; }(),
        "f" + [] { std::string s; for (int i = 0; i < 100000; ++i) s += "()"; return s; }(),
    };
    // Fields, `+` and calls group to the left, so the parser can take them in a loop, but the tree
    // is still 100000 nodes deep on its left side. A walk that called itself for each level could
    // run out of stack here.
    for (const std::string& script : chains) {
        Allocator allocator;
        NameTable names(allocator);
        qm::luau::ParseResult result = Parser::parse(script, names, allocator);
        EXPECT_TRUE(result.errors.empty()) << script.substr(0, 40);
        Count count;
        result.root->Visit(&count);
        // Each link of a chain is at least one node, and the block and the statement around them
        // take the count past 100000.
        EXPECT_GT(count.nodes, 100000u);
    }
}

TEST(LuauParser, TheVisitorSaysWhetherToGoIntoTheChildren)
{
    Allocator allocator;
    NameTable names(allocator);
    qm::luau::ParseResult result = Parser::parse(
        "local a = f(1) function g() local b = 2 return b end local function h(c: number) return c end", names, allocator);
    ASSERT_TRUE(result.errors.empty());
    // Notes local statements, numbers and type names in the order the walk meets them. It has no
    // entry for uses of a local or for the names of functions, so `return b` and the name h leave
    // no trace in the list.
    struct Walk : qm::luau::AstVisitor {
        std::vector<std::string> seen;
        // What the visit of a function returns: false keeps the walk out of its parameters, their
        // types and its body.
        bool intoFunctions = true;
        bool visit(qm::luau::AstStatLocal* node) override
        {
            seen.push_back(std::string("local ") + node->vars[0]->name.value);
            return true;
        }
        bool visit(qm::luau::AstExprFunction*) override { return intoFunctions; }
        bool visit(qm::luau::AstExprConstantNumber* node) override
        {
            seen.push_back(std::to_string(int(node->value)));
            return true;
        }
        bool visit(qm::luau::AstTypeReference* node) override
        {
            seen.push_back(std::string("type ") + node->name.value);
            return true;
        }
    };
    Walk all;
    result.root->Visit(&all);
    // `local a` comes before the 1 in its value, so a node is visited before its children. The
    // type number is the one written on h's parameter.
    EXPECT_EQ(all.seen, (std::vector<std::string> { "local a", "1", "local b", "2", "type number" }));
    Walk outer;
    outer.intoFunctions = false;
    result.root->Visit(&outer);
    // Same tree, but b, 2 and number all lie inside g or h, so only the first statement is left.
    EXPECT_EQ(outer.seen, (std::vector<std::string> { "local a", "1" }));
}

// [SECTION] Against LuaJIT

namespace {

// Random Lua 5.1 programs without goto, written a token at a time with blanks between, so
// that no two tokens make one of Luau's own (`//`, `+=`, `::`). About half are then broken by
// one change of a token.
class ProgramMaker {
public:
    // The same seed gives the same run of programs, so a failure comes back when the test is run
    // again.
    explicit ProgramMaker(unsigned seed)
        : m_random(seed)
    {
    }

    // Makes the next program. The state of the last one is reset but the random generator runs on,
    // so each call gives another program. The main chunk counts as a vararg function in Lua 5.1,
    // hence m_vararg starts true. The result may be empty, when Block picks no statements.
    std::vector<std::string> Make()
    {
        m_tokens.clear();
        m_loops = 0;
        m_vararg = true;
        Block(0);
        if (Chance(50))
            Break();
        return m_tokens;
    }

private:
    // Chance and Pick take the remainder of the raw generator value. The standard fixes what
    // mt19937 yields but not what its distributions make of it, so this way a seed means the same
    // programs with every standard library.
    bool Chance(int percent) { return int(m_random() % 100) < percent; }
    int Pick(int n) { return int(m_random() % unsigned(n)); }
    void T(const std::string& token) { m_tokens.push_back(token); }
    // So few names that they often repeat, which gives shadowing and reuse. None is a word such as
    // `continue`, `type` or `export`, which Luau can read in its own way.
    std::string Name()
    {
        static const char* const kNames[] = { "a", "b", "c", "x", "y", "f", "t", "n" };
        return kNames[Pick(8)];
    }

    void Block(int depth)
    {
        const int count = Pick(4);
        for (int i = 0; i < count; ++i)
            Statement(depth);
        // Lua 5.1 takes `return` and `break` only as the last statement of a block, so they are
        // added after the loop and at most one of them. `break` also needs a loop around it in the
        // same function, which m_loops tells.
        if (Chance(20)) {
            T("return");
            if (Chance(60))
                ExprList(depth);
        } else if (m_loops && Chance(15)) {
            T("break");
        }
    }

    void Statement(int depth)
    {
        // Past depth 3 only the first three kinds are left: local, assignment and call. None of
        // them opens a block of its own, so the nesting of statements comes to an end.
        const int kind = depth > 3 ? Pick(3) : Pick(11);
        switch (kind) {
        case 0:
            T("local");
            T(Name());
            if (Chance(50)) {
                T(",");
                T(Name());
            }
            if (Chance(70)) {
                T("=");
                ExprList(depth);
            }
            break;
        case 1:
            Var(depth);
            if (Chance(30)) {
                T(",");
                Var(depth);
            }
            T("=");
            ExprList(depth);
            break;
        case 2:
            Call(depth);
            break;
        case 3:
            T("if");
            Expr(depth + 1);
            T("then");
            Block(depth + 1);
            if (Chance(40)) {
                T("elseif");
                Expr(depth + 1);
                T("then");
                Block(depth + 1);
            }
            if (Chance(40)) {
                T("else");
                Block(depth + 1);
            }
            T("end");
            break;
        case 4:
            T("while");
            Expr(depth + 1);
            T("do");
            Loop(depth);
            T("end");
            break;
        case 5:
            T("for");
            T(Name());
            T("=");
            Expr(depth + 1);
            T(",");
            Expr(depth + 1);
            if (Chance(30)) {
                T(",");
                Expr(depth + 1);
            }
            T("do");
            Loop(depth);
            T("end");
            break;
        case 6:
            T("for");
            T(Name());
            T(",");
            T(Name());
            T("in");
            ExprList(depth + 1);
            T("do");
            Loop(depth);
            T("end");
            break;
        case 7:
            T("repeat");
            ++m_loops;
            Block(depth + 1);
            --m_loops;
            T("until");
            Expr(depth + 1);
            break;
        case 8:
            T(Chance(50) ? "function" : "local");
            // T has just added the word that was picked, so back() tells which it was; `local`
            // still needs `function` after it.
            if (m_tokens.back() == "local")
                T("function");
            T(Name());
            if (m_tokens.back() != "local" && m_tokens[m_tokens.size() - 2] == "function" && Chance(40)) {
                T(Chance(50) ? "." : ":");
                T(Name());
            }
            Body(depth);
            break;
        case 9:
            T("do");
            Block(depth + 1);
            T("end");
            break;
        // Kind 10 is a call like kind 2, so calls come up twice as often as any other statement.
        default:
            Call(depth);
            break;
        }
        // At most one, and only after a statement, as Lua 5.1 has no empty statement.
        if (Chance(15))
            T(";");
    }

    void Loop(int depth)
    {
        // A count and not a flag: after an inner loop it goes from 2 back to 1, and `break` is
        // still allowed in the outer one.
        ++m_loops;
        Block(depth + 1);
        --m_loops;
    }

    // Writes a function from its parameters to its `end`. Neither `break` nor `...` reaches
    // through a function: a loop outside doesn't allow a break in here, and `...` needs this
    // function's own parameter list to have it. Both fields are therefore set anew for the body
    // and put back after it.
    void Body(int depth)
    {
        T("(");
        const int params = Pick(3);
        for (int i = 0; i < params; ++i) {
            if (i)
                T(",");
            T(Name());
        }
        const bool vararg = Chance(30);
        if (vararg) {
            // `...` comes last, and takes a comma only if a parameter stands before it.
            if (params)
                T(",");
            T("...");
        }
        T(")");
        const bool outerVararg = m_vararg;
        const int outerLoops = m_loops;
        m_vararg = vararg;
        m_loops = 0;
        Block(depth + 1);
        m_vararg = outerVararg;
        m_loops = outerLoops;
        T("end");
    }

    // A name, or a name with one field or index after it. All three forms can be assigned to, so
    // this serves for the left side of an assignment as well as for reading a value and for what
    // is called.
    void Var(int depth)
    {
        T(Name());
        if (Chance(30)) {
            if (Chance(50)) {
                T(".");
                T(Name());
            } else {
                T("[");
                Expr(depth + 1);
                T("]");
            }
        }
    }

    void Call(int depth)
    {
        Var(depth);
        if (Chance(20)) {
            T(":");
            T(Name());
        }
        // A call with a string literal needs no brackets, so it ends here.
        if (Chance(15)) {
            T("\"s\"");
            return;
        }
        T("(");
        if (Chance(60))
            ExprList(depth + 1);
        T(")");
    }

    // At least one expression, so it can follow `=`, `in` or a comma without leaving a gap.
    void ExprList(int depth)
    {
        Expr(depth);
        while (Chance(30)) {
            T(",");
            Expr(depth);
        }
    }

    // Operators are strung together without regard to precedence, since only acceptance is
    // compared and not the tree. From depth 4 on no operator is added.
    void Expr(int depth)
    {
        static const char* const kBinary[] = { "+", "-", "*", "/", "%", "^", "..", "==", "~=", "<", "<=", ">", ">=", "and", "or" };
        static const char* const kUnary[] = { "-", "not", "#" };
        if (Chance(20))
            T(kUnary[Pick(3)]);
        Simple(depth);
        if (depth < 4 && Chance(40)) {
            T(kBinary[Pick(15)]);
            Expr(depth + 1);
        }
    }

    void Simple(int depth)
    {
        // Past depth 3 tables, functions, brackets and calls are left out. Only an index in Var
        // can still go deeper, and it comes up in 1/5 x 30% x 50% = 3% of cases, so the recursion
        // soon dies out.
        const int kind = depth > 3 ? Pick(5) : Pick(9);
        switch (kind) {
        case 0: T(std::to_string(Pick(100))); break;
        case 1: T(Chance(50) ? "1.5" : "0x1F"); break;
        case 2: T(Chance(50) ? "\"text\"" : "'q'"); break;
        case 3: T(Chance(50) ? "nil" : Chance(50) ? "true" : "false"); break;
        case 4: Var(depth); break;
        case 5:
            T("{");
            for (int i = Pick(4); i > 0; --i) {
                // Three kinds of field: 40% have a name, 20% of the other 60%, that is 12%, a key
                // in brackets, and the remaining 48% just a value.
                if (Chance(40)) {
                    T(Name());
                    T("=");
                } else if (Chance(20)) {
                    T("[");
                    Expr(depth + 1);
                    T("]");
                    T("=");
                }
                Expr(depth + 1);
                // i counts down, so above 1 another field follows and a separator is required;
                // after the last one it is optional.
                if (i > 1 || Chance(30))
                    T(Chance(70) ? "," : ";");
            }
            T("}");
            break;
        case 6:
            T("function");
            Body(depth);
            break;
        case 7:
            T("(");
            Expr(depth + 1);
            T(")");
            break;
        default:
            // `...` is written only where the function around it takes it; elsewhere this kind is
            // a call.
            if (m_vararg && Chance(50))
                T("...");
            else
                Call(depth);
            break;
        }
    }

    // Drops a token, doubles it, swaps it with the next or puts a token from the list before it.
    // The outcome may still be valid Lua, and a swap at the last token changes nothing, which is
    // why the test asks LuaJIT about every program instead of expecting a refusal.
    void Break()
    {
        // Pick(0) would divide by zero, and an empty program has no token to change.
        if (m_tokens.empty())
            return;
        static const char* const kTokens[] = { "end", "(", ")", "=", ",", "local", "then", "do", "[", "]", "{", "}", "x",
            "1", "function", "return", "break", "...", ".", ":", "until", "+" };
        const size_t at = size_t(Pick(int(m_tokens.size())));
        switch (Pick(4)) {
        case 0: m_tokens.erase(m_tokens.begin() + long(at)); break;
        case 1: m_tokens.insert(m_tokens.begin() + long(at), m_tokens[at]); break;
        case 2:
            if (at + 1 < m_tokens.size())
                std::swap(m_tokens[at], m_tokens[at + 1]);
            break;
        default: m_tokens.insert(m_tokens.begin() + long(at), kTokens[Pick(int(std::size(kTokens)))]); break;
        }
    }

    std::mt19937 m_random;
    std::vector<std::string> m_tokens;
    // Loops open around the current place, counted within the innermost function only.
    int m_loops = 0;
    bool m_vararg = true;
};

}

TEST(LuauParser, AcceptsALuaProgramExactlyWhenLuaJitDoes)
{
    qm::test::TempDir folder;
    ProgramMaker maker(20261219);
    int accepted = 0;
    int refused = 0;
    for (int i = 0; i < 300; ++i) {
        std::string program;
        // Everything ends up on one line, so a call's bracket never starts a new line, the case
        // the parser reports as ambiguous.
        for (const std::string& token : maker.Make())
            program += token + " ";
        const std::string path = (folder / ("program" + std::to_string(i) + ".lua")).string();
        // The stream is a temporary and is closed at the end of this statement, so LuaJIT finds
        // the whole program in the file.
        std::ofstream(path, std::ios::binary) << program;
        // Compiles the program and lists its bytecode without running it, which matters as a
        // random loop might not end.
        const qm::test::ToolResult luajit = qm::test::RunTool({ "luajit", "-bl", path, "/dev/null" });
        // Without this a missing luajit would count as a refusal of every program.
        ASSERT_NE(luajit.exitCode, -1) << "luajit couldn't be run";
        const bool theirs = luajit.exitCode == 0;
        const Parsed ours = Parse(program);
        // Only the verdicts have to agree; where and how the two report an error may differ.
        EXPECT_EQ(ours.errors.empty(), theirs) << program << "\nLuaJIT: " << luajit.output << "ours: " << ErrorsOf(ours);
        (theirs ? accepted : refused) += 1;
    }
    // Both kinds are well represented.
    EXPECT_GT(accepted, 60);
    // Each verdict must come up in more than a fifth of the 300 programs. If nearly all went one
    // way, a parser that gave the same answer to everything would almost pass.
    EXPECT_GT(refused, 60);
}
