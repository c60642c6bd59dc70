#pragma once
// The Luau lexer: turns a script's bytes into lexemes with their places, one at a time, as the
// parser asks. Never reads past the end of its buffer; a malformed number, string or comment
// becomes a lexeme of its own kind that the parser reports.

#include "script/luau/ast.h"

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace qm::luau {

struct Lexeme {
    enum Type : std::uint8_t {
        Eof,
        Char, // a one-character symbol; its byte is `character`

        Equal,            // ==
        LessEqual,        // <=
        GreaterEqual,     // >=
        NotEqual,         // ~=
        Dot2,             // ..
        Dot3,             // ...
        SkinnyArrow,      // ->
        DoubleColon,      // ::
        FloorDiv,         // //
        AddAssign,        // +=
        SubAssign,        // -=
        MulAssign,        // *=
        DivAssign,        // /=
        FloorDivAssign,   // //=
        ModAssign,        // %=
        PowAssign,        // ^=
        ConcatAssign,     // ..=

        RawString,        // [[...]]: `data` is its text
        QuotedString,     // "..." or '...': `data` is its text with escapes undone
        Number,           // `data` is its digits as written
        Name,             // `name` is the interned name
        Attribute,        // @name: `name` is the name without the @
        InterpStringBegin,  // `abc{
        InterpStringMid,    // }abc{
        InterpStringEnd,    // }abc`
        InterpStringSimple, // `abc` without braces

        Comment,          // -- to the line's end
        BlockComment,     // --[[ ... ]]

        BrokenString,     // a string that doesn't end on its line, or a bad escape
        BrokenComment,    // a long comment that never ends
        BrokenUnicode,    // a byte that starts no character of the text
        BrokenInterpDoubleBrace, // `{{` in an interpolated string

        ReservedAnd,
        ReservedBreak,
        ReservedDo,
        ReservedElse,
        ReservedElseif,
        ReservedEnd,
        ReservedFalse,
        ReservedFor,
        ReservedFunction,
        ReservedIf,
        ReservedIn,
        ReservedLocal,
        ReservedNil,
        ReservedNot,
        ReservedOr,
        ReservedRepeat,
        ReservedReturn,
        ReservedThen,
        ReservedTrue,
        ReservedUntil,
        ReservedWhile,
    };

    Type type = Eof;
    Location location;
    char character = 0;
    std::string_view data; // strings (escapes undone, in the arena) and numbers
    AstName name;          // names and attributes
    double number = 0;     // a number's value
    bool malformed = false; // a number that can't be read
};

/// How a lexeme is shown in an error: "'end'", "'('", "<eof>", "identifier 'x'", "number".
std::string LexemeText(const Lexeme& lexeme);
/// How a lexeme type is shown when it was expected: "'end'", "identifier".
std::string TypeText(Lexeme::Type type, char character = 0);

/// Interned names: one copy of each in the arena, the reserved words known from the start.
/// Each name's bytes follow a small header in the arena, so that what the name is and the
/// local it stands for are found from the name itself, without a look-up.
class NameTable {
public:
    explicit NameTable(Allocator& allocator);

    AstName Intern(std::string_view text);
    /// The reserved word's lexeme type, or Name.
    static Lexeme::Type TypeOf(AstName name) { return HeaderOf(name)->type; }
    /// The name, when it has been interned; an empty name when not.
    AstName Find(std::string_view text) const;

    /// The local a name stands for where the parser is now: set and restored by the parser as
    /// scopes open and close.
    static AstLocal*& CurrentLocal(AstName name) { return HeaderOf(name)->local; }

private:
    struct Header {
        AstLocal* local = nullptr;
        Lexeme::Type type = Lexeme::Name;
    };
    static constexpr size_t kHeaderSize = (sizeof(Header) + alignof(std::max_align_t) - 1) & ~(alignof(std::max_align_t) - 1);
    static Header* HeaderOf(AstName name)
    {
        return reinterpret_cast<Header*>(const_cast<char*>(name.value) - kHeaderSize);
    }
    AstName Add(std::string_view text, Lexeme::Type type);

    Allocator& m_allocator;
    std::unordered_map<std::string_view, AstName> m_entries;
};

class Lexer {
public:
    Lexer(std::string_view text, NameTable& names, Allocator& allocator);

    /// Moves to the next lexeme, skipping comments; returns it.
    const Lexeme& Next();
    const Lexeme& Current() const { return m_current; }
    /// The lexeme after the current one, without moving.
    const Lexeme& Lookahead();
    /// The end of the lexeme before the current one.
    Position PreviousEnd() const { return m_previousEnd; }

    /// The interpolated string's braces: the parser says when an expression inside one ends.
    bool InInterpolation() const { return !m_braces.empty() && m_braces.back() == BraceKind::InterpolatedString; }

private:
    enum class BraceKind : std::uint8_t { Normal, InterpolatedString };

    Lexeme ReadNext();
    Lexeme ReadAny(); // comments included
    char Peek(size_t ahead = 0) const { return m_at + ahead < m_text.size() ? m_text[m_at + ahead] : '\0'; }
    Position Here() const { return { m_line, unsigned(m_at - m_lineStart) }; }
    void Consume();
    int LongBracketLevel(); // at '[': the level of `[==[`, -1 when not a long bracket
    bool ReadLongBracket(int level, std::string_view& content);
    Lexeme ReadQuotedString(Position start);
    Lexeme ReadInterpolatedString(Position start, Lexeme::Type simple, Lexeme::Type begin);
    bool ReadEscape(std::string& out);
    Lexeme ReadNumber(Position start);
    Lexeme ReadName(Position start);

    std::string_view m_text;
    NameTable& m_names;
    Allocator& m_allocator;
    size_t m_at = 0;
    unsigned m_line = 0;
    size_t m_lineStart = 0;
    Lexeme m_current;
    Lexeme m_ahead;
    bool m_hasAhead = false;
    Position m_previousEnd;
    std::vector<BraceKind> m_braces;
    std::string m_scratch;
};

}
