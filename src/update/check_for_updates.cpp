// The program's side of updating: when a check starts (asked for, or the quiet daily one), what
// each frame does with the updater's results, the Updates window, and the install: the new
// program file put in place of the running one, and a restart into it.

#include "app/about.h"
#include "app/app.h"
#include "app/host.h"
#include "app/release.h"
#include "app/ui_helpers.h"
#include "platform/folders.h"
#include "platform/process.h"

#include <imgui.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qm {

namespace {

// Counted on the steady clock from the first PollUpdates call, not from the start of the process.
constexpr double kDailyCheckAfterSeconds = 10.0;
constexpr float kButtonWidth = 170.0f;
const ImVec4 kErrorColour(0.85f, 0.2f, 0.2f, 1.0f);

// The local date as ten characters, such as "2031-04-09", which fit the 16-byte buffer with the
// closing zero. PollUpdates compares it with settings.updates_checked for equality only, so a
// clock set back a day also counts as a different day.
std::string Today()
{
    const std::time_t now = std::time_t(WallSeconds());
    std::tm local {};
    localtime_r(&now, &local);
    char text[16];
    std::strftime(text, sizeof text, "%Y-%m-%d", &local);
    return text;
}

// A check needs both an address and a key. CheckForUpdates, the daily check and the window all ask
// here, so they agree on whether checking is offered.
bool UpdatesPossible()
{
    return !UpdateBaseUrl().empty() && !UpdatePublicKeyHex().empty();
}

// Divides by 1024 * 1024, so 157286400 bytes give 150.0; the window labels the result "MB".
double Mebibytes(std::int64_t bytes)
{
    return double(bytes) / 1048576.0;
}

// Copies `from` to `to` (mode 0755), written whole and synced before it is closed.
bool CopyProgramFile(const std::filesystem::path& from, const std::filesystem::path& to, std::string& error)
{
    const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        error = std::strerror(errno);
        return false;
    }
    // O_TRUNC empties a copy left by an earlier attempt. The mode given here applies only when the
    // file is created, so the fchmod below also covers a file that already existed.
    const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0755);
    if (out < 0) {
        error = std::strerror(errno);
        ::close(in);
        return false;
    }
    char buffer[64 * 1024];
    bool ok = true;
    for (;;) {
        const ssize_t got = ::read(in, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            // Zero is the end of the file and counts as success; a negative count is a failed
            // read, whose errno is still intact for the message below.
            ok = got == 0;
            break;
        }
        // A write may take fewer bytes than asked. With 65536 bytes read and 40000 written, the
        // next pass starts at buffer + 40000 and asks for the remaining 25536.
        for (ssize_t done = 0; ok && done < got;) {
            const ssize_t put = ::write(out, buffer + done, size_t(got - done));
            if (put < 0 && errno == EINTR)
                continue;
            ok = put > 0;
            done += put > 0 ? put : 0;
        }
        if (!ok)
            break;
    }
    // The error text is taken before the files are closed, since a close can change errno.
    if (!ok)
        error = std::strerror(errno);
    // The mode asked for at creation is cut by the umask: the program must run.
    if (ok && ::fchmod(out, 0755) != 0) {
        ok = false;
        error = std::strerror(errno);
    }
    // The caller renames this file into the program's place. Without the sync, a power cut could
    // keep the rename but lose the contents.
    if (ok && ::fsync(out) != 0) {
        ok = false;
        error = std::strerror(errno);
    }
    ::close(in);
    // close can be the first call to report a delayed write error, so its result counts. It runs
    // in either case, and "&& ok" keeps an earlier error's text from being overwritten.
    if (::close(out) != 0 && ok) {
        ok = false;
        error = std::strerror(errno);
    }
    return ok;
}

}

