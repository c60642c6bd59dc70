// The fields of a school-server request and their encodings.

#include "school/request_fields.h"

#include "foundation/base64.h"
#include "foundation/crc32.h"
#include "foundation/sha1.h"
#include "foundation/text.h"
#include "text/text_functions.h"

#include <algorithm>
#include <charconv>
#include <cstring> // explicit_bzero

namespace qm::legacy {

namespace {

// The salt and the check prefix are the server's: they must stay exactly as they are.
constexpr std::string_view kPasswordSalt = "quietharborwindow--";
constexpr std::string_view kCheckPrefix = "sw-chk-";
// Pins both lengths at compile time, so an edit that drops or adds a character fails to build
// instead of changing the hashes sent.
static_assert(kPasswordSalt.size() == 19 && kCheckPrefix.size() == 7);

bool CopiedAsIs(char16_t unit)
{
    if ((unit >= 'a' && unit <= 'z') || (unit >= 'A' && unit <= 'Z') || (unit >= '0' && unit <= '9'))
        return true;
    // The double quote, "/" and the backslash are left out on purpose: EscapeField copies whatever
    // passes here without looking further, so adding one would bypass its escape.
    constexpr std::u16string_view kPunctuation = u" !@$%^&*()_+-[]{};:?.,<>~|='";
    return kPunctuation.find(unit) != std::u16string_view::npos;
}

}

Request& Request::Add(std::string_view key, std::string_view value)
{
    // Keys aren't compared with those already present, so adding the same key twice puts two
    // members in the body.
    if (!text.empty())
        text += ',';
    text += '"';
    text += EscapeField(key);
    text += "\":\"";
    text += EscapeField(value);
    text += '"';
    return *this;
}

Request& Request::AddNumber(std::string_view key, std::int64_t value)
{
    // The longest value, "-9223372036854775808", takes 20 characters, so the conversion can't run
    // out of room. to_chars writes no terminator, which is why the length comes from the end
    // pointer.
    char digits[24];
    auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    return Add(key, std::string_view(digits, size_t(end - digits)));
}

std::string Request::Body() const
{
    return "{" + text + "}";
}

std::string EscapeField(std::string_view text)
{
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(text.size() + 8);
    for (char16_t unit : text::Utf16Units(text)) {
        if (CopiedAsIs(unit)) {
            out += char(unit);
            continue;
        }
        switch (unit) {
        case '\t': out += "\\t"; continue;
        case '\n': out += "\\n"; continue;
        case '\f': out += "\\f"; continue;
        case '\r': out += "\\r"; continue;
        case '"': out += "\\\""; continue;
        case '/': out += "\\/"; continue;
        case '\\': out += "\\\\"; continue;
        default: break;
        }
        out += "\\u";
        out += kHex[(unit >> 12) & 0xF];
        out += kHex[(unit >> 8) & 0xF];
        out += kHex[(unit >> 4) & 0xF];
        out += kHex[unit & 0xF];
    }
    return out;
}

Request MakeRequest(const Credentials& credentials)
{
    // Lower-cased once and used for both fields, so that the check value is computed from exactly
    // the name sent.
    std::string user = ToLower(credentials.userName);
    Request request;
    request.Add("username", user);
    request.Add("password", PasswordHash(credentials.password));
    request.Add("check", CheckValue(user));
    return request;
}

Request MakeSchoolRequest(std::string_view schoolCode)
{
    std::string code = ToLower(std::string(schoolCode));
    Request request;
    request.Add(kSchoolCodeKey, code);
    request.Add("check", CheckValue(code));
    return request;
}

std::string PasswordHash(std::string_view password)
{
    std::string salted;
    // Room for the whole string up front: growing while appending could leave a copy of the
    // password in freed memory that the wipe below doesn't reach.
    salted.reserve(kPasswordSalt.size() + password.size() + 2);
    salted += kPasswordSalt;
    salted += password;
    salted += "--";
    std::string hash = Sha1Hex(salted);
    // Wiped only after hashing; a plain memset just before destruction could be optimised away.
    explicit_bzero(salted.data(), salted.size());
    return hash;
}

std::string CheckValue(std::string_view text)
{
    std::string prefixed;
    prefixed.reserve(kCheckPrefix.size() + text.size() + 2);
    prefixed += kCheckPrefix;
    prefixed += text;
    prefixed += "--";
    return Sha1Hex(prefixed);
}

std::string TextChecksum(std::string_view text)
{
    if (text.empty())
        return "0";
    std::string bytes;
    std::u16string units = text::Utf16Units(text);
    bytes.reserve(units.size());
    for (char16_t unit : units)
        bytes += unit < 256 ? char(unit) : '?';
    return std::to_string(Crc32(bytes));
}

bool ChecksumBlursText(std::string_view text)
{
    const std::u16string units = text::Utf16Units(text);
    // The limit must match the one in TextChecksum, since saving relies on this answer to decide
    // whether to read the server's copy first. A typed "?" doesn't count.
    return std::any_of(units.begin(), units.end(), [](char16_t unit) { return unit >= 256; });
}

std::string Base64Url(std::string_view bytes)
{
    return Base64EncodeWith(bytes, base64UrlAlphabet, Base64Padding::No);
}

}
