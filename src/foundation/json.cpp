// The JSON value, its reader and its writers.
//
// Index
//   [SECTION] Copying, moving and destroying without recursion
//   [SECTION] Makers and building
//   [SECTION] Lookups and number reading
//   [SECTION] Writers
//   [SECTION] Reader
//
// The reader recurses, once per nesting level, and stops at 200 levels. Everything else walks
// trees with an explicit stack, because values built by code have no depth limit and a chain a
// hundred thousand levels deep must not overflow the thread's stack when copied, written or
// destroyed.
#include "foundation/json.h"

#include "foundation/hex.h"
#include "foundation/text.h"

#include <algorithm>
#include <charconv> // to_chars, from_chars: no locale
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <locale.h> // newlocale, strtod_l
#include <utility>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qm::json {

namespace {

// Where the first byte from `at` on is a quotation mark, a backslash or, when `controls`, a
// control character (below 0x20); text.size() when there is none. Both the reader and the
// writers spend most of a large document in the plain runs of long strings, so these are
// looked at sixteen or eight bytes at a time: each test below is nonzero exactly when one of
// the bytes matches, and a word of eight that has one is looked at byte by byte.
template <bool controls>
size_t NextSpecial(std::string_view text, size_t at)
{
    constexpr std::uint64_t ones = 0x0101010101010101ull;
    constexpr std::uint64_t highs = 0x8080808080808080ull;
    const char* data = text.data();
    const size_t size = text.size();
#if defined(__SSE2__)
    // Sixteen at a time where the processor has it (every x86-64 does).
    const __m128i quotes = _mm_set1_epi8('"');
    const __m128i backslashes = _mm_set1_epi8('\\');
    const __m128i lastControl = _mm_set1_epi8(0x1f);
    while (size - at >= 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at));
        __m128i found = _mm_or_si128(_mm_cmpeq_epi8(bytes, quotes), _mm_cmpeq_epi8(bytes, backslashes));
        if constexpr (controls)
            found = _mm_or_si128(found, _mm_cmpeq_epi8(_mm_min_epu8(bytes, lastControl), bytes));
        if (const int mask = _mm_movemask_epi8(found))
            return at + static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
        at += 16;
    }
#endif
    while (size - at >= 8) {
        std::uint64_t word;
        std::memcpy(&word, data + at, 8);
        const std::uint64_t quote = word ^ (ones * '"');
        const std::uint64_t backslash = word ^ (ones * '\\');
        std::uint64_t found = ((quote - ones) & ~quote) | ((backslash - ones) & ~backslash);
        if constexpr (controls)
            found |= (word - ones * 0x20) & ~word;
        if (found & highs)
            break;
        at += 8;
    }
    for (; at < size; ++at) {
        const unsigned char c = static_cast<unsigned char>(data[at]);
        if (c == '"' || c == '\\' || (controls && c < 0x20))
            return at;
    }
    return size;
}

bool HasChildren(const Value& value)
{
    return !value.items.empty() || !value.values.empty();
}

// The number of members an object writes; `keys` and `values` should be the same length, but a
// caller may have broken that, and then only whole pairs are written.
size_t MemberCount(const Value& value)
{
    return std::min(value.keys.size(), value.values.size());
}

// The C locale, made once: reading numbers must not depend on the global or thread locale.
locale_t CLocale()
{
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", locale_t(0));
    return locale;
}

}

// [SECTION] Copying, moving and destroying without recursion

Value::Value(const Value& other)
    : kind(other.kind)
    , text(other.text)
    , keys(other.keys)
{
    if (!HasChildren(other))
        return;
    // Each pair is a source whose children are still to be copied into its copy. A copy's
    // lists are sized before any of their elements is pushed, so the pointers stay valid.
    std::vector<std::pair<const Value*, Value*>> pending { { &other, this } };
    auto copyList = [&](const std::vector<Value>& from, std::vector<Value>& to) {
        to.resize(from.size());
        for (size_t i = 0; i < from.size(); ++i) {
            to[i].kind = from[i].kind;
            to[i].text = from[i].text;
            to[i].keys = from[i].keys;
            if (HasChildren(from[i]))
                pending.emplace_back(&from[i], &to[i]);
        }
    };
    while (!pending.empty()) {
        auto [from, to] = pending.back();
        pending.pop_back();
        copyList(from->items, to->items);
        copyList(from->values, to->values);
    }
}

