#pragma once
// Running the independent tools that tests check our formats against (openssl, Python,
// bzip2, unzip, ...), always with an argument vector and never through a shell.

#include <filesystem>
#include <string>
#include <vector>

namespace qm::test {

struct ToolResult {
    int exitCode = -1;  // -1 when the tool couldn't be started or didn't exit normally
    std::string output; // standard output, and standard error too unless kept apart
    std::string errors; // standard error, when ToolOptions::errorsApart
};

struct ToolOptions {
    std::filesystem::path folder; // the tool's working folder; empty for this process's
    bool errorsApart = false;     // standard error into `errors`, for tools that write data out
};

// Runs args[0] (a path, or a name looked up on PATH) with `input` on its standard input
// and waits for it.
ToolResult RunTool(const std::vector<std::string>& args, const std::string& input = {});
ToolResult RunTool(const std::vector<std::string>& args, const std::string& input, const ToolOptions& options);

// The environment a test's child starts with: the test's own, less the display driver that
// fixtures/with-display preloads (named by QM_DISPLAY_PRELOAD), except for the programs built
// here (an argument inside the build folder), which draw with it and whose leak checks need it
// kept loaded. Preloaded into anything else the driver only slows its start: Python, which
// links many modules as it starts, takes over a second longer every time.
class ChildEnvironment {
public:
    explicit ChildEnvironment(const std::vector<std::string>& args);
    char** Get() { return m_pointers.data(); }

private:
    std::vector<std::string> m_entries;
    std::vector<char*> m_pointers;
};

// Debian's own Python, which has the distribution's modules (jsonschema, ...); the python3
// on PATH may be another one.
inline constexpr const char* kPython = "/usr/bin/python3";

// Runs a Python script given as text; its arguments follow.
ToolResult RunPython(const std::string& script, const std::vector<std::string>& args = {}, const std::string& input = {});

// Maps every input through Python: `expression` turns the bytes `data` into bytes (for
// example "base64.b64encode(data)"); `imports` names the modules it needs.
std::vector<std::string> PythonMap(const std::string& imports, const std::string& expression, const std::vector<std::string>& inputs);

}
