#include "output/email/email_message.h"

#include "foundation/base64.h"
#include "output/email/email_address.h"

#include <cstdio>

namespace qm::smtp {

namespace {

constexpr size_t kEncodedWordBytes = 45; // at most 72 characters once encoded
constexpr size_t kBase64LineLength = 76;

bool IsContinuationByte(char c)
{
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// Whether a header text must be written as encoded words: a control byte other than tab, or a
// byte of a non-ASCII character (DEL doesn't count).
bool NeedsEncoding(std::string_view text)
{
    for (char c : text) {
        auto byte = static_cast<unsigned char>(c);
        if ((byte < 0x20 && byte != '\t') || byte >= 0x80)
            return true;
    }
    return false;
}

// A text written into a header as it is (addresses, the date, the message id): control bytes
// and DEL are left out, so that no text from the settings or a pupil's record can end the
// header line and add lines of its own (a Bcc, another header, a body).
std::string HeaderSafe(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F)
            continue;
        out += c;
    }
    return out;
}

std::string FromHeaderValue(std::string_view from)
{
    size_t open = from.find('<');
    if (open == std::string_view::npos || open == 0)
        return HeaderSafe(from);
    // A display name is one line of text: line breaks and other control bytes typed or
    // pasted into the From setting are left out, since encoded words would carry them into a
    // name that mail readers refuse. A tab stays, as headers allow it.
    std::string name;
    for (char c : from.substr(0, open)) {
        auto byte = static_cast<unsigned char>(c);
        if ((byte < 0x20 && byte != '\t') || byte == 0x7F)
            continue;
        name += c;
    }
    name = Trim(name);
    if (name.size() >= 2 && name.front() == '"' && name.back() == '"')
        name = name.substr(1, name.size() - 2);
    std::string written;
    if (NeedsEncoding(name)) {
        written = EncodeHeader(name);
    } else {
        written = "\"";
        for (char c : name) {
            if (c != '"' && c != '\\')
                written += c;
        }
        written += '"';
    }
    return written + " <" + HeaderSafe(AddressOf(from)) + ">";
}

std::string BodyBase64(std::string_view body)
{
    std::string text;
    text.reserve(body.size() + body.size() / 32);
    for (char c : body) {
        if (c == '\r')
            continue;
        if (c == '\n')
            text += "\r\n";
        else
            text += c;
    }
    return Base64Lines(text);
}

}

std::string BuildMessage(const Message& message, std::string_view date, std::string_view boundary,
    std::string_view messageId)
{
    const std::string safeBoundary = HeaderSafe(boundary);
    std::string out;
    out += "Date: " + HeaderSafe(date) + "\r\n";
    out += "From: " + FromHeaderValue(message.from) + "\r\n";
    out += "To: ";
    for (size_t i = 0; i < message.recipients.size(); ++i) {
        if (i > 0)
            out += ", ";
        out += HeaderSafe(AddressOf(message.recipients[i]));
    }
    out += "\r\n";
    out += "Subject: " + EncodeHeader(message.subject) + "\r\n";
    out += "Message-ID: <" + HeaderSafe(messageId) + ">\r\n";
    out += "MIME-Version: 1.0\r\n";

    const std::string body = BodyBase64(message.body);
    if (message.attachments.empty()) {
        out += "Content-Type: text/plain; charset=UTF-8\r\n";
        out += "Content-Transfer-Encoding: base64\r\n\r\n";
        out += body;
        return out;
    }

    out += "Content-Type: multipart/mixed; boundary=\"" + safeBoundary + "\"\r\n\r\n";
    out += "This is a message in MIME format.\r\n";
    out += "--" + safeBoundary + "\r\n";
    out += "Content-Type: text/plain; charset=UTF-8\r\n";
    out += "Content-Transfer-Encoding: base64\r\n\r\n";
    out += body;
    for (const Attachment& attachment : message.attachments) {
        const std::string name = QuoteFileName(attachment.fileName);
        const std::string type
            = attachment.contentType.empty() ? std::string("application/octet-stream") : HeaderSafe(attachment.contentType);
        out += "--" + safeBoundary + "\r\n";
        out += "Content-Type: " + type + "; name=" + name + "\r\n";
        out += "Content-Transfer-Encoding: base64\r\n";
        out += "Content-Disposition: attachment; filename=" + name + "\r\n\r\n";
        out += Base64Lines(attachment.data);
    }
    out += "--" + safeBoundary + "--\r\n";
    return out;
}

std::string DotStuff(std::string_view message)
{
    std::string out;
    out.reserve(message.size() + message.size() / 64 + 8);
    bool lineStart = true;
    for (char c : message) {
        if (lineStart && c == '.')
            out += '.';
        out += c;
        lineStart = c == '\n';
    }
    if (out.size() < 2 || out.compare(out.size() - 2, 2, "\r\n") != 0)
        out += "\r\n";
    out += ".\r\n";
    return out;
}

std::string EncodeHeader(std::string_view text)
{
    if (!NeedsEncoding(text))
        return std::string(text);
    std::string out;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = std::min(start + kEncodedWordBytes, text.size());
        if (end < text.size()) {
            size_t cut = end;
            while (cut > start && IsContinuationByte(text[cut]))
                --cut;
            // A run of continuation bytes as long as a whole word (text that isn't UTF-8)
            // leaves no character boundary: cut at the word's length so that encoding always
            // moves on.
            if (cut > start)
                end = cut;
        }
        if (!out.empty())
            out += "\r\n ";
        out += "=?UTF-8?B?" + Base64Encode(text.substr(start, end - start)) + "?=";
        start = end;
    }
    return out;
}

std::string QuoteFileName(std::string_view fileName)
{
    std::string cleaned;
    cleaned.reserve(fileName.size());
    for (char c : fileName) {
        if (c == '\r' || c == '\n' || c == '"' || c == '\\')
            continue;
        cleaned += c;
    }
    return "\"" + EncodeHeader(cleaned) + "\"";
}

std::string Base64Lines(std::string_view bytes)
{
    const std::string encoded = Base64Encode(bytes);
    std::string out;
    out.reserve(encoded.size() + (encoded.size() / kBase64LineLength + 1) * 2);
    for (size_t at = 0; at < encoded.size(); at += kBase64LineLength) {
        out.append(encoded, at, kBase64LineLength);
        out += "\r\n";
    }
    return out;
}

std::string DateText(std::time_t time)
{
    static constexpr const char* kDays[] = { "Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat" };
    static constexpr const char* kMonths[]
        = { "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec" };
    std::tm utc {};
    if (!gmtime_r(&time, &utc))
        return {};
    char text[64];
    std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d +0000", kDays[utc.tm_wday % 7], utc.tm_mday,
        kMonths[utc.tm_mon % 12], utc.tm_year + 1900, utc.tm_hour, utc.tm_min, utc.tm_sec);
    return text;
}

}

namespace qm {

std::string MailDomain(std::string_view fromText)
{
    std::string address = smtp::AddressOf(fromText);
    size_t at = address.find('@');
    if (at == std::string::npos)
        return "localhost";
    return address.substr(at + 1);
}

}
