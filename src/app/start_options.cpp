#include "app/start_options.h"

#include "foundation/text.h"
#include "platform/folders.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace qm {

namespace {

enum class OptionField {
    School,
    UserName,
    Password,
    Invisible,
    Demo,
    Guest,
    Run,
    Mcp,
    Updated,
    Documents,
    Temp,
    Path,
    DataDir,
};

struct OptionName {
    const char* name;
    OptionField field;
    bool takesValue;
};

constexpr OptionName kOptions[] = {
    { "school", OptionField::School, true },
    { "username", OptionField::UserName, true },
    { "password", OptionField::Password, true },
    { "invisible", OptionField::Invisible, false },
    { "demo", OptionField::Demo, false },
    { "guest", OptionField::Guest, false },
    { "run", OptionField::Run, true },
    { "mcp", OptionField::Mcp, false },
    { "updated", OptionField::Updated, true },
    { "documents", OptionField::Documents, false },
    { "temp", OptionField::Temp, false },
    { "path", OptionField::Path, true },
    { "data-dir", OptionField::DataDir, true },
};

std::string ToUpperAscii(std::string text)
{
    for (char& c : text) {
        if (c >= 'a' && c <= 'z')
            c = (char)(c - 'a' + 'A');
    }
    return text;
}

// A decimal number as the C library's atoi reads one: leading blanks skipped, an optional
// sign, digits up to the first other character; 0 when there are none. Values beyond 32 bits
// are held at the nearest end instead of wrapping.
int32_t LeadingNumber(const std::string& text)
{
    size_t i = 0;
    while (i < text.size() && std::isspace((unsigned char)text[i]))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    int64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        if (value > (int64_t)INT32_MAX + 1)
            value = (int64_t)INT32_MAX + 1;
    }
    if (negative)
        return (int32_t)-value;
    return value > INT32_MAX ? INT32_MAX : (int32_t)value;
}

void Apply(StartOptions& options, OptionField field, const std::string& value)
{
    switch (field) {
    case OptionField::School:
        options.schoolCode = ToUpperAscii(value);
        break;
    case OptionField::UserName:
        options.userName = ToUpperAscii(value);
        break;
    case OptionField::Password:
        options.password = value;
        break;
    case OptionField::Invisible:
        options.invisible = true;
        break;
    case OptionField::Demo:
        options.demo = true;
        break;
    case OptionField::Guest:
        options.guest = true;
        break;
    case OptionField::Run:
        options.run = value;
        break;
    case OptionField::Mcp:
        options.mcp = true;
        break;
    case OptionField::Updated:
        options.oldProcessId = LeadingNumber(value);
        break;
    case OptionField::Documents:
        options.dataFolderMode = kDataFolderDocuments;
        break;
    case OptionField::Temp:
        options.dataFolderMode = kDataFolderTemp;
        break;
    case OptionField::Path:
        options.dataFolderMode = kDataFolderPath;
        options.dataFolderPath = value;
        break;
    case OptionField::DataDir:
        options.dataFolderMode = kDataFolderDataDir;
        options.dataFolderPath = value;
        break;
    }
}

const OptionName* FindOption(const std::string& name)
{
    for (const OptionName& option : kOptions) {
        if (name == option.name)
            return &option;
    }
    return nullptr;
}

std::string ModeText(mode_t mode)
{
    char text[8];
    std::snprintf(text, sizeof text, "%04o", (unsigned)(mode & 07777));
    return text;
}

}

StartOptions StartOptions::Parse(const std::vector<std::string>& arguments)
{
    std::vector<size_t> passwordValues;
    return Parse(arguments, passwordValues);
}

StartOptions StartOptions::Parse(const std::vector<std::string>& arguments, std::vector<size_t>& passwordValues)
{
    StartOptions options;
    passwordValues.clear();
    // After the first error nothing more is set, but the arguments are still read by the same
    // rules (a name that is no option taking no value), to find passwords given after it.
    auto fail = [&](std::string error) {
        if (options.error.empty())
            options.error = std::move(error);
    };
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        std::string trimmed = TrimSpace(argument);
        // A blank argument (an empty pair of quotes in a shortcut) is no option at all.
        if (trimmed.empty())
            continue;
        if (trimmed[0] != '-') {
            fail("Unknown parameter: " + argument);
            continue;
        }
        size_t dashes = trimmed.size() > 1 && trimmed[1] == '-' ? 2 : 1;
        const OptionName* option = FindOption(ToLower(trimmed.substr(dashes)));
        if (!option) {
            fail("Unknown command: " + argument);
            continue;
        }
        if (!option->takesValue) {
            if (options.error.empty())
                Apply(options, option->field, {});
            continue;
        }
        if (i + 1 >= arguments.size()) {
            fail("Missing value after " + argument);
            break;
        }
        ++i;
        if (option->field == OptionField::Password)
            passwordValues.push_back(i);
        if (options.error.empty())
            Apply(options, option->field, arguments[i]);
    }
    return options;
}

