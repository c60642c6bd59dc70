#pragma once
// The JSON value every part of the program reads and writes JSON through, its reader and its
// compact and indented writers. Pure logic: no locale, no I/O.
//
// Scalars keep the text they had (a number's digits exactly as written, a bool's "true" or
// "false", a string's characters after its escapes are resolved, in UTF-8), so numbers travel
// through the program without loss or reformatting. Object members keep the order in which
// they came, may repeat a key, and are found without regard to ASCII case.

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qm::json {

// The values of `Value::kind`.
enum Kind : int32_t {
    KindNull = 0,
    KindBool = 1,
    KindNumber = 2,
    KindString = 3,
    KindArray = 4,
    KindObject = 5,
};

/// A JSON value: a plain record that owns its children. Copying copies the whole tree; moving
/// leaves the source null with empty text and lists. Neither copying nor destroying recurses,
/// so a value nested however deeply (built by hand; the reader stops at 200) is safe.
struct Value {
    int32_t kind = KindNull;   // a `Kind`
    std::string text;          // bool: "true"/"false"; number: as written; string: UTF-8; else empty
    std::vector<Value> items;  // the elements of an array, in order
    std::vector<std::string> keys; // the member names of an object, in the order they were added
    std::vector<Value> values; // the member values, parallel to `keys`

    Value() = default;
    // A bool. Only a real bool converts, so a pointer or a number never turns into one.
    template <std::same_as<bool> B>
    Value(B flag)
        : kind(KindBool)
        , text(flag ? "true" : "false")
    {
    }
    Value(const Value& other);
    Value(Value&& other) noexcept;
    Value& operator=(const Value& other);
    Value& operator=(Value&& other) noexcept; // assigning a value to itself changes nothing
    ~Value();

    static Value MakeObject();
    static Value MakeArray();
    static Value MakeString(std::string text);
    // The decimal digits, "-" before a negative value.
    static Value MakeInteger(int64_t number);
    // A whole number strictly between -1e15 and 1e15 as its digits, else the shortest "%.15g",
    // "%.16g" or "%.17g" text that reads back equal. NaN and the infinities have no JSON
    // number, so they make a null value: what is written reads back as what was made.
    static Value MakeNumber(double number);

    /// The shared null value that lookups of a missing member return; never changed.
    static const Value& Null();

    // Adds `value` at the end of `items` whatever the kind; returns this value (as an rvalue
    // when called on one, so that `MakeArray().Append(a).Append(b)` builds without copying).
    Value& Append(Value value) &;
    Value&& Append(Value value) &&;
    // Makes this value an object when it isn't one (dropping what it held), then replaces the
    // value of the first member whose key has exactly these bytes, or adds the member at the
    // end; returns this value.
    Value& Set(std::string key, Value value) &;
    Value&& Set(std::string key, Value value) &&;

    // The first member whose key equals `key` with ASCII letters compared without regard to
    // case; null when absent or when this isn't an object.
    const Value* Find(std::string_view key) const;
    Value* Find(std::string_view key);
    // The first member whose key has exactly these bytes.
    const Value* FindExact(std::string_view key) const;
    Value* FindExact(std::string_view key);
    // The member `Find` finds, or `Null()`.
    const Value& Get(std::string_view key) const;
    bool Has(std::string_view key) const;
    // The member's text read as a whole number: blanks skipped, an optional sign, then the
    // leading digits (wrapping modulo 2^64 when too long); `fallback` when absent or when no
    // digit follows the sign. So "12.7" reads 12 and "1e3" reads 1.
    int64_t GetInt(std::string_view key, int64_t fallback) const;
    // `fallback` when the member is absent or null; otherwise its text read as atof reads it
    // (its leading number, 0 when it doesn't begin with one), whatever the global locale.
    double NumberOr(std::string_view key, double fallback) const;

    // Empty for null, the stored text of a scalar, the compact JSON of an array or object.
    std::string Text() const;

    // Appends the compact JSON text of `value` to `out`.
    static void WriteTo(std::string& out, const Value& value);
    // The compact JSON text of `value`.
    static std::string Dump(const Value& value);
    // Appends the indented JSON text of `value` to `out`, as if it stood `depth` levels deep
    // (0 for a whole document): two blanks a level, nothing before the opening bracket or after
    // the closing one.
    static void WritePretty(std::string& out, const Value& value, int depth);
};

// The `Text()` of the member of `value` found by `Find`; empty when absent.
std::string GetCopy(const Value& value, std::string_view key);

// `text` as a JSON string literal, quotation marks included. Bytes from 0x80 up pass unchanged.
std::string Quote(std::string_view text);
// Appends Quote(text) to `out` (reserving room for the text unescaped when `out` lacks it).
void AppendQuoted(std::string& out, std::string_view text);
// The length of Quote(text), found without writing it.
size_t QuotedSize(std::string_view text);

// Reads `text` (bytes, an optional UTF-8 byte-order mark first) as one JSON value into `out`.
// On failure returns false, sets `error` (when given) to the reason followed by " at character "
// and the byte offset, and `position` (when given) to that offset; `out` then holds whatever was
// built and is not to be used. Nesting deeper than 200 values is refused.
[[nodiscard]] bool Parse(std::string_view text, Value& out, std::string* error = nullptr, size_t* position = nullptr);

// One member of an object read by `ReadMembers`: its key (escapes resolved) and its value's
// JSON text as it stands in the document, without the blanks around it.
struct RawMember {
    std::string key;
    std::string_view value;
};

// Reads `text` as one JSON object, as Parse would (the same checks all the way down, the same
// depth limit), but builds only its list of members, in order: a large document's parts are
// then parsed, copied or passed on by themselves. False, with `out` not to be used, when
// Parse would fail or the value isn't an object. The views point into `text`.
[[nodiscard]] bool ReadMembers(std::string_view text, std::vector<RawMember>& out);
// The same for an array: its elements' JSON texts, in order.
[[nodiscard]] bool ReadItems(std::string_view text, std::vector<std::string_view>& out);
// The first member whose key equals `key` as `Value::Find` compares keys; null when none does.
const RawMember* FindRawMember(const std::vector<RawMember>& members, std::string_view key);

}
