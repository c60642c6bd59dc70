#pragma once
// The fields of a school-server request: the request text (a flat JSON object whose values
// are all strings), the credential fields that begin nearly every request, and the encodings
// the fields travel in (the password hash, the check value, the text checksum, base64url).
// Pure logic: no ImGui, no qm::App.
//
// NOTE: the password hash and the check value are the school server's own scheme, kept
// exactly because the server speaks it. They are obfuscation, not protection: the hash is a
// fast SHA-1 under one salt known to every copy of the program, so it is as good as the
// password to whoever reads it. It is treated as a secret (never logged, never written to a
// file), and it only travels over HTTPS (or to a loopback test server; see school_client.h).

#include <cstdint>
#include <string>
#include <string_view>

namespace qm::legacy {

/// One request's fields: the members of a JSON object without its braces, in the order they
/// were added, every value a JSON string. UTF-8 in, pure ASCII out (EscapeField).
class Request {
public:
    /// Appends "key":"value" (a comma first unless the request is empty). Returns the request
    /// so that calls chain.
    Request& Add(std::string_view key, std::string_view value);
    /// Appends the number as decimal text ("-5", "12"), which is how numbers travel.
    Request& AddNumber(std::string_view key, std::int64_t value);
    /// "{" + the members + "}": the body given to Client::Send.
    [[nodiscard]] std::string Body() const;
    /// The members without the braces.
    [[nodiscard]] const std::string& Text() const { return text; }

private:
    std::string text;
};

/// What a request is signed with: kept by the sign-in for the whole session.
struct Credentials {
    std::string schoolCode;
    std::string userName;
    std::string password;  // as typed; held in memory only
    bool invisible = false; // sign in without being shown as present
};

/// The member name under which requests name a school (getusernames, validate).
inline constexpr std::string_view kSchoolCodeKey = "school";

/// A key or value in the escaped form of the request text: the text as UTF-16 units; ASCII
/// letters, digits, the apostrophe and " !@$%^&*()_+-[]{};:?.,<>~|=" as they are; tab, line
/// feed, form feed and carriage return as \t \n \f \r; the double quote, "/" and the
/// backslash after a backslash; every other unit (other controls, "#", "`", DEL, everything
/// from 128 up, each half of a surrogate pair apart) as \u and four lower-case hex digits.
[[nodiscard]] std::string EscapeField(std::string_view text);

/// A new request with the credential fields, in this order: "username" (the user name in
/// small letters), "password" (PasswordHash of the password) and "check" (CheckValue of the
/// user name in small letters). The school code isn't part of it.
[[nodiscard]] Request MakeRequest(const Credentials& credentials);

/// A new request that names a school but no user (getusernames): the school code in small
/// letters under kSchoolCodeKey, then "check" = CheckValue of it.
[[nodiscard]] Request MakeSchoolRequest(std::string_view schoolCode);

/// The password as the school server knows it: lower-case hex SHA-1 of the salt
/// "quietharborwindow--", the password's bytes as typed and "--".
[[nodiscard]] std::string PasswordHash(std::string_view password);

/// The check value of a text: lower-case hex SHA-1 of the 7-character prefix shared with the
/// server, the text and "--".
[[nodiscard]] std::string CheckValue(std::string_view text);

/// The checksum the server keeps of a section's text: the text as UTF-16 units, each made one
/// byte (the unit below 256, else "?"), and the CRC-32 of those bytes as unsigned decimal
/// text; "0" for an empty text.
[[nodiscard]] std::string TextChecksum(std::string_view text);

/// Whether the text holds a character that TextChecksum counts as "?" (a UTF-16 unit above
/// 255), so that the checksum can't tell it from another such character.
[[nodiscard]] bool ChecksumBlursText(std::string_view text);

/// Base64 with the URL-safe letters and no padding, the form of free texts in requests.
[[nodiscard]] std::string Base64Url(std::string_view bytes);

}
