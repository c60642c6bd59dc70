// File and folder dialogs over zenity, with the checks of a path that the system's own dialogs
// make before they close.
//
//   ChooseSaveFile / ChooseOpenFile / ChooseFolder
//   | AskForPath()        zenity's chooser (or the next line of the test seam)
//   | Check...()          the path as the dialog would take it, or a refusal
//   | TellRefusal()       says why, then the dialog opens again
#include "platform/file_dialogs.h"

#include "platform/file_chooser.h"
#include "platform/folders.h"
#include "platform/message_box.h"
#include "platform/process.h"
#include "platform/test_answers.h"
#include "platform/unicode.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace qm::platform {

namespace {

namespace fs = std::filesystem;

// A dialog left open on another desktop must not hold the program for ever; zenity's own
// time-out doesn't apply to its file chooser. QM_DIALOG_TIMEOUT_MS shortens it for tests.
constexpr int kDialogTimeoutMs = 30 * 60 * 1000;

int DialogTimeoutMs()
{
    const char* text = std::getenv("QM_DIALOG_TIMEOUT_MS");
    long value = text ? std::strtol(text, nullptr, 10) : 0;
    return value > 0 && value < kDialogTimeoutMs ? static_cast<int>(value) : kDialogTimeoutMs;
}
// A dialog whose answer keeps being refused gives up after this many rounds.
constexpr int kMaxRounds = 50;

using Kind = DialogKind;

// [SECTION] zenity

bool HasDisplay()
{
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x11 && x11[0]) || (wayland && wayland[0]);
}

// A glob pattern of GTK's, which tells case apart, that matches `pattern` in any case the way
// the system's dialogs do: "*.csv" becomes "*.[cC][sS][vV]"; "*.*" is everything.
std::string AnyCasePattern(std::string_view pattern)
{
    if (pattern == "*.*")
        return "*";
    std::string out;
    for (char c : pattern) {
        char lower = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        char upper = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
        if (lower != upper)
            out += std::string("[") + lower + upper + "]";
        else if (c == '[' || c == ']')
            out += std::string("[") + c + "]";
        else
            out += c;
    }
    return out;
}

// zenity's --file-filter argument: "NAME | PATTERN PATTERN"; zenity splits it at "|".
std::string ZenityFilter(const FileFilter& filter)
{
    std::string name = filter.display;
    for (char& c : name) {
        if (c == '|')
            c = '-';
    }
    std::string text = "--file-filter=" + name + " |";
    std::string_view patterns = filter.pattern;
    while (!patterns.empty()) {
        size_t semicolon = patterns.find(';');
        std::string_view piece = patterns.substr(0, semicolon);
        patterns = semicolon == std::string_view::npos ? std::string_view() : patterns.substr(semicolon + 1);
        if (!piece.empty())
            text += " " + AnyCasePattern(piece);
    }
    return text;
}

// The chosen path in zenity's output: its standard output and error arrive together, and GTK
// may add warnings of its own, none of which starts with "/" as the path does.
std::string PathInOutput(const std::string& output)
{
    std::string path;
    size_t start = 0;
    while (start < output.size()) {
        size_t end = output.find('\n', start);
        if (end == std::string::npos)
            end = output.size();
        if (output[start] == '/')
            path = output.substr(start, end - start);
        start = end + 1;
    }
    return path;
}

enum class Asked { Chosen, Cancelled, Unavailable };

