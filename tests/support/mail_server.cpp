#include "support/mail_server.h"

#include "foundation/base64.h"
#include "foundation/files.h"
#include "foundation/json.h"
#include "support/run_tool.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>

extern char** environ;

namespace qm::test {

namespace {

bool RunOpenssl(const std::vector<std::string>& args, std::string& log)
{
    std::vector<std::string> argv { "/usr/bin/openssl" };
    argv.insert(argv.end(), args.begin(), args.end());
    ToolResult result = RunTool(argv);
    log += result.output;
    return result.exitCode == 0;
}

std::vector<json::Value> ReadJsonLines(const std::filesystem::path& file)
{
    std::vector<json::Value> records;
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        json::Value value;
        if (!line.empty() && json::Parse(line, value))
            records.push_back(std::move(value));
    }
    return records;
}

}

bool MakeTestAuthority(const std::filesystem::path& folder, const std::string& name, std::string& log)
{
    return RunOpenssl({ "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout",
                          (folder / (name + ".key")).string(), "-out", (folder / (name + ".pem")).string(), "-days", "2",
                          "-subj", "/CN=Slatewise Mail Test CA " + name },
        log);
}

bool IssueTestCertificate(const std::filesystem::path& folder, const std::string& authority, const std::string& name,
    const std::string& altNames, int days, std::string& log)
{
    auto p = [&](const std::string& file) { return (folder / file).string(); };
    std::ofstream(folder / (name + ".ext")) << "subjectAltName=" << altNames << "\n";
    return RunOpenssl({ "req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout",
                          p(name + ".key"), "-out", p(name + ".csr"), "-subj", "/CN=" + name },
               log)
        && RunOpenssl({ "x509", "-req", "-in", p(name + ".csr"), "-CA", p(authority + ".pem"), "-CAkey",
                          p(authority + ".key"), "-CAcreateserial", "-out", p(name + ".pem"), "-days",
                          std::to_string(days), "-extfile", p(name + ".ext") },
            log);
}

bool MailServer::Start(const MailServerOptions& options, std::string& error)
{
    Stop();
    folder = std::make_unique<TempDir>();
    const std::filesystem::path& dir = folder->Path();
    std::vector<std::string> args { "/usr/bin/python3", std::string(QM_FIXTURES_DIR) + "/smtp_server.py", "--folder",
        dir.string() };
    if (options.tls) {
        std::string log;
        if (!MakeTestAuthority(dir, "ca", log) || !IssueTestCertificate(dir, "ca", "server", "IP:127.0.0.1,DNS:localhost", 2, log)) {
            error = "the test certificates couldn't be made: " + log;
            return false;
        }
        args.insert(args.end(), { "--tls", (dir / "server.pem").string(), (dir / "server.key").string() });
        if (!options.startTls)
            args.push_back("--no-starttls");
    }
    for (const auto& [user, password] : options.users)
        args.insert(args.end(), { "--user", user + ":" + password });
    for (const std::string& mechanism : options.excludeAuth)
        args.insert(args.end(), { "--exclude-auth", mechanism });
    for (const std::string& address : options.refuse)
        args.insert(args.end(), { "--refuse", address });

    int output[2];
    int input[2];
    if (pipe2(output, O_CLOEXEC) != 0)
        return error = "no pipe", false;
    if (pipe2(input, O_CLOEXEC) != 0) {
        close(output[0]);
        close(output[1]);
        return error = "no pipe", false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, output[1], 1);
    posix_spawn_file_actions_adddup2(&actions, input[0], 0);
    std::vector<char*> argv;
    for (auto& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(output[1]);
    close(input[0]);
    if (rc != 0) {
        pid = -1;
        close(output[0]);
        close(input[1]);
        return error = "python3 couldn't be started", false;
    }
    inputFd = input[1];

    std::string line;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (line.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        pollfd ready { output[0], POLLIN, 0 };
        if (poll(&ready, 1, 200) <= 0)
            continue;
        char buffer[256];
        ssize_t got = read(output[0], buffer, sizeof buffer);
        if (got <= 0)
            break;
        line.append(buffer, size_t(got));
    }
    close(output[0]);
    std::istringstream words(line);
    std::string tag;
    words >> tag >> plainPort >> tlsPort;
    if (tag != "PORTS" || plainPort <= 0 || (options.tls && tlsPort <= 0)) {
        error = "the mail server didn't start: \"" + line + "\"";
        Stop();
        return false;
    }
    return true;
}

void MailServer::Stop()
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
    plainPort = tlsPort = 0;
}

std::vector<ReceivedMail> MailServer::Messages() const
{
    std::vector<ReceivedMail> messages;
    if (!folder)
        return messages;
    for (const json::Value& record : ReadJsonLines(folder->Path() / "messages.jsonl")) {
        ReceivedMail mail;
        mail.connection = int(record.GetInt("connection", 0));
        mail.mailFrom = record.Get("mail_from").Text();
        for (const json::Value& to : record.Get("rcpt_tos").items)
            mail.recipients.push_back(to.Text());
        (void)Base64Decode(record.Get("data").Text(), mail.data);
        mail.tls = record.Get("tls").Text() == "true";
        mail.login = record.Get("login").Text();
        mail.ehlo = record.Get("ehlo").Text();
        messages.push_back(std::move(mail));
    }
    return messages;
}

std::vector<MailEvent> MailServer::Events() const
{
    std::vector<MailEvent> events;
    if (!folder)
        return events;
    for (const json::Value& record : ReadJsonLines(folder->Path() / "events.jsonl")) {
        MailEvent event;
        event.connection = int(record.GetInt("connection", 0));
        event.command = record.Get("command").Text();
        event.argument = record.Get("argument").Text();
        event.tls = record.Get("tls").Text() == "true";
        events.push_back(std::move(event));
    }
    return events;
}

}