Value::Value(Value&& other) noexcept
    : kind(other.kind)
    , text(std::move(other.text))
    , items(std::move(other.items))
    , keys(std::move(other.keys))
    , values(std::move(other.values))
{
    other.kind = KindNull;
    other.text.clear();
}

Value& Value::operator=(const Value& other)
{
    if (this != &other)
        *this = Value(other);
    return *this;
}

Value& Value::operator=(Value&& other) noexcept
{
    if (this == &other)
        return *this;
    // `other` may live inside this value (v = std::move(v.items[0])): take it out first, and
    // only then let go of what this value held.
    Value taken(std::move(other));
    std::swap(kind, taken.kind);
    text.swap(taken.text);
    items.swap(taken.items);
    keys.swap(taken.keys);
    values.swap(taken.values);
    return *this;
}

Value::~Value()
{
    // Children without children of their own go with the member lists; that is the common case,
    // and it needs nothing more.
    auto isDeep = [](const std::vector<Value>& list) {
        return std::any_of(list.begin(), list.end(), HasChildren);
    };
    if (!isDeep(items) && !isDeep(values))
        return;
    // Otherwise take the lists apart from a stack of their own: every list taken out has the
    // lists of its elements taken out in turn before it is destroyed, so each element meets
    // its destructor with empty lists and no destructor goes more than one level down.
    std::vector<std::vector<Value>> pending;
    auto takeLists = [&](Value& value) {
        if (!value.items.empty())
            pending.push_back(std::move(value.items));
        if (!value.values.empty())
            pending.push_back(std::move(value.values));
    };
    takeLists(*this);
    while (!pending.empty()) {
        std::vector<Value> list = std::move(pending.back());
        pending.pop_back();
        for (auto& child : list)
            if (HasChildren(child))
                takeLists(child);
    }
}

// [SECTION] Makers and building

Value Value::MakeObject()
{
    Value value;
    value.kind = KindObject;
    return value;
}

Value Value::MakeArray()
{
    Value value;
    value.kind = KindArray;
    return value;
}

Value Value::MakeString(std::string text)
{
    Value value;
    value.kind = KindString;
    value.text = std::move(text);
    return value;
}

Value Value::MakeInteger(int64_t number)
{
    char buffer[24];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, number);
    Value value;
    value.kind = KindNumber;
    value.text.assign(buffer, result.ptr);
    return value;
}

Value Value::MakeNumber(double number)
{
    // NOTE: "nan" or "inf" would make text that no JSON reader accepts, the program's own
    // included; null is what JSON writers conventionally put in their place.
    if (!std::isfinite(number))
        return Value();
    // Whole numbers print as integers; the range check comes first because converting a double
    // beyond the range of int64_t is undefined.
    if (number > -1e15 && number < 1e15 && double(int64_t(number)) == number)
        return MakeInteger(int64_t(number));
    // "%.15g", then 16 and 17 digits, keeping the first that reads back equal; 17 always does.
    char buffer[40];
    std::to_chars_result result {};
    for (int precision = 15; precision <= 17; ++precision) {
        result = std::to_chars(buffer, buffer + sizeof buffer, number, std::chars_format::general, precision);
        double back = 0;
        std::from_chars(buffer, result.ptr, back);
        if (back == number)
            break;
    }
    Value value;
    value.kind = KindNumber;
    value.text.assign(buffer, result.ptr);
    return value;
}

const Value& Value::Null()
{
    static const Value null;
    return null;
}

Value& Value::Append(Value value) &
{
    items.push_back(std::move(value));
    return *this;
}

Value&& Value::Append(Value value) &&
{
    items.push_back(std::move(value));
    return std::move(*this);
}

Value&& Value::Set(std::string key, Value value) &&
{
    Set(std::move(key), std::move(value));
    return std::move(*this);
}

Value& Value::Set(std::string key, Value value) &
{
    if (kind != KindObject) {
        // Assigning a fresh object also frees a deep old tree without recursion.
        *this = MakeObject();
    }
    if (Value* member = FindExact(key)) {
        *member = std::move(value);
        return *this;
    }
    // Repair a broken pairing first, so that the new key and value belong together.
    keys.resize(MemberCount(*this));
    values.resize(keys.size());
    keys.push_back(std::move(key));
    values.push_back(std::move(value));
    return *this;
}

