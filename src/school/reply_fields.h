#pragma once
// Reading the fields of school-server replies: the decoded form of a field text (plain,
// base64, or enciphered with the school's field key), the short marks of section texts, the
// list of a school's users and the school's data-protection fields. Pure logic: no ImGui, no
// qm::App.
//
// NOTE: "enciphered" field texts are the school server's own scheme, read here because the
// server sends them: AES-256-CBC without authentication or padding, under a key that is the
// school's code (which every teacher types, and the program shows) and an initialisation
// vector built into the program. It is obfuscation, not protection; what protects the data
// is HTTPS and the server's own access checks. The program never enciphers anything with it.

#include "foundation/json.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qm::legacy {

/// The field key in its expanded form, copied as a whole (see CurrentFieldKey).
struct FieldKey {
    bool set = false;                      // the school code wasn't empty
    std::array<std::uint8_t, 240> schedule {}; // the AES-256 deciphering schedule of the key
};

/// Makes the field key from a school code: small letters (ASCII), blanks trimmed from both
/// ends, its first 32 bytes (zeros after a shorter code). An empty result leaves no key set. UI thread; readers on other threads see the old or the new key whole.
void SetFieldKey(std::string_view schoolCode);

/// A copy of the field key now in use. A worker that decodes fields for one request takes one
/// copy first, so a sign-in to another school meanwhile can't change the key under it.
[[nodiscard]] FieldKey CurrentFieldKey();

/// The decoded text of a reply field: empty for the four letters "null"; otherwise, after an
/// optional "~" that marks an enciphered value, base64 of either alphabet. A plain value ends
/// at its first zero byte. An enciphered one is deciphered with the field key and cut at its
/// first zero byte, and must then be text (no control bytes but tab, LF and CR; no broken
/// UTF-8). When the value can't be decoded the result is empty and `bad` (when given) is set;
/// otherwise `bad` is cleared. An enciphered value of no bytes at all ("~" alone) is an empty
/// text, not a bad one. Never throws.
[[nodiscard]] std::string FieldText(std::string_view text, bool* bad = nullptr);
/// FieldText with a given key instead of the current one.
[[nodiscard]] std::string FieldText(std::string_view text, const FieldKey& key, bool* bad = nullptr);

/// A section text without its short "[?word]" and "[!word]" marks: the brackets and the mark
/// go, the inner text stays. A mark of 23 or more inner characters, or one without a closing
/// bracket, stays as it is.
[[nodiscard]] std::string StripMarks(std::string_view text);

/// One entry of a school's user list.
struct UserName {
    int id = 0;
    std::string login;
    std::string fullName;
    bool operator==(const UserName&) const = default;
};

/// The user list of a getusernames reply's "results" (an empty list when that isn't an
/// array): "id" as a number, "login" as text, "fullname" as a field text; in reply order.
[[nodiscard]] std::vector<UserName> ReadUserNames(const json::Value& data);

/// The school's data-protection fields.
struct GdprFields {
    std::string gdprDate;       // when the data-protection contact was recorded
    std::string gdprName;       // that contact's name
    std::string gdprDelete;     // when deletion of the school's personal data was asked for
    std::string gdprDeleteName; // who asked
    std::string gdprBackup;     // when the school's data was last exported
    bool operator==(const GdprFields&) const = default;
};

/// The data-protection fields of a reply object: "gdprdate", "gdprdelete" and "gdprbackup" as
/// text, "gdprname" and "gdprdelname" as field texts; absent members give empty texts.
[[nodiscard]] GdprFields ReadGdprFields(const json::Value& data);

}
