// Crash reports: reading and writing the text records, the upload body, the folder's look at
// start-up, the sender, the "Closed unexpectedly" window and the Help menu's items.
//
// How it fits together:
//
//   DrawReportDialog()                 every frame (both screens)
//   | FindReports()                    the first frame of the run, not in the tutorial window
//   | | .txt reports (at most 5), .send marks (at most 5), lone .dmp files deleted
//   | | never: everything deleted; marks sent without asking; reports sent or the window opens
//   | the sender's count               -1 while it works; the status line for a send asked for
//   | the window                       preview, comment, Send / Don't send / Open the folder
//
//   SendReports()                      UI thread: .txt renamed .send, then a detached sender
//   Sender                             worker: each report posted; 2xx deletes it, else it stays
//                                      marked for the next start

#include "update/crash_reports.h"

#include "app/app.h"
#include "app/host.h"
#include "app/imgui_compat.h"
#include "app/ui_helpers.h"
#include "foundation/base64.h"
#include "foundation/files.h"
#include "foundation/json.h"
#include "foundation/text.h"
#include "platform/folders.h"
#include "platform/http_cancel.h"
#include "platform/http_client.h"
#include "tutorial/uimap.h"
#include "update/help.h"
#include "update/updater.h"

#include <imgui.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <system_error>
#include <thread>

namespace qm::crash {

namespace {

constexpr const char* kBuiltInBase = "https://api.slatewise.example/v1";
constexpr int kPostTimeoutMs = 60000;
constexpr const char* kThanksText = "Thank you: the crash report was sent.";
constexpr const char* kNotSentText = "The crash report couldn't be sent now; it'll be tried again next time.";

std::string OneLine(std::string text)
{
    for (char& c : text) {
        if (c == '\r' || c == '\n')
            c = ' ';
    }
    return text;
}

std::string TrimAll(std::string_view text)
{
    auto space = [](char c) { return std::isspace((unsigned char)c) != 0; };
    std::size_t start = 0, end = text.size();
    while (start < end && space(text[start]))
        ++start;
    while (end > start && space(text[end - 1]))
        --end;
    return std::string(text.substr(start, end - start));
}

bool OnlyOf(std::string_view text, std::string_view letters)
{
    return text.find_first_not_of(letters) == std::string_view::npos;
}

// The first bytes of a text, at most `limit`, never cutting a character in two.
std::string CutUtf8(const std::string& text, std::size_t limit)
{
    if (text.size() <= limit)
        return text;
    std::size_t end = limit;
    while (end > 0 && ((unsigned char)text[end] & 0xC0) == 0x80)
        --end;
    return text.substr(0, end);
}

std::filesystem::path WithExtension(std::filesystem::path path, const char* extension)
{
    path.replace_extension(extension);
    return path;
}

// Keeps the newest `keep` of the sorted paths, deleting the older ones with their dumps.
void KeepNewest(std::vector<std::filesystem::path>& paths, std::size_t keep)
{
    std::sort(paths.begin(), paths.end());
    while (paths.size() > keep) {
        DeleteReport(paths.front());
        paths.erase(paths.begin());
    }
}

struct SendJob {
    std::vector<std::filesystem::path> paths;
    std::string address;
    std::string comment;
    platform::HttpProxy proxy;
    std::shared_ptr<std::atomic<int>> sent;
    std::shared_ptr<WakeLink> wake;
    std::shared_ptr<platform::HttpCancel> cancel;
};

void RunSender(const SendJob& job)
{
    int accepted = 0;
    for (std::size_t i = 0; i < job.paths.size() && !job.cancel->stopped; ++i) {
        const std::filesystem::path& path = job.paths[i];
        std::string text;
        Report report;
        if (!ReadFile(path, text) || !ReadReportText(text, report)) {
            DeleteReport(path);
            continue;
        }
        // The comment goes with the newest report only.
        if (i + 1 == job.paths.size())
            report.comment = job.comment;
        std::string dump;
        std::error_code error;
        const std::filesystem::path dumpPath = WithExtension(path, ".dmp");
        const auto dumpSize = std::filesystem::file_size(dumpPath, error);
        if (!error && (std::int64_t)dumpSize <= kMaxDumpBytes)
            (void)ReadFile(dumpPath, dump);
        const platform::HttpResult result = platform::HttpPostEx(job.address, ReportJson(report, dump), "application/json",
            kPostTimeoutMs, job.proxy, job.cancel);
        if (result.status >= 200 && result.status <= 299) {
            DeleteReport(path);
            ++accepted;
        }
    }
    job.sent->store(accepted);
    job.wake->Wake();
    job.wake->Leave(job.cancel);
}

} // namespace

// [SECTION] Records and the upload body

std::string WriteReportText(const Report& report)
{
    std::string text;
    auto line = [&](const char* key, const std::string& value) {
        text += key;
        text += OneLine(value);
        text += '\n';
    };
    line("product: ", report.product);
    line("version: ", report.version);
    line("build: ", report.build);
    line("os: ", report.os);
    line("time: ", report.time);
    line("kind: ", report.kind);
    line("code: ", report.code);
    line("thread: ", report.thread);
    line("uptime: ", std::to_string(report.uptime));
    line("last command: ", report.lastCommand);
    line("exe: ", report.exe);
    text += "stack:\n";
    for (const std::string& frame : report.stack)
        line("  ", frame);
    return text;
}

bool ReadReportText(std::string_view text, Report& report)
{
    report = Report {};
    bool keyRead = false;
    bool inStack = false;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);

