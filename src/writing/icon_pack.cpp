// The icon pack: sharper pictures and banner colours downloaded from the web service into the
// Local folder's icons folder through the content updater, once a day.
//
//   start-up               InitIcons, LoadIconFolder, then StartIconDownload(false)
//   View menu              StartIconDownload(true)
//   RunPosted, each frame  PollIconDownload: a finished check keeps today's date (when it
//                          completed), reloads the folder (when files came) and keeps the
//                          message for the View menu's tooltip

#include "app/app.h"

#include "app/ui_helpers.h"
#include "platform/folders.h"
#include "writing/icons.h"

namespace qm {

namespace {

// Where the web service offers the icon files, banners.txt and their manifest.json.
constexpr const char* kIconsAddress = "https://content.slatewise.example/downloads/icons/";

}

void App::StartIconDownload(bool forced)
{
    if (iconUpdater.busy)
        return;
    if (!forced && settings.icons_checked == TodayIso())
        return;
    iconCheckForced = forced;
    StartContentCheck(iconUpdater, kIconsAddress, "QM_ICONS_URL", "icons", "icons");
}

void App::PollIconDownload()
{
    const ContentUpdater::Status result = iconUpdater.TakeStatus();
    if (!result.finished)
        return;
    // A check that couldn't complete leaves the date, so the next start tries again.
    if (result.succeeded) {
        settings.icons_checked = TodayIso();
        SaveSettings();
    }
    // Files that came are shown at once, also when others of the same check failed.
    if (result.files > 0)
        iconsFromFolder = LoadIconFolder(platform::LocalFolder() / "icons");
    iconPackStatus = result.message;
    if (iconCheckForced)
        ShowStatus(result.message);
    iconCheckForced = false;
}

}
