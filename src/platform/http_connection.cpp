// HTTP/1.1 messages on one connection: readers of heads, lines and bodies, and the response
// writer.
//
// The body rules are strict where a loose reading would let the stream fall out of step: a
// chunk size that isn't hexadecimal, a chunk not followed by its CR LF, a Content-Length that
// isn't a plain decimal number, or a Transfer-Encoding given twice is a 400 (a coding other
// than chunked a 501), and the caller closes the connection, so the bytes after it are never
// read as a next request.
//
// Memory: a body is read straight into its own string, sized before the bytes come (a
// Content-Length at once, chunks as they are announced, doubling), so the receive buffer
// never holds more than a head and a receive. What a body holds beyond kFreeHttpBodyBytes is
// taken from the connection's budget first, and given back by ReleaseBodies.
//
// Waiting: with a deadline or a longest wait set, a receive that finds nothing waits in
// poll() for at most what is left; recv() is tried first, so a connection that already has
// bytes waiting costs no extra call.

#include "platform/http_connection.h"

#include "foundation/hex.h"
#include "foundation/text.h"

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <climits>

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

bool IsControl(char c)
{
    auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7f;
}

// The characters of a token (a header name, a transfer coding).
bool IsTokenChar(char c)
{
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        return true;
    return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

// A chunk size line's number: -1 when it isn't hexadecimal (or the line holds a control
// byte, such as a lone LF that another reader would end the line at), kMaxHttpBodyBytes + 1
// for any number past the limit (so no size can overflow).
int64_t ChunkSize(std::string_view line)
{
    if (std::any_of(line.begin(), line.end(), [](char c) { return IsControl(c) && c != '\t'; }))
        return -1;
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

bool ParseHttpHeaderLinesStrictly(std::string_view lines, HttpHeaders& headers)
{
    headers.clear();
    while (!lines.empty()) {
        size_t end = lines.find("\r\n");
        std::string_view line = lines.substr(0, end);
        lines = end == std::string_view::npos ? std::string_view() : lines.substr(end + 2);
        if (line.empty())
            break;
        size_t colon = line.find(':');
        if (colon == std::string_view::npos || colon == 0)
            return false;
        std::string_view name = line.substr(0, colon);
        if (!std::all_of(name.begin(), name.end(), IsTokenChar))
            return false;
        std::string_view value = line.substr(colon + 1);
        if (std::any_of(value.begin(), value.end(), [](char c) { return IsControl(c) && c != '\t'; }))
            return false;
        while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
            value.remove_prefix(1);
        while (!value.empty() && (value.back() == ' ' || value.back() == '\t'))
            value.remove_suffix(1);
        headers.emplace_back(std::string(name), std::string(value));
    }
    return true;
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

int HttpBodyFraming(const HttpHeaders& headers, bool& chunked, int64_t& length)
{
    chunked = false;
    length = -1;
    bool given = false;
    bool unknown = false;
    for (const auto& [name, value] : headers) {
        if (!EqualsIgnoringCase(name, "transfer-encoding"))
            continue;
        // Two headers could be joined, or one of them ignored, by another reader.
        if (given)
            return 400;
        given = true;
        std::string_view rest = value;
        for (;;) {
            size_t comma = rest.find(',');
            std::string_view coding = TrimEnd(TrimStart(rest.substr(0, comma)));
            if (coding.empty())
                return 400;
            if (EqualsIgnoringCase(coding, "chunked")) {
                if (chunked)
                    return 400;
                chunked = true;
            } else {
                unknown = true;
            }
            if (comma == std::string_view::npos)
                break;
            rest.remove_prefix(comma + 1);
        }
    }
    if (unknown) {
        chunked = false;
        return 501;
    }
    if (chunked)
        return 0;
    length = HttpContentLength(headers);
    if (length == -2)
        return 400;
    if (length == -3)
        return 413;
    return 0;
}

bool HttpMemoryBudget::Take(size_t bytes)
{
    size_t now = used.load();
    do {
        if (bytes > limit || now > limit - bytes)
            return false;
    } while (!used.compare_exchange_weak(now, now + bytes));
    return true;
}

void HttpMemoryBudget::Give(size_t bytes)
{
    used -= bytes;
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
    case 501: return "Not Implemented";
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
    using Clock = std::chrono::steady_clock;
    char chunk[kReceiveBytes];
    bool waits = deadline != Clock::time_point::max() || receiveWaitMs > 0;
    for (;;) {
        ssize_t got = recv(socket, chunk, sizeof chunk, waits ? MSG_DONTWAIT : 0);
        if (got > 0) {
            buffer.append(chunk, static_cast<size_t>(got));
            return true;
        }
        if (got < 0 && errno == EINTR)
            continue;
        if (got == 0 || !waits || (errno != EAGAIN && errno != EWOULDBLOCK))
            return false;
        // Nothing there yet: wait for at most what is left of the deadline and of one wait.
        int64_t waitMs = receiveWaitMs > 0 ? receiveWaitMs : INT_MAX;
        if (deadline != Clock::time_point::max()) {
            auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0) {
                deadlinePassed = true;
                return false;
            }
            waitMs = std::min<int64_t>(waitMs, left);
        }
        pollfd p { socket, POLLIN, 0 };
        int ready = poll(&p, 1, static_cast<int>(std::min<int64_t>(waitMs, INT_MAX)));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0)
            return false;
        if (ready == 0) {
            if (deadline != Clock::time_point::max() && Clock::now() >= deadline) {
                deadlinePassed = true;
                return false;
            }
            if (receiveWaitMs > 0)
                return false; // one wait has lasted as long as it may
        }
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

bool HttpConnection::ReserveBody(std::string& body, size_t bytes)
{
    if (body.capacity() >= bytes)
        return true;
    size_t charged = bytes > kFreeHttpBodyBytes ? bytes - kFreeHttpBodyBytes : 0;
    if (budget && charged > budgetTaken) {
        if (!budget->Take(charged - budgetTaken))
            return false;
        budgetTaken = charged;
    }
    // A fresh string of exactly that capacity (reserve on a grown one may round it up).
    std::string grown;
    grown.reserve(bytes);
    grown.append(body);
    body.swap(grown);
    return true;
}

void HttpConnection::ReleaseBodies()
{
    if (budget && budgetTaken)
        budget->Give(budgetTaken);
    budgetTaken = 0;
}

namespace {

// Moves `count` more bytes of the stream into `body` (which has room for them): what the
// buffer holds first, then what comes.
bool MoveBodyBytes(HttpConnection& connection, std::string& body, size_t count)
{
    size_t target = body.size() + count;
    for (;;) {
        size_t take = std::min(connection.buffer.size(), target - body.size());
        body.append(connection.buffer, 0, take);
        connection.buffer.erase(0, take);
        if (body.size() == target)
            return true;
        if (!connection.Receive())
            return false;
    }
}

}

int HttpConnection::ReadBody(const HttpHeaders& headers, std::string& body)
{
    body.clear();
    bool chunked = false;
    int64_t length = -1;
    if (int status = HttpBodyFraming(headers, chunked, length))
        return status;
    if (chunked) {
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
            size_t total = body.size() + static_cast<size_t>(size);
            if (total > body.capacity()) {
                size_t doubled = std::min(std::max(body.capacity() * 2, total), kMaxHttpBodyBytes);
                if (!ReserveBody(body, doubled) && !ReserveBody(body, total))
                    return 503;
            }
            if (!MoveBodyBytes(*this, body, static_cast<size_t>(size)))
                return 400;
            // The chunk's data ends with CR LF; anything else means its size was wrong.
            if (!ReadLine(line) || !line.empty())
                return 400;
        }
    }
    if (length <= 0)
        return 0;
    if (!ReserveBody(body, static_cast<size_t>(length)))
        return 503;
    return MoveBodyBytes(*this, body, static_cast<size_t>(length)) ? 0 : 400;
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
