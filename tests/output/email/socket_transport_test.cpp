// The program's mail transport over real loopback sockets: a scripted peer in this test (split
// and joined packets, CRLF across reads, long lines, silence, a close mid-reply, a peer that
// never reads), `openssl s_server` for handshakes that must fail (another name, an untrusted
// authority, an expired certificate, an old protocol only, a client certificate asked for),
// and Interrupt from another thread ending a connect, a read, a send or a handshake in hand.

#include "output/email/mail_transport.h"

#include "support/mail_server.h"
#include "support/scoped_env.h"
#include "support/temp_home.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <future>
#include <sstream>
#include <thread>

extern char** environ;

namespace qm::smtp {
namespace {

constexpr int kLongWaitMs = 600000; // longer than any test may take: only a stop ends such a wait

void SendAll(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent <= 0)
            return;
        bytes.remove_prefix(size_t(sent));
    }
}

// Reads until `end` has arrived (or the client closes); returns what was read.
std::string ReadUntil(int fd, std::string_view end)
{
    std::string got;
    char buffer[4096];
    while (got.find(end) == std::string::npos) {
        ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            break;
        got.append(buffer, size_t(n));
    }
    return got;
}

// Waits until the client closes its end.
void HoldUntilClosed(int fd)
{
    char buffer[4096];
    while (::recv(fd, buffer, sizeof buffer, 0) > 0) {
    }
}

// A listening socket on 127.0.0.1 and a port of the kernel's choice, whose one connection is
// served by a script on a thread of its own.
class ScriptedPeer {
public:
    explicit ScriptedPeer(int backlog = 4)
    {
        listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        socklen_t length = sizeof address;
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
        port = ntohs(address.sin_port);
        EXPECT_EQ(::listen(listener, backlog), 0);
    }
    ~ScriptedPeer()
    {
        if (worker.joinable())
            worker.join();
        ::close(listener);
    }

