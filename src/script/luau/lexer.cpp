// The Luau lexer and the name table. Every read goes through Peek, which gives '\0' past the
// end, so no input reads past the buffer; a NUL inside the text is told from the end by
// comparing the position with the size.

#include "script/luau/lexer.h"

#include "foundation/text.h"

#include <cstdlib>
#include <new>

namespace qm::luau {

// [SECTION] The arena

Allocator::~Allocator()
{
    // Blocks are linked newest first. The link lives inside the block, so it must be read before
    // the block is freed. No destructors run for what was placed in the arena, so only objects
    // that need none belong there.
    while (m_blocks) {
        Block* next = m_blocks->next;
        ::operator delete(m_blocks);
        m_blocks = next;
    }
}

// Hands out memory by moving a pointer through the current block. The bytes are uninitialised,
// aligned for any ordinary type, and stay valid until the arena itself is destroyed; nothing is
// freed singly.
void* Allocator::Allocate(size_t size)
{
    constexpr size_t kAlign = alignof(std::max_align_t);
    constexpr size_t kBlock = 64 * 1024;
    // Rounds up to a multiple of the alignment so that the next request starts aligned too. With
    // an alignment of 16, 20 becomes (20 + 15) & ~15 = 32, and 0 stays 0.
    size = (size + kAlign - 1) & ~(kAlign - 1);
    if (size > m_left) {
        // A block holds its link first, padded to the alignment; a large request gets a block of
        // its own.
        const size_t header = (sizeof(Block) + kAlign - 1) & ~(kAlign - 1);
        // Above 16384 bytes (a quarter of kBlock) the block is exactly header plus request, so
        // m_left ends at 0 and the next request that isn't empty opens another block. Smaller
        // requests share a block with 64 KiB after its header.
        const size_t bytes = header + (size > kBlock / 4 ? size : kBlock);
        Block* block = static_cast<Block*>(::operator new(bytes));
        block->next = m_blocks;
        m_blocks = block;
        m_at = reinterpret_cast<char*>(block) + header;
        m_left = bytes - header;
    }
    void* result = m_at;
    m_at += size;
    m_left -= size;
    return result;
}

// Gives text the arena's lifetime, which lets the lexer reuse m_scratch for the next string. The
// NUL after the copy is not counted in the returned view, and an empty text still gets a valid
// pointer.
std::string_view Allocator::Copy(std::string_view text)
{
    char* copy = static_cast<char*>(Allocate(text.size() + 1));
    if (!text.empty())
        std::memcpy(copy, text.data(), text.size());
    copy[text.size()] = '\0';
    return { copy, text.size() };
}

// [SECTION] Names

namespace {

struct Reserved {
    const char* text;
    Lexeme::Type type;
};

// Serves two readers: the NameTable constructor, which makes each word reserved, and TypeText,
// which finds a word's spelling for errors. A new keyword needs its row here for both.
constexpr Reserved kReserved[] = {
    { "and", Lexeme::ReservedAnd },
    { "break", Lexeme::ReservedBreak },
    { "do", Lexeme::ReservedDo },
    { "else", Lexeme::ReservedElse },
    { "elseif", Lexeme::ReservedElseif },
    { "end", Lexeme::ReservedEnd },
    { "false", Lexeme::ReservedFalse },
    { "for", Lexeme::ReservedFor },
    { "function", Lexeme::ReservedFunction },
    { "if", Lexeme::ReservedIf },
    { "in", Lexeme::ReservedIn },
    { "local", Lexeme::ReservedLocal },
    { "nil", Lexeme::ReservedNil },
    { "not", Lexeme::ReservedNot },
    { "or", Lexeme::ReservedOr },
    { "repeat", Lexeme::ReservedRepeat },
    { "return", Lexeme::ReservedReturn },
    { "then", Lexeme::ReservedThen },
    { "true", Lexeme::ReservedTrue },
    { "until", Lexeme::ReservedUntil },
    { "while", Lexeme::ReservedWhile },
};

// ASCII only and independent of the locale. The underscore counts as a letter, so it can start a
// name.
bool IsAlpha(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool IsHexDigit(char c)
{
    return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Expects a character IsHexDigit has accepted; nothing is checked here. 'f' gives 'f' - 'a' + 10 =
// 15.
int HexValue(char c)
{
    if (IsDigit(c))
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return c - 'A' + 10;
}

bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}


}

// The reserved words go in before any script text is read, so a later Intern of "end" finds the
// entry that carries ReservedEnd instead of making a plain Name.
NameTable::NameTable(Allocator& allocator)
    : m_allocator(allocator)
{
    for (const Reserved& word : kReserved)
        Add(word.text, word.type);
}

// Lays out header, bytes and NUL in one piece, with the name pointing at the bytes; HeaderOf goes
// back by kHeaderSize to reach the header, so the two must agree. The text must not be in the
// table yet: emplace would keep the old entry while the caller got a second pointer for the same
// text.
AstName NameTable::Add(std::string_view text, Lexeme::Type type)
{
    char* memory = static_cast<char*>(m_allocator.Allocate(kHeaderSize + text.size() + 1));
    Header* header = new (memory) Header;
    header->type = type;
    char* value = memory + kHeaderSize;
    if (!text.empty())
        std::memcpy(value, text.data(), text.size());
    value[text.size()] = '\0';
    const AstName name(value);
    // The key views the arena copy, not the caller's text, so the map stays valid after that text
    // is gone.
    m_entries.emplace(std::string_view(value, text.size()), name);
    return name;
}

// Equal texts give the same pointer, so all uses of a name share one header, and with it one type
// and one current local.
AstName NameTable::Intern(std::string_view text)
{
    if (auto found = m_entries.find(text); found != m_entries.end())
        return found->second;
    return Add(text, Lexeme::Name);
}

// Unlike Intern this adds nothing, so asking for a name leaves the table as it was.
AstName NameTable::Find(std::string_view text) const
{
    auto found = m_entries.find(text);
    return found == m_entries.end() ? AstName() : found->second;
}

// [SECTION] Texts of lexemes

std::string TypeText(Lexeme::Type type, char character)
{
    switch (type) {
    case Lexeme::Eof:
        return "<eof>";
    // The only case that uses the character argument; for other types its default of 0 does no
    // harm.
    case Lexeme::Char:
        return std::string("'") + character + "'";
    case Lexeme::Equal:
        return "'=='";
    case Lexeme::LessEqual:
        return "'<='";
    case Lexeme::GreaterEqual:
        return "'>='";
    case Lexeme::NotEqual:
        return "'~='";
    case Lexeme::Dot2:
        return "'..'";
    case Lexeme::Dot3:
        return "'...'";
    case Lexeme::SkinnyArrow:
        return "'->'";
    case Lexeme::DoubleColon:
        return "'::'";
    case Lexeme::FloorDiv:
        return "'//'";
    case Lexeme::AddAssign:
        return "'+='";
    case Lexeme::SubAssign:
        return "'-='";
    case Lexeme::MulAssign:
        return "'*='";
    case Lexeme::DivAssign:
        return "'/='";
    case Lexeme::FloorDivAssign:
        return "'//='";
    case Lexeme::ModAssign:
        return "'%='";
    case Lexeme::PowAssign:
        return "'^='";
    case Lexeme::ConcatAssign:
        return "'..='";
    case Lexeme::RawString:
    case Lexeme::QuotedString:
    case Lexeme::InterpStringSimple:
        return "string";
    case Lexeme::InterpStringBegin:
        return "the beginning of an interpolated string";
    case Lexeme::InterpStringMid:
        return "the middle of an interpolated string";
    case Lexeme::InterpStringEnd:
        return "the end of an interpolated string";
    case Lexeme::Number:
        return "number";
    case Lexeme::Name:
        return "identifier";
    case Lexeme::Attribute:
        return "attribute";
    case Lexeme::Comment:
    case Lexeme::BlockComment:
        return "comment";
    case Lexeme::BrokenString:
        return "malformed string";
    case Lexeme::BrokenComment:
        return "unfinished comment";
    case Lexeme::BrokenUnicode:
        return "invalid UTF-8 sequence";
    case Lexeme::BrokenInterpDoubleBrace:
        return "'{{', which is invalid (did you mean '\\{'?)";
    default:
        break;
    }
    // Reserved words have no case in the switch, so they arrive here through the default and take
    // their spelling from the table.
    for (const Reserved& word : kReserved)
        if (word.type == type)
            return std::string("'") + word.text + "'";
    return "<unknown>";
}

std::string LexemeText(const Lexeme& lexeme)
{
    if (lexeme.type == Lexeme::Name)
        return std::string("'") + lexeme.name.value + "'";
    if (lexeme.type == Lexeme::Number)
        return "'" + std::string(lexeme.data) + "'";
    // The data has its escapes undone, so the message shows the string's value and not its
    // spelling: a \n written in the script appears as a real line break.
    if (lexeme.type == Lexeme::QuotedString || lexeme.type == Lexeme::RawString)
        return "\"" + std::string(lexeme.data) + "\"";
    if (lexeme.type == Lexeme::Attribute)
        return std::string("'@") + lexeme.name.value + "'";
    return TypeText(lexeme.type, lexeme.character);
}

// [SECTION] The lexer

Lexer::Lexer(std::string_view text, NameTable& names, Allocator& allocator)
    : m_text(text)
    , m_names(names)
    , m_allocator(allocator)
{
    // A first line starting with "#" (a Unix interpreter line) is skipped, as Luau does.
    if (!m_text.empty() && m_text[0] == '#') {
        // Stops on the newline without taking it, so that Consume later counts it and the code
        // below keeps its true line number. Moving m_at directly is right only because no newline
        // is crossed.
        while (m_at < m_text.size() && m_text[m_at] != '\n')
            ++m_at;
    }
}

// Keeps m_line and m_lineStart in step with m_at; Here() derives the column from them, counted in
// bytes from 0. Code that moves m_at by itself must be sure it passes no newline, or all later
// locations shift.
void Lexer::Consume()
{
    if (m_at < m_text.size()) {
        if (m_text[m_at] == '\n') {
            ++m_line;
            m_lineStart = m_at + 1;
        }
        ++m_at;
    }
}

const Lexeme& Lexer::Next()
{
    // Must come before m_current is replaced, since it saves the end of the lexeme being left.
    m_previousEnd = m_current.location.end;
    if (m_hasAhead) {
        m_current = m_ahead;
        m_hasAhead = false;
    } else {
        m_current = ReadNext();
    }
    return m_current;
}

// Holds at most one lexeme, and repeated calls return the same one until Next takes it. Reading it
// already moves m_at and changes m_braces, so InInterpolation then reflects the state after the
// lexeme ahead, not after the current one.
const Lexeme& Lexer::Lookahead()
{
    if (!m_hasAhead) {
        m_ahead = ReadNext();
        m_hasAhead = true;
    }
    return m_ahead;
}

Lexeme Lexer::ReadNext()
{
    // Only finished comments are dropped. BrokenComment gets through, so the parser can report it.
    for (;;) {
        Lexeme lexeme = ReadAny();
        if (lexeme.type != Lexeme::Comment && lexeme.type != Lexeme::BlockComment)
            return lexeme;
    }
}

// Only looks, without moving. The level is the number of '=' signs: "[[" gives 0; for "[==[" ahead
// stops at 3 and the result is 2; "[=x" gives -1.
int Lexer::LongBracketLevel()
{
    // At '[' (or ']'): '[' '='* '['.
    const char open = Peek();
    size_t ahead = 1;
    while (Peek(ahead) == '=' && m_at + ahead < m_text.size())
        ++ahead;
    if (Peek(ahead) == open && m_at + ahead < m_text.size())
        return int(ahead - 1);
    return -1;
}

// Moves past the whole bracket, counting lines on the way. False means the text ended first;
// content is then everything up to the end.
bool Lexer::ReadLongBracket(int level, std::string_view& content)
{
    // At the opening bracket; content is what lies between, less a first newline.
    for (int i = 0; i < level + 2; ++i)
        Consume();
    // CR LF is dropped as one newline. Only the first newline goes; a second one is part of the
    // content.
    if (Peek() == '\r' && Peek(1) == '\n' && m_at + 1 < m_text.size()) {
        Consume();
        Consume();
    } else if (Peek() == '\n' && m_at < m_text.size()) {
        Consume();
    }
    const size_t start = m_at;
    while (m_at < m_text.size()) {
        if (m_text[m_at] == ']') {
            size_t ahead = 1;
            while (m_at + ahead < m_text.size() && m_text[m_at + ahead] == '=')
                ++ahead;
            // Only a closer of the same level ends the text. For level 1, "]=]" has ahead = 2, so
            // ahead - 1 matches, and the loop below takes ahead + 1 = 3 characters.
            if (int(ahead - 1) == level && m_at + ahead < m_text.size() && m_text[m_at + ahead] == ']') {
                content = m_text.substr(start, m_at - start);
                for (size_t i = 0; i <= ahead; ++i)
                    Consume();
                return true;
            }
            // Skips the ']' and its '=' signs, which hold no newline, but not the character after
            // them, as that may start the real closer. In "]=]]" at level 0 the first try fails,
            // m_at moves by 2, and the remaining "]]" closes.
            m_at += ahead;
            continue;
        }
        Consume();
    }
    content = m_text.substr(start);
    return false;
}

// Appends the escape's meaning to out and moves past it. On false nothing has been appended, but
// part of the escape may have been consumed; the caller marks the string broken and reads on from
// there.
bool Lexer::ReadEscape(std::string& out)
{
    // At the character after the backslash.
    if (m_at >= m_text.size())
        return false;
    const char c = m_text[m_at];
    switch (c) {
    case 'a': out += '\a'; Consume(); return true;
    case 'b': out += '\b'; Consume(); return true;
    case 'f': out += '\f'; Consume(); return true;
    case 'n': out += '\n'; Consume(); return true;
    case 'r': out += '\r'; Consume(); return true;
    case 't': out += '\t'; Consume(); return true;
    case 'v': out += '\v'; Consume(); return true;
    case '\\': case '"': case '\'': case '`': case '{':
        out += c;
        Consume();
        return true;
    // A backslash before a line break lets a string go on to the next line; without it the callers
    // end the string there.
    case '\n':
        out += '\n';
        Consume();
        return true;
    case '\r':
        // CR LF and a lone CR both become a single '\n', so the value doesn't depend on the file's
        // line endings.
        out += '\n';
        Consume();
        if (Peek() == '\n' && m_at < m_text.size())
            Consume();
        return true;
    // Adds nothing to the string: it skips all white space that follows, newlines included.
    case 'z':
        Consume();
        while (m_at < m_text.size() && IsSpace(m_text[m_at]))
            Consume();
        return true;
    case 'x': {
        Consume();
        // Exactly two hex digits are needed. "\x41" gives 4 * 16 + 1 = 65, the letter A.
        if (!IsHexDigit(Peek()) || !IsHexDigit(Peek(1)) || m_at + 1 >= m_text.size())
            return false;
        out += char(HexValue(Peek()) * 16 + HexValue(Peek(1)));
        Consume();
        Consume();
        return true;
    }
    case 'u': {
        Consume();
        if (Peek() != '{')
            return false;
        Consume();
        unsigned code = 0;
        int digits = 0;
        while (m_at < m_text.size() && IsHexDigit(m_text[m_at])) {
            code = code * 16 + unsigned(HexValue(m_text[m_at]));
            // Checked at each digit, not after the loop, so code can't overflow however many
            // digits follow: it is at most 0x10FFFF before the next multiplication.
            if (code > 0x10FFFF)
                return false;
            ++digits;
            Consume();
        }
        if (digits == 0 || Peek() != '}' || m_at >= m_text.size())
            return false;
        Consume();
        AppendUtf8(out, code);
        return true;
    }
    default:
        break;
    }
    if (IsDigit(c)) {
        unsigned value = 0;
        // Takes at most three digits, so "\0651" is character 65 followed by a plain '1'. "\300"
        // is refused, since 300 doesn't fit a byte.
        for (int i = 0; i < 3 && m_at < m_text.size() && IsDigit(m_text[m_at]); ++i) {
            value = value * 10 + unsigned(m_text[m_at] - '0');
            Consume();
        }
        if (value > 255)
            return false;
        out += char(value);
        return true;
    }
    return false;
}

// Starts at the opening quote, whose kind is remembered so that the other kind can stand inside
// unescaped.
Lexeme Lexer::ReadQuotedString(Position start)
{
    const char quote = Peek();
    Consume();
    m_scratch.clear();
    bool broken = false;
    for (;;) {
        // The line break is left unread, so lexing resumes on the next line and one missing quote
        // doesn't swallow the rest of the script. The lexeme carries no data.
        if (m_at >= m_text.size() || m_text[m_at] == '\n' || m_text[m_at] == '\r') {
            Lexeme lexeme;
            lexeme.type = Lexeme::BrokenString;
            lexeme.location = { start, Here() };
            return lexeme;
        }
        const char c = m_text[m_at];
        if (c == quote) {
            Consume();
            break;
        }
        if (c == '\\') {
            Consume();
            // A bad escape doesn't stop the reading: going on to the closing quote keeps the
            // string's remainder from being lexed as code.
            if (!ReadEscape(m_scratch))
                broken = true;
            continue;
        }
        m_scratch += c;
        Consume();
    }
    Lexeme lexeme;
    lexeme.type = broken ? Lexeme::BrokenString : Lexeme::QuotedString;
    lexeme.location = { start, Here() };
    lexeme.data = m_allocator.Copy(m_scratch);
    return lexeme;
}

// Reads one piece of the string. The caller picks the types: simple when the piece ends at '`',
// begin when it ends at '{'. `a{x}b` becomes InterpStringBegin "a", the name x, then
// InterpStringEnd "b", the last read by a second call made at the '}'.
Lexeme Lexer::ReadInterpolatedString(Position start, Lexeme::Type simple, Lexeme::Type begin)
{
    // After '`' or '}': text up to '{' (an expression follows) or '`' (the string ends).
    m_scratch.clear();
    bool broken = false;
    for (;;) {
        if (m_at >= m_text.size() || m_text[m_at] == '\n' || m_text[m_at] == '\r') {
            Lexeme lexeme;
            lexeme.type = Lexeme::BrokenString;
            lexeme.location = { start, Here() };
            return lexeme;
        }
        const char c = m_text[m_at];
        if (c == '`') {
            Consume();
            Lexeme lexeme;
            lexeme.type = broken ? Lexeme::BrokenString : simple;
            lexeme.location = { start, Here() };
            lexeme.data = m_allocator.Copy(m_scratch);
            return lexeme;
        }
        if (c == '{') {
            Consume();
            // No brace is pushed on this path, so a later '}' won't resume the string.
            if (Peek() == '{' && m_at < m_text.size()) {
                Consume();
                Lexeme lexeme;
                lexeme.type = Lexeme::BrokenInterpDoubleBrace;
                lexeme.location = { start, Here() };
                return lexeme;
            }
            // Marks the brace so that ReadAny, on the matching '}', goes back to reading string
            // text. It is pushed for a broken piece too, which keeps the braces paired.
            m_braces.push_back(BraceKind::InterpolatedString);
            Lexeme lexeme;
            lexeme.type = broken ? Lexeme::BrokenString : begin;
            lexeme.location = { start, Here() };
            lexeme.data = m_allocator.Copy(m_scratch);
            return lexeme;
        }
        if (c == '\\') {
            Consume();
            if (!ReadEscape(m_scratch))
                broken = true;
            continue;
        }
        m_scratch += c;
        Consume();
    }
}

Lexeme Lexer::ReadNumber(Position start)
{
    // Luau's forms: decimal with a fraction and an exponent, 0x hex, 0b binary, with '_'
    // anywhere among the digits. What follows that a number can't hold (a letter, a point)
    // is read into it, so that "1e" or "0x1g" is one malformed number.
    const size_t from = m_at;
    bool malformed = false;
    double value = 0;
    if (Peek() == '0' && (Peek(1) == 'x' || Peek(1) == 'X' || Peek(1) == 'b' || Peek(1) == 'B')) {
        const bool hex = Peek(1) == 'x' || Peek(1) == 'X';
        Consume();
        Consume();
        int digits = 0;
        while (m_at < m_text.size() && (IsHexDigit(m_text[m_at]) || m_text[m_at] == '_' || IsAlpha(m_text[m_at]))) {
            const char c = m_text[m_at];
            if (c != '_') {
                // 99 stands for a letter that is no hex digit; being above both bases, it makes
                // the number malformed. Otherwise each digit extends the value: 0x1F goes 1, then
                // 1 * 16 + 15 = 31. The sum is a double, so a long literal loses precision instead
                // of wrapping.
                const int digit = IsHexDigit(c) ? HexValue(c) : 99;
                if (digit >= (hex ? 16 : 2))
                    malformed = true;
                else
                    value = value * (hex ? 16 : 2) + digit;
                ++digits;
            }
            Consume();
        }
        // Catches a prefix without digits, such as "0x" or "0x_", and a fraction, which these
        // forms don't have.
        if (digits == 0 || Peek() == '.')
            malformed = true;
    } else {
        // Moves past digits and underscores but counts only the digits, so a run of underscores
        // alone counts as empty.
        auto digitsRun = [&] {
            int digits = 0;
            while (m_at < m_text.size() && (IsDigit(m_text[m_at]) || m_text[m_at] == '_')) {
                digits += m_text[m_at] != '_';
                Consume();
            }
            return digits;
        };
        // May be 0 for ".5", where the digit comes after the point; only the sum of both runs must
        // not be zero.
        int digits = digitsRun();
        if (Peek() == '.' && m_at < m_text.size()) {
            Consume();
            digits += digitsRun();
        }
        if (digits == 0)
            malformed = true;
        if (Peek() == 'e' || Peek() == 'E') {
            Consume();
            if (Peek() == '+' || Peek() == '-')
                Consume();
            if (digitsRun() == 0)
                malformed = true;
        }
        // A letter or point right after the number belongs to it: "1.2.3", "3rd".
        while (m_at < m_text.size() && (IsAlpha(m_text[m_at]) || IsDigit(m_text[m_at]) || m_text[m_at] == '.')) {
            // This also makes "1..2" one malformed number: the first point is taken as the
            // fraction's, the second lands here. A concatenation needs a space after the 1.
            malformed = true;
            Consume();
        }
        // strtod needs a NUL-terminated text and doesn't know underscores, so "1_000" is copied as
        // "1000" first. A malformed decimal keeps the value 0.
        if (!malformed) {
            std::string digitsOnly;
            for (size_t i = from; i < m_at; ++i)
                if (m_text[i] != '_')
                    digitsOnly += m_text[i];
            value = std::strtod(digitsOnly.c_str(), nullptr);
        }
    }
    Lexeme lexeme;
    lexeme.type = Lexeme::Number;
    lexeme.location = { start, Here() };
    // A view into the script itself, underscores included, not an arena copy: it is valid only as
    // long as the script's text is.
    lexeme.data = m_text.substr(from, m_at - from);
    lexeme.number = value;
    lexeme.malformed = malformed; // the parser reports it
    return lexeme;
}

// The caller has checked that the first character is a letter or underscore; the loop alone would
// accept a leading digit.
Lexeme Lexer::ReadName(Position start)
{
    const size_t from = m_at;
    while (m_at < m_text.size() && (IsAlpha(m_text[m_at]) || IsDigit(m_text[m_at])))
        ++m_at; // names never hold a newline
    Lexeme lexeme;
    lexeme.name = m_names.Intern(m_text.substr(from, m_at - from));
    // The type comes from the interned name's header, which is how "end" turns into ReservedEnd
    // without a keyword search here.
    lexeme.type = m_names.TypeOf(lexeme.name);
    lexeme.location = { start, Here() };
    return lexeme;
}

// Skips white space, then chooses by the first byte. Except at the end of the text, each call
// consumes at least one byte, so ReadNext's loop must finish.
Lexeme Lexer::ReadAny()
{
    while (m_at < m_text.size() && IsSpace(m_text[m_at]))
        Consume();
    const Position start = Here();
    Lexeme lexeme;
    // Nothing is consumed, so asking again at the end gives Eof again, at the same place.
    if (m_at >= m_text.size()) {
        lexeme.type = Lexeme::Eof;
        lexeme.location = { start, start };
        return lexeme;
    }
    // The caller has already matched all the characters through Peek; this only steps over them
    // and records the place.
    auto symbol = [&](Lexeme::Type type, int length) {
        for (int i = 0; i < length; ++i)
            Consume();
        Lexeme made;
        made.type = type;
        made.location = { start, Here() };
        return made;
    };
    auto single = [&](char c) {
        Consume();
        Lexeme made;
        made.type = Lexeme::Char;
        made.character = c;
        made.location = { start, Here() };
        return made;
    };
    const char c = m_text[m_at];
    switch (c) {
    case '-':
        if (Peek(1) == '-') {
            Consume();
            Consume();
            // "--[[" and "--[==[" open a block comment, while "--[x" has level -1 and falls
            // through to a comment that ends with the line.
            if (Peek() == '[' && m_at < m_text.size()) {
                const int level = LongBracketLevel();
                if (level >= 0) {
                    std::string_view content;
                    const bool closed = ReadLongBracket(level, content);
                    lexeme.type = closed ? Lexeme::BlockComment : Lexeme::BrokenComment;
                    lexeme.location = { start, Here() };
                    return lexeme;
                }
            }
            while (m_at < m_text.size() && m_text[m_at] != '\n')
                ++m_at;
            lexeme.type = Lexeme::Comment;
            lexeme.location = { start, Here() };
            return lexeme;
        }
        if (Peek(1) == '>')
            return symbol(Lexeme::SkinnyArrow, 2);
        if (Peek(1) == '=')
            return symbol(Lexeme::SubAssign, 2);
        return single(c);
    case '[': {
        // An index such as t[1] gives -1 and a plain '['. Two brackets in a row are a string
        // wherever they stand, so t[[1]] is t followed by the string "1".
        const int level = LongBracketLevel();
        if (level < 0)
            return single(c);
        std::string_view content;
        const bool closed = ReadLongBracket(level, content);
        lexeme.type = closed ? Lexeme::RawString : Lexeme::BrokenString;
        lexeme.location = { start, Here() };
        lexeme.data = m_allocator.Copy(content);
        return lexeme;
    }
    case '=':
        return Peek(1) == '=' ? symbol(Lexeme::Equal, 2) : single(c);
    case '<':
        return Peek(1) == '=' ? symbol(Lexeme::LessEqual, 2) : single(c);
    case '>':
        return Peek(1) == '=' ? symbol(Lexeme::GreaterEqual, 2) : single(c);
    case '~':
        return Peek(1) == '=' ? symbol(Lexeme::NotEqual, 2) : single(c);
    case '"':
    case '\'':
        return ReadQuotedString(start);
    case '`':
        Consume();
        return ReadInterpolatedString(start, Lexeme::InterpStringSimple, Lexeme::InterpStringBegin);
    case '.':
        // The three-character forms are tried before "..", or "..." and "..=" would be split in
        // two.
        if (Peek(1) == '.') {
            if (Peek(2) == '.')
                return symbol(Lexeme::Dot3, 3);
            if (Peek(2) == '=')
                return symbol(Lexeme::ConcatAssign, 3);
            return symbol(Lexeme::Dot2, 2);
        }
        // A point directly before a digit starts a number, so ".5" is one lexeme.
        if (IsDigit(Peek(1)))
            return ReadNumber(start);
        return single(c);
    case '+':
        return Peek(1) == '=' ? symbol(Lexeme::AddAssign, 2) : single(c);
    case '/':
        if (Peek(1) == '/')
            return Peek(2) == '=' ? symbol(Lexeme::FloorDivAssign, 3) : symbol(Lexeme::FloorDiv, 2);
        return Peek(1) == '=' ? symbol(Lexeme::DivAssign, 2) : single(c);
    case '*':
        return Peek(1) == '=' ? symbol(Lexeme::MulAssign, 2) : single(c);
    case '%':
        return Peek(1) == '=' ? symbol(Lexeme::ModAssign, 2) : single(c);
    case '^':
        return Peek(1) == '=' ? symbol(Lexeme::PowAssign, 2) : single(c);
    case ':':
        return Peek(1) == ':' ? symbol(Lexeme::DoubleColon, 2) : single(c);
    case '{':
        // Ordinary braces are tracked as well, so that a table inside an interpolated expression
        // doesn't end it: in `{ {1} }` the first '}' removes the Normal entry and only the second
        // resumes the string.
        m_braces.push_back(BraceKind::Normal);
        return single(c);
    case '}':
        if (!m_braces.empty() && m_braces.back() == BraceKind::InterpolatedString) {
            m_braces.pop_back();
            Consume();
            return ReadInterpolatedString(start, Lexeme::InterpStringEnd, Lexeme::InterpStringMid);
        }
        // A '}' with no opening brace is still returned as a symbol; the check is needed because
        // pop_back on an empty vector is undefined.
        if (!m_braces.empty())
            m_braces.pop_back();
        return single(c);
    case '@': {
        Consume();
        if (!IsAlpha(Peek())) {
            lexeme.type = Lexeme::Char;
            lexeme.character = '@';
            lexeme.location = { start, Here() };
            return lexeme;
        }
        Lexeme name = ReadName(Here());
        // Replaces whatever type ReadName found, so a reserved word after '@' is an attribute too.
        // The location is then widened to take in the '@'.
        name.type = Lexeme::Attribute;
        name.location.begin = start;
        return name;
    }
    default:
        break;
    }
    if (IsDigit(c))
        return ReadNumber(start);
    if (IsAlpha(c))
        return ReadName(start);
    if (static_cast<unsigned char>(c) >= 0x80) {
        // A character beyond ASCII only stands in strings and comments.
        Consume();
        // Bytes of the form 10xxxxxx continue a UTF-8 character. Taking them along gives one error
        // per character: the bytes C3 A9 make a single BrokenUnicode.
        while (m_at < m_text.size() && (static_cast<unsigned char>(m_text[m_at]) & 0xC0) == 0x80)
            Consume();
        lexeme.type = Lexeme::BrokenUnicode;
        lexeme.location = { start, Here() };
        return lexeme;
    }
    // Any other byte, a NUL inside the text included, becomes a Char lexeme, which leaves it to
    // the parser to accept or refuse it.
    return single(c);
}

}
