// The report-text services the commands start: the teacher's own words and the daily checks
// of dictionaries and statement banks.
//
// FIXME: the own-words file and the downloads themselves (the content updaters of
// dictionaries and banks) come with the spelling and statement-bank subsystems; until then
// own words live in memory and a check only marks its download running.

#include "app/open_class_internal.h"

#include "page/open_class_layout.h"

#include <algorithm>
#include <ctime>

namespace qm {

void App::AddOwnWord(const std::string& word)
{
    if (word.empty() || std::find(ownWords.begin(), ownWords.end(), word) != ownWords.end())
        return;
    ownWords.push_back(word);
    ShowStatus("\"" + word + "\" added to your words.");
}

void App::CheckDictionaries(bool force)
{
    (void)force;
    if (dictionaryDownloadRunning)
        return;
    dictionaryDownloadRunning = true;
}

void App::CheckBanks(bool force)
{
    (void)force;
    if (banksDownloadRunning)
        return;
    banksDownloadRunning = true;
}

}
