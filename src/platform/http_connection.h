#pragma once
// HTTP/1.1 messages as the loopback server and its client read and write them: the request
// and response records, one connection's receive buffer with the readers of heads, lines and
// bodies, and the writer of responses. Plain POSIX sockets.

#include "platform/http_headers.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace qm::platform {

/// The largest head (request or status line and header lines) a connection buffers.
inline constexpr size_t kMaxHttpHeadBytes = 65536;
/// The largest body a connection reads.
inline constexpr size_t kMaxHttpBodyBytes = 16777216;
/// The body memory each connection may hold without drawing on a budget, so that an ordinary
/// request is never refused for want of one.
inline constexpr size_t kFreeHttpBodyBytes = 65536;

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

/// The header lines as a server must take them, where a line that another reader of the same
/// bytes could take otherwise must be refused: false for a line without ":", a name that isn't
/// a token (blanks before the colon, a folded line, an empty name) and a value with a control
/// byte other than a tab (a lone CR or LF included). Values lose their outer blanks and tabs.
[[nodiscard]] bool ParseHttpHeaderLinesStrictly(std::string_view lines, HttpHeaders& headers);

/// The bytes of a response: status line, Content-Type (left out for a 202 without a body),
/// Content-Length, the extra headers, Connection, a blank line and the body.
[[nodiscard]] std::string FormatHttpResponse(const HttpResponse& response, bool keepAlive);

/// The reason phrase written for a status ("Status" for those without one of their own).
[[nodiscard]] const char* HttpReasonPhrase(int status);

/// The memory that the bodies of several connections may hold together beyond what each may
/// hold freely, so that many unfinished large bodies can't make the process hold more. Any
/// thread.
struct HttpMemoryBudget {
    size_t limit = 0; // set before any connection draws on it
    std::atomic<size_t> used = 0;

    /// Takes `bytes` from what is left; false (and nothing taken) when that isn't enough.
    [[nodiscard]] bool Take(size_t bytes);
    void Give(size_t bytes);
};

/// One connection, owned by the thread that serves it: the socket and the bytes received but
/// not yet consumed. The socket is closed by whoever owns the connection, not by this.
struct HttpConnection {
    int socket = -1;
    std::string buffer;
    /// No receive waits past this; once it has passed, receives fail and `deadlinePassed` is set.
    std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max();
    bool deadlinePassed = false;
    /// The longest wait for one receive, in milliseconds; 0: only the socket's own time-out.
    int64_t receiveWaitMs = 0;
    /// Where bodies take the memory they need beyond kFreeHttpBodyBytes (null: no budget, only
    /// the body limit holds), and what they have taken from it.
    HttpMemoryBudget* budget = nullptr;
    size_t budgetTaken = 0;

    /// One receive of up to 16,384 bytes, appended to `buffer`; false when the peer closed or
    /// the receive failed or timed out (one wait past `receiveWaitMs`, or the deadline passed).
    bool Receive();
    /// The head up to and including the first blank line, taken out of the buffer; false when
    /// a receive fails first or more than 65,536 bytes are buffered without one.
    bool ReadHead(std::string& head);
    /// One line without its CR LF, with the same limit.
    bool ReadLine(std::string& line);
    /// Makes room in `body` for `bytes`, taking the memory from the budget; false when the
    /// budget can't give it.
    [[nodiscard]] bool ReserveBody(std::string& body, size_t bytes);
    /// The body the headers announce (chunked, else Content-Length, else none), taken out of
    /// the buffer. Returns 0, or a status: 400 when it can't be read (also framing that
    /// HttpBodyFraming refuses, and a malformed chunk size, which would leave the rest of the
    /// stream misread), 413 when it would pass 16,777,216 bytes, 501 for a transfer coding other
    /// than chunked, 503 when the budget can't hold it now.
    int ReadBody(const HttpHeaders& headers, std::string& body);
    /// Gives back to the budget what the bodies read have taken; their memory must be gone.
    void ReleaseBodies();
    /// Sends all the bytes in pieces of at most 1,048,576; false at the first piece that
    /// sends nothing or fails.
    bool Send(std::string_view bytes);
};

/// What a Content-Length header says: the number, or -1 when there is none, -2 when it isn't
/// a plain decimal number (or several disagree), -3 when it passes the body limit.
[[nodiscard]] int64_t HttpContentLength(const HttpHeaders& headers);

/// How the headers frame a body: 0 with `chunked` set, or with `length` the Content-Length (-1
/// when there is none); otherwise the status for framing that can't be taken: 400 for several
/// Transfer-Encoding headers, chunked given twice, an empty coding, or a Content-Length that
/// isn't a plain decimal number (or several that disagree); 413 for a length past the limit;
/// 501 for any coding but chunked. Chunked wins over a Content-Length.
[[nodiscard]] int HttpBodyFraming(const HttpHeaders& headers, bool& chunked, int64_t& length);

}
