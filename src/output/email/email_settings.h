#pragma once
// The school's e-mail settings as they are kept in the school's variables on the school server
// (key=value pairs of the school's details): the mail server, its encryption and port, the
// user name, the From text, the subject and message templates, and the two attachment
// switches. Free texts are stored base64url without padding and read with the tolerant
// decoder; numbers and switches as decimal text. The password is never among them: it lives
// in memory for the run of the program only. Pure logic: no ImGui, no qm::App.

#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qm {

/// The school's variables as the program holds them: keys lower-cased, values trimmed.
using SchoolVariables = std::map<std::string, std::string>;

/// The value of `key` in the variables; empty when it is absent.
[[nodiscard]] std::string LookUpVariable(const SchoolVariables& variables, std::string_view key);

/// The text stored base64 under `key`, decoded; empty when it is absent or doesn't decode.
[[nodiscard]] std::string LookUpEncodedVariable(const SchoolVariables& variables, std::string_view key);

/// A text as the e-mail settings store it: base64url without "=" padding (empty stays empty).
[[nodiscard]] std::string EncodeVariable(std::string_view text);

/// The pairs of the school's variables that a save would change. Pairs are noted only when
/// the stored value differs, so a save sends nothing when nothing was changed.
struct VariableChanges {
    explicit VariableChanges(const SchoolVariables& stored)
        : variables(&stored)
    {
    }

    /// Notes `key` = `value` when the stored value (empty when absent) is another.
    void Note(std::string_view key, std::string_view value);
    /// Notes `key` = the stored form of `text` when the stored text, decoded, is another.
    void NoteEncoded(std::string_view key, std::string_view text);

    const SchoolVariables* variables;                         // what is stored now
    std::vector<std::pair<std::string, std::string>> changed; // in the order noted
};

// The keys of the e-mail settings.
inline constexpr std::string_view kSmtpServerKey = "smtpserver";
inline constexpr std::string_view kSmtpUserKey = "smtpuser";
inline constexpr std::string_view kSmtpFromKey = "smtpfrom";
inline constexpr std::string_view kSmtpSubjectKey = "smtpsubject";
inline constexpr std::string_view kSmtpCommentKey = "smtpcomment";
inline constexpr std::string_view kSmtpSslKey = "smtpssl";
inline constexpr std::string_view kSmtpPortKey = "smtpport";
inline constexpr std::string_view kSmtpQualityKey = "smtpemailhq";
inline constexpr std::string_view kSmtpPdfKey = "smtppdf";

/// The subject and message a school starts with, and gets back with "Reset".
inline constexpr std::string_view kDefaultEmailSubject = "School report for [forename] [surname] ([report]).";
inline constexpr std::string_view kDefaultEmailMessage
    = "Please find attached the school report for [forename] [surname] ([report]).\n\n"
      "If you have any questions please contact the school office or [teacher] at the school.\n\n[head]";

/// Encryption modes: 0 none, 1 TLS from the first byte, 2 a plain start upgraded by STARTTLS.
inline constexpr int kEncryptionModes = 3;

/// "Unencrypted", "SSL/TLS" or "STARTTLS" (any other mode: "STARTTLS").
[[nodiscard]] const char* EncryptionName(int mode);
/// 25, 465 or 587 (any other mode: 587).
[[nodiscard]] int DefaultPortOf(int mode);
/// A port as the settings hold it: 0 or less (no port given) is the mode's default, more than
/// 65535 is 65535.
[[nodiscard]] int HeldPort(long long port, int mode);

/// What the e-mail window edits of the school's settings (all but the password).
struct EmailSettings {
    std::string server;
    std::string user;
    std::string from;
    std::string subject { kDefaultEmailSubject };
    std::string message { kDefaultEmailMessage };
    int mode = 2;                // an encryption mode
    int port = 587;              // 1 to 65535
    bool higherQuality = false;
    bool pdf = false;            // attach one PDF; false: a picture of each page
};

/// The settings kept in `variables`: the texts decoded, an empty subject or message the
/// default, the mode from the leading digits of "smtpssl" held to 0..2 (2 when absent or
/// empty), the port from "smtpport" (the mode's default when absent, empty or 0), the switches
/// on only for "1".
[[nodiscard]] EmailSettings ReadEmailSettings(const SchoolVariables& variables);

/// The pairs of the variables that keeping `settings` changes.
[[nodiscard]] std::vector<std::pair<std::string, std::string>> EmailSettingChanges(
    const SchoolVariables& variables, const EmailSettings& settings);

}
