// The program's two word sets: loading the dictionaries, the daily dictionary check through
// the content updater, and the teacher's own words (kept with the login on the school server,
// or in a file of the Settings folder in the demonstration school).
//
//   start-up               LoadDictionaries, then CheckDictionaries(false)
//   EnterMainWindow        LoadOwnWords
//   RunPosted, each frame  PollDictionaryCheck: a finished check keeps today's date (when it
//                          completed) and reloads the dictionaries (when files came or the
//                          teacher asked)

#include "app/open_class_internal.h"

#include "app/host.h"
#include "app/ui_helpers.h"
#include "foundation/files.h"
#include "platform/folders.h"
#include "school/request_fields.h"
#include "text/dictionaries.h"

#include <cstdlib>

namespace qm {

namespace {

// Where the web service offers the dictionary files and their manifest.json.
constexpr const char* kDictionariesAddress = "https://content.slatewise.example/dictionaries/";

}

std::filesystem::path App::OwnWordsPath() const
{
    return platform::SettingsFolder() / "spelling" / spell::OwnWordsFileName(userName);
}

void App::LoadDictionaries()
{
    spell::LoadDictionaries(dictionary, titles, platform::LocalFolder() / "dictionaries",
        platform::SettingsFolder() / "dictionaries", spell::kBuiltInWordList);
}

void App::CheckDictionaries(bool force)
{
    if (dictionaryUpdater.busy)
        return;
    if (!force && settings.dictionary_checked == TodayIso())
        return;
    dictionaryCheckForced = force;
    StartContentCheck(dictionaryUpdater, kDictionariesAddress, "QM_DICTIONARIES_URL", "dictionaries", "dictionaries");
}

void App::PollDictionaryCheck()
{
    const ContentUpdater::Status result = dictionaryUpdater.TakeStatus();
    if (!result.finished)
        return;
    // A check that couldn't complete leaves the date, so the next start tries again.
    if (result.succeeded) {
        settings.dictionary_checked = TodayIso();
        SaveSettings();
    }
    if (result.files > 0 || dictionaryCheckForced) {
        LoadDictionaries();
        ShowStatus(result.message);
    }
    dictionaryCheckForced = false;
}

void App::LoadOwnWords()
{
    ownWords.clear();
    if (signedInToSchool) {
        spell::AddWordList(ownWords, currentUser.spelling);
        return;
    }
    std::string text;
    if (ReadFile(OwnWordsPath(), text))
        spell::AddWordList(ownWords, text);
}

bool App::SaveOwnWords()
{
    const std::string text = spell::OwnWordsText(ownWords);
    if (!signedInToSchool) {
        if (WriteFileAtomic(OwnWordsPath(), text))
            return true;
        ShowStatus("Couldn't save your words.");
        return false;
    }
    currentUser.spelling = text;
    legacy::Request request = legacy::MakeRequest(credentials);
    request.Add("spelling", legacy::Base64Url(text));
    if (!client)
        ConfigureClient();
    client->Send("updateuser", request.Body(), true, [this](const legacy::Reply& reply) {
        if (!reply.ok)
            ShowStatus("Your words weren't saved: " + reply.error);
    });
    return true;
}

void App::AddOwnWord(const std::string& word)
{
    if (word.empty() || ownWords.count(word) != 0)
        return;
    ownWords.insert(word);
    // A file that couldn't be written keeps its own message on the status bar.
    if (SaveOwnWords())
        ShowStatus("\"" + word + "\" added to your words.");
}

void App::DeleteOwnWord(const std::string& word)
{
    if (ownWords.erase(word) == 0)
        return;
    (void)SaveOwnWords();
}

}