Asked RunZenity(const std::vector<std::string>& arguments, std::string& answer)
{
    if (!HasDisplay())
        return Asked::Unavailable;
    fs::path zenity = FindOnPath("zenity");
    if (zenity.empty())
        return Asked::Unavailable;
    std::string output;
    std::string error;
    // GLib writes its debug messages to standard output, where the chosen path comes too, and
    // a line of them can land in the middle of it: a person's G_MESSAGES_DEBUG is not zenity's.
    int code = RunProgram(zenity, arguments, output, error, DialogTimeoutMs(), ChildInput::Null, { "G_MESSAGES_DEBUG" });
    if (output.find("cannot open display") != std::string::npos)
        return Asked::Unavailable;
    if (code == 0) {
        answer = PathInOutput(output);
        return Asked::Chosen;
    }
    // 1 is a cancel or a closed window, 5 zenity's time-out, -1 ours.
    if (code == 1 || code == 5 || code == -1)
        return Asked::Cancelled;
    // zenity failed (it crashed, or GTK couldn't start): the chooser of our own asks instead,
    // and what zenity said is kept for whoever wonders why.
    std::fprintf(stderr, "Slatewise: zenity ended with code %d; the program's own chooser asks instead. It wrote:\n%s\n",
        code, output.substr(0, 2000).c_str());
    return Asked::Unavailable;
}

// [SECTION] Asking and telling

struct Request {
    Kind kind = Kind::Open;
    std::string title;
    std::string suggestedName;     // save: the cleaned name
    std::vector<FileFilter> filters;
};

// One round of the dialog: the path the person chose, or nothing.
Asked AskForPath(const Request& request, std::string& answer)
{
    if (TestAnswersOn()) {
        if (!NextTestAnswer(answer) || answer.empty())
            return Asked::Cancelled;
        return Asked::Chosen;
    }
    std::vector<std::string> arguments = { "--file-selection", "--title=" + request.title };
    // The chooser starts in the documents folder, with the suggested name for a save.
    fs::path start = KnownFolder(KnownFolderId::Documents);
    if (request.kind == Kind::Save) {
        arguments.push_back("--save");
        arguments.push_back("--confirm-overwrite");
        arguments.push_back("--filename=" + (start / request.suggestedName).string());
    } else {
        if (request.kind == Kind::Folder)
            arguments.push_back("--directory");
        if (!start.empty())
            arguments.push_back("--filename=" + start.string() + "/");
    }
    for (const auto& filter : request.filters)
        arguments.push_back(ZenityFilter(filter));
    Asked asked = RunZenity(arguments, answer);
    return asked == Asked::Chosen && answer.empty() ? Asked::Cancelled : asked;
}

void TellRefusal(const std::string& title, const std::string& text)
{
    ShowMessageBox(title, text, MessageIcon::Error);
}

bool AskToReplace(const std::string& title, const fs::path& path)
{
    return AskQuestion(title, "\"" + path.filename().string() + "\" already exists. Do you want to replace it?");
}

// [SECTION] Checks

bool IsFolder(const fs::path& path)
{
    std::error_code ec;
    return fs::is_directory(path, ec);
}

bool IsFile(const fs::path& path)
{
    std::error_code ec;
    return fs::is_regular_file(path, ec);
}

fs::path Absolute(const std::string& answer)
{
    std::error_code ec;
    fs::path path = fs::absolute(fs::path(answer), ec);
    return ec ? fs::path(answer) : path.lexically_normal();
}

std::string RunDialog(const Request& request, std::string_view extension)
{
    for (int round = 0; round < kMaxRounds; round++) {
        std::string answer;
        Asked asked = AskForPath(request, answer);
        // Without zenity the chooser of our own asks, and checks as it goes.
        if (asked == Asked::Unavailable)
            return RunFileChooser(request.kind, request.title, request.suggestedName, request.filters, extension);
        if (asked != Asked::Chosen)
            return {};
        PathCheck check = CheckChosenPath(request.kind, answer, extension);
        if (!check.refusal.empty()) {
            TellRefusal(request.title, check.refusal);
            continue;
        }
        // zenity asked about the path it returned; a name that got its extension here is
        // another file, which may exist too. The seam's answers were never asked about.
        bool zenityAsked = !TestAnswersOn() && check.path == Absolute(answer).string();
        if (check.exists && !zenityAsked && !AskToReplace(request.title, check.path))
            continue;
        return check.path;
    }
    return {};
}

}

// [SECTION] The pieces

