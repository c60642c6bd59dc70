#pragma once
// The Internet message that goes to a parent for one pupil, exactly as it is sent after DATA,
// and the text operations around it: encoded header words, Base64 body lines, dot-stuffing,
// the date text and the sender's domain. Pure computation on UTF-8 byte texts: no ImGui, no
// qm::App, no state.

#include <ctime>
#include <string>
#include <string_view>
#include <vector>

namespace qm::smtp {

/// One file sent with a message.
struct Attachment {
    std::string fileName;    // UTF-8, e.g. "page1of2.png" or a PDF's name
    std::string contentType; // e.g. "image/png"; empty sends "application/octet-stream"
    std::string data;        // the file's bytes
};

/// One message to send.
struct Message {
    std::string from;                    // a bare address, or a display name and "<address>"
    std::vector<std::string> recipients; // address texts, each bare or with a name before "<...>"
    std::string subject;                 // UTF-8, merge fields already filled in
    std::string body;                    // UTF-8, lines separated by LF; CR is ignored
    std::vector<Attachment> attachments; // possibly empty
};

/// The whole message text (headers, blank line, body), every line ending in CRLF. `date` is
/// DateText's form, `boundary` "qm-" and RandomHex(12), `messageId` RandomHex(16), "@" and
/// MailDomain of the From text; all three are made anew for every message by the caller.
/// Control characters never reach a header through the addresses, the From text or the
/// three values: they are left out there.
[[nodiscard]] std::string BuildMessage(const Message& message, std::string_view date, std::string_view boundary,
    std::string_view messageId);

/// The text to send after DATA: a "." at the start of a line doubled, CRLF added when the text
/// doesn't end with one, then the terminating line "." CRLF.
[[nodiscard]] std::string DotStuff(std::string_view message);

/// The text unchanged when it holds no control byte (tab apart) and nothing from 0x80 up;
/// otherwise encoded words "=?UTF-8?B?...?=" of at most 45 bytes each (never splitting a
/// character), joined by CRLF and one blank.
[[nodiscard]] std::string EncodeHeader(std::string_view text);

/// An attachment's name as a quoted parameter value: CR, LF, double quote and backslash
/// removed, the rest through EncodeHeader, between double quotes.
[[nodiscard]] std::string QuoteFileName(std::string_view fileName);

/// Base64 (standard alphabet, padded) in lines of 76 characters, each followed by CRLF, the
/// last one included. Empty bytes give an empty text.
[[nodiscard]] std::string Base64Lines(std::string_view bytes);

/// The Date header's text for a time in UTC: "Sun, 06 Mar 2022 09:05:07 +0000".
[[nodiscard]] std::string DateText(std::time_t time);

}

namespace qm {

/// The domain after the first at sign of the From text's bare address, or "localhost". For
/// message ids; the EHLO name is the computer's own (see qm::smtp::Connect).
[[nodiscard]] std::string MailDomain(std::string_view fromText);

}