    void Run(std::function<void(int)> script)
    {
        worker = std::thread([this, script = std::move(script)] {
            int connection = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (connection < 0)
                return;
            int one = 1;
            ::setsockopt(connection, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            script(connection);
            ::close(connection);
        });
    }

    int port = 0;
    int listener = -1;
    std::thread worker;
};

TransportOptions Options(int timeoutMs = kLongWaitMs, std::filesystem::path ca = {})
{
    TransportOptions options;
    options.timeoutMs = timeoutMs;
    options.extraCaFile = std::move(ca);
    return options;
}

std::vector<std::string> ReadLines(Transport& transport, int count, std::string& error)
{
    std::vector<std::string> lines;
    std::string line;
    for (int i = 0; i < count && transport.ReadLine(line, error); ++i)
        lines.push_back(line);
    return lines;
}

TEST(SocketTransport, LinesAreTheSameHoweverThePacketsFall)
{
    struct Case {
        std::vector<std::string> pieces;
        std::vector<std::string> lines;
    } cases[] = {
        { { "220 one\r\n250-two\r\n250 three\r\n" }, { "220 one", "250-two", "250 three" } },
        { { "22", "0 hel", "lo\r", "\n250 x\n" }, { "220 hello", "250 x" } },
        { { "250-a\r", "\n", "250 b\r\n" }, { "250-a", "250 b" } },
        { { "\r\n", "\n", "x\r\r\n" }, { "", "", "x\r" } },
    };
    for (const Case& c : cases) {
        ScriptedPeer peer;
        peer.Run([&](int fd) {
            for (const std::string& piece : c.pieces)
                SendAll(fd, piece);
            HoldUntilClosed(fd);
        });
        auto transport = MakeTransport(Options());
        std::string error;
        ASSERT_TRUE(transport->Connect("127.0.0.1", peer.port, false, error)) << error;
        EXPECT_EQ(ReadLines(*transport, int(c.lines.size()), error), c.lines) << error;
        transport->Close();
    }
}

TEST(SocketTransport, ALineOfOneMebibyteArrivesAndALongerOneFails)
{
    constexpr size_t kMiB = 1048576;
    {
        ScriptedPeer peer;
        peer.Run([&](int fd) {
            SendAll(fd, std::string(kMiB, 'a') + "\n250 next\r\n");
            HoldUntilClosed(fd);
        });
        auto transport = MakeTransport(Options());
        std::string error, line;
        ASSERT_TRUE(transport->Connect("127.0.0.1", peer.port, false, error)) << error;
        ASSERT_TRUE(transport->ReadLine(line, error)) << error;
        EXPECT_EQ(line.size(), kMiB);
        ASSERT_TRUE(transport->ReadLine(line, error)) << error;
        EXPECT_EQ(line, "250 next");
    }
    {
        // More than 1 MiB without a line end fails at once, however long the server stays.
        ScriptedPeer peer;
        peer.Run([&](int fd) {
            SendAll(fd, std::string(kMiB + 1, 'a'));
            HoldUntilClosed(fd);
        });
        auto transport = MakeTransport(Options());
        std::string error, line;
        ASSERT_TRUE(transport->Connect("127.0.0.1", peer.port, false, error)) << error;
        EXPECT_FALSE(transport->ReadLine(line, error));
        EXPECT_EQ(error, "The mail server sent a line too long to read.");
    }
}

TEST(SocketTransport, AServerThatClosesOrGoesSilent)
{
    {
        ScriptedPeer peer;
        peer.Run([](int fd) { SendAll(fd, "250-first\r\n250-sec"); });
        auto transport = MakeTransport(Options());
        std::string error, line;
        ASSERT_TRUE(transport->Connect("127.0.0.1", peer.port, false, error)) << error;
        ASSERT_TRUE(transport->ReadLine(line, error));
        EXPECT_EQ(line, "250-first");
        EXPECT_FALSE(transport->ReadLine(line, error));
        EXPECT_EQ(error, "The mail server closed the connection.");
        // Closing after the server has gone is no failure, nor is closing twice.
        transport->Close();
        transport->Close();
    }
    {
        ScriptedPeer peer;
        peer.Run([](int fd) { HoldUntilClosed(fd); });
        auto transport = MakeTransport(Options(200)); // a test's short time-out
        std::string error, line;
        ASSERT_TRUE(transport->Connect("127.0.0.1", peer.port, false, error)) << error;
        EXPECT_FALSE(transport->ReadLine(line, error));
        EXPECT_EQ(error, "The mail server didn't reply in time.");
    }
}

TEST(SocketTransport, ConnectingFailures)
{
    auto transport = MakeTransport(Options());
    std::string error;
    // A port nobody listens on: bound but never listening, so nothing else takes it meanwhile.
    int holder = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(holder, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    socklen_t length = sizeof address;
    ::getsockname(holder, reinterpret_cast<sockaddr*>(&address), &length);
    int port = ntohs(address.sin_port);
    EXPECT_FALSE(transport->Connect("127.0.0.1", port, false, error));
    EXPECT_EQ(error, "Couldn't connect to 127.0.0.1 on port " + std::to_string(port) + ": check the server, port and encryption.");
    ::close(holder);

    // A name no server can be asked about (a label over 63 bytes), so the lookup fails on this
    // computer, as one for a name that doesn't exist does after asking.
    const std::string nowhere = std::string(64, 'n') + ".invalid";
    EXPECT_FALSE(transport->Connect(nowhere, 25, false, error));
    EXPECT_EQ(error, "The mail server \"" + nowhere + "\" couldn't be found: check its name.");

    // Sending or reading on a closed transport fails without a crash.
    std::string line;
    EXPECT_FALSE(transport->Send("x", error));
    EXPECT_FALSE(transport->ReadLine(line, error));
    EXPECT_EQ(transport->LocalAddress(), "");
}

TEST(SocketTransport, SendsEverythingInPiecesAndFailsOnAVanishedPeer)
{
    const size_t total = 3 * 1048576 + 12345;
    std::promise<size_t> received;
    {
        ScriptedPeer peer;
        peer.Run([&](int fd) {
            size_t count = 0;
            char buffer[65536];
            ssize_t n;
            while ((n = ::recv(fd, buffer, sizeof buffer, 0)) > 0)
                count += size_t(n);
            received.set_value(count);
        });
        auto transport = MakeTransport(Options());
        std::string error;
        ASSERT_TRUE(transport->Connect("127.0.0.1", peer.port, false, error)) << error;
        EXPECT_EQ(transport->LocalAddress(), "127.0.0.1");
        EXPECT_TRUE(transport->Send("", error));
        EXPECT_TRUE(transport->Send(std::string(total, 'z'), error)) << error;
        transport->Close();
        EXPECT_EQ(received.get_future().get(), total);
    }
    {
        // The peer closes at once: sending fails with the sending text, and no SIGPIPE ends the
        // process.
        ScriptedPeer peer;
        std::promise<void> closed;
        peer.Run([&](int fd) {
            ::shutdown(fd, SHUT_RDWR);
            closed.set_value();
        });
        auto transport = MakeTransport(Options());
        std::string error;
        ASSERT_TRUE(transport->Connect("127.0.0.1", peer.port, false, error)) << error;
        closed.get_future().wait();
        bool sent = true;
        for (int i = 0; i < 64 && sent; ++i)
            sent = transport->Send(std::string(1048576, 'z'), error);
        EXPECT_FALSE(sent);
        EXPECT_EQ(error, "The connection to the mail server was lost while sending.");
    }
}

TEST(SocketTransport, DefaultOptionsTakeATestsAuthorityAndTimeOut)
{
    {
        test::ScopedEnv ca("QM_TEST_CA", nullptr);
        test::ScopedEnv timeout("QM_SMTP_TIMEOUT_MS", nullptr);
        TransportOptions options = DefaultTransportOptions();
        EXPECT_EQ(options.timeoutMs, 30000);
        EXPECT_TRUE(options.extraCaFile.empty());
    }
    for (const char* bad : { "", "0", "-5", "12x", "99999999999" }) {
        test::ScopedEnv timeout("QM_SMTP_TIMEOUT_MS", bad);
        EXPECT_EQ(DefaultTransportOptions().timeoutMs, 30000) << bad;
    }
    test::ScopedEnv ca("QM_TEST_CA", "/tmp/test-ca.pem");
    test::ScopedEnv timeout("QM_SMTP_TIMEOUT_MS", "250");
    TransportOptions options = DefaultTransportOptions();
    EXPECT_EQ(options.timeoutMs, 250);
    EXPECT_EQ(options.extraCaFile, "/tmp/test-ca.pem");
}

// [SECTION] Stopping from another thread

TEST(SocketTransport, InterruptEndsAReadInHand)
{
    ScriptedPeer peer;
    std::promise<void> asked;
    peer.Run([&](int fd) {
        ReadUntil(fd, "\r\n");
        asked.set_value();
        HoldUntilClosed(fd);
    });
    auto transport = MakeTransport(Options());
    std::string error, line;
    ASSERT_TRUE(transport->Connect("127.0.0.1", peer.port, false, error)) << error;
    ASSERT_TRUE(transport->Send("NOOP\r\n", error));
    std::thread stopper([&] {
        asked.get_future().wait(); // the read below is under way or about to be
        transport->Interrupt();
    });
    EXPECT_FALSE(transport->ReadLine(line, error));
    EXPECT_EQ(error, kTransportStoppedText);
    stopper.join();
    // Stopped for good: a later connect fails the same way without trying.
    EXPECT_FALSE(transport->Connect("127.0.0.1", peer.port, false, error));
    EXPECT_EQ(error, kTransportStoppedText);
    transport->Close();
}

// Whether a connection from this computer to `port` is waiting for the server's answer to its
// first packet (SYN_SENT in /proc/net/tcp).
bool ConnectIsWaiting(int port)
{
    std::ifstream table("/proc/net/tcp");
    std::string line;
    char wanted[8];
    std::snprintf(wanted, sizeof wanted, ":%04X", port);
    std::getline(table, line);
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state;
        fields >> slot >> local >> remote >> state;
        if (remote.ends_with(wanted) && state == "02")
            return true;
    }
    return false;
}

TEST(SocketTransport, InterruptEndsAConnectInHand)
{
    // A server whose queue of connections is full answers no new one: connecting waits.
    ScriptedPeer peer(0);
    int filler = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(uint16_t(peer.port));
    ASSERT_EQ(::connect(filler, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);

    auto transport = MakeTransport(Options());
    std::atomic<bool> done { false };
    std::thread stopper([&] {
        while (!done.load() && !ConnectIsWaiting(peer.port))
            std::this_thread::yield();
        transport->Interrupt();
    });
    std::string error;
    EXPECT_FALSE(transport->Connect("127.0.0.1", peer.port, false, error));
    EXPECT_EQ(error, kTransportStoppedText);
    done = true;
    stopper.join();
    ::close(filler);
    // The listener is never accepted from: let the peer's thread go.
    ::shutdown(peer.listener, SHUT_RDWR);
}

TEST(SocketTransport, InterruptEndsASendThatCantGoOut)
{
    ScriptedPeer peer;
    std::promise<void> accepted;
    std::promise<void> finished;
    peer.Run([&](int fd) {
        accepted.set_value();
        finished.get_future().wait(); // never reads: the client's sends fill every buffer
    });
    auto transport = MakeTransport(Options());
    std::string error;
    ASSERT_TRUE(transport->Connect("127.0.0.1", peer.port, false, error)) << error;
    accepted.get_future().wait();
    std::thread stopper;
    std::atomic<bool> sending { false };
    stopper = std::thread([&] {
        while (!sending.load())
            std::this_thread::yield();
        transport->Interrupt();
    });
    sending = true;
    EXPECT_FALSE(transport->Send(std::string(256 * 1048576, 'z'), error));
    EXPECT_EQ(error, kTransportStoppedText);
    stopper.join();
    finished.set_value();
}

// [SECTION] TLS

// The certificates of these tests, made once: an authority the transport is told to trust, one
// it isn't, and server certificates signed by them.
class Certificates : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        folder = new test::TempDir();
        const auto& dir = folder->Path();
        std::string log;
        ok = test::MakeTestAuthority(dir, "ca", log) && test::MakeTestAuthority(dir, "stranger", log)
            && test::IssueTestCertificate(dir, "ca", "good", "IP:127.0.0.1,DNS:localhost", 2, log)
            && test::IssueTestCertificate(dir, "ca", "othername", "DNS:mail.elsewhere.example", 2, log)
            && test::IssueTestCertificate(dir, "stranger", "untrusted", "IP:127.0.0.1,DNS:localhost", 2, log)
            && test::IssueTestCertificate(dir, "ca", "expired", "IP:127.0.0.1,DNS:localhost", -1, log);
        if (!ok)
            std::fprintf(stderr, "%s\n", log.c_str());
    }
    static void TearDownTestSuite()
    {
        delete folder;
        folder = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(ok) << "the test certificates couldn't be made"; }