// Leaves the proxy as constructed when the setting is off, the host is empty or the type isn't 0.
// The check and the download both build their proxy here, so they connect the same way.
platform::HttpProxy ProxyFromSettings(const Settings& settings, const std::string& password)
{
    // Only an HTTP proxy is named here; credentials go with a password only, as for the
    // school server (an empty password reads to a proxy as a wrong one).
    platform::HttpProxy proxy;
    if (settings.proxy_on && !settings.proxy_host.empty() && settings.proxy_type == 0) {
        proxy.host = settings.proxy_host;
        proxy.port = settings.proxy_port;
        if (!password.empty()) {
            proxy.user = settings.proxy_user;
            proxy.password = password;
        }
    }
    return proxy;
}

// Appends to the whole file name, so "/opt/app/prog" gives "/opt/app/prog.old". The result is
// empty when the program's own path isn't known. It has to be asked for before the swap, while
// that path still names the program and not the ".old" file.
std::filesystem::path OldProgramPath()
{
    std::filesystem::path program = platform::ExecutablePath();
    if (program.empty())
        return {};
    return program.string() + ".old";
}

// Swaps the program in four steps: copy to ".new", remove the last ".old", rename the program to
// ".old", rename ".new" to the program. `file` itself is only read, so it's still there for
// another try after a failure. `error` is set only when the result is false.
bool ReplaceProgramFile(const std::filesystem::path& file, std::string& error)
{
    const std::filesystem::path program = platform::ExecutablePath();
    if (program.empty()) {
        error = "This program's own file couldn't be found.";
        return false;
    }
    const std::filesystem::path old = OldProgramPath();
    const std::filesystem::path fresh = program.string() + ".new";
    const std::string folder = program.parent_path().string();
    // The new file is written whole beside the program first, so that the program's path never
    // names half a file; the running file is kept as ".old" until the new copy removes it.
    std::string why;
    // Copied, not renamed from the download's folder: a rename works only within one file system,
    // and this copy puts the new file in the folder where both renames happen.
    if (!CopyProgramFile(file, fresh, why)) {
        std::error_code ignored;
        std::filesystem::remove(fresh, ignored);
        error = "The new version couldn't be put in place: " + why;
        return false;
    }
    std::error_code ec;
    std::filesystem::remove(old, ec);
    // A running program's file can be renamed on Linux, because the process keeps using the same
    // file under its new name. Both names are in one folder, so this fails when that folder can't
    // be written to.
    if (::rename(program.c_str(), old.c_str()) != 0) {
        error = "The program's folder (" + folder + ") couldn't be changed: " + std::strerror(errno);
        std::filesystem::remove(fresh, ec);
        return false;
    }
    // Until this rename the program's path names nothing, so on failure the old file is moved
    // back. The error text is built first, because the move back could change errno.
    if (::rename(fresh.c_str(), program.c_str()) != 0) {
        error = std::string("The new version couldn't be put in place: ") + std::strerror(errno);
        (void)::rename(old.c_str(), program.c_str());
        std::filesystem::remove(fresh, ec);
        return false;
    }
    return true;
}

// True from the moment a release is found until it is installed, the download included. Idle,
// checking, up to date and failed all give false.
bool UpdateReady(const App& app)
{
    const UpdatePhase phase = app.updater.Phase();
    if (phase != UpdatePhase::Available && phase != UpdatePhase::Downloading && phase != UpdatePhase::Ready)
        return false;
    // A skipped release is hidden only after a quiet check and while the window is closed. If "7"
    // is skipped, a check the user asks for still reports "7", and a quiet check that finds "8"
    // isn't held back.
    if (app.updatesAutomatic && !app.updatesOpen && app.updater.GetStatus().release == app.settings.skip_update)
        return false;
    return true;
}

// `automatic` marks the quiet daily check. An asked-for check opens the window even when no check
// can be made, because DrawUpdates explains the reason there.
void App::CheckForUpdates(bool automatic)
{
    if (startOptions.guest || !UpdatesPossible()) {
        if (!automatic)
            updatesOpen = true;
        return;
    }
    // Kept for later: the result arrives in a later frame, where PollUpdates uses this to decide
    // whether to announce it and whether the day counts as checked.
    updatesAutomatic = automatic;
    if (!automatic) {
        updatesOpen = true;
        updatesToFront = true;
        updateMessage.clear();
    }
    (void)updater.StartCheck(host, ProxyFromSettings(settings, proxyPassword));
}

