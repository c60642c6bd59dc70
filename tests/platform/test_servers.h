#pragma once
// Stand-in peers for the network tests: the Python web server of tests/fixtures (over HTTP or
// HTTPS), tinyproxy, and a test certificate authority made with the openssl command line.
// Everything listens on 127.0.0.1 only.

#include "platform/process.h"
#include "support/ports.h"
#include "support/wait_limit.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace qm::test {

/// A child process that is ended (SIGTERM, then waited for) when the object goes.
class ChildProcess {
public:
    ChildProcess() = default;
    ~ChildProcess() { Stop(); }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    /// Starts the program; when `readPort` is set, waits (at most the wait limit) for its first output
    /// line "PORT <n>" and keeps n. Returns false when it doesn't start or print the port.
    bool Start(const std::vector<std::string>& argv, bool readPort)
    {
        int pipeFds[2];
        if (pipe2(pipeFds, O_CLOEXEC) != 0)
            return false;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        if (readPort)
            posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
        std::vector<char*> args;
        for (const auto& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        int rc = posix_spawn(&m_pid, args[0], &actions, nullptr, args.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(pipeFds[1]);
        if (rc != 0) {
            m_pid = -1;
            close(pipeFds[0]);
            return false;
        }
        if (!readPort) {
            close(pipeFds[0]);
            return true;
        }
        std::string line;
        auto deadline = WaitDeadline();
        while (line.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
            pollfd p { pipeFds[0], POLLIN, 0 };
            if (poll(&p, 1, 500) <= 0)
                continue;
            char c[256];
            ssize_t got = read(pipeFds[0], c, sizeof c);
            if (got <= 0)
                break;
            line.append(c, static_cast<size_t>(got));
        }
        close(pipeFds[0]);
        if (line.rfind("PORT ", 0) != 0)
            return false;
        m_port = std::stoi(line.substr(5));
        return true;
    }

    void Stop()
    {
        if (m_pid <= 0)
            return;
        kill(m_pid, SIGTERM);
        int status = 0;
        waitpid(m_pid, &status, 0);
        m_pid = -1;
    }

    int Port() const { return m_port; }

private:
    pid_t m_pid = -1;
    int m_port = 0;
};


/// Waits (at most kWaitLimit) until something accepts connections on 127.0.0.1:port.
inline bool WaitForListener(int port)
{
    auto deadline = WaitDeadline();
    while (std::chrono::steady_clock::now() < deadline) {
        int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a {};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(static_cast<uint16_t>(port));
        bool ok = connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
        close(s);
        if (ok)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

/// The Python stand-in web server (tests/fixtures/http_test_server.py).
class WebServer {
public:
    /// How long /hold, /stall and the "hold-" files keep a client waiting: longer than a test
    /// may run, so a test that sees a wait end knows a stop or a time-out ended it.
    static constexpr int kHoldSeconds = 600;

    /// The loopback address it listens on; set before Start (127.0.0.2 is another host).
    std::string host = "127.0.0.1";
    /// With TLS, the newest version it speaks when not the newest there is ("1.1": a server
    /// of the older kind); set before Start.
    std::string tlsMax;

    /// `tlsCert` and `tlsKey` empty: plain HTTP. `root`: the folder /files/ serves.
    bool Start(const std::filesystem::path& tlsCert = {}, const std::filesystem::path& tlsKey = {},
        const std::filesystem::path& root = {})
    {
        // Held answers come later than any test may run: only a stop or a time-out ends them.
        std::vector<std::string> argv { "/usr/bin/python3", std::string(QM_FIXTURES_DIR) + "/http_test_server.py",
            "--host", host, "--hold", std::to_string(kHoldSeconds) };
        if (!tlsCert.empty())
            argv.insert(argv.end(), { "--tls", tlsCert.string(), tlsKey.string() });
        if (!tlsCert.empty() && !tlsMax.empty())
            argv.insert(argv.end(), { "--tls-max", tlsMax });
        if (!root.empty())
            argv.insert(argv.end(), { "--root", root.string() });
        return m_child.Start(argv, true);
    }
    int Port() const { return m_child.Port(); }
    std::string Url(const std::string& path, const std::string& scheme = "http") const
    {
        return scheme + "://" + host + ":" + std::to_string(Port()) + path;
    }

private:
    ChildProcess m_child;
};

/// tinyproxy on a free loopback port, with a configuration written for it; with `user` set
/// it asks for Basic credentials (407 without them).
class Tinyproxy {
public:
    bool Start(const std::filesystem::path& folder, const std::string& user = {}, const std::string& password = {})
    {
        m_port = FreeLoopbackPort();
        std::filesystem::path config = folder / "tinyproxy.conf";
        std::ofstream out(config);
        out << "Port " << m_port << "\n"
            << "Listen 127.0.0.1\n"
            << "Timeout " << kWaitLimit.count() << "\n"
            << "MaxClients 20\n"
            << "LogLevel Critical\n"
            << "LogFile \"" << (folder / "tinyproxy.log").string() << "\"\n"
            << "Allow 127.0.0.1\n";
        if (!user.empty())
            out << "BasicAuth " << user << " " << password << "\n";
        out.close();
        return m_child.Start({ "/usr/bin/tinyproxy", "-d", "-c", config.string() }, false) && WaitForListener(m_port);
    }
    int Port() const { return m_port; }

private:
    ChildProcess m_child;
    int m_port = 0;
};

/// A test certificate authority and server certificates signed by it, made with the openssl
/// command line in `folder`: ca.pem; server.pem/server.key for 127.0.0.1 and localhost;
/// other.pem/other.key for another name only.
inline bool MakeTestCertificates(const std::filesystem::path& folder, std::string& log)
{
    auto run = [&](std::vector<std::string> args) {
        std::string output, error;
        int code = qm::platform::RunProgram("/usr/bin/openssl", args, output, error, kWaitLimitMs);
        log += output + error;
        return code == 0;
    };
    auto p = [&](const char* name) { return (folder / name).string(); };
    {
        std::ofstream(folder / "server.ext") << "subjectAltName=IP:127.0.0.1,DNS:localhost\n";
        std::ofstream(folder / "other.ext") << "subjectAltName=DNS:other.example\n";
    }
    if (!run({ "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout",
            p("ca.key"), "-out", p("ca.pem"), "-days", "2", "-subj", "/CN=Slatewise Test CA" }))
        return false;
    for (const char* name : { "server", "other" }) {
        std::string base = name;
        if (!run({ "req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout",
                p((base + ".key").c_str()), "-out", p((base + ".csr").c_str()), "-subj", "/CN=" + base }))
            return false;
        if (!run({ "x509", "-req", "-in", p((base + ".csr").c_str()), "-CA", p("ca.pem"), "-CAkey", p("ca.key"),
                "-CAcreateserial", "-out", p((base + ".pem").c_str()), "-days", "2", "-extfile",
                p((base + ".ext").c_str()) }))
            return false;
    }
    return true;
}

}
