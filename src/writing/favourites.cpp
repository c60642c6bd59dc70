// The teacher's favourite statements in their place: with the teacher's record on the school
// server, or in a file of the Settings folder for the demonstration school.
//
//   EnterMainWindow          LoadFavourites: the record's field, or the login's file
//   favourite.add / .remove  SaveFavourites after each change
//   | school server          "getusers" (the record as it now is), the merge, then
//   |                        "updateuser" with the whole text; one save on its way at a time,
//   |                        a change meanwhile is saved once that one has been answered
//   | demonstration school   the file read again, the merge, the file written
//
// A save merges the changes made here since the text was last read or written (the base)
// into what the place now holds, so a teacher adding favourites on two computers keeps both
// sets. The base moves on only once the place holds the merged text, so a save that failed
// is merged again with the next change.

#include "writing/favourites.h"

#include "app/app.h"
#include "foundation/files.h"
#include "foundation/sha256.h"
#include "foundation/text.h"
#include "platform/folders.h"
#include "school/request_fields.h"
#include "school/school_client.h"
#include "school/school_records.h"
#include "text/favourites.h"
#include "text/statement_banks.h"

#include <map>
#include <system_error>
#include <vector>

namespace qm {

namespace {

// One statement of a favourites text with what it is filed under, as parsed.
struct Favourite {
    std::string subject;
    std::string level;
    std::string statement;
    std::string key; // subject and level in the forms they are filed under, without case
};

std::vector<Favourite> FavouritesOf(std::string_view text)
{
    banks::Bank bank;
    (void)banks::ParseBank(text, bank);
    std::vector<Favourite> found;
    for (const banks::Tab& tab : bank.tabs) {
        for (const banks::Level& level : tab.levels) {
            for (const banks::Item& item : level.items) {
                if (item.heading)
                    continue;
                Favourite& one = found.emplace_back();
                one.subject = tab.name;
                one.level = level.name;
                one.statement = item.text;
                one.key = ToLower(banks::NormaliseSubject(banks::FavouriteLineText(tab.name))) + '\t'
                    + ToLower(banks::FavouriteLevel(level.name)) + '\t' + banks::FavouriteLineText(item.text);
            }
        }
    }
    return found;
}

// The entries of `from` beyond as many of each as `against` holds, in `from`'s order.
std::vector<Favourite> Beyond(const std::vector<Favourite>& from, const std::vector<Favourite>& against)
{
    std::map<std::string, int> left;
    for (const Favourite& each : against)
        ++left[each.key];
    std::vector<Favourite> extra;
    for (const Favourite& each : from) {
        int& count = left[each.key];
        if (count > 0)
            --count;
        else
            extra.push_back(each);
    }
    return extra;
}

std::filesystem::path FavouritesFolder()
{
    return platform::SettingsFolder() / "favourites";
}

}

std::string FavouritesFileName(std::string_view login)
{
    static constexpr size_t kMaxStemBytes = 180;
    static constexpr char kHex[] = "0123456789ABCDEF";
    const std::string_view name = login.empty() ? std::string_view("demo") : login;
    if (name == "." || name == "..")
        return std::string();
    std::string stem;
    for (const char each : name) {
        const unsigned char c = static_cast<unsigned char>(each);
        if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-') {
            stem += each;
            continue;
        }
        stem += '%';
        stem += kHex[c >> 4];
        stem += kHex[c & 15];
    }
    // Far inside the file system's limit of a name; the hash keeps long logins apart.
    if (stem.size() > kMaxStemBytes)
        stem = stem.substr(0, kMaxStemBytes - 17) + "-" + Sha256Hex(name).substr(0, 16);
    return stem + ".txt";
}

