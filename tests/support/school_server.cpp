#include "support/school_server.h"

#include "platform/http_client.h"
#include "support/run_tool.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>
#include <fstream>
#include <sstream>
#include <vector>

extern char** environ;

namespace qm::test {

namespace {

constexpr int kControlTimeoutMs = 10000;

bool MakeCertificates(const std::filesystem::path& folder, std::string& log)
{
    auto run = [&](const std::vector<std::string>& args) {
        std::vector<std::string> argv { "/usr/bin/openssl" };
        argv.insert(argv.end(), args.begin(), args.end());
        ToolResult result = RunTool(argv);
        log += result.output;
        return result.exitCode == 0;
    };
    auto p = [&](const char* name) { return (folder / name).string(); };
    std::ofstream(folder / "server.ext") << "subjectAltName=IP:127.0.0.1,IP:127.0.0.2,DNS:localhost\n";
    return run({ "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout",
               p("ca.key"), "-out", p("ca.pem"), "-days", "2", "-subj", "/CN=Slatewise School Test CA" })
        && run({ "req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout",
            p("server.key"), "-out", p("server.csr"), "-subj", "/CN=school server" })
        && run({ "x509", "-req", "-in", p("server.csr"), "-CA", p("ca.pem"), "-CAkey", p("ca.key"), "-CAcreateserial",
            "-out", p("server.pem"), "-days", "2", "-extfile", p("server.ext") });
}

}

bool SchoolServer::Start(bool tls, std::string& error)
{
    Stop();
    folder = std::make_unique<TempDir>();
    std::vector<std::string> args { "/usr/bin/python3", std::string(QM_FIXTURES_DIR) + "/school_server.py" };
    if (tls) {
        std::string log;
        if (!MakeCertificates(folder->Path(), log)) {
            error = "the test certificates couldn't be made: " + log;
            return false;
        }
        args.insert(args.end(), { "--tls", (folder->Path() / "server.pem").string(), (folder->Path() / "server.key").string() });
    }

    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        error = "no pipe";
        return false;
    }
    // The server reads its input until it closes: the write end stays with this process (and no
    // child of it), so the server ends with the test however the test ends.
    int input[2];
    if (pipe2(input, O_CLOEXEC) != 0) {
        close(fds[0]);
        close(fds[1]);
        error = "no pipe";
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, input[0], 0);
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    close(input[0]);
    if (rc != 0) {
        pid = -1;
        close(fds[0]);
        close(input[1]);
        error = "python3 couldn't be started";
        return false;
    }
    inputFd = input[1];
    std::string line;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (line.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        pollfd p { fds[0], POLLIN, 0 };
        if (poll(&p, 1, 200) <= 0)
            continue;
        char buffer[256];
        ssize_t got = read(fds[0], buffer, sizeof buffer);
        if (got <= 0)
            break;
        line.append(buffer, size_t(got));
    }
    close(fds[0]);
    std::istringstream words(line);
    std::string tag;
    words >> tag >> httpPort >> httpsPort;
    if (tag != "PORTS" || httpPort <= 0 || (tls && httpsPort <= 0)) {
        error = "the school server didn't start: \"" + line + "\"";
        Stop();
        return false;
    }
    return true;
}

void SchoolServer::Stop()
{
    if (pid > 0) {
        kill(pid, SIGTERM);
        int status = 0;
        waitpid(pid, &status, 0);
        pid = -1;
    }
    if (inputFd >= 0) {
        close(inputFd);
        inputFd = -1;
    }
    httpPort = httpsPort = 0;
}

std::string SchoolServer::HostPort(const std::string& address, bool tls) const
{
    return address + ":" + std::to_string(tls ? httpsPort : httpPort);
}

std::string SchoolServer::BaseAddress(const std::string& address, bool tls) const
{
    return (tls ? "https://" : "http://") + HostPort(address, tls);
}

bool SchoolServer::Control(const std::string& op, const std::string& body, json::Value* answer) const
{
    std::string url = BaseAddress() + "/control/" + op;
    platform::HttpResult result = body.empty() && answer
        ? platform::HttpGet(url, kControlTimeoutMs, {})
        : platform::HttpPost(url, body.empty() ? "{}" : body, "application/json", kControlTimeoutMs, {});
    if (result.status != 200)
        return false;
    json::Value parsed;
    if (!json::Parse(result.body, parsed))
        return false;
    if (answer)
        *answer = std::move(parsed);
    return true;
}

bool SchoolServer::Script(const std::string& rules)
{
    return Control("script", "{\"rules\":" + rules + "}", nullptr);
}

bool SchoolServer::ClearRules()
{
    return Control("clear", "{}", nullptr);
}

bool SchoolServer::Reset()
{
    return Control("reset", "{}", nullptr);
}

bool SchoolServer::Load(const std::string& order)
{
    return Control("load", order, nullptr);
}

json::Value SchoolServer::Log() const
{
    json::Value answer;
    if (!Control("log", "", &answer))
        return {};
    return answer.Get("requests");
}

bool SchoolServer::WaitForLogged(size_t count) const
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
        if (Log().items.size() >= count)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

json::Value SchoolServer::Tables() const
{
    json::Value answer;
    if (!Control("tables", "", &answer))
        return {};
    return answer;
}

bool SchoolServer::ExpireSessions()
{
    return Control("expire", "{}", nullptr);
}

bool SchoolServer::Edit(const std::string& order)
{
    return Control("edit", order, nullptr);
}

bool SchoolServer::ParseJson(const std::string& text, json::Value& value, std::string& error) const
{
    platform::HttpResult result = platform::HttpPost(BaseAddress() + "/control/parse", text, "application/json",
        kControlTimeoutMs, {});
    json::Value answer;
    if ((result.status != 200 && result.status != 400) || !json::Parse(result.body, answer)) {
        error = "the server didn't answer: status " + std::to_string(result.status) + " " + result.error;
        return false;
    }
    if (answer.Get("ok").Text() != "true") {
        error = answer.Get("error").Text();
        return false;
    }
    value = answer.Get("value");
    return true;
}

}
