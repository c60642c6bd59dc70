// HTTP/1.1 messages on one connection: readers of heads, lines and bodies, and the response
// writer.
//
// The body rules are strict where a loose reading would let the stream fall out of step: a
// chunk size that isn't hexadecimal, a chunk not followed by its CR LF, or a Content-Length
// that isn't a plain decimal number is a 400, and the caller closes the connection, so the
// bytes after it are never read as a next request.

#include "platform/http_connection.h"

#include "foundation/hex.h"
#include "foundation/text.h"

#include <sys/socket.h>

#include <algorithm>
#include <cerrno>

namespace qm::platform {

namespace {

constexpr size_t kReceiveBytes = 16384;
constexpr size_t kSendBytes = 1048576;

std::string_view TrimStart(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    return text;
}

std::string_view TrimEnd(std::string_view text)
{
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n'))
        text.remove_suffix(1);
    return text;
}

// A chunk size line's number: -1 when it isn't hexadecimal, kMaxHttpBodyBytes + 1 for any
// number past the limit (so no size can overflow).
int64_t ChunkSize(std::string_view line)
{
    std::string_view digits = TrimEnd(TrimStart(line.substr(0, line.find(';'))));
    if (digits.empty())
        return -1;
    int64_t size = 0;
    for (char c : digits) {
        int digit = HexDigitValue(c);
        if (digit < 0)
            return -1;
        size = std::min<int64_t>(size * 16 + digit, kMaxHttpBodyBytes + 1);
    }
    return size;
}

}

bool HttpRequest::HasHeader(std::string_view name) const
{
    return std::any_of(headers.begin(), headers.end(), [&](const auto& h) { return EqualsIgnoringCase(h.first, name); });
}

std::string HttpRequest::Header(std::string_view name) const
{
    return FindHttpHeader(headers, name);
}

std::string FindHttpHeader(const HttpHeaders& headers, std::string_view name)
{
    for (const auto& [key, value] : headers) {
        if (EqualsIgnoringCase(key, name))
            return value;
    }
    return {};
}

HttpHeaders ParseHttpHeaderLines(std::string_view lines)
{
    HttpHeaders headers;
    while (!lines.empty()) {
        size_t end = lines.find("\r\n");
        std::string_view line = lines.substr(0, end);
        lines = end == std::string_view::npos ? std::string_view() : lines.substr(end + 2);
        if (line.empty())
            break;
        size_t colon = line.find(':');
        if (colon == std::string_view::npos)
            continue;
        std::string_view name = TrimEnd(TrimStart(line.substr(0, colon)));
        std::string_view value = TrimEnd(TrimStart(line.substr(colon + 1)));
        headers.emplace_back(std::string(name), std::string(value));
    }
    return headers;
}

int64_t HttpContentLength(const HttpHeaders& headers)
{
    int64_t length = -1;
    for (const auto& [name, value] : headers) {
        if (!EqualsIgnoringCase(name, "content-length") || value.empty())
            continue;
        int64_t number = 0;
        for (char c : value) {
            if (c < '0' || c > '9')
                return -2;
            number = std::min<int64_t>(number * 10 + (c - '0'), kMaxHttpBodyBytes + 1);
        }
        if (length >= 0 && number != length)
            return -2;
        length = number;
    }
    if (length > static_cast<int64_t>(kMaxHttpBodyBytes))
        return -3;
    return length;
}

bool IsHttpChunked(const HttpHeaders& headers)
{
    return ToLower(std::string(FindHttpHeader(headers, "transfer-encoding"))).find("chunked") != std::string::npos;
}

const char* HttpReasonPhrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 202: return "Accepted";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 408: return "Request Timeout";
    case 413: return "Content Too Large";
    case 421: return "Misdirected Request";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    default: return "Status";
    }
}