void App::PollUpdates()
{
    const double now = SteadySeconds();
    // A negative value means not set yet, so only the first call stores the time.
    if (updatesUiStart < 0)
        updatesUiStart = now;

    // The first run after an update: the downloads go, and the teacher is told.
    if (startOptions.oldProcessId > 0 && !updatedNoticeShown) {
        // oldProcessId isn't cleared here, so without this flag the folder would be removed and
        // the message shown again on each call.
        updatedNoticeShown = true;
        std::error_code ignored;
        std::filesystem::remove_all(UpdatesFolder(), ignored);
        ShowStatus(std::string("Slatewise is updated to release ") + kReleaseText + ".");
    }

    // The daily check, once a run, after the first seconds.
    if (!dailyCheckStarted && settings.check_updates && !startOptions.guest && UpdatesPossible()
        && Today() != settings.updates_checked && now - updatesUiStart > kDailyCheckAfterSeconds) {
        // Set before the check starts and not cleared here, so a failed check isn't repeated every
        // frame. A run that began with today already checked can still start one after midnight,
        // when Today() changes.
        dailyCheckStarted = true;
        CheckForUpdates(true);
    }

    // Calls without a change end here, which keeps the settings from being saved and the message
    // from being shown on each of them.
    if (!updater.TakeChanged())
        return;
    const UpdateStatus status = updater.GetStatus();
    const UpdatePhase phase = updater.Phase();
    const bool found = phase == UpdatePhase::Available || phase == UpdatePhase::Ready;
    // A check a person asked for that found a release or failed doesn't count as the day's.
    if (phase == UpdatePhase::UpToDate || (updatesAutomatic && (found || phase == UpdatePhase::Failed))) {
        // A quiet check that fails uses up the day, so the next run today won't try again. One
        // asked for that fails leaves the date alone, and the daily check can still run.
        settings.updates_checked = Today();
        SaveSettings();
    }
    if (found && updatesAutomatic && status.release != settings.skip_update)
        ShowStatus("Release " + status.release + " of Slatewise is available: Help > Update to release " + status.release + ".");
    if (phase == UpdatePhase::Ready && !updatesAutomatic)
        updateMessage.clear();
}

// Only begins the install: FinishInstall does the swap once the saving is done. The path is
// captured by value because this method may have returned by then.
void App::InstallUpdate()
{
    const std::filesystem::path file = updater.DownloadedFile();
    if (file.empty() || installPending)
        return;
    // Pressed again while the saving waits, it would swap and start twice.
    installPending = true;
    updateMessage = "Saving first...";
    FlushTyping();
    AfterSaving([this, file] { FinishInstall(file); });
}

void App::FinishInstall(const std::filesystem::path& file)
{
    // A swap that failed changed nothing and may be tried again; once the new file is in place
    // the install isn't begun again.
    // The program's path is taken before the swap: afterwards this process's own file is the
    // ".old" one.
    const std::filesystem::path program = platform::ExecutablePath();
    std::string error;
    if (!ReplaceProgramFile(file, error)) {
        // Makes the Install button usable again. The paths after a successful swap leave
        // installPending set, even when the new program can't be started.
        installPending = false;
        updateMessage = error + "\nThe new release is checked and saved as " + file.string()
            + ": close this program and copy it over " + program.string() + " yourself.";
        return;
    }
    std::vector<std::string> arguments = startOptions.ChildArguments();
    // Two separate arguments, the flag and then this process's id, follow those of the present
    // run.
    arguments.push_back("-updated");
    arguments.push_back(std::to_string(::getpid()));
    // On failure this program isn't closed, so the user keeps a working window that shows the
    // message.
    if (!platform::StartProgram(program, arguments)) {
        updateMessage = "The new release is in place, but couldn't be started: start it yourself.";
        return;
    }
    SaveSettings();
    closeConfirmed = true;
    if (host)
        host->RequestClose();
}