        // 1. A stack line.
        if (inStack && !line.empty() && (line[0] == ' ' || line[0] == '\t')) {
            std::string frame = TrimAll(line);
            if (!frame.empty())
                report.stack.push_back(std::move(frame));
            continue;
        }
        // 2. A line without a key ends the stack part.
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos) {
            inStack = false;
            continue;
        }
        // 3. A key line.
        keyRead = true;
        const std::string_view key = line.substr(0, colon);
        const std::string value = TrimSpace(line.substr(colon + 1));
        inStack = key == "stack";
        if (key == "product")
            report.product = value;
        else if (key == "version")
            report.version = value;
        else if (key == "build")
            report.build = value;
        else if (key == "os")
            report.os = value;
        else if (key == "time")
            report.time = value;
        else if (key == "kind")
            report.kind = value;
        else if (key == "code")
            report.code = value;
        else if (key == "thread")
            report.thread = value;
        else if (key == "uptime")
            report.uptime = std::strtoll(value.c_str(), nullptr, 10);
        else if (key == "last command")
            report.lastCommand = value;
        else if (key == "exe")
            report.exe = value;
        if (end == text.size())
            break;
    }
    return keyRead && !report.product.empty();
}

std::string FilterStackLine(std::string_view line)
{
    if (line.empty() || line.size() > 120)
        return "?";
    for (char c : line) {
        if (c == '/' || c == ':' || c == '\\' || (unsigned char)c < 32)
            return "?";
    }
    constexpr std::string_view hex = "0123456789abcdefABCDEF";
    if (line.rfind("0x", 0) == 0 && OnlyOf(line, "0123456789abcdefABCDEFx"))
        return std::string(line);
    const std::size_t offset = line.rfind("+0x");
    if (offset != std::string_view::npos) {
        const std::string_view digits = line.substr(offset + 3);
        if (!digits.empty() && OnlyOf(digits, hex))
            return std::string(line);
    }
    return "?";
}