    static std::filesystem::path File(const std::string& name) { return folder->Path() / name; }
    static TransportOptions Trusting() { return Options(kLongWaitMs, File("ca.pem")); }

    static inline test::TempDir* folder = nullptr;
    static inline bool ok = false;
};

// `openssl s_server` on a free loopback port, until the test ends.
class OpensslServer {
public:
    bool Start(const std::vector<std::string>& extra)
    {
        for (int attempt = 0; attempt < 5; ++attempt) {
            port = FreePort();
            std::vector<std::string> args { "/usr/bin/openssl", "s_server", "-accept", "127.0.0.1:" + std::to_string(port) };
            args.insert(args.end(), extra.begin(), extra.end());
            if (Spawn(args))
                return true;
            Stop();
        }
        return false;
    }
    ~OpensslServer() { Stop(); }
    void Stop()
    {
        if (pid > 0) {
            ::kill(pid, SIGTERM);
            int status = 0;
            ::waitpid(pid, &status, 0);
            pid = -1;
        }
        if (input >= 0)
            ::close(input);
        input = -1;
    }
    int port = 0;

private:
    static int FreePort()
    {
        int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        socklen_t length = sizeof address;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
        ::close(fd);
        return ntohs(address.sin_port);
    }

    // Starts the server and waits for its "ACCEPT" (it listens) or its end (the port was taken).
    bool Spawn(std::vector<std::string> args)
    {
        int output[2], in[2];
        if (::pipe2(output, O_CLOEXEC) != 0 || ::pipe2(in, O_CLOEXEC) != 0)
            return false;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, output[1], 1);
        posix_spawn_file_actions_adddup2(&actions, output[1], 2);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        std::vector<char*> argv;
        for (auto& arg : args)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        int rc = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(output[1]);
        ::close(in[0]);
        input = in[1];
        if (rc != 0) {
            pid = -1;
            ::close(output[0]);
            return false;
        }
        std::string seen;
        char buffer[512];
        ssize_t n;
        while (seen.find("ACCEPT") == std::string::npos && (n = ::read(output[0], buffer, sizeof buffer)) > 0)
            seen.append(buffer, size_t(n));
        // The rest of its output is drained by no one: the pipe's buffer is enough for a test.
        ::close(output[0]);
        return seen.find("ACCEPT") != std::string::npos;
    }

    pid_t pid = -1;
    int input = -1;
};