// The first switch below describes the phase and the second draws its buttons; both use one
// reading of the phase, so text and buttons match within a frame. ImGui wants an End for each
// Begin, even one that returned false, so each return after Begin calls End first.
void App::DrawUpdates()
{
    if (!updatesOpen)
        return;
    const float s = host ? host->DpiScale() : 1.0f;
    ImGui::SetNextWindowSize(ImVec2(560 * s, 420 * s), ImGuiCond_FirstUseEver);
    // The focus request applies to the next Begin, so it comes before it. Clearing the flag makes
    // the window come forward once and not take the focus every frame.
    if (updatesToFront) {
        ImGui::SetNextWindowFocus();
        updatesToFront = false;
    }
    if (!ImGui::Begin("Updates###updates", &updatesOpen, ImGuiWindowFlags_NoCollapse)) {
        ImGui::End();
        return;
    }
    ImGui::Text("This is release %s of %s.", kReleaseText, "Slatewise");
    ImGui::Spacing();
    if (startOptions.guest) {
        ImGui::TextUnformatted("Updates aren't checked from the tutorial window.");
        ImGui::End();
        return;
    }
    if (!UpdatesPossible()) {
        ImGui::TextWrapped("This copy of %s can't check for updates: it has no key to check them with. Download new "
                           "releases from %s.",
            "Slatewise", kWebsiteAddress);
        if (ImGui::Button("Open the website"))
            OpenAddress(kWebsiteAddress);
        // openingFailure isn't tied to this button, so the address is compared to avoid showing
        // another link's failure here.
        if (!openingFailure.empty() && linkAddress == kWebsiteAddress) {
            ImGui::PushStyleColor(ImGuiCol_Text, kErrorColour);
            ImGui::TextWrapped("%s", openingFailure.c_str());
            ImGui::PopStyleColor();
        }
        ImGui::End();
        return;
    }

    const UpdatePhase phase = updater.Phase();
    const UpdateStatus status = updater.GetStatus();
    const float buttonWidth = kButtonWidth * s;
    switch (phase) {
    case UpdatePhase::Idle:
        ImGui::TextUnformatted("Not checked yet.");
        break;
    case UpdatePhase::Checking:
        ImGui::Text("Checking %s...", kWebsiteAddress);
        break;
    case UpdatePhase::UpToDate:
        ImGui::TextUnformatted("This is the latest release.");
        break;
    case UpdatePhase::Failed: {
        const std::string message = updater.Message();
        ImGui::PushStyleColor(ImGuiCol_Text, kErrorColour);
        ImGui::TextWrapped("%s", message.c_str());
        ImGui::PopStyleColor();
        break;
    }
    case UpdatePhase::Available:
    case UpdatePhase::Downloading:
    case UpdatePhase::Ready: {
        ImFont* headings = uiFonts.bold ? uiFonts.bold : ImGui::GetFont();
        ImGui::PushFont(headings);
        ImGui::SetWindowFontScale(1.2f);
        ImGui::Text("Release %s is available", status.release.c_str());
        // The scale belongs to the window and lasts until it's changed, so it is put back before
        // the text that follows.
        ImGui::SetWindowFontScale(1.0f);
        ImGui::PopFont();
        if (!status.date.empty()) {
            ImGui::SameLine();
            ImGui::TextDisabled("(%s)", status.date.c_str());
        }
        if (!status.notes.empty()) {
            ImGui::TextUnformatted("What's new:");
            ImGui::Separator();
            // The room kept under the notes for the size line, the buttons, a message and the
            // checkbox. With 23 pixels a frame row, 17 a text line and 4 of spacing it is 46 + 51
            // + 16 = 113, so 300 pixels left give notes 187 high. With 150 left the minimum of 80
            // applies at scale 1.
            const float below = ImGui::GetFrameHeightWithSpacing() * 2 + ImGui::GetTextLineHeightWithSpacing() * 3
                + ImGui::GetStyle().ItemSpacing.y * 4;
            const float height = std::max(80.0f * s, ImGui::GetContentRegionAvail().y - below);
            // Passed through "%s" so that a percent sign in the notes isn't read as a format.
            // EndChild stands outside the if because ImGui needs it whatever BeginChild returned.
            if (ImGui::BeginChild("notes", ImVec2(0, height), true))
                ImGui::TextWrapped("%s", status.notes.c_str());
            ImGui::EndChild();
        }
        ImGui::TextDisabled("%.1f MB, signed by its publisher and checked before it's installed.", Mebibytes(status.size));
        break;
    }
    }

    ImGui::Spacing();
    switch (phase) {
    case UpdatePhase::Available:
        if (ImGui::Button("Download", ImVec2(buttonWidth, 0))) {
            updateMessage.clear();
            (void)updater.StartDownload(host, ProxyFromSettings(settings, proxyPassword));
        }
        ui::HoverTip("Downloads the new release and checks it. Nothing changes until you choose Install.");
        ImGui::SameLine();
        if (ImGui::Button("Skip this release", ImVec2(buttonWidth, 0))) {
            settings.skip_update = status.release;
            SaveSettings();
            updatesOpen = false;
        }
        ui::HoverTip("Not mentioned again; Help > Check for updates still finds it.");
        break;
    case UpdatePhase::Downloading: {
        const std::int64_t expected = updater.expected.load();
        const std::int64_t received = updater.received.load();
        // An expected size of zero or less, as when it isn't known yet, shows an empty bar instead
        // of dividing by zero. 30 MB received of 120 MB gives 0.25.
        const float fraction = expected < 1 ? 0.0f : float(double(received) / double(expected));
        char label[64];
        std::snprintf(label, sizeof label, "%.0f of %.0f MB", Mebibytes(received), Mebibytes(status.size));
        // Leaves exactly the Stop button and one gap on the same row: 540 pixels with a 170 button
        // and a gap of 8 give a bar of 362.
        const float barWidth = ImGui::GetContentRegionAvail().x - buttonWidth - ImGui::GetStyle().ItemSpacing.x;
        ImGui::ProgressBar(fraction, ImVec2(barWidth, 0), label);
        ImGui::SameLine();
        if (ImGui::Button("Stop", ImVec2(buttonWidth, 0)))
            updater.Stop();
        break;
    }
    case UpdatePhase::Ready:
        // Greyed while the saving waits. InstallUpdate tests the same flag itself, so a second
        // call does nothing either.
        ImGui::BeginDisabled(installPending);
        if (ImGui::Button("Install and restart", ImVec2(buttonWidth, 0)))
            InstallUpdate();
        ImGui::EndDisabled();
        ui::HoverTip("Saves your work, puts the new release in place of this one and starts it.");
        ImGui::SameLine();
        if (ImGui::Button("Later", ImVec2(buttonWidth, 0)))
            updatesOpen = false;
        ui::HoverTip("It stays downloaded: Help > Update installs it whenever you like.");
        break;
    // Idle, Checking, UpToDate and Failed all come here, so a check can be started again after any
    // result that found no release.
    default:
        if (ImGui::Button("Check now", ImVec2(buttonWidth, 0)))
            CheckForUpdates(false);
        break;
    }
    // Drawn in every phase, since the text set by an install has to stay readable until a new
    // check or download clears it.
    if (!updateMessage.empty())
        ImGui::TextWrapped("%s", updateMessage.c_str());
    ImGui::Spacing();
    ImGui::Separator();
    if (ImGui::Checkbox("Check for updates once a day", &settings.check_updates))
        SaveSettings();
    ui::HoverTip("Looks at the website quietly; a new release is mentioned, never installed without asking.");
    ImGui::End();
}

}
