#pragma once
// A stand-in server run as a child process for a test (the school server, the mail server),
// and the certificates their TLS uses, made for the run with the openssl command line (nothing
// is committed).

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace qm::test {

/// Makes a certificate authority `name`.pem / `name`.key in `folder`; false with openssl's
/// output in `log` when it fails.
bool MakeTestAuthority(const std::filesystem::path& folder, const std::string& name, std::string& log);

/// Issues `name`.pem / `name`.key in `folder`, signed by the authority `authority` there, for
/// the subject alternative names `altNames` ("IP:127.0.0.1,DNS:localhost"), valid for `days`
/// from now (-1: it expired a day ago).
bool IssueTestCertificate(const std::filesystem::path& folder, const std::string& authority, const std::string& name,
    const std::string& altNames, int days, std::string& log);

/// A server program started with a pipe on its standard input whose write end stays with this
/// process (and no child of it), so the server ends with the test however the test ends.
class ServerProcess {
public:
    ServerProcess() = default;
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;
    ~ServerProcess() { Stop(); }

    /// Starts `args` (the program's path first) and waits up to kWaitLimit for the first line it
    /// writes, which comes back in `line` (without its line feed). False with the reason in
    /// `error` when it can't start or writes no line.
    bool Start(std::vector<std::string> args, std::string& line, std::string& error);
    /// Ends the server and waits for it; nothing when none runs.
    void Stop();
    [[nodiscard]] bool Running() const { return m_pid > 0; }

private:
    pid_t m_pid = -1;
    int m_inputFd = -1;
};

/// Starts one of the stand-in servers in tests/fixtures (`script`, run by python3), which
/// answers "PORTS <http> <https>" once it listens; with `tls`, a test authority and a
/// certificate for 127.0.0.1, 127.0.0.2 and localhost are made in `folder` first. False with
/// the reason in `error` (naming the server as `what`), the process stopped. `options` go on
/// the server's command line after the rest.
bool StartPortsServer(ServerProcess& process, const std::filesystem::path& folder, const std::string& script, bool tls,
    const std::string& what, int& httpPort, int& httpsPort, std::string& error,
    const std::vector<std::string>& options = {});

}
