// The school's e-mail settings in the school's variables: reading them, and the pairs a save
// changes.

#include "output/email/email_settings.h"

#include "foundation/base64.h"

#include <algorithm>
#include <string>

namespace qm {

namespace {

/// The whole number at the start of `text` (an optional sign, then digits), as a C reader of
/// leading digits takes it; 0 when there are none. Held within a few billion either way, so
/// that a long run of digits can't overflow.
long long LeadingNumber(std::string_view text)
{
    size_t at = 0;
    bool negative = false;
    if (at < text.size() && (text[at] == '-' || text[at] == '+')) {
        negative = text[at] == '-';
        ++at;
    }
    // The cap is applied after each digit, so the product is at most 10'000'000'000 * 10 + 9, well
    // within a long long. "587abc" gives 587, "-25" gives -25, and a text that starts with a
    // letter gives 0.
    long long value = 0;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at)
        value = std::min(value * 10 + (text[at] - '0'), 10'000'000'000LL);
    return negative ? -value : value;
}

const char* Switch(bool on)
{
    return on ? "1" : "0";
}

}

std::string LookUpVariable(const SchoolVariables& variables, std::string_view key)
{
    auto found = variables.find(std::string(key));
    return found == variables.end() ? std::string() : found->second;
}

std::string LookUpEncodedVariable(const SchoolVariables& variables, std::string_view key)
{
    std::string decoded;
    // A text that fails to decode gives a fresh empty string, so nothing the decoder may have put
    // in `decoded` before it failed is passed on.
    if (!Base64Decode(LookUpVariable(variables, key), decoded))
        return std::string();
    return decoded;
}

std::string EncodeVariable(std::string_view text)
{
    return Base64EncodeWith(text, base64UrlAlphabet, Base64Padding::No);
}

void VariableChanges::Note(std::string_view key, std::string_view value)
{
    // An absent key reads as empty, so an empty value for it isn't noted.
    if (LookUpVariable(*variables, key) != value)
        changed.emplace_back(std::string(key), std::string(value));
}

void VariableChanges::NoteEncoded(std::string_view key, std::string_view text)
{
    // The decoded texts are compared, not the stored forms: the same text stored with another
    // base64 spelling isn't rewritten. A stored value that doesn't decode counts as empty.
    if (LookUpEncodedVariable(*variables, key) != text)
        changed.emplace_back(std::string(key), EncodeVariable(text));
}

const char* EncryptionName(int mode)
{
    switch (mode) {
    case 0:
        return "Unencrypted";
    case 1:
        return "SSL/TLS";
    default:
        return "STARTTLS";
    }
}

int DefaultPortOf(int mode)
{
    switch (mode) {
    case 0:
        return 25;
    case 1:
        return 465;
    default:
        return 587;
    }
}

int HeldPort(long long port, int mode)
{
    // No port (0, or a number below it) means the mode's own: port 1 is never what was meant.
    if (port <= 0)
        return DefaultPortOf(mode);
    // The port is above 0 here, and the limit comes before the cast, so the value fits an int:
    // 70000 becomes 65535.
    return int(std::min(port, 65535LL));
}

EmailSettings ReadEmailSettings(const SchoolVariables& variables)
{
    EmailSettings settings;
    settings.server = LookUpEncodedVariable(variables, kSmtpServerKey);
    settings.user = LookUpEncodedVariable(variables, kSmtpUserKey);
    settings.from = LookUpEncodedVariable(variables, kSmtpFromKey);
    settings.subject = LookUpEncodedVariable(variables, kSmtpSubjectKey);
    // An emptied subject therefore comes back as the default at the next reading; the message
    // below follows the same rule.
    if (settings.subject.empty())
        settings.subject = kDefaultEmailSubject;
    settings.message = LookUpEncodedVariable(variables, kSmtpCommentKey);
    if (settings.message.empty())
        settings.message = kDefaultEmailMessage;

    const std::string mode = LookUpVariable(variables, kSmtpSslKey);
    // Absent and unreadable differ: an empty value is 2, but a text without leading digits is 0.
    // "7" is held to 2 and "-1" to 0. The mode has to be known before the port, whose default
    // depends on it.
    settings.mode = mode.empty() ? 2 : int(std::clamp(LeadingNumber(mode), 0LL, 2LL));
    const std::string port = LookUpVariable(variables, kSmtpPortKey);
    settings.port = HeldPort(port.empty() ? 0 : LeadingNumber(port), settings.mode);
    // Exactly "1", the form that Switch writes; "true" or "01" reads as off.
    settings.higherQuality = LookUpVariable(variables, kSmtpQualityKey) == "1";
    settings.pdf = LookUpVariable(variables, kSmtpPdfKey) == "1";
    return settings;
}

std::vector<std::pair<std::string, std::string>> EmailSettingChanges(
    const SchoolVariables& variables, const EmailSettings& settings)
{
    // The comparison is with what is stored, not with what was read. Defaults filled in by
    // ReadEmailSettings for absent keys therefore count as changes.
    VariableChanges changes(variables);
    changes.NoteEncoded(kSmtpServerKey, settings.server);
    changes.NoteEncoded(kSmtpUserKey, settings.user);
    changes.NoteEncoded(kSmtpFromKey, settings.from);
    changes.NoteEncoded(kSmtpSubjectKey, settings.subject);
    changes.NoteEncoded(kSmtpCommentKey, settings.message);
    // Numbers are compared as text, so a stored "0587" is replaced by "587" although both read as
    // the same port.
    changes.Note(kSmtpPortKey, std::to_string(settings.port));
    changes.Note(kSmtpSslKey, std::to_string(settings.mode));
    changes.Note(kSmtpQualityKey, Switch(settings.higherQuality));
    changes.Note(kSmtpPdfKey, Switch(settings.pdf));
    // `changed` is a member, not a local variable, so without std::move the return would copy the
    // list.
    return std::move(changes.changed);
}

}