std::string ReportJson(const Report& report, std::string_view minidump)
{
    json::Value stack = json::Value::MakeArray();
    for (const std::string& frame : report.stack)
        stack.Append(json::Value::MakeString(FilterStackLine(frame)));
    json::Value body = json::Value::MakeObject();
    body.Set("product", json::Value::MakeString(report.product));
    body.Set("version", json::Value::MakeString(report.version));
    body.Set("build", json::Value::MakeString(report.build));
    body.Set("os", json::Value::MakeString(report.os));
    body.Set("time", json::Value::MakeString(report.time));
    body.Set("kind", json::Value::MakeString(report.kind));
    body.Set("code", json::Value::MakeString(report.code));
    body.Set("thread", json::Value::MakeString(report.thread));
    body.Set("uptime_seconds", json::Value::MakeInteger(report.uptime));
    body.Set("last_command", json::Value::MakeString(report.lastCommand));
    body.Set("exe", json::Value::MakeString(report.exe));
    body.Set("stack", std::move(stack));
    body.Set("comment", json::Value::MakeString(CutUtf8(report.comment, kMaxCommentBytes)));
    body.Set("minidump", json::Value::MakeString(minidump.empty() ? std::string() : Base64Encode(minidump)));
    return json::Value::Dump(body);
}

// [SECTION] Addresses and files

std::string ReportBaseUrl()
{
    std::string base = kBuiltInBase;
    if (const char* chosen = std::getenv("QM_WEB_SERVER"); chosen && *chosen)
        base = chosen;
    while (!base.empty() && base.back() == '/')
        base.pop_back();
    return base;
}

bool CheckReportAddress(const std::string& address, std::string* error)
{
    // Read as the transfer reads it, so that what is checked is where the report goes.
    platform::HttpAddressParts parts;
    bool allowed = false;
    if (platform::SplitHttpAddress(address, parts) && !parts.hasUser) {
        if (parts.scheme == "https")
            allowed = true;
        else if (parts.scheme == "http")
            allowed = parts.host == "localhost" || parts.host == "127.0.0.1" || parts.host == "[::1]";
    }
    if (!allowed && error)
        *error = "Crash reports are only sent over https (or to this computer): the address " + platform::HideUrlQuery(address)
            + " isn't.";
    return allowed;
}

std::filesystem::path CrashesFolder()
{
    return platform::LocalFolder() / "crashes";
}

void DeleteReport(const std::filesystem::path& path)
{
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
    std::filesystem::remove(WithExtension(path, ".dmp"), ignored);
}

void WakeLink::Wake()
{
    std::lock_guard lock(m_lock);
    if (m_host && !m_stopped)
        m_host->Wake();
}

bool WakeLink::Enter(std::shared_ptr<platform::HttpCancel> cancel)
{
    std::lock_guard lock(m_lock);
    if (m_stopped)
        return false;
    m_running.push_back(std::move(cancel));
    return true;
}

void WakeLink::Leave(const std::shared_ptr<platform::HttpCancel>& cancel)
{
    {
        std::lock_guard lock(m_lock);
        std::erase(m_running, cancel);
    }
    m_ended.notify_all();
}

bool WakeLink::Stop(int waitMs)
{
    // The stop objects are stopped outside the link's lock: no lock is held while another is
    // taken.
    std::vector<std::shared_ptr<platform::HttpCancel>> running;
    {
        std::lock_guard lock(m_lock);
        m_stopped = true;
        running = m_running;
    }
    for (const auto& cancel : running)
        cancel->Stop();
    std::unique_lock lock(m_lock);
    return m_ended.wait_for(lock, std::chrono::milliseconds(waitMs), [&] { return m_running.empty(); });
}

// [SECTION] The folder and the sender

ReportState& Reports()
{
    static ReportState state;
    return state;
}

