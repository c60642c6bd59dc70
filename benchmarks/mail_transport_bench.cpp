// The mail transport over loopback against plain socket code doing the same work, round by
// round (against_reference.h): sending a large message (ours goes out in pieces of at most
// 1 MiB through poll-watched non-blocking sends; the reference is one blocking send loop), and
// reading a long multi-line reply (ours in reads of 16384 bytes, a line at a time with its 1 MiB
// cap; the reference reads 16384 bytes at a time and cuts lines with find). Each side has its
// own connection to the same kind of loopback peer, a thread of this program.

#include "against_reference.h"
#include "output/email/mail_transport.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr size_t kMessageBytes = 8 * 1048576;
constexpr int kReplyLines = 65536;

// A loopback peer for one connection: for each request line it reads, "SINK n" makes it read
// and drop n bytes and answer "250 ok", "LINES" makes it write the long reply.
class Peer {
public:
    Peer()
    {
        listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
        socklen_t length = sizeof address;
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
        port = ntohs(address.sin_port);
        ::listen(listener, 1);
        reply.reserve(size_t(kReplyLines) * 80);
        for (int i = 0; i < kReplyLines; ++i)
            reply += "250-" + std::string(72, char('a' + i % 26)) + "\r\n";
        reply += "250 end\r\n";
        worker = std::thread([this] { Serve(); });
    }
    ~Peer()
    {
        worker.join();
        ::close(listener);
    }

    int port = 0;

private:
    void Serve()
    {
        int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            return;
        std::string pending;
        std::vector<char> buffer(1 << 16);
        for (;;) {
            size_t end = pending.find('\n');
            if (end == std::string::npos) {
                ssize_t n = ::recv(fd, buffer.data(), buffer.size(), 0);
                if (n <= 0)
                    break;
                pending.append(buffer.data(), size_t(n));
                continue;
            }
            std::string request = pending.substr(0, end);
            pending.erase(0, end + 1);
            if (request.rfind("SINK ", 0) == 0) {
                size_t left = std::stoul(request.substr(5));
                size_t already = std::min(left, pending.size());
                pending.erase(0, already);
                left -= already;
                while (left > 0) {
                    ssize_t n = ::recv(fd, buffer.data(), std::min(buffer.size(), left), 0);
                    if (n <= 0)
                        break;
                    left -= size_t(n);
                }
                Write(fd, "250 ok\r\n");
            } else if (request.rfind("LINES", 0) == 0) {
                Write(fd, reply);
            }
        }
        ::close(fd);
    }

    static void Write(int fd, std::string_view bytes)
    {
        while (!bytes.empty()) {
            ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (n <= 0)
                return;
            bytes.remove_prefix(size_t(n));
        }
    }

    int listener = -1;
    std::string reply;
    std::thread worker;
};

// The reference client: a blocking socket, send until done, recv 16384 bytes at a time.
class PlainClient {
public:
    explicit PlainClient(int port)
    {
        fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(uint16_t(port));
        connected = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    ~PlainClient() { ::close(fd); }

    bool Send(std::string_view bytes)
    {
        while (!bytes.empty()) {
            ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            bytes.remove_prefix(size_t(n));
        }
        return true;
    }

    bool ReadLine(std::string& line)
    {
        char chunk[16384];
        size_t end;
        while ((end = buffer.find('\n')) == std::string::npos) {
            ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
            if (n <= 0)
                return false;
            buffer.append(chunk, size_t(n));
        }
        line.assign(buffer, 0, end > 0 && buffer[end - 1] == '\r' ? end - 1 : end);
        buffer.erase(0, end + 1);
        return true;
    }

    int fd = -1;
    bool connected = false;
    std::string buffer;
};

}

int main(int argc, char** argv)
{
    Peer oursPeer, theirsPeer;
    std::unique_ptr<qm::smtp::Transport> transport = qm::smtp::MakeTransport(qm::smtp::TransportOptions {});
    std::string error;
    if (!transport->Connect("127.0.0.1", oursPeer.port, false, error)) {
        std::fprintf(stderr, "the transport couldn't connect: %s\n", error.c_str());
        return 1;
    }
    PlainClient plain(theirsPeer.port);
    if (!plain.connected) {
        std::fprintf(stderr, "the reference couldn't connect\n");
        return 1;
    }

    const std::string message(kMessageBytes, 'm');
    const std::string sinkRequest = "SINK " + std::to_string(message.size()) + "\r\n";
    auto oursSend = [&] {
        std::string line, failure;
        return transport->Send(sinkRequest, failure) && transport->Send(message, failure)
            && transport->ReadLine(line, failure) && line == "250 ok";
    };
    auto theirsSend = [&] {
        std::string line;
        return plain.Send(sinkRequest) && plain.Send(message) && plain.ReadLine(line) && line == "250 ok";
    };

    auto oursLines = [&] {
        std::string line, failure;
        if (!transport->Send("LINES\r\n", failure))
            return false;
        int count = 0;
        while (transport->ReadLine(line, failure)) {
            ++count;
            if (line == "250 end")
                return count == kReplyLines + 1;
        }
        return false;
    };
    auto theirsLines = [&] {
        std::string line;
        if (!plain.Send("LINES\r\n"))
            return false;
        int count = 0;
        while (plain.ReadLine(line)) {
            ++count;
            if (line == "250 end")
                return count == kReplyLines + 1;
        }
        return false;
    };
    // Both sides work before either is timed.
    if (!oursSend() || !theirsSend() || !oursLines() || !theirsLines()) {
        std::fprintf(stderr, "a side failed before timing\n");
        return 1;
    }

    qm::bench::Comparison send;
    send.name = "MailTransport.Send/8MiB";
    send.reference = "a blocking send loop";
    send.bytesPerRun = double(message.size());
    send.unit = benchmark::kMillisecond;
    qm::bench::CompareRuns(send, oursSend, theirsSend);

    qm::bench::Comparison lines;
    lines.name = "MailTransport.ReadLine/64Ki-lines";
    lines.reference = "a blocking recv loop cutting lines";
    lines.bytesPerRun = double(kReplyLines) * 78;
    lines.unit = benchmark::kMillisecond;
    qm::bench::CompareRuns(lines, oursLines, theirsLines);

    int result = qm::bench::RunComparisons(argc, argv);
    transport->Close(); // the peers' threads end with their connections
    ::shutdown(plain.fd, SHUT_RDWR);
    return result;
}