// [SECTION] Lookups and number reading

namespace {

bool EqualIgnoringAsciiCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        unsigned char x = a[i];
        unsigned char y = b[i];
        if (x == y)
            continue;
        if (x >= 'A' && x <= 'Z')
            x += 'a' - 'A';
        if (y >= 'A' && y <= 'Z')
            y += 'a' - 'A';
        if (x != y)
            return false;
    }
    return true;
}

template <typename V, typename Equal>
V* FindMember(V& object, std::string_view key, Equal equal)
{
    if (object.kind != KindObject)
        return nullptr;
    size_t count = MemberCount(object);
    for (size_t i = 0; i < count; ++i)
        if (equal(object.keys[i], key))
            return &object.values[i];
    return nullptr;
}

bool EqualBytes(std::string_view a, std::string_view b)
{
    return a == b;
}

}

const Value* Value::Find(std::string_view key) const
{
    return FindMember(*this, key, EqualIgnoringAsciiCase);
}

Value* Value::Find(std::string_view key)
{
    return FindMember(*this, key, EqualIgnoringAsciiCase);
}

const Value* Value::FindExact(std::string_view key) const
{
    return FindMember(*this, key, EqualBytes);
}

Value* Value::FindExact(std::string_view key)
{
    return FindMember(*this, key, EqualBytes);
}

const Value& Value::Get(std::string_view key) const
{
    const Value* member = Find(key);
    return member ? *member : Null();
}

bool Value::Has(std::string_view key) const
{
    return Find(key) != nullptr;
}

int64_t Value::GetInt(std::string_view key, int64_t fallback) const
{
    std::string memberText = GetCopy(*this, key);
    std::string_view digits = memberText;
    size_t i = 0;
    while (i < digits.size() && digits[i] == ' ')
        ++i;
    bool negative = false;
    if (i < digits.size() && (digits[i] == '-' || digits[i] == '+'))
        negative = digits[i++] == '-';
    if (i >= digits.size() || digits[i] < '0' || digits[i] > '9')
        return fallback;
    // Unsigned arithmetic wraps modulo 2^64 by definition; signed overflow would be undefined.
    uint64_t total = 0;
    for (; i < digits.size() && digits[i] >= '0' && digits[i] <= '9'; ++i)
        total = total * 10 + uint64_t(digits[i] - '0');
    if (negative)
        total = 0 - total;
    return int64_t(total);
}

double Value::NumberOr(std::string_view key, double fallback) const
{
    const Value* member = Find(key);
    if (!member || member->kind == KindNull)
        return fallback;
    std::string memberText = member->Text();
    return strtod_l(memberText.c_str(), nullptr, CLocale());
}

std::string GetCopy(const Value& value, std::string_view key)
{
    const Value* member = value.Find(key);
    return member ? member->Text() : std::string();
}

std::string Value::Text() const
{
    switch (kind) {
    case KindBool:
    case KindNumber:
    case KindString:
        return text;
    case KindArray:
    case KindObject:
        return Dump(*this);
    default:
        return {};
    }
}

// [SECTION] Writers
//
// Both writers walk the tree twice through one template: first with a sink that only counts
// bytes, then with one that appends to the output reserved to that size. A large document
// then costs one allocation and no copying as the text grows, which is most of the time
// saved; counting costs far less than writing.