std::vector<std::string> StartOptions::ChildArguments() const
{
    switch (dataFolderMode) {
    case kDataFolderDocuments:
        return { "-documents" };
    case kDataFolderTemp:
        return { "-temp" };
    case kDataFolderPath:
        return { "-path", dataFolderPath };
    case kDataFolderDataDir:
        return { "--data-dir", dataFolderPath };
    default:
        return {};
    }
}

std::string StartUsageText()
{
    return "Options: -school CODE  -username NAME  -password PASS  -invisible  -documents  -temp  "
           "-path FOLDER  --data-dir FOLDER  -demo\n"
           "Other users of this computer can read a password given as an option while the program "
           "starts; set the environment variable QM_PASSWORD instead.";
}

std::filesystem::path TempDataFolder(std::string& error)
{
    std::filesystem::path folder;
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && runtime[0] == '/') {
        folder = std::filesystem::path(runtime) / "Slatewise";
    } else {
        std::error_code ec;
        std::filesystem::path temp = std::filesystem::temp_directory_path(ec);
        if (ec || temp.empty())
            temp = "/tmp";
        folder = temp / ("Slatewise-" + std::to_string((unsigned long)geteuid()));
    }

    // mkdir with 0700 either makes the folder ours and private, or finds something already
    // there, which is then checked without following a link: in a shared temporary folder
    // another user could have made it first.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        error = "The temporary data folder " + folder.string() + " couldn't be made: " + std::strerror(errno) + ".";
        return {};
    }
    struct stat status {};
    if (::lstat(folder.c_str(), &status) != 0) {
        error = "The temporary data folder " + folder.string() + " couldn't be checked: " + std::strerror(errno) + ".";
        return {};
    }
    const char* problem = nullptr;
    std::string detail;
    if (S_ISLNK(status.st_mode))
        problem = "it is a link, not a folder of its own";
    else if (!S_ISDIR(status.st_mode))
        problem = "it isn't a folder";
    else if (status.st_uid != geteuid())
        problem = "it belongs to another user";
    else if ((status.st_mode & 07777) != 0700)
        detail = "other users may open it (its mode is " + ModeText(status.st_mode) + ", not 0700)";
    if (problem)
        detail = problem;
    if (!detail.empty()) {
        error = "The temporary data folder " + folder.string() + " can't be used safely: " + detail + ".";
        return {};
    }
    return folder;
}

std::filesystem::path DataFolderFor(const StartOptions& options, std::string& error)
{
    switch (options.dataFolderMode) {
    case kDataFolderDocuments: {
        std::filesystem::path documents = platform::KnownFolder(platform::KnownFolderId::Documents);
        return documents.empty() ? std::filesystem::path("Slatewise") : documents / "Slatewise";
    }
    case kDataFolderTemp:
        return TempDataFolder(error);
    case kDataFolderPath:
        return std::filesystem::path(options.dataFolderPath) / "Slatewise";
    case kDataFolderDataDir:
        return std::filesystem::path(options.dataFolderPath);
    default:
        // Paths here have no 260-unit limit, so a long QM_DATA_DIR is used as it is.
        if (const char* value = std::getenv("QM_DATA_DIR"); value && value[0])
            return std::filesystem::path(value);
        return {};
    }
}

void WipeArgument(char* argument)
{
    // Through a volatile pointer, so that the compiler can't drop stores it thinks unread.
    volatile char* p = argument;
    while (*p)
        *p++ = '\0';
}

StartOptions ReadStartOptions(int argc, char** argv, std::string& folderError)
{
    std::vector<std::string> arguments;
    for (int i = 1; i < argc; ++i)
        arguments.emplace_back(argv[i]);

    // The password from the environment comes first, so that an option given as well wins.
    std::string environmentPassword;
    bool hasEnvironmentPassword = false;
    if (const char* value = std::getenv("QM_PASSWORD")) {
        environmentPassword = value;
        hasEnvironmentPassword = true;
        // A child copy of the program (the tutorial window) must not inherit it.
        ::unsetenv("QM_PASSWORD");
    }

    // The arguments that the parse took as a password are wiped at once, so the process list
    // shows them for as short a time as possible; the parse decides which they are, so that
    // an earlier option's value reading "-password" can't shift them.
    std::vector<size_t> passwordValues;
    StartOptions options = StartOptions::Parse(arguments, passwordValues);
    for (size_t index : passwordValues)
        WipeArgument(argv[index + 1]);
    for (std::string& argument : arguments)
        std::fill(argument.begin(), argument.end(), '\0');
    if (hasEnvironmentPassword && options.password.empty())
        options.password = environmentPassword;

    std::string error;
    std::filesystem::path folder = DataFolderFor(options, error);
    if (!error.empty()) {
        folderError = error;
        return options;
    }
    // With an override, the Settings and Local folders become its sub-folders.
    if (!folder.empty())
        platform::SetDataFolderOverride(folder);
    return options;
}

}