std::string FormatHttpResponse(const HttpResponse& response, bool keepAlive)
{
    std::string out;
    out.reserve(256 + response.body.size());
    out += "HTTP/1.1 " + std::to_string(response.status) + " " + HttpReasonPhrase(response.status) + "\r\n";
    if (!(response.status == 202 && response.body.empty()))
        out += "Content-Type: " + response.content_type + "\r\n";
    out += "Content-Length: " + std::to_string(response.body.size()) + "\r\n";
    for (const auto& [name, value] : response.headers)
        out += name + ": " + value + "\r\n";
    out += keepAlive ? "Connection: keep-alive\r\n" : "Connection: close\r\n";
    out += "\r\n";
    out += response.body;
    return out;
}

bool HttpConnection::Receive()
{
    char chunk[kReceiveBytes];
    for (;;) {
        ssize_t got = recv(socket, chunk, sizeof chunk, 0);
        if (got > 0) {
            buffer.append(chunk, static_cast<size_t>(got));
            return true;
        }
        if (got < 0 && errno == EINTR)
            continue;
        return false;
    }
}

bool HttpConnection::ReadHead(std::string& head)
{
    size_t searched = 0;
    for (;;) {
        size_t end = buffer.find("\r\n\r\n", searched);
        if (end != std::string::npos) {
            head = buffer.substr(0, end + 4);
            buffer.erase(0, end + 4);
            return true;
        }
        if (buffer.size() > kMaxHttpHeadBytes)
            return false;
        searched = buffer.size() < 3 ? 0 : buffer.size() - 3;
        if (!Receive())
            return false;
    }
}

bool HttpConnection::ReadLine(std::string& line)
{
    size_t searched = 0;
    for (;;) {
        size_t end = buffer.find("\r\n", searched);
        if (end != std::string::npos) {
            line = buffer.substr(0, end);
            buffer.erase(0, end + 2);
            return true;
        }
        if (buffer.size() > kMaxHttpHeadBytes)
            return false;
        searched = buffer.empty() ? 0 : buffer.size() - 1;
        if (!Receive())
            return false;
    }
}

int HttpConnection::ReadBody(const HttpHeaders& headers, std::string& body)
{
    body.clear();
    if (IsHttpChunked(headers)) {
        for (;;) {
            std::string line;
            if (!ReadLine(line))
                return 400;
            int64_t size = ChunkSize(line);
            if (size < 0)
                return 400;
            if (size == 0) {
                // Trailer lines up to the empty line; a read that fails still ends the body.
                while (ReadLine(line) && !line.empty()) {
                }
                return 0;
            }
            if (static_cast<int64_t>(body.size()) + size > static_cast<int64_t>(kMaxHttpBodyBytes))
                return 413;
            while (buffer.size() < static_cast<size_t>(size)) {
                if (!Receive())
                    return 400;
            }
            body.append(buffer, 0, static_cast<size_t>(size));
            buffer.erase(0, static_cast<size_t>(size));
            // The chunk's data ends with CR LF; anything else means its size was wrong.
            if (!ReadLine(line) || !line.empty())
                return 400;
        }
    }
    int64_t length = HttpContentLength(headers);
    if (length == -3)
        return 413;
    if (length == -2)
        return 400;
    if (length <= 0)
        return 0;
    while (buffer.size() < static_cast<size_t>(length)) {
        if (!Receive())
            return 400;
    }
    if (buffer.size() == static_cast<size_t>(length)) {
        body.swap(buffer);
        buffer.clear();
        return 0;
    }
    body.assign(buffer, 0, static_cast<size_t>(length));
    buffer.erase(0, static_cast<size_t>(length));
    return 0;
}

bool HttpConnection::Send(std::string_view bytes)
{
    while (!bytes.empty()) {
        size_t piece = std::min(bytes.size(), kSendBytes);
        ssize_t sent = send(socket, bytes.data(), piece, MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent <= 0)
            return false;
        bytes.remove_prefix(static_cast<size_t>(sent));
    }
    return true;
}

}