namespace {

// Adds up the length of what would be written.
struct CountingSink {
    size_t size = 0;
    void Put(char) { ++size; }
    void Put(std::string_view bytes) { size += bytes.size(); }
    void PutBlanks(size_t count) { size += count; }
};

struct AppendingSink {
    std::string& out;
    void Put(char c) { out += c; }
    void Put(std::string_view bytes) { out.append(bytes.data(), bytes.size()); }
    void PutBlanks(size_t count) { out.append(count, ' '); }
};

template <typename Sink>
void PutQuoted(Sink& sink, std::string_view text)
{
    static const char hex[] = "0123456789abcdef";
    sink.Put('"');
    size_t plain = 0; // start of the run of bytes that need no escape
    for (size_t i = NextSpecial<true>(text, 0); i < text.size(); i = NextSpecial<true>(text, plain)) {
        unsigned char c = text[i];
        sink.Put(text.substr(plain, i - plain));
        plain = i + 1;
        switch (c) {
        case '"':
            sink.Put("\\\"");
            break;
        case '\\':
            sink.Put("\\\\");
            break;
        case '\n':
            sink.Put("\\n");
            break;
        case '\r':
            sink.Put("\\r");
            break;
        case '\t':
            sink.Put("\\t");
            break;
        default: {
            const char escape[6] = { '\\', 'u', '0', '0', hex[c >> 4], hex[c & 15] };
            sink.Put(std::string_view(escape, sizeof escape));
        }
        }
    }
    sink.Put(text.substr(plain));
    sink.Put('"');
}

bool IsOpenContainer(const Value& value)
{
    return (value.kind == KindArray && !value.items.empty()) || (value.kind == KindObject && MemberCount(value) > 0);
}

// A scalar, an empty array or object, or a value of no known kind (written as null).
template <typename Sink>
void PutLeaf(Sink& sink, const Value& value)
{
    switch (value.kind) {
    case KindBool:
        sink.Put(value.text == "true" ? "true" : "false");
        return;
    case KindNumber:
        if (value.text.empty())
            sink.Put('0');
        else
            sink.Put(value.text);
        return;
    case KindString:
        PutQuoted(sink, value.text);
        return;
    case KindArray:
        sink.Put("[]");
        return;
    case KindObject:
        sink.Put("{}");
        return;
    default:
        sink.Put("null");
    }
}

// One open array or object on a writer's stack, and how many of its children are written.
struct Frame {
    const Value* container;
    size_t next;
};

size_t ChildCount(const Value& container)
{
    return container.kind == KindArray ? container.items.size() : MemberCount(container);
}

const Value& Child(const Value& container, size_t i)
{
    return container.kind == KindArray ? container.items[i] : container.values[i];
}

// Both writers: `pretty` adds line feeds and two blanks of indent a level, counted from `depth`.
// `stack` is only scratch space, kept between the two passes.
template <typename Sink>
void Put(Sink& sink, const Value& root, bool pretty, int depth, std::vector<Frame>& stack)
{
    if (!IsOpenContainer(root)) {
        PutLeaf(sink, root);
        return;
    }
    size_t baseIndent = size_t(std::max(depth, 0)) * 2;
    stack.clear();
    const Value* value = &root;
    while (value) {
        if (IsOpenContainer(*value)) {
            sink.Put(value->kind == KindArray ? '[' : '{');
            if (pretty)
                sink.Put('\n');
            stack.push_back({ value, 0 });
        } else {
            PutLeaf(sink, *value);
        }
        // Close what is finished, then go on with the next child of the innermost open container.
        value = nullptr;
        while (!stack.empty()) {
            Frame& frame = stack.back();
            const Value& container = *frame.container;
            size_t indent = baseIndent + stack.size() * 2;
            if (frame.next < ChildCount(container)) {
                if (frame.next > 0)
                    sink.Put(pretty ? ",\n" : ",");
                if (pretty)
                    sink.PutBlanks(indent);
                if (container.kind == KindObject) {
                    PutQuoted(sink, container.keys[frame.next]);
                    sink.Put(pretty ? ": " : ":");
                }
                value = &Child(container, frame.next++);
                break;
            }
            if (pretty) {
                sink.Put('\n');
                sink.PutBlanks(indent - 2);
            }
            sink.Put(container.kind == KindArray ? ']' : '}');
            stack.pop_back();
        }
    }
}

void Write(std::string& out, const Value& root, bool pretty, int depth)
{
    if (!IsOpenContainer(root)) {
        AppendingSink sink { out };
        PutLeaf(sink, root);
        return;
    }
    std::vector<Frame> stack;
    CountingSink counter;
    Put(counter, root, pretty, depth, stack);
    // Grow by at least half again, so that a caller appending many values in turn doesn't
    // reallocate for every one of them.
    size_t needed = out.size() + counter.size;
    if (needed > out.capacity())
        out.reserve(std::max(needed, out.capacity() + out.capacity() / 2));
    AppendingSink sink { out };
    Put(sink, root, pretty, depth, stack);
}

}

void Value::WriteTo(std::string& out, const Value& value)
{
    Write(out, value, false, 0);
}

std::string Value::Dump(const Value& value)
{
    std::string out;
    Write(out, value, false, 0);
    return out;
}

void Value::WritePretty(std::string& out, const Value& value, int depth)
{
    Write(out, value, true, depth);
}

