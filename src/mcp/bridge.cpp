// The AI-access bridge between an AI client's standard streams and the running program.

#include "mcp/bridge.h"

#include "app/start_options.h"
#include "foundation/json.h"
#include "foundation/settings.h"
#include "platform/credentials.h"
#include "platform/folders.h"
#include "platform/instance_lock.h"
#include "platform/local_http_client.h"
#include "platform/process.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

namespace qm::mcp {

namespace {

// Standard input is cut into lines, each line is posted over HTTP to the local server, and the
// server's JSON or a JSON-RPC error goes back with a line feed after it. RunMcpBridge owns the
// loop and the BridgeSetup, and Answer writes what ForwardLine returns, where an empty string
// means nothing is to be written. Settings are loaded again for each attempt, so what changes from
// one line to the next is the unfinished input and the setup's started flag.
constexpr std::string_view kProgram = "Slatewise";

Settings ReadBridgeSettings(const BridgeSetup& setup)
{
    Settings settings;
    // The store has to be in place before Load, because the token comes from it.
    settings.credentials = setup.credentials;
    settings.Load(setup.settingsPath);
    return settings;
}

bool Post(const Settings& settings, const platform::HttpHeaders& headers, std::string_view line, int& status,
    std::string& body, std::string& error)
{
    // ForwardLine takes false as nobody listening on that port; after true it still has to look at
    // the status.
    return platform::PostToLocalServer(settings.mcp_port, "/mcp", headers, std::string(line), status, body, error);
}

}

std::string BridgeError(std::string_view message, std::string_view line)
{
    json::Value request;
    if (!json::Parse(line, request) || request.kind != json::KindObject)
        return {};
    const json::Value* id = request.Find("id");
    if (!id || !request.Find("method"))
        return {};
    // Dumping the parsed id keeps its type, so 7 goes back as 7 and "7" keeps its quotes, and the
    // client can match the error to its request.
    return "{\"jsonrpc\":\"2.0\",\"id\":" + json::Value::Dump(*id) + ",\"error\":{\"code\":-32000,\"message\":"
        + json::Quote(message) + "}}";
}

std::vector<std::string> TakeLines(std::string& buffer)
{
    // For "a\r\n\nb" the result is just "a": the second line is empty and dropped, and "b" stays
    // in the buffer until its line feed arrives.
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = buffer.find('\n', start)) != std::string::npos; start = end + 1) {
        size_t last = end;
        while (last > start && (buffer[last - 1] == '\r' || buffer[last - 1] == ' ' || buffer[last - 1] == '\t'))
            --last;
        if (last > start)
            lines.emplace_back(buffer, start, last - start);
    }
    buffer.erase(0, start);
    return lines;
}

std::string ForwardLine(std::string_view line, BridgeSetup& setup)
{
    for (int attempt = 0;; ++attempt) {
        // 1-2. The settings afresh, so a new port, level or token applies to this line.
        Settings settings = ReadBridgeSettings(setup);
        if (settings.mcp_access < 1)
            return BridgeError("AI access is off in " + std::string(kProgram)
                    + ": the teacher can turn it on in View > AI access.",
                line);
        const platform::HttpHeaders headers { { "Authorization", "Bearer " + settings.mcp_token },
            { "X-QM-Bridge", "stdio" } };

        // 3-4.
        int status = 0;
        std::string body, error;
        bool posted = Post(settings, headers, line, status, body, error);
        if (!posted) {
            if (platform::InstanceRunning(setup.lockPath))
                return BridgeError(std::string(kProgram)
                        + " is running, but AI access is off (or on another port): turn it on in View > AI access.",
                    line);
            // The flag outlives this call, so later lines don't start another copy. The polling
            // below runs even when nothing was started here; with the defaults its pauses add up
            // to 60 times 500 ms, or 30 seconds.
            if (!setup.started && setup.startProgram && setup.startProgram())
                setup.started = true;
            for (int i = 0; i < setup.tries && !posted; ++i) {
                // Polling a copy that is starting: there is nothing of it to wait on but its port.
                std::this_thread::sleep_for(setup.pause);
                Settings again = ReadBridgeSettings(setup);
                // The port is the new one but the headers still carry the token read at the top.
                // If the started copy made another token, the 401 case below reads it.
                posted = Post(again, headers, line, status, body, error);
            }
            if (!posted)
                return BridgeError(std::string(kProgram) + " didn't start listening: " + error, line);
        }

        // 5-9.
        if (status == 202)
            return {};
        // Limited to the first attempt, since a token that stays wrong would otherwise loop for
        // ever; a second 401 is passed on like other answers.
        if (status == 401 && attempt == 0)
            continue; // the program may have made a new token: read it once more
        // JSON goes through unchanged whatever its status, so the server's own error objects reach
        // the client. Other text is replaced, as the client expects JSON on each line.
        if (!body.empty() && (body[0] == '{' || body[0] == '['))
            return body;
        if (!body.empty())
            return BridgeError("The program answered " + std::to_string(status) + ".", line);
        return BridgeError("The program answered " + std::to_string(status) + " with nothing.", line);
    }
}

bool StartProgram(const StartOptions& options)
{
    return platform::StartDetachedProgram(platform::ExecutablePath(), options.ChildArguments());
}

}

namespace qm {

namespace {

bool WriteAll(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        // A write to a pipe may take only part of the bytes; the rest goes out on the next round.
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        bytes.remove_prefix(size_t(n));
    }
    return true;
}

bool Answer(std::string_view line, mcp::BridgeSetup& setup)
{
    std::string answer = mcp::ForwardLine(line, setup);
    // Having nothing to say counts as success. False is kept for a failed write, which ends the
    // main loop.
    if (answer.empty())
        return true;
    answer += '\n';
    return WriteAll(STDOUT_FILENO, answer);
}

}

int RunMcpBridge(const StartOptions& options)
{
    // 1.
    if (::fcntl(STDIN_FILENO, F_GETFD) < 0 || ::fcntl(STDOUT_FILENO, F_GETFD) < 0)
        return 2;

    platform::SystemCredentialStore credentials;
    mcp::BridgeSetup setup;
    setup.settingsPath = platform::SettingsFolder() / "settings.ini";
    setup.lockPath = platform::LocalFolder() / "instance.lock";
    setup.credentials = &credentials;
    setup.startProgram = [&options] { return mcp::StartProgram(options); };

    // 2-5. One line at a time: the next is read only once the answer to this one is written.
    std::string buffer;
    char block[65536];
    for (;;) {
        ssize_t n = ::read(STDIN_FILENO, block, sizeof block);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        // A read may end in the middle of a line or hold several, so bytes are gathered here and
        // only complete lines are taken out.
        buffer.append(block, size_t(n));
        for (const std::string& line : mcp::TakeLines(buffer)) {
            if (!Answer(line, setup))
                return 0;
        }
    }
    // A client that writes its last request without a line feed still gets its answer,
    // rather than waiting for one for ever.
    buffer += '\n';
    for (const std::string& line : mcp::TakeLines(buffer))
        (void)Answer(line, setup);
    return 0;
}

}