TEST_F(Certificates, HandshakesThatMustFailSayWhy)
{
    struct Case {
        const char* name;
        std::string host;
        std::vector<std::string> serverArgs;
        std::string error;
    } cases[] = {
        { "another name (address)", "127.0.0.1",
            { "-cert", File("othername.pem").string(), "-key", File("othername.key").string() },
            "The mail server's certificate is for a different name: check the server's name." },
        { "another name (host name)", "localhost",
            { "-cert", File("othername.pem").string(), "-key", File("othername.key").string() },
            "The mail server's certificate is for a different name: check the server's name." },
        { "an authority not trusted", "127.0.0.1",
            { "-cert", File("untrusted.pem").string(), "-key", File("untrusted.key").string() },
            "The mail server's certificate isn't from an authority this computer trusts." },
        { "expired", "127.0.0.1", { "-cert", File("expired.pem").string(), "-key", File("expired.key").string() },
            "The mail server's certificate has expired." },
        { "an old protocol only", "127.0.0.1",
            { "-cert", File("good.pem").string(), "-key", File("good.key").string(), "-tls1", "-cipher", "DEFAULT@SECLEVEL=0" },
            "The mail server and this computer have no encryption in common." },
        { "a client certificate asked for (TLS 1.2)", "127.0.0.1",
            { "-cert", File("good.pem").string(), "-key", File("good.key").string(), "-tls1_2", "-Verify", "1" },
            "The mail server asked for a client certificate." },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OpensslServer server;
        ASSERT_TRUE(server.Start(c.serverArgs));
        auto transport = MakeTransport(Trusting());
        std::string error;
        EXPECT_FALSE(transport->Connect(c.host, server.port, true, error));
        EXPECT_EQ(error, c.error);
        transport->Close();
    }
}