void FindReports(App& app)
{
    ReportState& state = Reports();
    if (state.searched)
        return;
    state.searched = true;
    // The tutorial window leaves the reports to the person's own copy of the program.
    if (app.startOptions.guest)
        return;

    // 1. The folder's entries by their extension.
    const std::filesystem::path folder = CrashesFolder();
    std::vector<std::filesystem::path> reports, marked, dumps;
    std::error_code error;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        if (!it->is_regular_file(error))
            continue;
        const std::string extension = it->path().extension().string();
        if (extension == ".txt")
            reports.push_back(it->path());
        else if (extension == ".send")
            marked.push_back(it->path());
        else if (extension == ".dmp")
            dumps.push_back(it->path());
    }
    for (const std::filesystem::path& dump : dumps) {
        std::error_code ignored;
        if (!std::filesystem::exists(WithExtension(dump, ".txt"), ignored)
            && !std::filesystem::exists(WithExtension(dump, ".send"), ignored))
            std::filesystem::remove(dump, ignored);
    }

    // 2. At most five of each, the newest (the names hold the time).
    KeepNewest(reports, kKeptReports);
    KeepNewest(marked, kKeptReports);

    // 3. Never: every report goes.
    if (app.settings.crash_reports == 2) {
        for (const auto& path : reports)
            DeleteReport(path);
        for (const auto& path : marked)
            DeleteReport(path);
        return;
    }

    // 4. Reports agreed to before go without asking.
    if (!marked.empty())
        SendReports(app, marked, true);

    // 5. New reports: sent, or offered in the window.
    if (reports.empty())
        return;
    if (app.settings.crash_reports == 1) {
        SendReports(app, reports, true);
        return;
    }
    state.pending = reports;
    state.dialogOpen = true;
    state.popupOpened = false;
    state.comment[0] = '\0';
    std::string text;
    Report newest;
    (void)ReadFile(reports.back(), text);
    (void)ReadReportText(text, newest);
    state.preview = WriteReportText(newest);
    std::error_code sizeError;
    const auto dumpSize = std::filesystem::file_size(WithExtension(reports.back(), ".dmp"), sizeError);
    state.dumpKiB = sizeError ? 0 : (int)((dumpSize + 1023) / 1024);
}

void SendReports(App& app, std::vector<std::filesystem::path> paths, bool automatic)
{
    ReportState& state = Reports();

    // 1. The address: nothing goes anywhere but over https or to this computer.
    const std::string base = ReportBaseUrl();
    if (base.empty())
        return;
    const std::string address = base + "/crash-reports";
    std::string refused;
    if (!CheckReportAddress(address, &refused)) {
        if (!automatic)
            app.ShowStatus(refused);
        return;
    }

    // 2. Agreed to: each report is marked, so that it goes without asking at the next start
    // should this send fail. A failed move still sends it under its old name.
    for (std::filesystem::path& path : paths) {
        if (path.extension() == ".send")
            continue;
        const std::filesystem::path marked = WithExtension(path, ".send");
        std::error_code error;
        std::filesystem::rename(path, marked, error);
        if (!error)
            path = marked;
    }

    // 3. The job, on a detached thread that owns it.
    if (!state.wake)
        state.wake = std::make_shared<WakeLink>(app.host);
    SendJob job;
    job.paths = std::move(paths);
    job.address = address;
    job.comment = state.comment;
    job.proxy = ProxyFromSettings(app.settings, app.proxyPassword);
    job.sent = std::make_shared<std::atomic<int>>(-1);
    job.wake = state.wake;
    job.cancel = platform::MakeHttpCancel();
    if (!job.wake->Enter(job.cancel))
        return; // shut down
    state.sentCount = job.sent;
    state.automatic = automatic;
    std::thread([job = std::move(job)] { RunSender(job); }).detach();
}

bool StopWaking(App& app, int waitMs)
{
    return !Reports().wake || Reports().wake->Stop(waitMs);
}

// [SECTION] The window and the menu

void PollReports(App& app)
{
    ReportState& state = Reports();

    // 1. The folder, on the first frame.
    if (!state.searched)
        FindReports(app);

    // 2. The sender's outcome, once.
    if (state.sentCount && state.sentCount->load() != -1) {
        const int accepted = state.sentCount->load();
        state.sentCount.reset();
        if (!state.automatic)
            app.ShowStatus(accepted > 0 ? kThanksText : kNotSentText);
    }
}

