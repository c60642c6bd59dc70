#pragma once
// The school's files on this computer, all sealed for the current user: the school's list of
// users (users.dat, in the school folder), the offline copy of the school's data (copy.dat)
// and the section changes not yet on the school server (pending.dat), both in the user folder
// and bound to the school code, the user name and the password, so that they open only for
// the teacher who made them. Pure logic over explicit arguments: no ImGui, no qm::App (the
// App members that use these live in school/offline_files.cpp).

#include "foundation/json.h"
#include "school/reply_fields.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace qm {

/// One report set kept in the offline copy.
struct OfflineSet {
    std::string stamp;      // the set's update stamp when its reports were downloaded
    std::string documents;  // the getdocuments reply text
    std::string paragraphs; // the getparagraphs reply text
    std::string sum;        // the CRC-32 and length of that text when it has the server's rows:
                            // its reply as it came, or as a save left it, the server's row of
                            // every section the save didn't change (empty otherwise): the next
                            // sign-in's reply is checked against it
};

/// The offline copy of the school's replies and report sets (copy.dat in memory).
struct OfflineCopy {
    std::map<std::string, std::string> replies; // reply text by request name
    std::map<std::int32_t, OfflineSet> sets;    // by report set id
    std::string saved;                          // "saved" of the copy last read
};

/// One section change not yet on the school server (one record of pending.dat).
struct PendingChange {
    std::int32_t report = 0;
    std::int32_t student = 0;
    std::int32_t subject = 0;
    std::int32_t state = 0;
    std::int32_t assessment = -1;
    std::int32_t paragraph = 0;
    std::string checksum;
    std::string text;
    std::string result;       // the assessment text
    std::string scaler = "0"; // the text size
    std::string grade;
    bool operator==(const PendingChange&) const = default;
};

/// A section saved on the school server since copy.dat on the disk last held it. Until a copy
/// that holds it is written, pending.dat keeps it as saved (its text and the server's new
/// checksum), so that a program killed meanwhile starts offline from the saved version rather
/// than from the copy's older one, and later sends on top of the server's version.
struct SavedNotCopied {
    std::int32_t report = 0;
    std::int32_t student = 0;
    std::int32_t subject = 0;
    std::uint64_t copyWrite = 0; // the copy writer's number of the write that holds it; 0 none yet
};

// Folders. School codes and user names become folder names by one mapping that no two names
// (but for the case of A to Z) share, and that never gives a name which leaves its folder:
// A to Z made small, then every byte but a-z, 0-9, "-" and "_" written as "%" and two
// upper-case hex digits ("." is "%2E", "/" "%2F", "%" "%25", a zero byte "%00", each byte of a
// UTF-8 sequence apart). The empty name is "%" alone, which no other name gives: in every
// other result a "%" is followed by two hex digits.

/// The folder name of a school code or a user name (see above).
[[nodiscard]] std::string SchoolFolderName(std::string_view name);

/// The folder of a school on this computer: Local folder / "schools" / the code's folder name.
/// It holds users.dat and one folder per user.
[[nodiscard]] std::filesystem::path LocalSchoolFolder(std::string_view schoolCode);

/// The folder of one user of a school: the school folder / the user name's folder name. It
/// holds copy.dat, pending.dat and the user's other sealed files.
[[nodiscard]] std::filesystem::path LocalUserFolder(std::string_view schoolCode, std::string_view userName);

/// The entropy that binds a user's sealed files to the school code and user name (either in
/// any case) and the password (case counts): the lower-case hex SHA-1 of "vx-pebbled--", the
/// code made small, "--", the user name made small, "--" and the password's hash.
[[nodiscard]] std::string OfflineEntropyFor(std::string_view schoolCode, std::string_view userName, std::string_view password);

// users.dat: the school's users, sealed with a fixed entropy (any teacher of the school on
// this computer may read it, before signing in). Compact JSON: an array of {"login",
// "fullname"}; the users' ids aren't kept, and read back as 0.

