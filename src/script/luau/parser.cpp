// The Luau parser.
//
//   parse()
//   └ parseChunk() ─ parseBlockNoScope() ─ parseStat() per statement
//       ├ if / while / repeat / do / for / function / local / return / break / @attribute
//       └ an expression statement: parsePrimaryExpr(), then a call, an assignment, a
//         compound assignment, or one of the words that are names elsewhere: `type`,
//         `export type`, `continue`
//   parseExpr(limit) ─ unary operators, parseAssertionExpr() ─ parseSimpleExpr(), and binary
//   operators by priority; parseType() for annotations, which are kept and never checked.
//
// Scopes: a local's name points at it (NameTable::CurrentLocal) from its declaration to the end
// of its block, hiding ("shadowing") the local of the same name before it, which is put back
// when the block ends. `local x = x` reads the outer x because the values are parsed before the
// names are declared; a local function is declared before its body; `until` sees the loop
// body's locals because the body's scope ends after the condition.
//
// Errors never stop the parse except for nesting deeper than kRecursionLimit, which reports
// once and skips to the end of the text. A statement that can't start at the current lexeme
// moves past it, so every loop ends.

#include "script/luau/parser.h"

#include <cmath>
#include <cstdio>

namespace qm::luau {

namespace {

// A binary operator is taken while its left priority is above the caller's limit, and its right
// priority becomes the limit for its right operand. Equal numbers group to the left: in `a - b -
// c` the operand after the first minus is read with limit 6, where the second minus (6) isn't
// above 6, so it stays for the outer loop. A right number one lower groups to the right: in `2 ^ 3
// ^ 2` the second `^` (10) is above the limit 9, which gives `2 ^ (3 ^ 2)`.
struct BinaryPriority {
    unsigned char left;
    unsigned char right;
};

// Indexed by AstExprBinary::Op.
constexpr BinaryPriority kBinaryPriority[] = {
    { 6, 6 }, { 6, 6 }, { 7, 7 }, { 7, 7 }, { 7, 7 }, { 7, 7 }, // + - * / // %
    { 10, 9 }, { 5, 4 },                                         // ^ .. (right associative)
    { 3, 3 }, { 3, 3 }, { 3, 3 }, { 3, 3 }, { 3, 3 }, { 3, 3 },  // ~= == < <= > >=
    { 2, 2 }, { 1, 1 },                                          // and or
};
// This lies between `*` (7) and `^` (10), so `-x ^ 2` is read as `-(x ^ 2)` while `-a * b` is
// `(-a) * b`. `not a == b` is likewise `(not a) == b`.
constexpr unsigned kUnaryPriority = 8;

// Looks at the lexeme without consuming it. One-character operators arrive as Lexeme::Char and the
// longer ones as types of their own, hence the two switches. On false, `op` is left as it was, so
// a caller may read it only after true.
bool BinaryOpOf(const Lexeme& lexeme, AstExprBinary::Op& op)
{
    switch (lexeme.type) {
    case Lexeme::Char:
        switch (lexeme.character) {
        case '+': op = AstExprBinary::Add; return true;
        case '-': op = AstExprBinary::Sub; return true;
        case '*': op = AstExprBinary::Mul; return true;
        case '/': op = AstExprBinary::Div; return true;
        case '%': op = AstExprBinary::Mod; return true;
        case '^': op = AstExprBinary::Pow; return true;
        case '<': op = AstExprBinary::CompareLt; return true;
        case '>': op = AstExprBinary::CompareGt; return true;
        default: return false;
        }
    case Lexeme::FloorDiv: op = AstExprBinary::FloorDiv; return true;
    case Lexeme::Dot2: op = AstExprBinary::Concat; return true;
    case Lexeme::NotEqual: op = AstExprBinary::CompareNe; return true;
    case Lexeme::Equal: op = AstExprBinary::CompareEq; return true;
    case Lexeme::LessEqual: op = AstExprBinary::CompareLe; return true;
    case Lexeme::GreaterEqual: op = AstExprBinary::CompareGe; return true;
    case Lexeme::ReservedAnd: op = AstExprBinary::And; return true;
    case Lexeme::ReservedOr: op = AstExprBinary::Or; return true;
    default: return false;
    }
}

// Gives the arithmetic or concatenation operator inside a compound one, so `+=` becomes Add.
// Comparisons, `and` and `or` have no compound form here. As with BinaryOpOf, nothing is consumed
// and `op` is set only on true.
bool CompoundOpOf(const Lexeme& lexeme, AstExprBinary::Op& op)
{
    switch (lexeme.type) {
    case Lexeme::AddAssign: op = AstExprBinary::Add; return true;
    case Lexeme::SubAssign: op = AstExprBinary::Sub; return true;
    case Lexeme::MulAssign: op = AstExprBinary::Mul; return true;
    case Lexeme::DivAssign: op = AstExprBinary::Div; return true;
    case Lexeme::FloorDivAssign: op = AstExprBinary::FloorDiv; return true;
    case Lexeme::ModAssign: op = AstExprBinary::Mod; return true;
    case Lexeme::PowAssign: op = AstExprBinary::Pow; return true;
    case Lexeme::ConcatAssign: op = AstExprBinary::Concat; return true;
    default: return false;
    }
}

// Decides on the node's kind alone. A call is refused, and so is a name in parentheses, because
// parsePrimaryExpr() wraps it in an AstExprGroup: `(a) = 1` is an error.
bool IsAssignable(AstExpr* expr)
{
    if (expr->Is<AstExprLocal>() || expr->Is<AstExprGlobal>() || expr->Is<AstExprIndexExpr>())
        return true;
    // `a.b` and `a:b` share this node type and differ in `op`; the colon form names a method to
    // call and can't be assigned to.
    if (auto* index = expr->As<AstExprIndexName>())
        return index->op == '.';
    return false;
}

std::string Format(const char* format, const std::string& a = {}, const std::string& b = {}, const std::string& c = {},
    const std::string& d = {})
{
    // The messages hold up to four %s; a plain replace keeps them free of printf's rules.
    std::string result;
    const std::string* args[] = { &a, &b, &c, &d };
    int next = 0;
    // The scan runs over `format` alone, so a `%s` inside an argument is copied as text and isn't
    // replaced in its turn.
    for (const char* p = format; *p; ++p) {
        if (p[0] == '%' && p[1] == 's' && next < 4) {
            result += *args[next++];
            // Steps onto the `s`; the loop's own increment then moves past it.
            ++p;
        } else {
            result += *p;
        }
    }
    return result;
}

}

const char* KindName(AstKind kind)
{
    switch (kind) {
// The list of node kinds is expanded into one case per kind, which returns the kind's own
// spelling. A kind added to that list gets its name here with no further change.
#define QM_LUAU_KIND_CASE(name) \
    case AstKind::name:         \
        return #name;
        QM_LUAU_NODE_KINDS(QM_LUAU_KIND_CASE)
#undef QM_LUAU_KIND_CASE
    }
    // Reached only by a value that is none of the listed kinds, such as one made by a cast.
    return "?";
}

const char* OpText(AstExprBinary::Op op)
{
    // Indexed by the operator's value, so the order must stay that of AstExprBinary::Op, the same
    // order that kBinaryPriority relies on. An operator added to the enum needs an entry at the
    // same place in both tables.
    static const char* const kText[] = { "+", "-", "*", "/", "//", "%", "^", "..", "~=", "==", "<", "<=", ">", ">=",
        "and", "or" };
    return op < AstExprBinary::Op__Count ? kText[op] : "?";
}

// [SECTION] Entry and errors

Parser::Parser(std::string_view text, NameTable& names, Allocator& allocator)
    : m_lexer(text, names, allocator)
    , m_names(names)
    , m_allocator(allocator)
{
    // These words are ordinary names to the lexer and gain a meaning only in certain places. They
    // are interned once here, so the parsing methods can compare the current name with a stored
    // one.
    m_nameSelf = names.Intern("self");
    m_nameNumber = names.Intern("number");
    // A Luau identifier can't contain `%`, so no name from a script equals this one.
    // parseGenericList() and parseTableType() compare with it to learn that parseName() failed.
    m_nameError = names.Intern("%error-id%");
    m_nameType = names.Intern("type");
    m_nameExport = names.Intern("export");
    m_nameContinue = names.Intern("continue");
    m_nameTypeof = names.Intern("typeof");
    m_nameRead = names.Intern("read");
    m_nameWrite = names.Intern("write");
    m_nameFunction = names.Intern("function");
    // This entry also has to exist before anything is parsed, because pushLocal(), parseBreak()
    // and the check on `...` read the top of the stack. Its loop depth of 0 makes a `break` at the
    // top level an error.
    m_functionStack.push_back(Function { true, 0 }); // the chunk takes `...`
}

// Everything the parse needs lives in a Parser made for this one call; the nodes come from the
// caller's allocator and the names from the caller's table.
ParseResult Parser::parse(std::string_view text, NameTable& names, Allocator& allocator, ParseOptions options)
{
    (void)options;
    Parser parser(text, names, allocator);
    // Loads the first lexeme. Every parsing method expects the lexeme it should start with to be
    // current already, and leaves current the first one it didn't use.
    parser.nextLexeme();
    ParseResult result;
    result.root = parser.parseChunk();
    result.lines = parser.current().location.end.line + 1;
    result.errors = std::move(parser.m_errors);
    return result;
}

// Returns the index of an entry in m_errors, which the error nodes store so that a node can be
// traced to its message. When the message is dropped, the index is that of the last error kept.
unsigned Parser::report(const Location& location, std::string message)
{
    // Past the nesting limit the rest of the text is skipped, and what fails while the parse
    // unwinds says nothing new.
    if (!m_tooDeep)
        m_errors.push_back(ParseError { location, std::move(message) });
    // The test for an empty list keeps the subtraction from wrapping around to a huge index.
    return unsigned(m_errors.size() ? m_errors.size() - 1 : 0);
}

// Puts an error node where an expression was expected, so callers get a usable pointer and the
// parse goes on. The expressions already read are kept as its children instead of being lost from
// the tree.
AstExprError* Parser::reportExprError(const Location& location, std::vector<AstExpr*> expressions, std::string message)
{
    const unsigned index = report(location, std::move(message));
    return m_allocator.New<AstExprError>(location, copy(expressions), index);
}

// The statement counterpart of reportExprError(). It can hold whole statements as well, which is
// how a misplaced `break` stays in the tree under its error.
AstStatError* Parser::reportStatError(
    const Location& location, std::vector<AstExpr*> expressions, std::vector<AstStat*> statements, std::string message)
{
    const unsigned index = report(location, std::move(message));
    return m_allocator.New<AstStatError>(location, copy(expressions), copy(statements), index);
}

AstTypeError* Parser::reportTypeError(const Location& location, std::string message)
{
    const unsigned index = report(location, std::move(message));
    return m_allocator.New<AstTypeError>(location, index);
}

// Counts one level of nesting. A caller that gets true must call decrementRecursion() on each way
// out, or the count creeps up over a long text and shallow code hits the limit. One that gets
// false returns an error node at once and doesn't decrement.
bool Parser::incrementRecursion(const Location& location)
{
    if (m_tooDeep)
        return false;
    // The level equal to kRecursionLimit still passes; the next one fails.
    if (++m_recursion <= kRecursionLimit)
        return true;
    // The report must come before m_tooDeep is set, since report() drops messages once the flag is
    // on.
    report(location, "Exceeded allowed recursion depth; simplify your expression to make the code compile");
    m_tooDeep = true;
    // With the end of the text as the current lexeme, blockFollow() is true and the loops over
    // lists and blocks stop, so the nested calls still on the stack unwind without reading
    // further.
    while (current().type != Lexeme::Eof)
        nextLexeme();
    return false;
}

// Reports at the current lexeme and consumes nothing; any recovery is left to the caller.
// `context` may be null, which gives the shorter message without "when parsing".
void Parser::expectAndConsumeFail(const std::string& expected, const char* context)
{
    const std::string got = LexemeText(current());
    if (context)
        report(current().location, Format("Expected %s when parsing %s, got %s", expected, context, got));
    else
        report(current().location, Format("Expected %s, got %s", expected, got));
}

// Returns true only when the wanted lexeme was current. On a mismatch the error is reported first,
// while the unexpected lexeme is still current and gives the message its place and its text.
bool Parser::expectAndConsume(Lexeme::Type type, const char* context)
{
    if (current().type == type) {
        nextLexeme();
        return true;
    }
    expectAndConsumeFail(TypeText(type), context);
    // A lexeme that is plainly one too many is skipped when the one after it is the one wanted.
    if (m_lexer.Lookahead().type == type) {
        // For `while x y do`, the condition ends at `x` and `y` is current where `do` is wanted.
        // Both `y` and `do` are consumed and the body is parsed as usual. The result is still
        // false, as an error was reported.
        nextLexeme();
        nextLexeme();
    }
    return false;
}

// The same as the overload for lexeme types, with a character compared as well: all one-character
// lexemes share the type Lexeme::Char, so the type alone wouldn't tell `(` from `,`.
bool Parser::expectAndConsume(char c, const char* context)
{
    if (isChar(c)) {
        nextLexeme();
        return true;
    }
    expectAndConsumeFail(TypeText(Lexeme::Char, c), context);
    const Lexeme& ahead = m_lexer.Lookahead();
    if (ahead.type == Lexeme::Char && ahead.character == c) {
        nextLexeme();
        nextLexeme();
    }
    return false;
}

void Parser::expectMatchAndConsumeFail(const std::string& expected, const MatchLexeme& begin, const char* extra)
{
    const std::string opening = TypeText(begin.type, begin.character);
    const std::string got = LexemeText(current()) + (extra ? extra : "");
    if (current().location.begin.line == begin.position.line)
        report(current().location, Format("Expected %s (to close %s at column %s), got %s", expected, opening,
                                       std::to_string(begin.position.column + 1), got));
    else
        report(current().location, Format("Expected %s (to close %s at line %s), got %s", expected, opening,
                                       std::to_string(begin.position.line + 1), got));
}

// One stray lexeme before the closing character is skipped only when `searchForMissing` is set, as
// it is for the parentheses of calls, groups and parameter lists. Otherwise the parse goes on from
// the unexpected lexeme itself.
bool Parser::expectMatchAndConsume(char closing, const MatchLexeme& begin, bool searchForMissing)
{
    if (isChar(closing)) {
        nextLexeme();
        return true;
    }
    expectMatchAndConsumeFail(TypeText(Lexeme::Char, closing), begin);
    const Lexeme& ahead = m_lexer.Lookahead();
    if (searchForMissing && ahead.type == Lexeme::Char && ahead.character == closing) {
        nextLexeme();
        nextLexeme();
    }
    return false;
}

// Closes a block with its keyword. Here a recovery counts as success, in contrast to
// expectAndConsume(), because callers store the result in hasEnd, which tells whether the closing
// keyword was there and not whether the text was free of errors.
bool Parser::expectMatchEndAndConsume(Lexeme::Type type, const MatchLexeme& begin)
{
    if (current().type == type) {
        nextLexeme();
        return true;
    }
    expectMatchAndConsumeFail(TypeText(type), begin);
    if (m_lexer.Lookahead().type == type) {
        nextLexeme();
        nextLexeme();
        return true;
    }
    return false;
}

// The end is that of the lexeme consumed last, so this must be called after the construct's final
// lexeme has been read. Called sooner, it gives a span that stops short.
Location Parser::spanFrom(Position begin) const
{
    // Where nothing was read since `begin`, the place is empty at `begin`.
    const Position end = m_lexer.PreviousEnd();
    return Location(begin, end < begin ? begin : end);
}

// These lexemes end a block but belong to the construct around it, so they are left current for
// the caller to match. parseReturn() uses the same test to recognise a `return` without values.
bool Parser::blockFollow(const Lexeme& lexeme)
{
    return lexeme.type == Lexeme::Eof || lexeme.type == Lexeme::ReservedElse || lexeme.type == Lexeme::ReservedElseif
        || lexeme.type == Lexeme::ReservedEnd || lexeme.type == Lexeme::ReservedUntil;
}

// [SECTION] Locals

void Parser::restoreLocals(size_t offset)
{
    // Locals are undone newest first. After `local x` twice in one block, the second's shadow is
    // the first and the first's is the outer x; only in this order does the name end up at the
    // outer one.
    while (m_localStack.size() > offset) {
        AstLocal* local = m_localStack.back();
        NameTable::CurrentLocal(local->name) = local->shadow;
        m_localStack.pop_back();
    }
}

// Makes the local visible from this point on, so the moment of the call decides which expressions
// see it. Callers take saveLocals() beforehand and pass that size to restoreLocals() at the end of
// the scope.
AstLocal* Parser::pushLocal(const Binding& binding)
{
    AstLocal*& slot = NameTable::CurrentLocal(binding.name);
    AstLocal* local = m_allocator.New<AstLocal>();
    local->name = binding.name;
    local->location = binding.location;
    // The name's current local has to be saved before `slot` is overwritten below, since
    // restoreLocals() has no other record of it.
    local->shadow = slot;
    // The chunk is depth 0 and a function directly inside it depth 1. parseNameExpr() compares
    // this with the depth at the point of use to find locals that belong to an enclosing function.
    local->functionDepth = m_functionStack.size() - 1;
    local->loopDepth = m_functionStack.back().loopDepth;
    local->annotation = binding.annotation;
    slot = local;
    m_localStack.push_back(local);
    return local;
}

// On failure this returns the error name at an empty place before the current lexeme and consumes
// nothing. A caller that loops must therefore have its own way to stop or move on.
AstName Parser::parseName(const char* context, Location& location)
{
    if (current().type == Lexeme::Name) {
        const AstName name = current().name;
        location = current().location;
        nextLexeme();
        return name;
    }
    location = Location(current().location.begin, current().location.begin);
    expectAndConsumeFail("identifier", context);
    return m_nameError;
}

// Reads the name after `.` or `:`. When it's missing, the place given is that of the operator,
// `previous`, and the current lexeme is left alone: in `a.` followed by `end`, the `end` can still
// close its block.
AstName Parser::parseIndexName(const char* context, Position previous, Location& location)
{
    if (current().type == Lexeme::Name) {
        const AstName name = current().name;
        location = current().location;
        nextLexeme();
        return name;
    }
    // A reserved word is a fine field name after a point only in the error's wording.
    location = Location(previous, previous);
    expectAndConsumeFail("identifier", context);
    return m_nameError;
}

// Returns false when there is no name, but the binding then still holds the error name and a
// place. Its callers go on to declare it, which keeps the lists of names and locals the same
// length.
bool Parser::parseBinding(Binding& binding, bool allowAnnotation)
{
    if (current().type != Lexeme::Name) {
        binding.name = parseName("variable name", binding.location);
        return false;
    }
    binding.name = parseName("variable name", binding.location);
    if (allowAnnotation && isChar(':')) {
        nextLexeme();
        binding.annotation = parseType();
    }
    return true;
}

// Reads names up to the first one that no comma follows. With `allowDot3`, a `...` ends the list
// at once, since nothing may come after it. The two pointers are written only in that case, so
// callers that pass false may pass null.
void Parser::parseBindingList(
    std::vector<Binding>& result, bool allowDot3, Location* varargLocation, AstTypePack** varargAnnotation)
{
    for (;;) {
        if (allowDot3 && current().type == Lexeme::Dot3) {
            *varargLocation = current().location;
            nextLexeme();
            if (isChar(':')) {
                nextLexeme();
                *varargAnnotation = parseVariadicArgumentTypePack();
            }
            return;
        }
        Binding binding;
        parseBinding(binding, true);
        result.push_back(binding);
        if (!isChar(','))
            return;
        nextLexeme();
    }
}

// [SECTION] Statements

AstStatBlock* Parser::parseChunk()
{
    // No scope is opened around the chunk, and its end isn't matched by a keyword. A stray `end`
    // or `until` stops the block too, as does whatever follows a `return`, and the check for the
    // end of the text below reports it.
    AstStatBlock* block = parseBlockNoScope();
    if (current().type != Lexeme::Eof)
        expectAndConsumeFail("<eof>", nullptr);
    return block;
}

// Gives the block a scope of its own: what its statements declare is undone before the caller
// reads the closing keyword.
AstStatBlock* Parser::parseBlock()
{
    const size_t locals = saveLocals();
    AstStatBlock* block = parseBlockNoScope();
    restoreLocals(locals);
    return block;
}

// Leaves the scope to the caller. parseRepeat() and parseFunctionBody() need that, since the first
// has to read its condition and the second to declare its parameters within the same scope as the
// body.
AstStatBlock* Parser::parseBlockNoScope()
{
    std::vector<AstStat*> body;
    const Position begin = current().location.begin;
    while (!blockFollow(current())) {
        // Kept to find out below whether the statement consumed anything. Without that check, an
        // error that leaves the lexeme in place would repeat forever.
        const Location start = current().location;
        AstStat* stat = parseStat();
        if (isChar(';')) {
            nextLexeme();
            stat->hasSemicolon = true;
        }
        body.push_back(stat);
        // return, break and continue end their block.
        if (stat->Is<AstStatReturn>() || stat->Is<AstStatBreak>() || stat->Is<AstStatContinue>())
            break;
        // Nothing read at all (an error that couldn't move on): move on by one lexeme.
        if (current().location == start && current().type != Lexeme::Eof)
            nextLexeme();
    }
    // An empty block gets an empty place at the lexeme that ends it; the end of the previous
    // lexeme would lie before `begin`.
    const Position end = body.empty() ? begin : m_lexer.PreviousEnd();
    return m_allocator.New<AstStatBlock>(Location(begin, end < begin ? begin : end), copy(body));
}

// A keyword chooses the method directly. Anything else is read as an expression first and judged
// by what follows it, because `type`, `export` and `continue` may also be plain variables. Each
// way out past the first check undoes its recursion step once.
AstStat* Parser::parseStat()
{
    // When this fails, the message for the nesting is already recorded and report() drops further
    // ones, so the empty text passed here never shows.
    if (!incrementRecursion(current().location))
        return reportStatError(current().location, {}, {}, {});
    AstStat* result = nullptr;
    switch (current().type) {
    case Lexeme::ReservedIf: result = parseIf(); break;
    case Lexeme::ReservedWhile: result = parseWhile(); break;
    case Lexeme::ReservedDo: result = parseDo(); break;
    case Lexeme::ReservedFor: result = parseFor(); break;
    case Lexeme::ReservedRepeat: result = parseRepeat(); break;
    case Lexeme::ReservedFunction: result = parseFunctionStat({}); break;
    case Lexeme::ReservedLocal: result = parseLocal({}); break;
    case Lexeme::ReservedReturn: result = parseReturn(); break;
    case Lexeme::ReservedBreak: result = parseBreak(); break;
    case Lexeme::Attribute: result = parseAttributeStat(); break;
    default: break;
    }
    if (result) {
        decrementRecursion();
        return result;
    }

    // A long comment that never ends takes the rest of the text.
    if (current().type == Lexeme::BrokenComment) {
        const Location location = current().location;
        nextLexeme();
        decrementRecursion();
        return reportStatError(location, {}, {}, "Unfinished long comment");
    }

    // An expression statement: a call, an assignment, or a context-sensitive word.
    const Location start = current().location;
    // This alone settles uses such as `type(x)` or `continue = 1`: the first comes back as a call
    // and the second is followed by `=`, so both are handled before the words get their special
    // meaning.
    AstExpr* expr = parsePrimaryExpr(true);
    if (expr->Is<AstExprCall>()) {
        result = m_allocator.New<AstStatExpr>(expr->location, expr);
    } else if (isChar(',') || isChar('=')) {
        result = parseAssignment(expr);
    } else if (AstExprBinary::Op op; CompoundOpOf(current(), op)) {
        result = parseCompoundAssignment(expr, op);
    } else {
        // The word counts whether it names a global or a local in scope, so a script with a local
        // called `type` can still declare type aliases. Any other expression, such as `a.type` or
        // `(type)`, leaves `word` empty.
        AstName word;
        if (auto* global = expr->As<AstExprGlobal>())
            word = global->name;
        else if (auto* local = expr->As<AstExprLocal>())
            word = local->local->name;
        // `type` begins a declaration only when a name or `function` follows. parsePrimaryExpr()
        // has consumed the word by now, so its place is handed on as the start of the declaration.
        if (word == m_nameType && (current().type == Lexeme::Name || current().type == Lexeme::ReservedFunction)) {
            result = parseTypeAlias(expr->location, false);
        } else if (word == m_nameExport && current().type == Lexeme::Name && current().name == m_nameType) {
            // `export` is behind already and this moves past `type`, so parseTypeAlias() starts at
            // the same point in both forms.
            nextLexeme();
            result = parseTypeAlias(expr->location, true);
        } else if (word == m_nameContinue) {
            result = parseContinue(expr->location);
        } else {
            // The statement is neither a call nor an assignment; a lexeme that didn't move the
            // parse on is skipped, since statements are read in a loop.
            if (current().location == start)
                nextLexeme();
            result = reportStatError(
                expr->location, { expr }, {}, "Incomplete statement: expected assignment or a function call");
        }
    }
    decrementRecursion();
    return result;
}

// Also called for `elseif`, as the else branch of the `if` before it. The innermost call of such a
// chain reads the single `end`, and the outer ones take their end position from it.
AstStat* Parser::parseIf()
{
    const Position begin = current().location.begin;
    nextLexeme(); // if or elseif
    AstExpr* condition = parseExpr();
    // Taken before `then` is checked, as the lexeme is gone afterwards. It serves as the opening
    // that a missing `end` refers to, unless an `else` replaces it below.
    const MatchLexeme matchThen { current().type, 0, current().location.begin };
    expectAndConsume(Lexeme::ReservedThen, "if statement");
    AstStatBlock* thenbody = parseBlock();
    AstStat* elsebody = nullptr;
    Position end = m_lexer.PreviousEnd();
    if (current().type == Lexeme::ReservedElseif) {
        elsebody = parseIf();
        end = elsebody->location.end;
    } else {
        MatchLexeme matchEnd = matchThen;
        if (current().type == Lexeme::ReservedElse) {
            matchEnd = MatchLexeme { current().type, 0, current().location.begin };
            nextLexeme();
            elsebody = parseBlock();
        }
        const bool hasEnd = expectMatchEndAndConsume(Lexeme::ReservedEnd, matchEnd);
        end = m_lexer.PreviousEnd();
        // The flag goes on the last block, the one that `end` really closes: the else block if
        // there is one, otherwise the then block. In a chain with `elseif` this happens in the
        // innermost call.
        if (auto* block = elsebody ? elsebody->As<AstStatBlock>() : thenbody)
            block->hasEnd = hasEnd;
    }
    return m_allocator.New<AstStatIf>(Location(begin, end), condition, thenbody, elsebody);
}

AstStat* Parser::parseWhile()
{
    const Position begin = current().location.begin;
    nextLexeme(); // while
    AstExpr* condition = parseExpr();
    const MatchLexeme matchDo { current().type, 0, current().location.begin };
    expectAndConsume(Lexeme::ReservedDo, "while loop");
    // Raised around the body alone, so the `break` and `continue` inside it are accepted and those
    // after the loop are not. The count belongs to the innermost function.
    ++m_functionStack.back().loopDepth;
    AstStatBlock* body = parseBlock();
    --m_functionStack.back().loopDepth;
    body->hasEnd = expectMatchEndAndConsume(Lexeme::ReservedEnd, matchDo);
    return m_allocator.New<AstStatWhile>(spanFrom(begin), condition, body);
}

AstStat* Parser::parseRepeat()
{
    const Position begin = current().location.begin;
    const MatchLexeme matchRepeat { current().type, 0, begin };
    nextLexeme(); // repeat
    // The scope is handled here and not by parseBlock(), which would drop the body's locals before
    // the condition is read.
    const size_t locals = saveLocals();
    ++m_functionStack.back().loopDepth;
    AstStatBlock* body = parseBlockNoScope();
    --m_functionStack.back().loopDepth;
    body->hasEnd = expectMatchEndAndConsume(Lexeme::ReservedUntil, matchRepeat);
    AstExpr* condition = parseExpr(); // sees the body's locals
    restoreLocals(locals);
    return m_allocator.New<AstStatRepeat>(spanFrom(begin), condition, body);
}

AstStat* Parser::parseDo()
{
    const Position begin = current().location.begin;
    const MatchLexeme matchDo { current().type, 0, begin };
    nextLexeme(); // do
    AstStatBlock* body = parseBlock();
    body->hasEnd = expectMatchEndAndConsume(Lexeme::ReservedEnd, matchDo);
    // The block's own place covers only its statements; it's widened to take in `do` and `end`,
    // because the block itself stands for the whole statement.
    body->location = spanFrom(begin);
    return body;
}

// Outside a loop, the node is wrapped in an error. parseBlockNoScope() then sees an error and not
// a `break`, so the block goes on with the statements after it. A function inside a loop starts
// again at depth 0, so a `break` directly in its body is an error too.
AstStat* Parser::parseBreak()
{
    const Location location = current().location;
    nextLexeme(); // break
    AstStat* stat = m_allocator.New<AstStatBreak>(location);
    if (m_functionStack.back().loopDepth == 0)
        return reportStatError(location, {}, { stat }, "break statement must be inside a loop");
    return stat;
}

// The word was consumed as an expression by parseStat(), so nothing is read here and `start` is
// its place.
AstStat* Parser::parseContinue(const Location& start)
{
    AstStat* stat = m_allocator.New<AstStatContinue>(start);
    if (m_functionStack.back().loopDepth == 0)
        return reportStatError(start, {}, { stat }, "continue statement must be inside a loop");
    return stat;
}

// The first name is common to both forms; an `=` after it means a numeric loop, and anything else
// is read as the `in` form.
AstStat* Parser::parseFor()
{
    const Position begin = current().location.begin;
    nextLexeme(); // for
    Binding first;
    parseBinding(first, true);
    if (isChar('=')) {
        nextLexeme();
        // The bounds and the step are read before the variable is declared, so in `for i = i, 10`
        // the second `i` is the outer one.
        AstExpr* from = parseExpr();
        expectAndConsume(',', "index range");
        AstExpr* to = parseExpr();
        AstExpr* step = nullptr;
        if (isChar(',')) {
            nextLexeme();
            step = parseExpr();
        }
        const MatchLexeme matchDo { current().type, 0, current().location.begin };
        expectAndConsume(Lexeme::ReservedDo, "for loop");
        const size_t locals = saveLocals();
        // Raised before the variable is declared, so its loopDepth counts it as inside the loop.
        ++m_functionStack.back().loopDepth;
        // The variable lives in a scope around the body's own. A `local i` in the body hides it,
        // and restoreLocals() puts back what the name meant before the loop.
        AstLocal* var = pushLocal(first);
        AstStatBlock* body = parseBlock();
        --m_functionStack.back().loopDepth;
        restoreLocals(locals);
        body->hasEnd = expectMatchEndAndConsume(Lexeme::ReservedEnd, matchDo);
        return m_allocator.New<AstStatFor>(spanFrom(begin), var, from, to, step, body);
    }
    std::vector<Binding> names { first };
    if (isChar(',')) {
        nextLexeme();
        parseBindingList(names, false, nullptr, nullptr);
    }
    expectAndConsume(Lexeme::ReservedIn, "for loop");
    std::vector<AstExpr*> values;
    // As with a numeric loop's bounds, the values are read while the names still mean what they
    // did outside the loop.
    parseExprList(values);
    const MatchLexeme matchDo { current().type, 0, current().location.begin };
    expectAndConsume(Lexeme::ReservedDo, "for loop");
    const size_t locals = saveLocals();
    ++m_functionStack.back().loopDepth;
    std::vector<AstLocal*> vars;
    for (const Binding& binding : names)
        vars.push_back(pushLocal(binding));
    AstStatBlock* body = parseBlock();
    --m_functionStack.back().loopDepth;
    restoreLocals(locals);
    body->hasEnd = expectMatchEndAndConsume(Lexeme::ReservedEnd, matchDo);
    return m_allocator.New<AstStatForIn>(spanFrom(begin), copy(vars), copy(values), body);
}

// Reads a run of attributes. An unknown one is reported and left out of the result but still
// consumed, so the list may be empty even though attributes were written.
AstArray<AstAttr*> Parser::parseAttributes()
{
    std::vector<AstAttr*> attributes;
    while (current().type == Lexeme::Attribute) {
        const AstName name = current().name;
        const Location location = current().location;
        if (!(name == "native" || name == "checked" || name == "deprecated"))
            report(location, Format("Invalid attribute '@%s'", name.value));
        else
            attributes.push_back(m_allocator.New<AstAttr>(AstAttr { name, location }));
        nextLexeme();
    }
    return copy(attributes);
}

AstStat* Parser::parseAttributeStat()
{
    const AstArray<AstAttr*> attributes = parseAttributes();
    if (current().type == Lexeme::ReservedFunction)
        return parseFunctionStat(attributes);
    // `local` is passed on without a look at what follows; parseLocal() reports attributes on
    // anything but a `local function`.
    if (current().type == Lexeme::ReservedLocal)
        return parseLocal(attributes);
    const Location location = current().location;
    expectAndConsumeFail("'function'", "attribute");
    return m_allocator.New<AstStatError>(location, AstArray<AstExpr*>(), AstArray<AstStat*>(), 0u);
}

AstStat* Parser::parseFunctionStat(AstArray<AstAttr*> attributes)
{
    // The statement starts at its first attribute, if one was kept, and otherwise at `function`.
    const Position begin = attributes.size ? attributes[0]->location.begin : current().location.begin;
    // A copy, since the current lexeme changes with the next call. parseFunctionBody() needs it to
    // name the opening when `end` is missing.
    const Lexeme matchFunction = current();
    nextLexeme(); // function

    // The name: a variable, then fields, then perhaps a method.
    std::string debugname;
    AstExpr* expr = parseNameExpr("function name");
    if (auto* global = expr->As<AstExprGlobal>())
        debugname = global->name.View();
    else if (auto* local = expr->As<AstExprLocal>())
        debugname = local->local->name.View();
    // Each field wraps what was read so far, so `a.b.c` is the field c of `a.b`. debugname follows
    // along and ends as the last part: `function a.b:c()` is called `c`.
    while (isChar('.')) {
        const Position op = current().location.begin;
        nextLexeme();
        Location nameLocation;
        const AstName name = parseIndexName("field name", op, nameLocation);
        expr = m_allocator.New<AstExprIndexName>(Location(expr->location, nameLocation), expr, name, nameLocation, op, '.');
        debugname = name.View();
    }
    bool hasSelf = false;
    // Tested once and after the fields, so a method name can only be the last part. The colon is
    // what gives the function its `self`.
    if (isChar(':')) {
        const Position op = current().location.begin;
        nextLexeme();
        Location nameLocation;
        const AstName name = parseIndexName("method name", op, nameLocation);
        expr = m_allocator.New<AstExprIndexName>(Location(expr->location, nameLocation), expr, name, nameLocation, op, ':');
        debugname = name.View();
        hasSelf = true;
    }
    AstExprFunction* body = parseFunctionBody(hasSelf, matchFunction, Location(begin, begin), m_names.Intern(debugname), attributes);
    return m_allocator.New<AstStatFunction>(Location(begin, body->location.end), expr, body);
}

AstStat* Parser::parseLocal(AstArray<AstAttr*> attributes)
{
    const Position begin = attributes.size ? attributes[0]->location.begin : current().location.begin;
    nextLexeme(); // local
    if (current().type == Lexeme::ReservedFunction) {
        const Lexeme matchFunction = current();
        nextLexeme();
        Binding binding;
        binding.name = parseName("variable name", binding.location);
        // Declared with the enclosing function's depth, since parseFunctionBody() hasn't entered
        // the new function yet. A call to itself in the body is thus marked as a use of an outer
        // local.
        AstLocal* local = pushLocal(binding); // seen in its own body
        AstExprFunction* body = parseFunctionBody(false, matchFunction, Location(begin, begin), binding.name, attributes);
        return m_allocator.New<AstStatLocalFunction>(Location(begin, body->location.end), local, body);
    }
    // Only reported: the statement is then parsed as an ordinary local, without the attributes.
    if (attributes.size) {
        report(current().location, Format("Expected 'function' after local declaration with attribute, but got %s instead",
                                       LexemeText(current())));
    }
    std::vector<Binding> names;
    parseBindingList(names, false, nullptr, nullptr);
    std::vector<AstExpr*> values;
    if (isChar('=')) {
        nextLexeme();
        parseExprList(values);
    }
    // The values are read before the names are declared: `local x = x` reads the outer x.
    std::vector<AstLocal*> vars;
    // Declared from left to right, so after `local x, x = 1, 2` the name means the second one.
    for (const Binding& binding : names)
        vars.push_back(pushLocal(binding));
    return m_allocator.New<AstStatLocal>(spanFrom(begin), copy(vars), copy(values));
}

AstStat* Parser::parseReturn()
{
    const Position begin = current().location.begin;
    nextLexeme(); // return
    std::vector<AstExpr*> list;
    // parseExprList() needs at least one expression, so an empty `return` has to be recognised
    // first. Line breaks don't count: a `f()` on the line after `return` is its value.
    if (!blockFollow(current()) && !isChar(';'))
        parseExprList(list);
    return m_allocator.New<AstStatReturn>(spanFrom(begin), copy(list));
}

// Starts after the word `type`, with `start` at the first word of the declaration, which is
// `export` when there is one.
AstStat* Parser::parseTypeAlias(const Location& start, bool exported)
{
    // `type function name(...) ... end`
    if (current().type == Lexeme::ReservedFunction) {
        const Lexeme matchFunction = current();
        nextLexeme();
        Location nameLocation;
        const AstName name = parseName("type function name", nameLocation);
        AstExprFunction* body = parseFunctionBody(false, matchFunction, start, name, {});
        return m_allocator.New<AstStatTypeFunction>(Location(start, body->location), name, nameLocation, body, exported);
    }
    Location nameLocation;
    const AstName name = parseName("type name", nameLocation);
    std::vector<AstGenericType> generics;
    std::vector<AstGenericTypePack> packs;
    // Defaults are allowed here, as in `type Pair<A, B = A>`; the parameter lists of functions and
    // function types pass false.
    if (isChar('<'))
        parseGenericList(generics, packs, true);
    expectAndConsume('=', "type alias");
    AstType* type = parseType();
    return m_allocator.New<AstStatTypeAlias>(spanFrom(start.begin), name, nameLocation,
        copy(generics), copy(packs), type, exported);
}

AstStat* Parser::parseAssignment(AstExpr* first)
{
    std::vector<AstExpr*> vars { first };
    while (isChar(',')) {
        nextLexeme();
        vars.push_back(parsePrimaryExpr(false));
    }
    // Taken by reference, so a target that can't be assigned to is replaced in its slot by an
    // error that wraps it. The targets keep their number and order, and the values are read as
    // usual.
    for (AstExpr*& var : vars) {
        if (!IsAssignable(var))
            var = reportExprError(var->location, { var }, "Assigned expression must be a variable or a field");
    }
    expectAndConsume('=', "assignment");
    std::vector<AstExpr*> values;
    parseExprList(values);
    return m_allocator.New<AstStatAssign>(spanFrom(first->location.begin), copy(vars), copy(values));
}

AstStat* Parser::parseCompoundAssignment(AstExpr* target, AstExprBinary::Op op)
{
    if (!IsAssignable(target))
        target = reportExprError(target->location, { target }, "Assigned expression must be a variable or a field");
    nextLexeme(); // the operator
    // One expression and not a list, as a compound assignment has one target and one value.
    AstExpr* value = parseExpr();
    return m_allocator.New<AstStatCompoundAssign>(spanFrom(target->location.begin), op, target, value);
}

// [SECTION] Functions

void Parser::parseGenericList(std::vector<AstGenericType>& names, std::vector<AstGenericTypePack>& packs, bool withDefaults)
{
    // The current lexeme must be `<`. Types and packs go into separate lists, so their order
    // relative to each other is lost; that is why a type after a pack has to be reported while
    // reading.
    const MatchLexeme open { Lexeme::Char, '<', current().location.begin };
    nextLexeme(); // <
    bool seenPack = false;
    bool seenDefault = false;
    while (!isChar('>') && current().type != Lexeme::Eof) {
        Location location;
        const AstName name = parseName("generic name", location);
        // parseName() consumed nothing and reported the error. Leaving here keeps a parameter
        // without a name out of the lists.
        if (name == m_nameError)
            break;
        if (current().type == Lexeme::Dot3) {
            seenPack = true;
            nextLexeme();
            AstGenericTypePack pack { name, location, nullptr };
            if (withDefaults && isChar('=')) {
                seenDefault = true;
                nextLexeme();
                // After a first default, each later parameter needs one too: `<T = number, U>`
                // reports U. It's still added, so later uses have an entry to refer to.
                pack.defaultValue = parseTypePack();
            } else if (seenDefault) {
                report(location, "Expected default type pack after type pack name");
            }
            packs.push_back(pack);
        } else {
            if (seenPack)
                report(location, "Generic types come before generic type packs");
            AstGenericType generic { name, location, nullptr };
            if (withDefaults && isChar('=')) {
                seenDefault = true;
                nextLexeme();
                generic.defaultValue = parseType();
            } else if (seenDefault) {
                report(location, "Expected default type after type name");
            }
            names.push_back(generic);
        }
        if (!isChar(','))
            break;
        nextLexeme();
    }
    expectMatchAndConsume('>', open);
}

// Starts after `function` and any name, at `<` or `(`, and reads through the closing `end`.
// `start` gives only the beginning of the function's place; the node is made with an empty place
// there, which is replaced once the end is known.
AstExprFunction* Parser::parseFunctionBody(
    bool hasSelf, const Lexeme& matchFunction, const Location& start, AstName debugname, AstArray<AstAttr*> attributes)
{
    const Position begin = start.begin;
    AstExprFunction* function = m_allocator.New<AstExprFunction>(Location(begin, begin));
    function->attributes = attributes;
    function->debugname = debugname;
    std::vector<AstGenericType> generics;
    std::vector<AstGenericTypePack> packs;
    if (isChar('<'))
        parseGenericList(generics, packs, false);
    function->generics = copy(generics);
    function->genericPacks = copy(packs);

    const MatchLexeme matchParen { Lexeme::Char, '(', current().location.begin };
    const Position argBegin = current().location.begin;
    expectAndConsume('(', "function");
    std::vector<Binding> params;
    Location varargLocation;
    AstTypePack* varargAnnotation = nullptr;
    bool vararg = false;
    if (!isChar(')')) {
        parseBindingList(params, true, &varargLocation, &varargAnnotation);
        // parseBindingList() writes this place only for a `...`, whose end is at column 3 or
        // later, so any non-zero value shows that there was one.
        vararg = varargLocation.end.column != 0 || varargLocation.end.line != 0;
    }
    expectMatchAndConsume(')', matchParen, true);
    function->argLocation = spanFrom(argBegin);
    if (isChar(':')) {
        // Parameter and return annotations are read before the parameters are declared and before
        // the new function is entered, so a name inside `typeof(...)` there refers to what is in
        // scope outside.
        nextLexeme();
        function->returnAnnotation = m_allocator.New<AstTypeList>(parseReturnType());
    }

    // Must come before the first pushLocal() below, which takes its depth from the top of this
    // stack. The loop depth starts at 0 and `...` follows this function's own parameters, whatever
    // surrounds it.
    m_functionStack.push_back(Function { vararg, 0 });
    function->functionDepth = m_functionStack.size() - 1;
    const size_t locals = saveLocals();
    // `self` is declared ahead of the written parameters, so one that is also called `self` hides
    // it. It has no text of its own, so its place is empty at the function's start.
    if (hasSelf) {
        Binding self;
        self.name = m_nameSelf;
        self.location = Location(begin, begin);
        function->self = pushLocal(self);
    }
    std::vector<AstLocal*> args;
    for (const Binding& binding : params)
        args.push_back(pushLocal(binding));
    function->args = copy(args);
    function->vararg = vararg;
    function->varargLocation = varargLocation;
    function->varargAnnotation = varargAnnotation;
    // The parameters and the body's locals share one scope, which the restoreLocals() below undoes
    // in one go. This happens while the function is still on the stack.
    AstStatBlock* body = parseBlockNoScope();
    restoreLocals(locals);
    m_functionStack.pop_back();
    const MatchLexeme matchEnd { matchFunction.type, matchFunction.character, matchFunction.location.begin };
    body->hasEnd = expectMatchEndAndConsume(Lexeme::ReservedEnd, matchEnd);
    function->body = body;
    function->location = spanFrom(begin);
    return function;
}

// [SECTION] Expressions

void Parser::parseExprList(std::vector<AstExpr*>& result)
{
    // Reads at least one expression. After a trailing comma, as in `f(a,)`, the missing one
    // becomes an error node and the `)` is left for the caller to match.
    result.push_back(parseExpr());
    while (isChar(',')) {
        nextLexeme();
        result.push_back(parseExpr());
    }
}

// Reads one operand, then takes operators as long as they bind tighter than `limit`. For `1 + 2 *
// 3` with limit 0, `+` (6) is taken and its right side is read with limit 6; there `*` (7) is
// taken too, so the right side comes back as `2 * 3`.
AstExpr* Parser::parseExpr(unsigned limit)
{
    const Location start = current().location;
    if (!incrementRecursion(start))
        return m_allocator.New<AstExprError>(start, AstArray<AstExpr*>(), 0u);
    AstExpr* expr = nullptr;
    AstExprUnary::Op unary {};
    bool isUnary = true;
    if (current().type == Lexeme::ReservedNot)
        unary = AstExprUnary::Not;
    else if (isChar('-'))
        unary = AstExprUnary::Minus;
    else if (isChar('#'))
        unary = AstExprUnary::Len;
    else
        isUnary = false;
    if (isUnary) {
        nextLexeme();
        // The operand takes in operators above the unary priority, which is `^` alone; the others
        // are left for the loop below and apply to the whole unary expression.
        AstExpr* operand = parseExpr(kUnaryPriority);
        expr = m_allocator.New<AstExprUnary>(Location(start.begin, operand->location.end), unary, operand);
    } else {
        expr = parseAssertionExpr();
    }
    AstExprBinary::Op op;
    // An operator that doesn't pass stays current, and the call with the lower limit further out
    // takes it. BinaryOpOf() has to come first, as it sets the `op` used as the index.
    while (BinaryOpOf(current(), op) && kBinaryPriority[op].left > limit) {
        nextLexeme();
        AstExpr* right = parseExpr(kBinaryPriority[op].right);
        // The tree built so far becomes the left operand, so a chain like `a + b + c` grows in
        // this loop and not by deeper recursion on the left.
        expr = m_allocator.New<AstExprBinary>(Location(start.begin, right->location.end), op, expr, right);
    }
    decrementRecursion();
    return expr;
}

// An assertion binds tighter than any operator, because it's read as part of the operand: `a + b
// :: T` asserts the type of `b` alone, and `-x :: T` negates the asserted x.
AstExpr* Parser::parseAssertionExpr()
{
    const Position begin = current().location.begin;
    AstExpr* expr = parseSimpleExpr();
    if (current().type == Lexeme::DoubleColon) {
        nextLexeme();
        AstType* annotation = parseType();
        return m_allocator.New<AstExprTypeAssertion>(Location(begin, annotation->location.end), expr, annotation);
    }
    return expr;
}

AstExpr* Parser::parseSimpleExpr()
{
    const Location start = current().location;
    AstArray<AstAttr*> attributes;
    if (current().type == Lexeme::Attribute) {
        attributes = parseAttributes();
        // Attributes have been consumed at this point and belong to a function, so any other
        // expression after them is reported from the first attribute's place.
        if (current().type != Lexeme::ReservedFunction)
            return reportExprError(start, {}, Format("Expected 'function' declaration after attribute, but got %s instead",
                                                  LexemeText(current())));
    }
    switch (current().type) {
    case Lexeme::ReservedNil:
        nextLexeme();
        return m_allocator.New<AstExprConstantNil>(start);
    case Lexeme::ReservedTrue:
        nextLexeme();
        return m_allocator.New<AstExprConstantBool>(start, true);
    case Lexeme::ReservedFalse:
        nextLexeme();
        return m_allocator.New<AstExprConstantBool>(start, false);
    case Lexeme::ReservedFunction: {
        const Lexeme matchFunction = current();
        nextLexeme();
        // An anonymous function gets an empty debug name. `start` was taken before the attributes,
        // so they count as part of its place.
        return parseFunctionBody(false, matchFunction, start, AstName(), attributes);
    }
    case Lexeme::Number:
        return parseNumber();
    case Lexeme::RawString:
    case Lexeme::QuotedString:
    case Lexeme::InterpStringSimple:
    case Lexeme::InterpStringBegin:
    case Lexeme::BrokenString:
    case Lexeme::BrokenInterpDoubleBrace:
        return parseString();
    case Lexeme::Dot3:
        nextLexeme();
        // Looks at the innermost function only: inside one declared without `...`, it's an error
        // even though the chunk around it takes `...`. The lexeme is consumed by then, so the
        // parse moves on either way.
        if (!m_functionStack.back().vararg)
            return reportExprError(start, {}, "Cannot use '...' outside of a vararg function");
        return m_allocator.New<AstExprVarargs>(start);
    case Lexeme::ReservedIf:
        return parseIfElseExpr();
    default:
        break;
    }
    if (isChar('{'))
        return parseTableConstructor();
    return parsePrimaryExpr(false);
}

AstExpr* Parser::parseNumber()
{
    // Copied, because the value is needed after the lexer has moved on.
    const Lexeme lexeme = current();
    nextLexeme();
    if (lexeme.malformed)
        return reportExprError(lexeme.location, {}, "Malformed number");
    return m_allocator.New<AstExprConstantNumber>(lexeme.location, lexeme.number);
}

AstExpr* Parser::parseString()
{
    const Lexeme lexeme = current();
    switch (lexeme.type) {
    case Lexeme::QuotedString:
        nextLexeme();
        return m_allocator.New<AstExprConstantString>(lexeme.location, lexeme.data, AstExprConstantString::QuotedSimple);
    case Lexeme::RawString:
        nextLexeme();
        return m_allocator.New<AstExprConstantString>(lexeme.location, lexeme.data, AstExprConstantString::QuotedRaw);
    case Lexeme::InterpStringSimple:
    case Lexeme::InterpStringBegin:
        // Nothing is consumed before this call, as parseInterpString() reads the first piece of
        // text from the current lexeme itself.
        return parseInterpString();
    case Lexeme::BrokenInterpDoubleBrace:
        nextLexeme();
        return reportExprError(lexeme.location, {},
            "Double braces are not permitted within interpolated strings; did you mean '\\{'?");
    default:
        nextLexeme();
        return reportExprError(lexeme.location, {}, "Malformed string; did you forget to finish it?");
    }
}

// Gathers the text pieces and the expressions between them, so a finished string has one more
// piece than expressions: `a{x}b{y}c` in backquotes gives the pieces a, b, c and the expressions
// x, y. A string without braces is a single piece.
AstExpr* Parser::parseInterpString()
{
    const Position begin = current().location.begin;
    std::vector<std::string_view> strings;
    std::vector<AstExpr*> expressions;
    strings.push_back(current().data);
    if (current().type == Lexeme::InterpStringSimple) {
        nextLexeme();
        return m_allocator.New<AstExprInterpString>(spanFrom(begin), copy(strings), copy(expressions));
    }
    nextLexeme(); // the beginning, up to '{'
    for (;;) {
        if (current().type == Lexeme::InterpStringMid || current().type == Lexeme::InterpStringEnd) {
            // `{}`: the error stands for the missing expression, and the string goes on.
            expressions.push_back(reportExprError(
                current().location, {}, "Malformed interpolated string, expected expression inside '{}'"));
        } else {
            expressions.push_back(parseExpr());
        }
        // A middle piece ends one expression and leads to another, so the loop goes round again;
        // the last piece ends the loop.
        if (current().type == Lexeme::InterpStringMid) {
            strings.push_back(current().data);
            nextLexeme();
            continue;
        }
        if (current().type == Lexeme::InterpStringEnd) {
            strings.push_back(current().data);
            nextLexeme();
            break;
        }
        // The lexer found no end to the text after the expression. What was read so far is kept
        // inside the error node.
        if (current().type == Lexeme::BrokenString) {
            nextLexeme();
            return reportExprError(spanFrom(begin), copy(expressions).size ? expressions : std::vector<AstExpr*>(),
                "Malformed interpolated string; did you forget to add a '`'?");
        }
        if (current().type == Lexeme::BrokenInterpDoubleBrace) {
            nextLexeme();
            return reportExprError(spanFrom(begin), expressions,
                "Double braces are not permitted within interpolated strings; did you mean '\\{'?");
        }
        return reportExprError(current().location, expressions, "Malformed interpolated string; did you forget to add a '}'?");
    }
    return m_allocator.New<AstExprInterpString>(spanFrom(begin), copy(strings), copy(expressions));
}

// Unlike the statement, this form has no `end` and must have an `else`, so that it yields a value
// in each case. hasThen and hasElse record whether the words were really there.
AstExpr* Parser::parseIfElseExpr()
{
    const Position begin = current().location.begin;
    nextLexeme(); // if or elseif
    AstExpr* condition = parseExpr();
    const bool hasThen = expectAndConsume(Lexeme::ReservedThen, "if then else expression");
    AstExpr* trueExpr = parseExpr();
    AstExpr* falseExpr = nullptr;
    bool hasElse = false;
    if (current().type == Lexeme::ReservedElseif) {
        // An `elseif` calls this method directly and not through parseExpr(), so a long chain has
        // to be counted here to stay within the nesting limit.
        if (!incrementRecursion(current().location))
            return m_allocator.New<AstExprError>(current().location, AstArray<AstExpr*>(), 0u);
        falseExpr = parseIfElseExpr();
        decrementRecursion();
        hasElse = true;
    } else {
        hasElse = expectAndConsume(Lexeme::ReservedElse, "if then else expression");
        falseExpr = parseExpr();
    }
    return m_allocator.New<AstExprIfElse>(Location(begin, falseExpr->location.end), condition, hasThen, trueExpr, hasElse, falseExpr);
}

AstExpr* Parser::parseTableConstructor()
{
    const Position begin = current().location.begin;
    const MatchLexeme matchBrace { Lexeme::Char, '{', begin };
    nextLexeme(); // {
    std::vector<AstExprTable::Item> items;
    while (!isChar('}')) {
        if (isChar('[')) {
            const MatchLexeme matchBracket { Lexeme::Char, '[', current().location.begin };
            nextLexeme();
            AstExpr* key = parseExpr();
            expectMatchAndConsume(']', matchBracket);
            expectAndConsume('=', "table field");
            AstExpr* value = parseExpr();
            // Items keep their written order in one list and carry one of three kinds: General for
            // `[k] = v`, Record for `name = v`, and List, which has no key.
            items.push_back({ AstExprTable::Item::General, key, value });
        } else if (current().type == Lexeme::Name && m_lexer.Lookahead().type == Lexeme::Char && m_lexer.Lookahead().character == '=') {
            const Location nameLocation = current().location;
            const AstName name = current().name;
            nextLexeme();
            nextLexeme(); // =
            // The name becomes a string constant, so `{ x = 1 }` has a key node like that of `{
            // ["x"] = 1 }`. The lookahead tells it from a value: `==` is a lexeme of its own, so
            // `{ x == 1 }` is a list item.
            AstExpr* key = m_allocator.New<AstExprConstantString>(nameLocation, name.View(), AstExprConstantString::QuotedSimple);
            AstExpr* value = parseExpr();
            items.push_back({ AstExprTable::Item::Record, key, value });
        } else {
            AstExpr* value = parseExpr();
            items.push_back({ AstExprTable::Item::List, nullptr, value });
        }
        // Either separator will do, and one may stand before the closing brace, since the loop's
        // condition is tested again after it.
        if (isChar(',') || isChar(';')) {
            nextLexeme();
            continue;
        }
        if (isChar('}'))
            break;
        // Neither a separator nor the end: the table's end is missing here.
        expectMatchAndConsumeFail("'}'", matchBrace);
        // The unexpected lexeme isn't consumed; the table ends before it with the items read so
        // far.
        return m_allocator.New<AstExprTable>(spanFrom(begin), copy(items));
    }
    nextLexeme(); // }
    return m_allocator.New<AstExprTable>(spanFrom(begin), copy(items));
}

// Turns a name into a local or a global by what NameTable::CurrentLocal holds at this moment, so
// the answer depends on the declarations parsed so far. A lexeme that isn't a name gives an error
// node.
AstExpr* Parser::parseNameExpr(const char* context)
{
    if (current().type != Lexeme::Name) {
        const Location location = current().location;
        std::vector<AstExpr*> none;
        const std::string got = LexemeText(current());
        // A string or number lexeme that the lexer found broken says so itself.
        if (current().type == Lexeme::BrokenString) {
            nextLexeme();
            return reportExprError(location, none, "Malformed string; did you forget to finish it?");
        }
        if (current().type == Lexeme::BrokenComment) {
            nextLexeme();
            return reportExprError(location, none, "Unfinished long comment");
        }
        // The lexeme stays where it is, as it may belong to a construct further out, such as the
        // `)` of a call. Callers in a loop must check for progress themselves.
        return reportExprError(location, none, Format("Expected identifier when parsing %s, got %s", context, got));
    }
    const Lexeme lexeme = current();
    nextLexeme();
    AstLocal* local = NameTable::CurrentLocal(lexeme.name);
    // The last argument is true when the local belongs to an enclosing function: one declared in
    // the chunk (depth 0) and used in a function directly inside it (depth 1) gives true.
    if (local)
        return m_allocator.New<AstExprLocal>(lexeme.location, local, local->functionDepth != m_functionStack.size() - 1);
    return m_allocator.New<AstExprGlobal>(lexeme.location, lexeme.name);
}

// Reads a name or a parenthesised expression and then any number of suffixes, each wrapping what
// came before: `a.b[1]:c(2)` is a call on a method of an element of a field. Binary operators are
// left to parseExpr().
AstExpr* Parser::parsePrimaryExpr(bool asStatement)
{
    (void)asStatement;
    const Position begin = current().location.begin;
    AstExpr* expr = nullptr;
    if (isChar('(')) {
        const MatchLexeme matchParen { Lexeme::Char, '(', begin };
        nextLexeme();
        AstExpr* inner = parseExpr();
        expectMatchAndConsume(')', matchParen, true);
        // The parentheses are kept as a node because they carry meaning: Luau cuts the results of
        // `(f())` to one value, and IsAssignable() refuses a group.
        expr = m_allocator.New<AstExprGroup>(spanFrom(begin), inner);
    } else {
        expr = parseNameExpr("expression");
    }
    for (;;) {
        if (isChar('.')) {
            const Position op = current().location.begin;
            nextLexeme();
            Location nameLocation;
            const AstName name = parseIndexName(nullptr, op, nameLocation);
            expr = m_allocator.New<AstExprIndexName>(Location(begin, nameLocation.end), expr, name, nameLocation, op, '.');
        } else if (isChar('[')) {
            const MatchLexeme matchBracket { Lexeme::Char, '[', current().location.begin };
            nextLexeme();
            AstExpr* index = parseExpr();
            expectMatchAndConsume(']', matchBracket);
            expr = m_allocator.New<AstExprIndexExpr>(spanFrom(begin), expr, index);
        } else if (isChar(':')) {
            const Position op = current().location.begin;
            nextLexeme();
            Location nameLocation;
            const AstName name = parseIndexName("method name", op, nameLocation);
            AstExpr* func = m_allocator.New<AstExprIndexName>(Location(begin, nameLocation.end), expr, name, nameLocation, op, ':');
            // After `:name` a call must follow, so the arguments are read at once, without going
            // round the loop; without them, parseFunctionArgs() returns an error that holds the
            // method's expression.
            expr = parseFunctionArgs(func, true);
        } else if (isChar('(')) {
            // A call's parenthesis on a later line than the function could as well start a
            // new statement.
            if (current().location.begin.line != expr->location.end.line) {
                // The error is only a warning about the layout to the parse itself, which goes on
                // to read the parentheses as the call's arguments.
                report(current().location, "Ambiguous syntax: this looks like an argument list for a function call, "
                                           "but could also be a start of new statement; use ';' to separate statements");
            }
            expr = parseFunctionArgs(expr, false);
        } else if (isChar('{') || current().type == Lexeme::RawString || current().type == Lexeme::QuotedString
            || current().type == Lexeme::InterpStringSimple) {
            // A table or a string can be the only argument without parentheses, as in `f{...}` or
            // `f"text"`. An interpolated string qualifies only when it has no expressions in it.
            expr = parseFunctionArgs(expr, false);
        } else {
            break;
        }
    }
    return expr;
}

// Reads the arguments at the current lexeme and builds the call. `self` is true for the colon
// form, where the object is passed along as well; it isn't added to the argument list here.
AstExpr* Parser::parseFunctionArgs(AstExpr* func, bool self)
{
    const Position begin = func->location.begin;
    if (isChar('(')) {
        const Position argBegin = current().location.begin;
        const MatchLexeme matchParen { Lexeme::Char, '(', argBegin };
        nextLexeme();
        std::vector<AstExpr*> args;
        if (!isChar(')'))
            parseExprList(args);
        expectMatchAndConsume(')', matchParen, true);
        const Position end = m_lexer.PreviousEnd();
        // The argument place covers both parentheses, so an empty list has a place too.
        return m_allocator.New<AstExprCall>(Location(begin, end), func, copy(args), self, Location(argBegin, end));
    }
    if (isChar('{')) {
        AstExpr* table = parseTableConstructor();
        return m_allocator.New<AstExprCall>(Location(begin, table->location.end), func, copy(std::vector<AstExpr*> { table }),
            self, table->location);
    }
    if (current().type == Lexeme::RawString || current().type == Lexeme::QuotedString
        || current().type == Lexeme::InterpStringSimple) {
        AstExpr* string = parseString();
        return m_allocator.New<AstExprCall>(Location(begin, string->location.end), func, copy(std::vector<AstExpr*> { string }),
            self, string->location);
    }
    return reportFunctionArgsError(func, self);
}

AstExprError* Parser::reportFunctionArgsError(AstExpr* func, bool self)
{
    (void)self;
    // Consumes nothing and keeps the function's expression as a child; the place runs from its
    // start to the lexeme that should have begun the arguments.
    return reportExprError(Location(func->location.begin, current().location.begin), { func },
        Format("Expected '(', '{' or <string> when parsing function call, got %s", LexemeText(current())));
}

// [SECTION] Types

AstType* Parser::parseType()
{
    // Taken before a leading `|` or `&`, so the place of a union written that way includes it. The
    // sign itself isn't remembered: `| A` alone is just A.
    const Location start = current().location;
    if (!incrementRecursion(start))
        return m_allocator.New<AstTypeError>(start, 0u);
    // A leading '|' or '&' is allowed, for types written one part a line.
    if (isChar('|') || isChar('&')) {
        nextLexeme();
    }
    AstType* type = parseSimpleType(false, nullptr);
    type = parseTypeSuffix(type, start);
    decrementRecursion();
    return type;
}

// Reads what may follow a simple type and collects the parts in a flat list, so `A | B | C` is one
// union of three. A single part is returned as it is, without a union or intersection around it.
AstType* Parser::parseTypeSuffix(AstType* type, const Location& begin)
{
    std::vector<AstType*> parts { type };
    bool isUnion = false;
    bool isIntersection = false;
    for (;;) {
        if (isChar('|')) {
            nextLexeme();
            isUnion = true;
            parts.push_back(parseSimpleType(false, nullptr));
        } else if (isChar('?')) {
            const Location question = current().location;
            nextLexeme();
            // Applies to the last part alone and sets neither flag: `A | B?` is a union of A and
            // an optional B, and `A & B?` isn't treated as a mix.
            parts.back() = m_allocator.New<AstTypeOptional>(Location(parts.back()->location.begin, question.end), parts.back());
        } else if (isChar('&')) {
            nextLexeme();
            isIntersection = true;
            parts.push_back(parseSimpleType(false, nullptr));
        } else {
            break;
        }
        if (parts.size() > kRecursionLimit * 20) {
            // A type of thousands of parts is no script's; what follows is skipped.
            incrementRecursion(current().location);
            break;
        }
    }
    if (parts.size() == 1)
        return parts[0];
    const Location location(begin.begin, parts.back()->location.end);
    // Checked after the parts are read, so a mixed type gives one error over its full extent and
    // the parse continues behind it.
    if (isUnion && isIntersection)
        return reportTypeError(location, "Mixing union and intersection types is not allowed; consider wrapping in parentheses.");
    if (isUnion)
        return m_allocator.New<AstTypeUnion>(location, copy(parts));
    return m_allocator.New<AstTypeIntersection>(location, copy(parts));
}

AstArray<AstTypeOrPack> Parser::parseTypeParams()
{
    std::vector<AstTypeOrPack> parameters;
    const MatchLexeme open { Lexeme::Char, '<', current().location.begin };
    nextLexeme(); // <
    while (!isChar('>') && current().type != Lexeme::Eof) {
        if (current().type == Lexeme::Dot3) {
            parameters.push_back({ nullptr, parseTypePack() });
        } else if (isChar('(')) {
            // A pack `(A, B)`, an empty pack `()`, a function type, or a type in parentheses.
            AstTypePack* pack = nullptr;
            const Location start = current().location;
            // A parenthesis can open a pack or a type, and parseSimpleType() tells which by
            // setting `pack`. Only when it stays null does the returned type count, and it may
            // still have a `?`, `|` or `&` after it.
            AstType* type = parseSimpleType(true, &pack);
            if (pack) {
                parameters.push_back({ nullptr, pack });
            } else {
                parameters.push_back({ parseTypeSuffix(type, start), nullptr });
            }
        } else if (current().type == Lexeme::Name && m_lexer.Lookahead().type == Lexeme::Dot3) {
            parameters.push_back({ nullptr, parseTypePack() });
        } else {
            parameters.push_back({ parseType(), nullptr });
        }
        if (!isChar(','))
            break;
        nextLexeme();
    }
    expectMatchAndConsume('>', open);
    return copy(parameters);
}

// Reads one type without the suffixes that parseTypeSuffix() handles. Where the caller allows a
// pack, a result that is one comes back through `*pack`, which must be null on entry; callers test
// it first and ignore the returned node when it's set.
AstType* Parser::parseSimpleType(bool allowPack, AstTypePack** pack)
{
    const Location start = current().location;
    if (!incrementRecursion(start))
        return m_allocator.New<AstTypeError>(start, 0u);
    AstType* result = nullptr;
    switch (current().type) {
    case Lexeme::ReservedNil:
        nextLexeme();
        result = m_allocator.New<AstTypeReference>(start, AstName(), m_names.Intern("nil"), false, AstArray<AstTypeOrPack>());
        break;
    case Lexeme::ReservedTrue:
        nextLexeme();
        result = m_allocator.New<AstTypeSingletonBool>(start, true);
        break;
    case Lexeme::ReservedFalse:
        nextLexeme();
        result = m_allocator.New<AstTypeSingletonBool>(start, false);
        break;
    case Lexeme::QuotedString:
    case Lexeme::RawString: {
        const std::string_view value = current().data;
        nextLexeme();
        result = m_allocator.New<AstTypeSingletonString>(start, value);
        break;
    }
    case Lexeme::InterpStringSimple:
    case Lexeme::InterpStringBegin:
        // Read only to get past the whole string with its expressions; the result is dropped and
        // one error stands in its place.
        parseInterpString();
        result = reportTypeError(spanFrom(start.begin), "Interpolated string literals cannot be used as types");
        break;
    case Lexeme::BrokenString:
        nextLexeme();
        result = reportTypeError(start, "Malformed string; did you forget to finish it?");
        break;
    case Lexeme::Name: {
        AstName prefix;
        AstName name = current().name;
        nextLexeme();
        // `typeof` is special only before a parenthesis and otherwise names a type like any other.
        // Its operand is a real expression, so its names are looked up among the locals in scope.
        if (name == m_nameTypeof && isChar('(')) {
            const MatchLexeme matchParen { Lexeme::Char, '(', current().location.begin };
            nextLexeme();
            AstExpr* expr = parseExpr();
            expectMatchAndConsume(')', matchParen);
            result = m_allocator.New<AstTypeTypeof>(spanFrom(start.begin), expr);
            break;
        }
        if (isChar('.')) {
            const Position op = current().location.begin;
            nextLexeme();
            prefix = name;
            Location nameLocation;
            name = parseIndexName("field name", op, nameLocation);
        }
        if (current().type == Lexeme::Dot3) {
            // `T...`, a generic pack, stands only where a pack may.
            nextLexeme();
            AstTypePack* generic = m_allocator.New<AstTypePackGeneric>(spanFrom(start.begin), name);
            if (allowPack && pack) {
                *pack = generic;
                // The result stays null on purpose: with `*pack` set, the code after the switch
                // neither reads another type nor reports a missing one.
                result = nullptr;
            } else {
                result = reportTypeError(spanFrom(start.begin), "Unexpected '...' after type name; type pack is not allowed in this context");
            }
            break;
        }
        bool hasParameters = false;
        AstArray<AstTypeOrPack> parameters;
        if (isChar('<')) {
            // Kept apart from the list itself, so that `Foo<>` with no parameters can be told from
            // plain `Foo`.
            hasParameters = true;
            parameters = parseTypeParams();
        }
        result = m_allocator.New<AstTypeReference>(spanFrom(start.begin), prefix, name, hasParameters, parameters);
        break;
    }
    default:
        break;
    }
    // Reached without a result when the lexeme had no case above. The test on the pack keeps a
    // `T...` already read from being followed by a second type.
    if (!result && !(pack && *pack)) {
        if (isChar('{')) {
            result = parseTableType();
        } else if (isChar('(') || isChar('<')) {
            // A function type, a parenthesised type, or (where allowed) a pack.
            std::vector<AstGenericType> generics;
            std::vector<AstGenericTypePack> packs;
            // Copied for the place where the type starts, which is `<` when there are generics and
            // `(` otherwise.
            const Lexeme begin = current();
            if (isChar('<'))
                parseGenericList(generics, packs, false);
            const MatchLexeme matchParen { Lexeme::Char, '(', current().location.begin };
            expectAndConsume('(', "function type");
            std::vector<AstType*> params;
            std::vector<AstName> names;
            AstTypePack* vararg = nullptr;
            bool anyName = false;
            while (!isChar(')') && current().type != Lexeme::Eof) {
                if (current().type == Lexeme::Dot3) {
                    vararg = parseTypePack();
                    break;
                }
                // Two lexemes decide whether a parameter is named: `x: number` has a colon after
                // the name, while `x` alone is a type called x.
                if (current().type == Lexeme::Name && m_lexer.Lookahead().type == Lexeme::Char && m_lexer.Lookahead().character == ':') {
                    names.push_back(current().name);
                    anyName = true;
                    nextLexeme();
                    nextLexeme();
                } else {
                    // An empty name holds the place of an unnamed parameter, so names[i] keeps
                    // belonging to params[i] in `(a: A, B)`.
                    names.push_back(AstName());
                }
                if (current().type == Lexeme::Name && m_lexer.Lookahead().type == Lexeme::Dot3) {
                    vararg = parseTypePack();
                    // The pack is held apart from the parameters, so the name added for it above
                    // is taken back to keep both lists the same length.
                    names.pop_back();
                    break;
                }
                params.push_back(parseType());
                if (!isChar(','))
                    break;
                nextLexeme();
            }
            expectMatchAndConsume(')', matchParen, true);
            // What the parentheses meant is known only now. An arrow or generics make a function
            // type, a single unnamed type is a group, and the rest, such as `()` or `(A, B)`, is a
            // pack if the caller allows one and an error if not.
            if (current().type == Lexeme::SkinnyArrow || !generics.empty() || !packs.empty()) {
                result = parseFunctionTypeTail(begin, copy(generics), copy(packs), copy(params),
                    anyName ? copy(names) : AstArray<AstName>(), vararg);
            } else if (params.size() == 1 && !vararg && !anyName) {
                result = m_allocator.New<AstTypeGroup>(spanFrom(begin.location.begin), params[0]);
            } else if (allowPack && pack) {
                *pack = m_allocator.New<AstTypePackExplicit>(spanFrom(begin.location.begin),
                    AstTypeList { copy(params), vararg });
            } else {
                result = reportTypeError(spanFrom(begin.location.begin),
                    Format("Expected '->' when parsing function type, got %s", LexemeText(current())));
            }
        } else if (current().type == Lexeme::ReservedFunction) {
            nextLexeme();
            result = reportTypeError(start, "Using 'function' as a type annotation is not supported, consider replacing with a function type annotation e.g. '(...any) -> ...any'");
        } else {
            const std::string got = LexemeText(current());
            // Nothing of a type here; the lexeme is left for what follows to report, except
            // one that can start nothing else.
            result = reportTypeError(Location(start.begin, start.begin), Format("Expected type, got %s", got));
        }
    }
    decrementRecursion();
    // A null result here means that a pack was handed over. The node returned then is a
    // placeholder with no message of its own.
    return result ? result : m_allocator.New<AstTypeError>(start, 0u);
}

AstType* Parser::parseFunctionTypeTail(const Lexeme& begin, AstArray<AstGenericType> generics,
    AstArray<AstGenericTypePack> genericPacks, AstArray<AstType*> params, AstArray<AstName> names, AstTypePack* varargAnnotation)
{
    // Reached without an arrow when generics were read, as in `<T>(T)`, since those can begin
    // nothing but a function type.
    if (current().type != Lexeme::SkinnyArrow) {
        expectAndConsumeFail("'->'", "function type");
        return m_allocator.New<AstTypeError>(begin.location, 0u);
    }
    nextLexeme(); // ->
    AstTypeList returns = parseReturnType();
    return m_allocator.New<AstTypeFunction>(spanFrom(begin.location.begin), generics, genericPacks,
        AstTypeList { params, varargAnnotation }, names, returns);
}

// Accepts `...T`, `T...` and a list in parentheses. A single type will do as well and becomes a
// pack of one, so callers that need a pack get one in each case.
AstTypePack* Parser::parseTypePack()
{
    const Position begin = current().location.begin;
    if (current().type == Lexeme::Dot3) {
        nextLexeme();
        AstType* type = parseType();
        return m_allocator.New<AstTypePackVariadic>(Location(begin, type->location.end), type);
    }
    if (current().type == Lexeme::Name && m_lexer.Lookahead().type == Lexeme::Dot3) {
        const AstName name = current().name;
        nextLexeme();
        nextLexeme();
        return m_allocator.New<AstTypePackGeneric>(spanFrom(begin), name);
    }
    if (isChar('(')) {
        AstTypePack* pack = nullptr;
        AstType* type = parseSimpleType(true, &pack);
        if (pack)
            return pack;
        // parseSimpleType() gave back a type and not a pack, as for `(A)` or `(A) -> B`; it's
        // wrapped as the only member.
        return m_allocator.New<AstTypePackExplicit>(spanFrom(begin),
            AstTypeList { copy(std::vector<AstType*> { type }), nullptr });
    }
    AstType* type = parseType();
    return m_allocator.New<AstTypePackExplicit>(spanFrom(begin),
        AstTypeList { copy(std::vector<AstType*> { type }), nullptr });
}

// Called after the colon that follows `...` in a parameter list. The annotation names the type of
// each extra argument, so a plain T becomes a variadic pack of T.
AstTypePack* Parser::parseVariadicArgumentTypePack()
{
    // `...: T` or `...: T...`
    const Position begin = current().location.begin;
    if (current().type == Lexeme::Name && m_lexer.Lookahead().type == Lexeme::Dot3) {
        const AstName name = current().name;
        nextLexeme();
        nextLexeme();
        return m_allocator.New<AstTypePackGeneric>(spanFrom(begin), name);
    }
    AstType* type = parseType();
    return m_allocator.New<AstTypePackVariadic>(Location(begin, type->location.end), type);
}

// Gives a flat list in each form: `()` has no types, `(A, B)` has two, `A` has one, and `...T` or
// `T...` fills only the tail.
AstTypeList Parser::parseReturnType()
{
    const Position begin = current().location.begin;
    if (current().type == Lexeme::Dot3 || (current().type == Lexeme::Name && m_lexer.Lookahead().type == Lexeme::Dot3))
        return AstTypeList { AstArray<AstType*>(), parseTypePack() };
    if (isChar('(')) {
        AstTypePack* pack = nullptr;
        // parseType() wouldn't do here, since it doesn't allow packs and would report `(A, B)`. In
        // `(A) -> B` the arrow is read along with the parentheses, so a function that returns a
        // function has one return type.
        AstType* type = parseSimpleType(true, &pack);
        if (pack) {
            if (auto* explicitPack = pack->As<AstTypePackExplicit>())
                return explicitPack->typeList;
            return AstTypeList { AstArray<AstType*>(), pack };
        }
        // Needed for `(A)?` or `(A) | B`, where the parentheses were only the first part of the
        // type. The suffix code uses nothing but the beginning of the place it's given.
        type = parseTypeSuffix(type, Location(begin, begin));
        return AstTypeList { copy(std::vector<AstType*> { type }), nullptr };
    }
    AstType* type = parseType();
    return AstTypeList { copy(std::vector<AstType*> { type }), nullptr };
}

AstType* Parser::parseTableType()
{
    const Position begin = current().location.begin;
    const MatchLexeme matchBrace { Lexeme::Char, '{', begin };
    nextLexeme(); // {
    std::vector<AstTableProp> props;
    AstTableIndexer* indexer = nullptr;
    while (!isChar('}')) {
        AstTableProp::Access access = AstTableProp::ReadWrite;
        // `read` and `write` are modifiers only when a name or `[` follows. In `{ read: T }` a
        // colon follows, so it's a property called read, and in `{ read }` it's a type of that
        // name.
        if (current().type == Lexeme::Name && (current().name == m_nameRead || current().name == m_nameWrite)) {
            const Lexeme& ahead = m_lexer.Lookahead();
            if (ahead.type == Lexeme::Name || (ahead.type == Lexeme::Char && ahead.character == '[')) {
                access = current().name == m_nameRead ? AstTableProp::Read : AstTableProp::Write;
                nextLexeme();
            }
        }
        if (isChar('[')) {
            const Position itemBegin = current().location.begin;
            const MatchLexeme matchBracket { Lexeme::Char, '[', itemBegin };
            const Lexeme& ahead = m_lexer.Lookahead();
            if (ahead.type == Lexeme::QuotedString || ahead.type == Lexeme::RawString) {
                // ["name"]: T is a property with any name.
                nextLexeme();
                // Read after the step past `[`, so the current lexeme is now the string, and its
                // text becomes the property's name.
                const AstName name = m_names.Intern(current().data);
                const Location nameLocation = current().location;
                nextLexeme();
                expectMatchAndConsume(']', matchBracket);
                expectAndConsume(':', "table field");
                AstType* type = parseType();
                props.push_back({ name, nameLocation, type, access });
            } else {
                nextLexeme();
                AstType* key = parseType();
                expectMatchAndConsume(']', matchBracket);
                expectAndConsume(':', "table field");
                AstType* value = parseType();
                // The first indexer is kept. A second one is reported over its full extent, though
                // it has been read completely, so the parse goes on after it.
                if (indexer)
                    report(spanFrom(itemBegin), "Cannot have more than one table indexer");
                else
                    indexer = m_allocator.New<AstTableIndexer>(AstTableIndexer { key, value, spanFrom(itemBegin), access });
            }
        } else if (props.empty() && !indexer && !(current().type == Lexeme::Name && m_lexer.Lookahead().type == Lexeme::Char
                                                      && m_lexer.Lookahead().character == ':')) {
            // `{ T }`: an array of T.
            const Position itemBegin = current().location.begin;
            AstType* type = parseType();
            // The array form is stored as an indexer with a made-up `number` key, so `{ T }` and
            // `{ [number]: T }` have the same shape. The key has no text and borrows the place of
            // T.
            AstType* number = m_allocator.New<AstTypeReference>(type->location, AstName(), m_nameNumber, false, AstArray<AstTypeOrPack>());
            indexer = m_allocator.New<AstTableIndexer>(AstTableIndexer { number, type, Location(itemBegin, type->location.end), access });
            // The array form is recognised only as the first item and takes nothing after it; the
            // closing brace is expected next.
            break;
        } else {
            Location nameLocation;
            const AstName name = parseName("table field", nameLocation);
            // parseName() has reported the error and consumed nothing. Leaving the loop hands the
            // lexeme to the check for `}` below.
            if (name == m_nameError)
                break;
            expectAndConsume(':', "table field");
            AstType* type = parseType();
            props.push_back({ name, nameLocation, type, access });
        }
        // Without a separator the list is over, and what follows has to be the brace. A separator
        // before the brace is fine, as the loop's condition is tested again.
        if (isChar(',') || isChar(';')) {
            nextLexeme();
            continue;
        }
        break;
    }
    expectMatchAndConsume('}', matchBrace);
    return m_allocator.New<AstTypeTable>(spanFrom(begin), copy(props), indexer);
}

}
