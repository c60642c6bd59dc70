// run-under: with-display
// The GDPR information window in the real program, driven through the X server as the
// administrator of a school that hasn't named its data-protection contact.

#include "admin_run.h"

#include "foundation/files.h"
#include "school/request_fields.h"

#include <sys/stat.h>

#include <algorithm>

namespace qm::test {
namespace {

class GdprRun : public AdminRunTest {
protected:
    // Waits until the command channel's state says `key` is `value`.
    bool WaitForState(const std::string& key, const std::string& value)
    {
        return WaitFor([&] { return run->State().Get(key).Text() == value || run->Exited(); })
            && run->State().Get(key).Text() == value;
    }
};

TEST_F(GdprRun, TheWindowOpensAfterSignInAndSavesTheContact)
{
    ASSERT_TRUE(server.SetDetail("gdprdate", "0000-00-00 00:00:00"));
    ASSERT_TRUE(server.SetDetail("gdprname", ""));
    // The Save dialogs' answers: the two exports' files.
    TempDir dir;
    const std::filesystem::path first = dir / "first.gdpr";
    const std::filesystem::path second = dir / "second.gdpr";
    Answer({ first.string(), second.string() });
    ASSERT_NO_FATAL_FAILURE(StartSignedIn());
    ASSERT_TRUE(WaitForState("gdprOpen", "true")) << run->StandardError();
    WaitForShot(*run, window, "gdpr-intro", [](const Picture&) { return true; });

    // The contact: a name holding "|" loses it.
    Click(*run, window, 693, 345);
    Type(*run, "A");
    Key(*run, "bar");
    Type(*run, "B");
    Click(*run, window, 693, 377);
    Type(*run, "Head");
    Click(*run, window, 444, 409);
    ASSERT_TRUE(WaitForState("gdprMessage", "Saved. Thank you.")) << run->StandardError();
    EXPECT_EQ(server.Tables().Get("details").Get("gdprname").Text(), legacy::Base64Url("AB|Head"));
    WaitForShot(*run, window, "gdpr-contact-saved", [](const Picture&) { return true; });

    // Forgetting: the button asks first; Escape sends nothing.
    Click(*run, window, 699, 517);
    Type(*run, "Helen Oak");
    Click(*run, window, 699, 549);
    Type(*run, "Head");
    size_t before = server.Log().items.size();
    Click(*run, window, 444, 581);
    WaitForShot(*run, window, "gdpr-forget-asked", [](const Picture&) { return true; });
    Key(*run, "Escape");
    ASSERT_TRUE(run->WaitForFrames(run->Frames() + 3));
    WaitForShot(*run, window, "gdpr-forget-cancelled", [](const Picture&) { return true; });
    EXPECT_TRUE(server.Logged("updatedetails", before).empty());
    // Asked again: "Forget" waits for the check box.
    Click(*run, window, 444, 581);
    Click(*run, window, 419, 501);
    ASSERT_TRUE(run->WaitForFrames(run->Frames() + 3));
    EXPECT_TRUE(server.Logged("updatedetails", before).empty());
    Click(*run, window, 378, 469);
    Click(*run, window, 419, 501);
    ASSERT_TRUE(WaitForState("gdprMessage", "Saved: the school's personal data is now scheduled for deletion."))
        << run->StandardError();
    EXPECT_EQ(server.Tables().Get("details").Get("gdprdelname").Text(), legacy::Base64Url("Helen Oak|Head"));
    WaitForShot(*run, window, "gdpr-forgotten", [](const Picture&) { return true; });

    // "Export...": a full download, the server allowing it. While it runs (the stand-in holds
    // one of its requests) the window won't close.
    ASSERT_TRUE(server.Script(R"([{"request": "getusers", "hold": true}])"));
    before = server.Log().items.size();
    Click(*run, window, 324, 726);
    ASSERT_TRUE(WaitFor([&] {
        std::vector<json::Value> held = server.Logged("getusers", before);
        return !held.empty() && held[0].Get("held").Text() == "true";
    }));
    EXPECT_EQ(run->State().Get("gdprExporting").Text(), "true");
    Click(*run, window, 954, 726);
    ASSERT_TRUE(run->WaitForFrames(run->Frames() + 3));
    EXPECT_EQ(run->State().Get("gdprOpen").Text(), "true");
    WaitForShot(*run, window, "gdpr-exporting", [](const Picture&) { return true; });
    ASSERT_TRUE(server.Release());
    ASSERT_TRUE(WaitForState("gdprMessage", "Saved first.gdpr.")) << run->StandardError();
    std::vector<std::string> names = server.LoggedNames(before);
    EXPECT_EQ(names.front(), "allowbackup");
    EXPECT_EQ(names.back(), "updatedetails");
    EXPECT_EQ(std::count(names.begin(), names.end(), "downloadimage"), 2);
    struct stat info {};
    ASSERT_EQ(::stat(first.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    WaitForShot(*run, window, "gdpr-exported", [](const Picture&) { return true; });

    // Backups > "GDPR export...": the server now says no (a full download was made today), so
    // the file is made from the copy on this computer, nothing downloaded.
    before = server.Log().items.size();
    Click(*run, window, 443, 30);
    Click(*run, window, 499, 269);
    ASSERT_TRUE(WaitForState("gdprMessage", "Saved second.gdpr.")) << run->StandardError();
    EXPECT_EQ(server.LoggedNames(before), (std::vector<std::string> { "allowbackup" }));
    EXPECT_TRUE(std::filesystem::exists(second));
    WaitForShot(*run, window, "gdpr-copy-exported", [](const Picture&) { return true; });

    // Closed once no export runs; Admin > "GDPR information" opens it again.
    Click(*run, window, 954, 726);
    ASSERT_TRUE(WaitForState("gdprOpen", "false"));
    ChooseAdminItem(*run, window, AdminItem::Gdpr);
    ASSERT_TRUE(WaitForState("gdprOpen", "true"));
    Click(*run, window, 513, 30);
    WaitForShot(*run, window, "gdpr-admin-menu", [](const Picture&) { return true; });
    Key(*run, "Escape");
}

}
}