std::string Quote(std::string_view text)
{
    std::string out;
    out.reserve(text.size() + 2);
    AppendingSink sink { out };
    PutQuoted(sink, text);
    return out;
}

void AppendQuoted(std::string& out, std::string_view text)
{
    if (out.size() + text.size() + 2 > out.capacity())
        out.reserve(std::max(out.size() + text.size() + 2, out.capacity() + out.capacity() / 2));
    AppendingSink sink { out };
    PutQuoted(sink, text);
}

size_t QuotedSize(std::string_view text)
{
    CountingSink counter;
    PutQuoted(counter, text);
    return counter.size;
}

// [SECTION] Reader

namespace {

constexpr int kMaxDepth = 200;

class Reader {
public:
    explicit Reader(std::string_view text)
        : m_text(text)
    {
        if (text.size() > 2 && text.substr(0, 3) == "\xEF\xBB\xBF")
            m_pos = 3;
    }

    bool ReadDocument(Value& out)
    {
        if (!ReadValue(out))
            return false;
        SkipWhiteSpace();
        if (m_pos < m_text.size())
            return Fail("text after the end");
        return true;
    }

    // The members of the object `text` is, each value as its own JSON text, every value
    // checked as ReadValue would read it but nothing built.
    bool ReadRawMembers(std::vector<RawMember>& out)
    {
        return ReadRawList('{', '}', [&] {
            SkipWhiteSpace();
            if (AtEnd() || Peek() != '"')
                return Fail("expected a key");
            ++m_pos;
            RawMember& member = out.emplace_back();
            if (!ReadString(&member.key))
                return false;
            SkipWhiteSpace();
            if (AtEnd() || Peek() != ':')
                return Fail("expected ':'");
            ++m_pos;
            return SkipValueInto(member.value);
        });
    }

    // The elements of the array `text` is, as ReadRawMembers reads an object's values.
    bool ReadRawItems(std::vector<std::string_view>& out)
    {
        return ReadRawList('[', ']', [&] { return SkipValueInto(out.emplace_back()); });
    }

    const char* Error() const { return m_error; }
    size_t Position() const { return m_pos; }

private:
    // The whole text as one object or array (`open` and `close` its brackets), each entry
    // read by `entry`.
    template <typename Entry>
    bool ReadRawList(char open, char close, Entry&& entry)
    {
        SkipWhiteSpace();
        if (AtEnd() || Peek() != open)
            return Fail(open == '{' ? "expected an object" : "expected an array");
        ++m_depth;
        ++m_pos;
        SkipWhiteSpace();
        if (AtEnd() || Peek() != close) {
            for (;;) {
                if (!entry())
                    return false;
                SkipWhiteSpace();
                if (!AtEnd() && Peek() == ',') {
                    ++m_pos;
                    continue;
                }
                if (!AtEnd() && Peek() == close)
                    break;
                return Fail(open == '{' ? "expected ',' or '}'" : "expected ',' or ']'");
            }
        }
        ++m_pos;
        SkipWhiteSpace();
        if (m_pos < m_text.size())
            return Fail("text after the end");
        return true;
    }

    // SkipValue, with the value's text (without the blanks before it) put in `text`.
    bool SkipValueInto(std::string_view& text)
    {
        SkipWhiteSpace();
        const size_t start = m_pos;
        if (!SkipValue())
            return false;
        text = m_text.substr(start, m_pos - start);
        return true;
    }