void DrawReportDialog(App& app)
{
    ReportState& state = Reports();
    PollReports(app);

    // 3. The window.
    if (!state.dialogOpen || !ImGui::GetCurrentContext())
        return;
    const float s = app.host ? app.host->DpiScale() : 1.0f;
    constexpr const char* kId = "Closed unexpectedly###crashreport";
    if (!state.popupOpened || !ImGui::IsPopupOpen(kId)) {
        state.popupOpened = true;
        ImGui::SetNextWindowSize(ImVec2(640 * s, 0));
        const ImGuiViewport* viewport = ImGui::GetMainViewport();
        ImGui::SetNextWindowPos(viewport->GetCenter(), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
        ImGui::OpenPopup(kId);
    }
    if (!ImGui::BeginPopupModal(kId, nullptr, ImGuiWindowFlags_NoSavedSettings))
        return;
    // Escape means "Don't send", but not while it leaves the comment box.
    const bool escape = !ImGui::IsAnyItemActive() && ui::IsKeyPressed(ui::Key::Escape, false);

    ImGui::TextWrapped("%s closed unexpectedly last time, sorry. A crash report was saved. Sending it helps us find and fix the problem.",
        "Slatewise");
    if (state.pending.size() >= 2)
        ImGui::TextWrapped("(There are %d reports: all of them are sent, the latest is shown.)", (int)state.pending.size());
    ImGui::Dummy(ImVec2(0, 4 * s));
    ui::SeparatorText("This is exactly what's sent - nothing about your school, you or your pupils:");
    if (app.uiFonts.code)
        ImGui::PushFont(app.uiFonts.code);
    // Read-only: the box never writes into the text it is given.
    if (uimap::IsRecording())
        uimap::NameNext("preview");
    ImGui::InputTextMultiline("##preview", state.preview.data(), state.preview.size() + 1, ImVec2(-FLT_MIN, 200 * s),
        ImGuiInputTextFlags_ReadOnly);
    if (app.uiFonts.code)
        ImGui::PopFont();
    if (state.dumpKiB > 0)
        ImGui::TextWrapped("And a %d KB minidump: where in the program each part was running, with the memory filtered out so no text from your reports is in it.",
            state.dumpKiB);
    ImGui::Dummy(ImVec2(0, 4 * s));
    ui::SeparatorText("What were you doing when it closed? (optional)");
    if (uimap::IsRecording())
        uimap::NameNext("comment");
    ImGui::InputTextMultiline("##comment", state.comment, sizeof state.comment, ImVec2(-FLT_MIN, 60 * s));
    ui::HoverTip("Sent with the report. Please don't include pupils' names.");
    ImGui::Checkbox("Always send crash reports without asking", &state.alwaysSend);
    ui::HoverTip("Change it whenever you like in Help > Crash reports.");
    ImGui::Dummy(ImVec2(0, 4 * s));

    bool close = false;
    if (ImGui::Button("Send", ImVec2(150 * s, 0))) {
        if (state.alwaysSend) {
            app.settings.crash_reports = 1;
            app.SaveSettings();
        }
        SendReports(app, state.pending, false);
        close = true;
    }
    ImGui::SameLine();
    if (ImGui::Button("Don't send", ImVec2(150 * s, 0)) || escape) {
        for (const auto& path : state.pending)
            DeleteReport(path);
        close = true;
    }
    ImGui::SameLine();
    if (ImGui::Button("Open the folder", ImVec2(150 * s, 0)))
        app.OpenAddress(CrashesFolder().string());
    if (close) {
        state.dialogOpen = false;
        state.pending.clear();
        ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
}

void DrawHelpMenuItems(App& app)
{
    if (!ImGui::BeginMenu("Crash reports"))
        return;
    const struct {
        const char* label;
        const char* tip;
    } choices[] = {
        { "Ask me after a crash", "After a crash, show the report and ask whether to send it." },
        { "Always send", "Send crash reports without asking (nothing about your school or pupils is in them)." },
        { "Never send", "Don't send crash reports; delete them." },
    };
    for (int i = 0; i < 3; ++i) {
        if (ImGui::MenuItem(choices[i].label, nullptr, app.settings.crash_reports == i)) {
            app.settings.crash_reports = i;
            app.SaveSettings();
        }
        ui::HoverTip(choices[i].tip);
    }
    ImGui::Separator();
    if (ImGui::MenuItem("What's in a crash report"))
        help::Open(app, "troubleshooting#crash-reports");
    ImGui::EndMenu();
}

}