TEST_F(Certificates, TheTrustedAuthorityGivesAGoodHandshakeAndAnUnreadableOneNone)
{
    for (bool readable : { true, false }) {
        OpensslServer server;
        ASSERT_TRUE(server.Start({ "-cert", File("good.pem").string(), "-key", File("good.key").string() }));
        auto transport = MakeTransport(Options(kLongWaitMs, readable ? File("ca.pem") : File("missing.pem")));
        std::string error;
        bool connected = transport->Connect("localhost", server.port, true, error);
        if (readable) {
            EXPECT_TRUE(connected) << error;
        } else {
            // Trusting less than was asked is never done quietly.
            EXPECT_FALSE(connected);
            EXPECT_EQ(error, "The secure connection couldn't start.");
        }
        transport->Close();
    }
}

TEST_F(Certificates, AClientCertificateAskedForAfterTheHandshake)
{
    // With TLS 1.3 the server checks the (missing) client certificate after the handshake: the
    // first read says why.
    OpensslServer server;
    ASSERT_TRUE(server.Start({ "-cert", File("good.pem").string(), "-key", File("good.key").string(), "-tls1_3", "-Verify", "1" }));
    auto transport = MakeTransport(Trusting());
    std::string error, line;
    bool connected = transport->Connect("127.0.0.1", server.port, true, error);
    if (connected) {
        EXPECT_FALSE(transport->ReadLine(line, error));
    }
    EXPECT_EQ(error, "The mail server asked for a client certificate.");
}

