#include "platform/system_info.h"

#include "foundation/files.h"

#include <GLFW/glfw3.h>
#include <charconv>
#include <cstdlib>
#include <pwd.h>
#include <sys/utsname.h>
#include <unistd.h>

namespace qm::platform {

std::string SystemUserName()
{
    std::string name;
    char buffer[4096];
    passwd entry {};
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer, sizeof buffer, &found) == 0 && found && found->pw_name)
        name = found->pw_name;
    else if (const char* user = std::getenv("USER"))
        name = user;
    if (name.size() > 255)
        name.resize(255);
    return name;
}

std::string ComputerName()
{
    utsname names {};
    if (uname(&names) != 0)
        return std::string();
    std::string name = names.nodename;
    if (name.size() > 15)
        name.resize(15);
    return name;
}

std::string OsReleasePrettyName(std::string_view osRelease)
{
    std::string_view key = "PRETTY_NAME=";
    std::string name;
    bool found = false;
    while (!osRelease.empty()) {
        size_t end = osRelease.find('\n');
        std::string_view line = osRelease.substr(0, end);
        osRelease.remove_prefix(end == std::string_view::npos ? osRelease.size() : end + 1);
        if (line.substr(0, key.size()) != key)
            continue;
        // The value is shell-quoted: double quotes with backslash escapes, or single quotes.
        // A later assignment wins, as it does in the shell.
        std::string_view value = line.substr(key.size());
        while (!value.empty() && (value.back() == '\r' || value.back() == ' ' || value.back() == '\t'))
            value.remove_suffix(1);
        name.clear();
        char quote = 0;
        for (size_t i = 0; i < value.size(); ++i) {
            char c = value[i];
            if (quote == 0 && (c == '"' || c == '\'')) {
                quote = c;
            } else if (c == quote) {
                quote = 0;
            } else if (c == '\\' && quote != '\'' && i + 1 < value.size()) {
                name += value[++i];
            } else {
                name += c;
            }
        }
        found = true;
    }
    return found ? name : std::string();
}

std::string SystemVersionText()
{
    std::string osRelease, name;
    if (ReadFile("/etc/os-release", osRelease) || ReadFile("/usr/lib/os-release", osRelease))
        name = OsReleasePrettyName(osRelease);
    if (name.empty())
        name = "Linux";
    struct utsname system;
    std::string kernel = ::uname(&system) == 0 ? system.release : "unknown";
    return name + " (kernel " + kernel + ")";
}

std::string DisplayModeText()
{
    // GLFW's monitor calls belong to the thread that initialised it. A current context says
    // GLFW is running and that this is the window's thread; anywhere else, nothing is asked.
    if (!glfwGetCurrentContext())
        return {};
    GLFWmonitor* monitor = glfwGetPrimaryMonitor();
    const GLFWvidmode* mode = monitor ? glfwGetVideoMode(monitor) : nullptr;
    if (!mode)
        return {};
    // Each number gets a buffer that any int fits in, so to_chars can't run out of room.
    std::string text;
    auto put = [&](int value) {
        char digits[16];
        text.append(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
    };
    put(mode->width);
    text += 'x';
    put(mode->height);
    text += ' ';
    put(mode->refreshRate);
    return text + "Hz";
}

}
