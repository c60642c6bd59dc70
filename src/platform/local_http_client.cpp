// The loopback client: one POST to 127.0.0.1 on a fresh connection, read by the same rules as
// the server reads requests.

#include "platform/local_http_client.h"

#include "platform/http_connection.h"
#include "platform/local_http_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <charconv>

namespace qm::platform {

namespace {

// Seconds that a single blocking receive or send on the socket may wait; an answer that keeps
// arriving in pieces may take longer in total.
constexpr int kTimeoutSeconds = 300;

struct SocketCloser {
    int socket;
    ~SocketCloser() { close(socket); }
};

}

bool PostToLocalServer(int port, const std::string& target, const HttpHeaders& headers, const std::string& body,
    int& status, std::string& reply, std::string& error)
{
    // Reset first, so a failure before the status line is read leaves 0 and an empty reply, not
    // values from an earlier call.
    status = 0;
    reply.clear();
    if (!StartNetwork()) {
        error = "The network couldn't be started.";
        return false;
    }
    int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (socket < 0) {
        error = "No socket could be made.";
        return false;
    }
    // Declared only once the descriptor is valid; from here on every return closes it.
    SocketCloser closer { socket };
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    // The range is tested before connect because the cast above wraps: 65616 would become port 80.
    if (port <= 0 || port > 65535 || connect(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        error = "Nothing is listening on port " + std::to_string(port) + ".";
        return false;
    }
    timeval tv {};
    tv.tv_sec = kTimeoutSeconds;
    setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    setsockopt(socket, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);

    std::string request = "POST " + target + " HTTP/1.1\r\n";
    // The server answers 421 to a Host whose port isn't the one it listens on.
    request += "Host: 127.0.0.1:" + std::to_string(port) + "\r\n";
    request += "Content-Type: application/json\r\n";
    request += "Accept: application/json, text/event-stream\r\n";
    request += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    // Makes the server end the connection after this answer, as the socket is used for one request
    // only.
    request += "Connection: close\r\n";
    for (const auto& [name, value] : headers)
        request += name + ": " + value + "\r\n";
    request += "\r\n";
    request += body;

    HttpConnection connection;
    connection.socket = socket;
    if (!connection.Send(request)) {
        error = "The request couldn't be sent.";
        return false;
    }
    std::string head;
    if (!connection.ReadHead(head)) {
        error = "No answer came back.";
        return false;
    }
    size_t lineEnd = head.find("\r\n");
    std::string_view line(head.data(), lineEnd);
    size_t space = line.find(' ');
    // For "HTTP/1.1 200 OK" the code starts at "200 OK", and from_chars stops at the space, giving
    // 200.
    if (space != std::string_view::npos) {
        std::string_view code = line.substr(space + 1);
        std::from_chars(code.data(), code.data() + code.size(), status);
    }
    HttpHeaders answerHeaders = ParseHttpHeaderLines(std::string_view(head).substr(lineEnd + 2));
    if (connection.ReadBody(answerHeaders, reply) != 0) {
        // Drops a partly read body; status keeps the parsed code.
        reply.clear();
        error = "The answer couldn't be read.";
        return false;
    }
    // An error status such as 503 also counts as an answer, so callers must check status too.
    return true;
}

}