    // Past one value, checked as ReadValue reads it (the same errors at the same places),
    // without building it.
    bool SkipValue()
    {
        if (++m_depth > kMaxDepth)
            return Fail("nested too deeply");
        SkipWhiteSpace();
        if (AtEnd())
            return Fail("unexpected end");
        const char c = Peek();
        if (c == '{' || c == '[') {
            const char close = c == '{' ? '}' : ']';
            ++m_pos;
            SkipWhiteSpace();
            if (!AtEnd() && Peek() == close) {
                ++m_pos;
            } else {
                for (;;) {
                    if (c == '{') {
                        SkipWhiteSpace();
                        if (AtEnd() || Peek() != '"')
                            return Fail("expected a key");
                        ++m_pos;
                        if (!ReadString(nullptr))
                            return false;
                        SkipWhiteSpace();
                        if (AtEnd() || Peek() != ':')
                            return Fail("expected ':'");
                        ++m_pos;
                    }
                    if (!SkipValue())
                        return false;
                    SkipWhiteSpace();
                    if (!AtEnd() && Peek() == ',') {
                        ++m_pos;
                        continue;
                    }
                    if (!AtEnd() && Peek() == close) {
                        ++m_pos;
                        break;
                    }
                    return Fail(c == '{' ? "expected ',' or '}'" : "expected ',' or ']'");
                }
            }
        } else if (c == '"') {
            ++m_pos;
            if (!ReadString(nullptr))
                return false;
        } else if (Remains("true") || Remains("null")) {
            m_pos += 4;
        } else if (Remains("false")) {
            m_pos += 5;
        } else if (c == '-' || (c >= '0' && c <= '9')) {
            ++m_pos;
            while (m_pos < m_text.size() && IsNumberByte(m_text[m_pos]))
                ++m_pos;
        } else {
            return Fail("unexpected character");
        }
        --m_depth;
        return true;
    }


    bool Fail(const char* message)
    {
        if (!m_error)
            m_error = message;
        return false;
    }

    bool AtEnd() const { return m_pos >= m_text.size(); }
    char Peek() const { return m_text[m_pos]; }

    void SkipWhiteSpace()
    {
        while (m_pos < m_text.size()) {
            char c = m_text[m_pos];
            if (c != ' ' && c != '\t' && c != '\r' && c != '\n')
                return;
            ++m_pos;
        }
    }

    bool Remains(std::string_view word) const
    {
        return m_text.size() - m_pos >= word.size() && m_text.compare(m_pos, word.size(), word) == 0;
    }

