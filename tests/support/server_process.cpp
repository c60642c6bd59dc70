/*
 * Makes short-lived certificates with the openssl command line and runs a server as a child
 * process whose first output line says where it listens. StartPortsServer joins the two:
 * certificates first when TLS is wanted, then the process, then the ports read from its line.
 * ServerProcess keeps the child's id and the write end of its standard input; Stop sets both to
 * -1, so it can be called again without harm.
 */
#include "support/server_process.h"

#include "support/run_tool.h"
#include "support/wait_limit.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>

extern char** environ;

#include <sstream>

namespace qm::test {

namespace {

bool RunOpenssl(const std::vector<std::string>& args, std::string& log)
{
    std::vector<std::string> argv { "/usr/bin/openssl" };
    argv.insert(argv.end(), args.begin(), args.end());
    ToolResult result = RunTool(argv);
    // Output is appended, so after a failure the log also shows the steps that went before.
    log += result.output;
    return result.exitCode == 0;
}

}

bool MakeTestAuthority(const std::filesystem::path& folder, const std::string& name, std::string& log)
{
    return RunOpenssl({ "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout",
                          (folder / (name + ".key")).string(), "-out", (folder / (name + ".pem")).string(), "-days", "2",
                          "-subj", "/CN=Slatewise Test CA " + name },
        log);
}

bool IssueTestCertificate(const std::filesystem::path& folder, const std::string& authority, const std::string& name,
    const std::string& altNames, int days, std::string& log)
{
    auto p = [&](const std::string& file) { return (folder / file).string(); };
    // The unnamed stream is closed at the end of this statement, so the file is complete before
    // openssl reads it.
    std::ofstream(folder / (name + ".ext")) << "subjectAltName=" << altNames << "\n";
    // First a key and a request, then the signing, which needs the authority's .key and .pem
    // already in `folder`.
    return RunOpenssl({ "req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout",
                          p(name + ".key"), "-out", p(name + ".csr"), "-subj", "/CN=" + name },
               log)
        && RunOpenssl({ "x509", "-req", "-in", p(name + ".csr"), "-CA", p(authority + ".pem"), "-CAkey",
                          p(authority + ".key"), "-CAcreateserial", "-out", p(name + ".pem"), "-days",
                          std::to_string(days), "-extfile", p(name + ".ext") },
            log);
}

bool ServerProcess::Start(std::vector<std::string> args, std::string& line, std::string& error)
{
    Stop();
    line.clear();
    int output[2];
    int input[2];
    // Close-on-exec keeps these descriptors out of other children. The copies that dup2 puts on 0
    // and 1 don't carry the flag, so this child keeps them.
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
    // The pointers lead into `args`, which must stay unchanged until the spawn returns. argv[0] is
    // used as a path, without a search of PATH.
    std::vector<char*> argv;
    for (auto& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    ChildEnvironment environment(args);
    int rc = posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), environment.Get());
    posix_spawn_file_actions_destroy(&actions);
    // With this copy left open, a child that exits early would never show as end of file, and the
    // loop below would run to its deadline.
    close(output[1]);
    close(input[0]);
    if (rc != 0) {
        m_pid = -1;
        close(output[0]);
        close(input[1]);
        return error = args[0] + " couldn't be started", false;
    }
    // Held open so that the child's standard input doesn't end while it runs.
    m_inputFd = input[1];

    auto deadline = WaitDeadline();
    while (line.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        pollfd ready { output[0], POLLIN, 0 };
        // Waiting in steps of 200 ms lets the deadline be checked again. The line may come in
        // pieces, "PORTS 81" and then "23 0\n".
        if (poll(&ready, 1, 200) <= 0)
            continue;
        char buffer[256];
        ssize_t got = read(output[0], buffer, sizeof buffer);
        if (got <= 0)
            break;
        line.append(buffer, size_t(got));
    }
    // Nobody reads the child's output from here on, so it must write nothing more there: a later
    // write would meet a broken pipe.
    close(output[0]);
    const size_t end = line.find('\n');
    if (end == std::string::npos) {
        error = "the server wrote no line: \"" + line + "\"";
        Stop();
        return false;
    }
    line.resize(end);
    return true;
}

void ServerProcess::Stop()
{
    if (m_pid > 0) {
        kill(m_pid, SIGTERM);
        int status = 0;
        // Reaps the child and waits without a limit, so the server has to end on SIGTERM.
        waitpid(m_pid, &status, 0);
        m_pid = -1;
    }
    if (m_inputFd >= 0) {
        close(m_inputFd);
        m_inputFd = -1;
    }
}

bool StartPortsServer(ServerProcess& process, const std::filesystem::path& folder, const std::string& script, bool tls,
    const std::string& what, int& httpPort, int& httpsPort, std::string& error, const std::vector<std::string>& options)
{
    std::vector<std::string> args { "/usr/bin/python3", std::string(QM_FIXTURES_DIR) + "/" + script };
    if (tls) {
        std::string log;
        if (!MakeTestAuthority(folder, "ca", log)
            || !IssueTestCertificate(folder, "ca", "server", "IP:127.0.0.1,IP:127.0.0.2,DNS:localhost", 2, log)) {
            error = "the test certificates couldn't be made: " + log;
            return false;
        }
        args.insert(args.end(), { "--tls", (folder / "server.pem").string(), (folder / "server.key").string() });
    }
    args.insert(args.end(), options.begin(), options.end());
    std::string line;
    if (!process.Start(std::move(args), line, error))
        return false;
    std::istringstream words(line);
    std::string tag;
    words >> tag >> httpPort >> httpsPort;
    // "PORTS 8123 0" will do without TLS but not with it. A line that ends after the first port
    // leaves `httpsPort` as the caller passed it, so callers zero it beforehand.
    if (tag != "PORTS" || httpPort <= 0 || (tls && httpsPort <= 0)) {
        error = "the " + what + " didn't start: \"" + line + "\"";
        process.Stop();
        httpPort = httpsPort = 0;
        return false;
    }
    return true;
}

}
