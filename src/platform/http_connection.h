#pragma once
// HTTP/1.1 messages as the loopback server and its client read and write them: the request
// and response records, one connection's receive buffer with the readers of heads, lines and
// bodies, and the writer of responses. Plain POSIX sockets.

#include "platform/http_headers.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace qm::platform {

/// The largest head (request or status line and header lines) a connection buffers.
inline constexpr size_t kMaxHttpHeadBytes = 65536;
/// The largest body a connection reads.
inline constexpr size_t kMaxHttpBodyBytes = 16777216;

/// One request as the server received it.
struct HttpRequest {
    std::string method;  // the method word of the request line, unchanged
    std::string target;  // path and query as sent, not decoded
    std::string body;    // empty when none was sent
    HttpHeaders headers; // in the order received; names keep their case; names and values trimmed

    /// Whether some header has the name (ASCII letters compared without case).
    [[nodiscard]] bool HasHeader(std::string_view name) const;
    /// The value of the first header of that name (ASCII case ignored), or empty text.
    [[nodiscard]] std::string Header(std::string_view name) const;
};

/// The answer a handler gives.
struct HttpResponse {
    int32_t status = 200;
    std::string content_type = "application/json";
    std::string body;
    HttpHeaders headers; // extra header lines, written after Content-Length
};

/// The value of the first header of that name in the list (ASCII case ignored), or empty.
[[nodiscard]] std::string FindHttpHeader(const HttpHeaders& headers, std::string_view name);

/// The header lines of a head after its first line, up to the first empty line: each split at
/// its first ":", names and values trimmed of blanks and tabs (and CR, LF at the end); lines
/// without ":" are skipped.
[[nodiscard]] HttpHeaders ParseHttpHeaderLines(std::string_view lines);

/// The bytes of a response: status line, Content-Type (left out for a 202 without a body),
/// Content-Length, the extra headers, Connection, a blank line and the body.
[[nodiscard]] std::string FormatHttpResponse(const HttpResponse& response, bool keepAlive);

/// The reason phrase written for a status ("Status" for those without one of their own).
[[nodiscard]] const char* HttpReasonPhrase(int status);

/// One connection, owned by the thread that serves it: the socket and the bytes received but
/// not yet consumed. The socket is closed by whoever owns the connection, not by this.
struct HttpConnection {
    int socket = -1;
    std::string buffer;

    /// One receive of up to 16,384 bytes, appended to `buffer`; false when the peer closed or
    /// the receive failed or timed out.
    bool Receive();
    /// The head up to and including the first blank line, taken out of the buffer; false when
    /// a receive fails first or more than 65,536 bytes are buffered without one.
    bool ReadHead(std::string& head);
    /// One line without its CR LF, with the same limit.
    bool ReadLine(std::string& line);
    /// The body the headers announce (chunked, else Content-Length, else none), taken out of
    /// the buffer. Returns 0, or 400 when it can't be read (also a malformed chunk size or
    /// length, which would leave the rest of the stream misread), or 413 when it would pass
    /// 16,777,216 bytes.
    int ReadBody(const HttpHeaders& headers, std::string& body);
    /// Sends all the bytes in pieces of at most 1,048,576; false at the first piece that
    /// sends nothing or fails.
    bool Send(std::string_view bytes);
};

/// What a Content-Length header says: the number, or -1 when there is none, -2 when it isn't
/// a plain decimal number (or several disagree), -3 when it passes the body limit.
[[nodiscard]] int64_t HttpContentLength(const HttpHeaders& headers);

/// Whether the headers ask for a chunked body.
[[nodiscard]] bool IsHttpChunked(const HttpHeaders& headers);

}