TEST_F(Certificates, TlsAtOnceAgainstAPlainServerFailsInTheHandshake)
{
    ScriptedPeer peer;
    peer.Run([](int fd) {
        SendAll(fd, "220 plain.example ESMTP ready\r\n");
        HoldUntilClosed(fd);
    });
    auto transport = MakeTransport(Trusting());
    std::string error;
    EXPECT_FALSE(transport->Connect("127.0.0.1", peer.port, true, error));
    EXPECT_TRUE(error.starts_with("The secure connection to the mail server failed (0x")) << error;
    EXPECT_TRUE(error.ends_with(").")) << error;
    transport->Close();
}

// A TLS server side for the scripted peer.
struct ServerTls {
    ServerTls(const std::filesystem::path& certificate, const std::filesystem::path& key)
    {
        context = SSL_CTX_new(TLS_server_method());
        SSL_CTX_use_certificate_chain_file(context, certificate.c_str());
        SSL_CTX_use_PrivateKey_file(context, key.c_str(), SSL_FILETYPE_PEM);
    }
    ~ServerTls() { SSL_CTX_free(context); }
    SSL_CTX* context = nullptr;
};

class TlsPeer : public Certificates { };

TEST_F(TlsPeer, StartTlsDropsWhatWasSentInTheClearAndThenTalksEncrypted)
{
    ScriptedPeer peer;
    peer.Run([certificate = File("good.pem"), key = File("good.key")](int fd) {
        // A reply to STARTTLS with a forged reply behind it in the same packet: that one must
        // never be read as if it came through TLS.
        SendAll(fd, "220 go ahead\r\n250 forged in the clear\r\n");
        ServerTls tls(certificate, key);
        SSL* ssl = SSL_new(tls.context);
        SSL_set_fd(ssl, fd);
        if (SSL_accept(ssl) == 1) {
            SSL_write(ssl, "250-real\r\n250 ", 14);
            SSL_write(ssl, "end\r\n", 5);
            char buffer[64];
            int n = SSL_read(ssl, buffer, sizeof buffer); // "QUIT\r\n"
            if (n > 0)
                SSL_write(ssl, "221 bye\r\n", 9);
            SSL_read(ssl, buffer, sizeof buffer); // the close notification or the end
        }
        SSL_free(ssl);
    });
    auto transport = MakeTransport(Trusting());
    std::string error, line;
    ASSERT_TRUE(transport->Connect("127.0.0.1", peer.port, false, error)) << error;
    ASSERT_TRUE(transport->ReadLine(line, error)) << error;
    EXPECT_EQ(line, "220 go ahead");
    ASSERT_TRUE(transport->StartTls("127.0.0.1", error)) << error;
    EXPECT_EQ(ReadLines(*transport, 2, error), (std::vector<std::string> { "250-real", "250 end" })) << error;
    ASSERT_TRUE(transport->Send("QUIT\r\n", error)) << error;
    ASSERT_TRUE(transport->ReadLine(line, error)) << error;
    EXPECT_EQ(line, "221 bye");
    transport->Close();
}

TEST_F(TlsPeer, InterruptEndsAHandshakeInHand)
{
    ScriptedPeer peer;
    std::promise<void> hello;
    peer.Run([&](int fd) {
        char buffer[1];
        if (::recv(fd, buffer, 1, 0) == 1) // the client's first handshake bytes, never answered
            hello.set_value();
        HoldUntilClosed(fd);
    });
    auto transport = MakeTransport(Trusting());
    std::thread stopper([&] {
        hello.get_future().wait();
        transport->Interrupt();
    });
    std::string error;
    EXPECT_FALSE(transport->Connect("127.0.0.1", peer.port, true, error));
    EXPECT_EQ(error, kTransportStoppedText);
    stopper.join();
    transport->Close();
}

}
}