/// Writes users.dat of the school from `users`; false when it couldn't be sealed or written.
bool SaveUsersFile(std::string_view schoolCode, const std::vector<legacy::UserName>& users);

/// Reads users.dat of the school. When it opens, `users` is replaced and the answer is
/// whether it holds at least one user; otherwise `users` is left alone and the answer false.
[[nodiscard]] bool LoadUsersFile(std::string_view schoolCode, std::vector<legacy::UserName>& users);

/// The plaintext of users.dat.
[[nodiscard]] std::string WriteUsersText(const std::vector<legacy::UserName>& users);
/// Reads the plaintext of users.dat; false (and `users` left alone) when it isn't a JSON array.
[[nodiscard]] bool ReadUsersText(std::string_view text, std::vector<legacy::UserName>& users);

// copy.dat: one JSON object, {"v":1,"saved":date,"replies":{name:reply,...},
// "sets":{"id":{"stamp","documents","paragraphs"[,"sum"]},...}}, the stored reply texts written into it
// as they are (they are JSON already). Replies with empty texts, and sets whose documents or
// paragraphs text is empty, are left out.

/// The plaintext of copy.dat for `copy`, with `saved` as its date (copy.saved isn't used).
[[nodiscard]] std::string WriteOfflineCopyText(const OfflineCopy& copy, std::string_view saved);

/// The stored replies of a copy as read, by request name, each parsed once: the sign-in decodes
/// the tables it takes from the copy from these, without reading their texts again.
using ParsedReplies = std::map<std::string, json::Value>;

/// How far a read of copy.dat checks the report sets' section texts against the school limits:
/// all of them, or none (for a sign-in with the server, which reads a set's kept texts only
/// through KeptSections, and that checks them as a reply; working offline reads them all).
enum class KeptSetsCheck { Now, WhenRead };

/// Reads the plaintext of copy.dat into `copy` (replies and sets are added to what it holds,
/// an entry of the same name or id replaced; `saved` is set, empty when absent). False, with
/// `copy` left alone, when the text isn't a JSON object. With `parsed`, the replies as read
/// are put there too.
[[nodiscard]] bool ReadOfflineCopyText(std::string_view text, OfflineCopy& copy, ParsedReplies* parsed = nullptr,
    KeptSetsCheck setsCheck = KeptSetsCheck::Now);

/// What a read of pending.dat found: read, not there, not to be opened for now (the sealing
/// key can't be had), or there but not to be read, and so set aside (at `aside`; empty when it
/// couldn't be moved).
enum class PendingFileRead { Read, Missing, KeyUnreachable, SetAside };
struct PendingRead {
    PendingFileRead result = PendingFileRead::Missing;
    std::vector<PendingChange> changes;
    std::filesystem::path aside;
};

// pending.dat: a compact JSON array of one object per change, with "report", "student",
// "subject", "state", "assessment" and "paragraph" as numbers, then "checksum", "text",
// "result", "scaler" and "grade" as texts.

/// The plaintext of pending.dat.
[[nodiscard]] std::string WritePendingText(const std::vector<PendingChange>& changes);

/// Reads the plaintext of pending.dat, appending to `changes`: numbers default to 0 (the
/// assessment to -1), texts to "" (the scaler to "0", so files written before the scaler and
/// grade were kept still read); numbers saturate at the 32-bit bounds. Elements that aren't
/// objects are passed over. False, with `changes` left alone, when the text isn't a JSON array.
[[nodiscard]] bool ReadPendingText(std::string_view text, std::vector<PendingChange>& changes);

}

namespace qm::legacy {

/// True when the text has at least 4 bytes and its first 4, read as a decimal integer
/// (leading white space and a sign allowed, stopping at the first other byte), make a year
/// after 2017. The server writes "0000-00-00 00:00:00" for "never", which gives false.
[[nodiscard]] bool IsRealDate(std::string_view text);

}
