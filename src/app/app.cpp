#include "app/app.h"

#include "app/host.h"
#include "app/start_up.h"
#include "platform/folders.h"
#include "platform/seal.h"

#include <cassert>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <utility>

namespace qm {

namespace {

// How far tests and the automation hook have moved the clocks on. UI thread only.
double g_clockOffset = 0.0;

}

double SteadySeconds()
{
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count() + g_clockOffset;
}

std::int64_t WallSeconds()
{
    return std::int64_t(std::time(nullptr)) + std::int64_t(g_clockOffset);
}

void AdvanceClock(double seconds)
{
    g_clockOffset += seconds;
}

App::App() = default;

App::~App() = default;

void App::Post(std::function<void()> work)
{
    assert(work && "posted work must not be empty");
    posted.push_back(std::move(work));
}

void App::RunPosted()
{
    // Moved out first, so that work posted by posted work waits for the next frame.
    std::vector<std::function<void()>> work = std::move(posted);
    posted.clear();
    for (auto& item : work)
        item();
    work.clear();

    // The sealing key is found on a worker thread at start-up; a keyring that can't be opened
    // is said once. Nothing sealed is read or written meanwhile (platform/seal.cpp).
    if (platform::TakeKeyringUnreachableNews()) {
        std::fprintf(stderr, "Slatewise: %s\n", kKeyringUnreachableText);
        ShowStatus(kKeyringUnreachableText);
    }

    // A sign-in that waited for the keyring goes on once the keyring has answered.
    if (signInWaitsForKey && platform::SealingKeyStatus() != platform::SealingKeyState::Finding)
        ContinueServerSignIn();

    // The school's pictures decoded since the last frame, into the picture cache. Before the
    // replies, so that a picture downloaded now is taken on a later frame, whatever the
    // worker's speed.
    FinishPictureDecodes();

    // The school server's replies that have come since the last frame, to their callbacks.
    if (client)
        client->Deliver();

    // A check of the statement banks that has finished.
    banks::FinishDownload(*this);

    // The 60-second save, and the changes since the last frame kept on this computer.
    RunSaveTimer();
    JournalPendingChanges();
    if (pendingWriter.TakeFailure()) {
        pendingKept = false;
        ShowStatus("Unsaved changes couldn't be kept on this computer.");
    }
    if (copyWriter.TakeFailure())
        ShowStatus("The copy for working offline couldn't be saved.");

    // New releases: the notice after an update, the daily check, the updater's results.
    PollUpdates();
    TakeCopySetTexts(false);

    // A dictionary check that has finished.
    PollDictionaryCheck();

    // An icon-pack check that has finished.
    PollIconDownload();

    // A layout-library download that has finished.
    PollLayoutLibraryDownload(*this);
}

void App::SaveSettings()
{
    // The tutorial window is a copy of the program in which nothing is kept.
    if (startOptions.guest)
        return;
    if (settingsSavesHeld) {
        settingsSaveDue = true;
        return;
    }
    // A failed save is silent: the file keeps its last complete content and the next change
    // tries again.
    (void)settings.Save(settingsPath);
}

void App::HoldSettingsSaves()
{
    settingsSavesHeld = true;
}

void App::ReleaseSettingsSaves()
{
    settingsSavesHeld = false;
    if (std::exchange(settingsSaveDue, false))
        SaveSettings();
}

void App::ShowStatus(std::string text)
{
    status = std::move(text);
    statusTime = SteadySeconds();
}

bool App::RequestClose()
{
    // The window's place is kept only for the signed-in window; the sign-in screen has a size
    // of its own.
    if (screen == 4 && host) {
        ScreenRect rect = host->NormalRect();
        settings.window_x = rect.x;
        settings.window_y = rect.y;
        settings.window_w = rect.width;
        settings.window_h = rect.height;
        settings.window_maximised = host->IsMaximised();
    }
    SaveSettings();
    // Pending typing is a step of its own before the kept steps are written.
    FlushTyping();
    SaveUndoFile();

    // Changed sections reach the school server first; the close popup lets the teacher close
    // without waiting (the changes are then kept on this computer).
    if (closeConfirmed || (!HasUnsavedSections() && !saving))
        return true;
    if (closeWaiting) {
        showClosePopup = true;
        return false;
    }
    closeWaiting = true;
    closeRequestTime = SteadySeconds();
    ShowStatus("Saving before closing...");
    AfterSaving([this] {
        closeConfirmed = true;
        if (host)
            host->RequestClose();
    });
    return false;
}

void App::StartContentCheck(ContentUpdater& updater, const char* address, const char* addressVariable,
    const char* folderName, const char* kind)
{
    std::string base = address;
    if (const char* chosen = std::getenv(addressVariable); chosen && *chosen)
        base = chosen;
    if (base.back() != '/')
        base += '/';
    const platform::HttpProxy proxy = ProxyFromSettings(settings, proxyPassword);
    Host* wakeHost = host;
    updater.Start([wakeHost] {
        if (wakeHost)
            wakeHost->Wake();
    },
        base, platform::LocalFolder() / folderName, proxy, kind);
}

}