std::string MergeFavourites(std::string_view base, std::string_view mine, std::string_view theirs)
{
    const std::vector<Favourite> before = FavouritesOf(base);
    const std::vector<Favourite> now = FavouritesOf(mine);
    const std::vector<Favourite> added = Beyond(now, before);
    const std::vector<Favourite> removed = Beyond(before, now);
    std::string merged(theirs);
    if (added.empty() && removed.empty())
        return merged;

    std::map<std::string, int> held;
    for (const Favourite& each : FavouritesOf(merged))
        ++held[each.key];
    for (const Favourite& each : removed) {
        int& count = held[each.key];
        if (count > 0 && banks::RemoveFavourite(merged, each.subject, each.level, each.statement))
            --count;
    }
    // Each goes in newest first, so the oldest addition goes in first and the list keeps the
    // order it has here.
    for (auto it = added.rbegin(); it != added.rend(); ++it) {
        int& count = held[it->key];
        if (count == 0 && banks::AddFavourite(merged, it->subject, it->level, it->statement))
            ++count;
    }
    return merged;
}

void AppendToBatchScribeText(std::string& text, std::string_view statement, bool twoSpaces)
{
    if (!text.empty()) {
        const char last = text.back();
        if (last != ' ' && last != '\t' && last != '\n' && last != '\r')
            text += twoSpaces ? "  " : " ";
    }
    text += statement;
}

void LoadFavourites(App& app)
{
    app.favourites.clear();
    app.favouritesSaving = false;
    app.favouritesSaveAgain = false;
    if (app.signedInToSchool) {
        app.favourites = app.currentUser.favourites;
    } else {
        const std::string name = FavouritesFileName(app.userName);
        if (name.empty() || !ReadFile(FavouritesFolder() / name, app.favourites))
            app.favourites.clear();
    }
    app.favouritesBase = app.favourites;
}

bool App::SaveFavourites()
{
    if (!signedInToSchool) {
        const std::string name = FavouritesFileName(userName);
        if (name.empty()) {
            ShowStatus("Couldn't save your favourites.");
            return false;
        }
        const std::filesystem::path folder = FavouritesFolder();
        std::error_code ec;
        std::filesystem::create_directories(folder, ec);
        // Another program on this computer (or one sharing the Settings folder) may have
        // saved since; a file that can't be read leaves nothing to merge with.
        std::string stored;
        if (ReadFile(folder / name, stored))
            favourites = MergeFavourites(favouritesBase, favourites, stored);
        if (!WriteFileAtomic(folder / name, favourites)) {
            ShowStatus("Couldn't save your favourites.");
            return false;
        }
        favouritesBase = favourites;
        return true;
    }

    currentUser.favourites = favourites;
    if (favouritesSaving) {
        favouritesSaveAgain = true;
        return true;
    }
    favouritesSaving = true;
    if (!client)
        ConfigureClient();
    const std::int32_t userId = currentUser.id;
    const std::string login = currentUser.login;
    // A reply that comes after the teacher signed out, or another signed in, is left alone.
    auto sameTeacher = [this, userId, login] {
        return signedInToSchool && currentUser.id == userId && currentUser.login == login;
    };
    auto finish = [this](bool saved, const std::string& sent, const std::string& error) {
        if (saved)
            favouritesBase = sent;
        else
            ShowStatus("Favourites not saved: " + error);
        favouritesSaving = false;
        if (favouritesSaveAgain) {
            favouritesSaveAgain = false;
            SaveFavourites();
        }
    };
    client->Send("getusers", legacy::MakeRequest(credentials).Body(), false,
        [this, userId, login, sameTeacher, finish](const legacy::Reply& users) {
            if (!sameTeacher())
                return;
            if (!users.ok) {
                finish(false, std::string(), users.error);
                return;
            }
            for (const legacy::User& user : legacy::ReadUsers(users.data)) {
                if (user.id == userId && user.login == login) {
                    favourites = MergeFavourites(favouritesBase, favourites, user.favourites);
                    break;
                }
            }
            currentUser.favourites = favourites;
            const std::string sent = favourites;
            legacy::Request request = legacy::MakeRequest(credentials);
            request.Add("favourites", legacy::Base64Url(sent));
            client->Send("updateuser", request.Body(), true,
                [sameTeacher, finish, sent](const legacy::Reply& reply) {
                    if (sameTeacher())
                        finish(reply.ok, sent, reply.error);
                });
        });
    return true;
}

}