    static bool IsNumberByte(char c)
    {
        return (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.' || c == 'e' || c == 'E';
    }

    bool ReadValue(Value& out)
    {
        // A scalar counts like a container, so the outermost value is depth 1.
        if (++m_depth > kMaxDepth)
            return Fail("nested too deeply");
        SkipWhiteSpace();
        if (AtEnd())
            return Fail("unexpected end");
        char c = Peek();
        bool ok = true;
        if (c == '{') {
            ok = ReadObject(out);
        } else if (c == '[') {
            ok = ReadArray(out);
        } else if (c == '"') {
            ++m_pos;
            out.kind = KindString;
            ok = ReadString(&out.text);
        } else if (Remains("true")) {
            out.kind = KindBool;
            out.text = "true";
            m_pos += 4;
        } else if (Remains("false")) {
            out.kind = KindBool;
            out.text = "false";
            m_pos += 5;
        } else if (Remains("null")) {
            m_pos += 4;
        } else if (c == '-' || (c >= '0' && c <= '9')) {
            // The number's form isn't checked: its text travels as it came.
            size_t start = m_pos++;
            while (m_pos < m_text.size() && IsNumberByte(m_text[m_pos]))
                ++m_pos;
            out.kind = KindNumber;
            out.text.assign(m_text.data() + start, m_pos - start);
        } else {
            return Fail("unexpected character");
        }
        if (!ok)
            return false;
        --m_depth;
        return true;
    }

    bool ReadObject(Value& out)
    {
        out.kind = KindObject;
        ++m_pos;
        SkipWhiteSpace();
        if (!AtEnd() && Peek() == '}') {
            ++m_pos;
            return true;
        }
        for (;;) {
            SkipWhiteSpace();
            if (AtEnd() || Peek() != '"')
                return Fail("expected a key");
            ++m_pos;
            out.keys.emplace_back();
            if (!ReadString(&out.keys.back()))
                return false;
            SkipWhiteSpace();
            if (AtEnd() || Peek() != ':')
                return Fail("expected ':'");
            ++m_pos;
            out.values.emplace_back();
            if (!ReadValue(out.values.back()))
                return false;
            SkipWhiteSpace();
            if (!AtEnd() && Peek() == ',') {
                ++m_pos;
                continue;
            }
            if (!AtEnd() && Peek() == '}') {
                ++m_pos;
                return true;
            }
            return Fail("expected ',' or '}'");
        }
    }

    bool ReadArray(Value& out)
    {
        out.kind = KindArray;
        ++m_pos;
        SkipWhiteSpace();
        if (!AtEnd() && Peek() == ']') {
            ++m_pos;
            return true;
        }
        for (;;) {
            out.items.emplace_back();
            if (!ReadValue(out.items.back()))
                return false;
            SkipWhiteSpace();
            if (!AtEnd() && Peek() == ',') {
                ++m_pos;
                continue;
            }
            if (!AtEnd() && Peek() == ']') {
                ++m_pos;
                return true;
            }
            return Fail("expected ',' or ']'");
        }
    }

    // Four hex digits from `at`, or -1 when one isn't a hex digit (the caller checked the length).
    int CodeUnitAt(size_t at) const
    {
        int unit = 0;
        for (size_t i = 0; i < 4; ++i) {
            int digit = HexDigitValue(m_text[at + i]);
            if (digit < 0)
                return -1;
            unit = unit * 16 + digit;
        }
        return unit;
    }

    // After the opening quotation mark; ends after the closing one. Without `out`, the string
    // is only checked.
    bool ReadString(std::string* out)
    {
        for (;;) {
            // Copy the run up to the next quotation mark or backslash in one piece.
            size_t start = m_pos;
            m_pos = NextSpecial<false>(m_text, m_pos);
            if (out)
                out->append(m_text.data() + start, m_pos - start);
            if (AtEnd())
                return Fail("unterminated string");
            if (Peek() == '"') {
                ++m_pos;
                return true;
            }
            ++m_pos; // the backslash
            if (AtEnd())
                return Fail("unterminated string");
            char letter = m_text[m_pos++];
            switch (letter) {
            case '"':
            case '\\':
            case '/':
                break;
            case 'b':
                letter = '\b';
                break;
            case 'f':
                letter = '\f';
                break;
            case 'n':
                letter = '\n';
                break;
            case 'r':
                letter = '\r';
                break;
            case 't':
                letter = '\t';
                break;
            case 'u':
                if (!ReadUnicodeEscape(out))
                    return false;
                continue;
            default:
                return Fail("bad escape");
            }
            if (out)
                *out += letter;
        }
    }

    // After "\u".
    bool ReadUnicodeEscape(std::string* out)
    {
        if (m_text.size() - m_pos < 4)
            return Fail("short \\u escape");
        uint32_t unit = 0;
        for (int i = 0; i < 4; ++i) {
            int digit = HexDigitValue(m_text[m_pos++]);
            if (digit < 0)
                return Fail("bad \\u escape");
            unit = unit * 16 + uint32_t(digit);
        }
        // A high surrogate joins with a low one written just after it; anything else after it
        // is read on its own, and the high unit stands alone.
        if (unit >= 0xD800 && unit <= 0xDBFF && m_text.size() - m_pos >= 6 && m_text[m_pos] == '\\'
            && m_text[m_pos + 1] == 'u') {
            int low = CodeUnitAt(m_pos + 2);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                unit = 0x10000 + ((unit & 0x3FF) << 10) + (uint32_t(low) & 0x3FF);
                m_pos += 6;
            }
        }
        if (out)
            AppendUtf8(*out, unit);
        return true;
    }

    std::string_view m_text;
    size_t m_pos = 0;
    int m_depth = 0;
    const char* m_error = nullptr;
};

}

bool ReadMembers(std::string_view text, std::vector<RawMember>& out)
{
    out.clear();
    Reader reader(text);
    return reader.ReadRawMembers(out);
}

bool ReadItems(std::string_view text, std::vector<std::string_view>& out)
{
    out.clear();
    Reader reader(text);
    return reader.ReadRawItems(out);
}

const RawMember* FindRawMember(const std::vector<RawMember>& members, std::string_view key)
{
    for (const RawMember& member : members) {
        if (EqualIgnoringAsciiCase(member.key, key))
            return &member;
    }
    return nullptr;
}

bool Parse(std::string_view text, Value& out, std::string* error, size_t* position)
{
    // Read into a fresh value and hand it over at the end: `text` may be a string held inside
    // `out` itself.
    Value result;
    Reader reader(text);
    bool ok = reader.ReadDocument(result);
    out = std::move(result);
    if (ok)
        return true;
    size_t at = std::min(reader.Position(), text.size());
    if (error) {
        char digits[24];
        auto result = std::to_chars(digits, digits + sizeof digits, at);
        *error = std::string(reader.Error()) + " at character " + std::string(digits, result.ptr);
    }
    if (position)
        *position = at;
    return false;
}

}