PathCheck CheckChosenPath(DialogKind kind, const std::string& chosen, std::string_view extension)
{
    PathCheck check;
    fs::path path = Absolute(chosen);
    switch (kind) {
    case Kind::Folder:
        if (!IsFolder(path))
            check.refusal = "\"" + path.string() + "\" isn't a folder that exists. Check the path and try again.";
        else
            check.path = path.string();
        return check;
    case Kind::Open:
        if (!IsFile(path))
            check.refusal = "\"" + path.filename().string() + "\" wasn't found. Check the file name and try again.";
        else
            check.path = path.string();
        return check;
    case Kind::Save:
        break;
    }
    if (path.filename().empty() || IsFolder(path)) {
        check.refusal = "\"" + path.string() + "\" is a folder. Type a file name.";
        return check;
    }
    fs::path target = WithExtension(path.string(), extension);
    if (!IsFolder(target.parent_path())) {
        check.refusal = "The folder \"" + target.parent_path().string() + "\" doesn't exist. Check the path and try again.";
        return check;
    }
    std::error_code ec;
    check.exists = fs::exists(target, ec);
    check.path = target.string();
    return check;
}

std::string SafeSuggestedName(std::string_view name)
{
    std::u16string wide = Utf8ToUtf16(name);
    for (char16_t& c : wide) {
        // Arguments can't carry a NUL either.
        if (c == u'\\' || c == u'/' || c == u':' || c == u'*' || c == u'?' || c == u'"' || c == u'<' || c == u'>'
            || c == u'|' || c == 0)
            c = u'-';
    }
    constexpr size_t kMaxUnits = 1039;
    if (wide.size() > kMaxUnits) {
        size_t cut = kMaxUnits;
        // Never keep the first half of a surrogate pair alone.
        if (wide[cut - 1] >= 0xD800 && wide[cut - 1] <= 0xDBFF)
            cut--;
        wide.resize(cut);
    }
    return Utf16ToUtf8(wide);
}

FileFilter SaveFilter(std::string_view description, std::string_view extension)
{
    std::string pattern = "*." + std::string(extension);
    return { std::string(description) + " (" + pattern + ")", pattern };
}

std::vector<FileFilter> OpenFilters(std::string_view description, std::string_view extensions)
{
    std::string patterns;
    while (!extensions.empty()) {
        size_t semicolon = extensions.find(';');
        std::string_view piece = extensions.substr(0, semicolon);
        extensions = semicolon == std::string_view::npos ? std::string_view() : extensions.substr(semicolon + 1);
        if (piece.empty())
            continue;
        if (!patterns.empty())
            patterns += ';';
        patterns += "*." + std::string(piece);
    }
    return {
        { std::string(description) + " (" + patterns + ")", patterns },
        { "All files (*.*)", "*.*" },
    };
}

std::string WithExtension(std::string_view path, std::string_view extension)
{
    if (extension.empty())
        return std::string(path);
    std::string ending = "." + std::string(extension);
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    bool hasIt = path.size() > ending.size();
    for (size_t i = 0; hasIt && i < ending.size(); i++)
        hasIt = lower(path[path.size() - ending.size() + i]) == lower(ending[i]);
    return hasIt ? std::string(path) : std::string(path) + ending;
}

// [SECTION] The dialogs

std::string ChooseSaveFile(
    std::string_view title, std::string_view suggestedName, std::string_view description, std::string_view extension)
{
    Request request;
    request.kind = Kind::Save;
    request.title = title;
    request.suggestedName = SafeSuggestedName(suggestedName);
    request.filters = { SaveFilter(description, extension) };
    return RunDialog(request, extension);
}

std::string ChooseOpenFile(std::string_view title, std::string_view description, std::string_view extensions)
{
    Request request;
    request.kind = Kind::Open;
    request.title = title;
    request.filters = OpenFilters(description, extensions);
    return RunDialog(request, {});
}

std::string ChooseFolder(std::string_view title)
{
    Request request;
    request.kind = Kind::Folder;
    request.title = title;
    return RunDialog(request, {});
}

}
