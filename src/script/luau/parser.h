#pragma once
// The Luau parser: a recursive-descent parser over the lexer that builds the syntax tree with
// its locals resolved, or reports Luau's kind of errors at their places and goes on where it
// can. Every path ends: nesting deeper than kRecursionLimit is an error, and each recovery
// moves past at least one lexeme.

#include "script/luau/ast.h"
#include "script/luau/lexer.h"

#include <string>
#include <string_view>
#include <vector>

namespace qm::luau {

struct ParseError {
    Location location;
    std::string message;
};

struct ParseOptions {
    bool captureComments = false; // kept for the editor: the places of comments
};

struct ParseResult {
    AstStatBlock* root = nullptr; // always made, errors or not
    size_t lines = 0;
    std::vector<ParseError> errors;
    std::vector<Location> commentLocations; // with captureComments
};

/// How deep statements, expressions and types may nest.
constexpr unsigned kRecursionLimit = 500;

class Parser {
public:
    /// Parses a whole script. The tree lives in `allocator`; names are interned in `names`.
    static ParseResult parse(std::string_view text, NameTable& names, Allocator& allocator, ParseOptions options = {});

private:
    struct Function {
        bool vararg = false;
        unsigned loopDepth = 0;
    };
    struct MatchLexeme {
        Lexeme::Type type;
        char character;
        Position position;
    };

    Parser(std::string_view text, NameTable& names, Allocator& allocator);

    // Statements
    AstStatBlock* parseChunk();
    AstStatBlock* parseBlock();
    AstStatBlock* parseBlockNoScope();
    AstStat* parseStat();
    AstStat* parseIf();
    AstStat* parseWhile();
    AstStat* parseRepeat();
    AstStat* parseDo();
    AstStat* parseBreak();
    AstStat* parseContinue(const Location& start);
    AstStat* parseFor();
    AstStat* parseFunctionStat(AstArray<AstAttr*> attributes);
    AstStat* parseLocal(AstArray<AstAttr*> attributes);
    AstStat* parseReturn();
    AstStat* parseTypeAlias(const Location& start, bool exported);
    AstStat* parseAttributeStat();
    AstStat* parseAssignment(AstExpr* first);
    AstStat* parseCompoundAssignment(AstExpr* target, AstExprBinary::Op op);
    AstArray<AstAttr*> parseAttributes();

    // Functions
    AstExprFunction* parseFunctionBody(bool hasSelf, const Lexeme& matchFunction, const Location& start,
        AstName debugname, AstArray<AstAttr*> attributes);
    void parseGenericList(std::vector<AstGenericType>& names, std::vector<AstGenericTypePack>& packs, bool withDefaults);

    // Expressions
    AstExpr* parseExpr(unsigned limit = 0);
    AstExpr* parseAssertionExpr();
    AstExpr* parseSimpleExpr();
    AstExpr* parsePrimaryExpr(bool asStatement);
    AstExpr* parseNameExpr(const char* context);
    AstExpr* parseFunctionArgs(AstExpr* func, bool self);
    AstExpr* parseTableConstructor();
    AstExpr* parseIfElseExpr();
    AstExpr* parseString();
    AstExpr* parseInterpString();
    AstExpr* parseNumber();
    void parseExprList(std::vector<AstExpr*>& result);

    // Types
    AstType* parseType();
    AstType* parseSimpleType(bool allowPack, AstTypePack** pack);
    AstType* parseTypeSuffix(AstType* type, const Location& begin);
    AstType* parseTableType();
    AstType* parseFunctionTypeTail(const Lexeme& begin, AstArray<AstGenericType> generics,
        AstArray<AstGenericTypePack> genericPacks, AstArray<AstType*> params, AstArray<AstName> names,
        AstTypePack* varargAnnotation);
    AstTypePack* parseTypePack();
    AstTypePack* parseVariadicArgumentTypePack();
    AstTypeList parseReturnType();
    AstArray<AstTypeOrPack> parseTypeParams();

    // Names and locals
    struct Binding {
        AstName name;
        Location location;
        AstType* annotation = nullptr;
    };
    bool parseBinding(Binding& binding, bool allowAnnotation);
    void parseBindingList(std::vector<Binding>& result, bool allowDot3, Location* varargLocation, AstTypePack** varargAnnotation);
    AstLocal* pushLocal(const Binding& binding);
    size_t saveLocals() const { return m_localStack.size(); }
    void restoreLocals(size_t offset);
    AstName parseName(const char* context, Location& location);
    AstName parseIndexName(const char* context, Position previous, Location& location);

    // Lexemes and errors
    const Lexeme& current() const { return m_lexer.Current(); }
    void nextLexeme() { m_lexer.Next(); }
    bool isChar(char c) const { return current().type == Lexeme::Char && current().character == c; }
    bool expectAndConsume(Lexeme::Type type, const char* context = nullptr);
    bool expectAndConsume(char c, const char* context = nullptr);
    bool expectMatchAndConsume(char closing, const MatchLexeme& begin, bool searchForMissing = false);
    bool expectMatchEndAndConsume(Lexeme::Type type, const MatchLexeme& begin);
    void expectAndConsumeFail(const std::string& expected, const char* context);
    void expectMatchAndConsumeFail(const std::string& expected, const MatchLexeme& begin, const char* extra = nullptr);
    unsigned report(const Location& location, std::string message);
    AstExprError* reportExprError(const Location& location, std::vector<AstExpr*> expressions, std::string message);
    AstStatError* reportStatError(const Location& location, std::vector<AstExpr*> expressions,
        std::vector<AstStat*> statements, std::string message);
    AstTypeError* reportTypeError(const Location& location, std::string message);
    AstExprError* reportFunctionArgsError(AstExpr* func, bool self);
    bool incrementRecursion(const Location& location);
    void decrementRecursion() { --m_recursion; }
    static bool blockFollow(const Lexeme& lexeme);
    Location spanFrom(Position begin) const;

    template <typename T>
    AstArray<T> copy(const std::vector<T>& items)
    {
        return CopyArray(m_allocator, items);
    }

    Lexer m_lexer;
    NameTable& m_names;
    Allocator& m_allocator;
    std::vector<ParseError> m_errors;
    std::vector<AstLocal*> m_localStack;
    std::vector<Function> m_functionStack;
    unsigned m_recursion = 0;
    bool m_tooDeep = false; // reported once: past it, each level gives up at once
    AstName m_nameSelf;
    AstName m_nameNumber;
    AstName m_nameError;
    AstName m_nameType;
    AstName m_nameExport;
    AstName m_nameContinue;
    AstName m_nameTypeof;
    AstName m_nameRead;
    AstName m_nameWrite;
    AstName m_nameFunction;
};

/// A compact one-line picture of a tree, for tests and tools:
/// "(block (local x (number 1)) (call (global print) (local x)))".
std::string DumpTree(AstNode* node);

}
