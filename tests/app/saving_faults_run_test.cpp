// run-under: with-display
// End-to-end: the real program against a bad day's files and school server. A pending.dat
// that can't be read is set aside and named, never dropped or written over; a copy.dat that
// can't be read is named when the server is away too; a save or a sign-in whose answer drips
// in a byte at a time gives up at its deadline and goes the way of any failed request.

#include "teacher_run.h"
#include "platform/protected_file.h"
#include "platform/seal.h"
#include "school/school_files.h"
#include "support/school_server.h"

#include <fstream>

using qm::test::CommandChannel;
using qm::test::WaitFor;

namespace {

constexpr const char* kUnreadableCopyText
    = "The copy of the school on this computer couldn't be opened: it is damaged, or was kept with another password.";

std::string Bytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteBytes(const std::filesystem::path& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

class SavingFaultsRun : public qm::test::TeacherRunTest {
protected:
    // The signed-in teacher's folder on this computer (made by the first sign-in).
    std::filesystem::path UserFolder() const { return home.DataHome() / "Slatewise" / "schools" / "oakfield" / "jsmith"; }

};

}

TEST_F(SavingFaultsRun, APendingCopyThatCantBeReadIsSetAsideNamedAndNeverWrittenOver)
{
    // A change that can't reach the server is kept in pending.dat.
        ASSERT_TRUE(server.Script(R"([{"request":"saveparagraph","drop":true,"times":0}])"));
    auto run = StartSignedIn();
    ASSERT_NE(x.WaitForWindow(qm::test::kTeacherSignedInTitle), 0u) << run->StandardError();
    EXPECT_EQ(run->Send("section.set_text pupil=1 section=2 text=\"Words only this computer has.\""), "ok");
    run->Send("file.save");
    ASSERT_TRUE(WaitForState(*run, [](const qm::json::Value& s) {
        return !Flag(s, "saving") && s.Get("status").Text().rfind("Not saved: ", 0) == 0;
    })) << run->StandardError();
    run->Kill();
    const std::filesystem::path pending = UserFolder() / "pending.dat";
    const std::string sealed = Bytes(pending);
    ASSERT_GT(sealed.size(), 40u);
    // Sealed as the program seals (the same key of this home), once with other entropy and
    // once with the sign-in's entropy but an object in place of the list.
    qm::platform::StartFindingSealingKey();
    const std::filesystem::path other = home.Root() / "other.dat";
    ASSERT_TRUE(qm::platform::WriteProtectedFile(other, "another password's entropy", "[]"));
    const std::string otherKey = Bytes(other);
    ASSERT_TRUE(qm::platform::WriteProtectedFile(other, qm::OfflineEntropyFor("oakfield", "jsmith", "Blue-Sky-22"), R"({"report":1})"));
    const std::string notAList = Bytes(other);

    std::string flipped = sealed;
    flipped[flipped.size() / 2] = char(flipped[flipped.size() / 2] ^ 0x10);
    struct Case {
        const char* name;
        std::string bytes;
    };
    const Case cases[] = {
        { "cut", sealed.substr(0, sealed.size() / 2) },
        { "bit-flipped", flipped },
        { "emptied", "" },
        { "appended", sealed + "more" },
        { "sealed with another key", otherKey },
        { "a plaintext that isn't a list", notAList },
    };
    std::vector<std::pair<std::filesystem::path, std::string>> setAside;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteBytes(pending, c.bytes);
        run = StartSignedIn();
        const std::filesystem::path aside = UserFolder()
            / (setAside.empty() ? std::string("pending.dat.unreadable") : "pending.dat.unreadable." + std::to_string(setAside.size() + 1));
        const std::string said = "Changes kept on this computer couldn't be read. The file is kept as " + aside.string() + ".";
        ASSERT_TRUE(WaitForState(*run, [&](const qm::json::Value& s) { return s.Get("screen").Text() == "4" && !Flag(s, "busy"); }))
            << run->StandardError();
        EXPECT_EQ(run->State().Get("status").Text(), said);
        EXPECT_EQ(Bytes(aside), c.bytes);
        EXPECT_TRUE(std::filesystem::exists(aside));
        EXPECT_FALSE(std::filesystem::exists(pending));
        // Once the message has gone, the save state doesn't claim that all is saved.
        EXPECT_EQ(run->Send("@clock 10"), "ok");
        EXPECT_EQ(run->State().Get("statusLine").Text(), "Earlier changes couldn't be read: see pending.dat.unreadable");
        run->Kill();
        setAside.emplace_back(aside, c.bytes);
        // Those set aside before are all still there as they were.
        for (const auto& [path, bytes] : setAside)
            EXPECT_EQ(Bytes(path), bytes) << path;
    }

    // With no new damage, a sign-in still names the file kept earlier until it is deleted.
    run = StartSignedIn();
    ASSERT_TRUE(WaitForState(*run, [](const qm::json::Value& s) { return s.Get("screen").Text() == "4" && !Flag(s, "busy"); }));
    EXPECT_EQ(run->State().Get("status").Text(),
        "Changes kept on this computer couldn't be read. The file is kept as " + (UserFolder() / "pending.dat.unreadable").string() + ".");
    run->Kill();
}

TEST_F(SavingFaultsRun, ACopyThatCantBeReadIsNamedWhenTheServerIsAway)
{
    auto run = StartSignedIn();
    ASSERT_NE(x.WaitForWindow(qm::test::kTeacherSignedInTitle), 0u) << run->StandardError();
    // The copy is written on a thread of its own once the sign-in has ended.
    const std::filesystem::path copyFile = UserFolder() / "copy.dat";
    ASSERT_TRUE(WaitFor([&] { return Bytes(copyFile).size() > 40; })) << run->StandardError();
    run->Kill();
    std::string copy = Bytes(copyFile);
    ASSERT_GT(copy.size(), 40u);

    ASSERT_TRUE(server.Script(R"([{"request":"*","drop":true,"times":0}])"));
    struct Case {
        const char* name;
        bool damaged; // else removed: there is no copy to speak of
    };
    for (const Case& c : { Case { "damaged", true }, Case { "missing", false } }) {
        SCOPED_TRACE(c.name);
        if (c.damaged) {
            copy[copy.size() / 2] = char(copy[copy.size() / 2] ^ 0x01);
            WriteBytes(copyFile, copy);
        } else {
            std::filesystem::remove(copyFile);
        }
        run = StartSignedIn();
        std::string error;
        ASSERT_TRUE(WaitForState(*run, [&](const qm::json::Value& s) {
            error = s.Get("signInError").Text();
            return !Flag(s, "busy") && !error.empty();
        })) << run->StandardError();
        const size_t at = error.find(kUnreadableCopyText);
        if (c.damaged) {
            // What the server did is said first, then why no offline work is offered.
            EXPECT_GT(at, 0u) << error;
            EXPECT_NE(at, std::string::npos) << error;
        } else {
            EXPECT_EQ(at, std::string::npos) << error;
        }
        run->Kill();
    }
}

TEST_F(SavingFaultsRun, ASaveThatDripsGivesUpAtItsDeadlineAndEditsMadeMeanwhileAreKeptAtOnce)
{
    auto run = StartSignedIn({ { "QM_SCHOOL_DEADLINE_MS", "4000" } });
    ASSERT_NE(x.WaitForWindow(qm::test::kTeacherSignedInTitle), 0u) << run->StandardError();

    // Every answer to a save comes a byte a second: never idle for long, never done.
    ASSERT_TRUE(server.Script(R"([{"request":"saveparagraph","drip_ms":1000,"times":0}])"));
    EXPECT_EQ(run->Send("section.set_text pupil=1 section=1 text=\"Sent to a slow server.\""), "ok");
    run->Send("file.save");
    ASSERT_TRUE(WaitForState(*run, [](const qm::json::Value& s) { return Flag(s, "saving"); })) << run->StandardError();

    // Written while the save is out: on this computer at once, not only once the save ends.
    EXPECT_EQ(run->Send("section.set_text pupil=1 section=2 text=\"Written while the save was out.\""), "ok");
    qm::json::Value state;
    ASSERT_TRUE(WaitForState(*run, [&](const qm::json::Value& s) {
        state = s;
        return Flag(s, "kept");
    }));
    EXPECT_TRUE(Flag(state, "saving"));
    qm::platform::StartFindingSealingKey();
    std::string kept;
    ASSERT_TRUE(qm::platform::ReadProtectedFile(UserFolder() / "pending.dat", qm::OfflineEntropyFor("oakfield", "jsmith", "Blue-Sky-22"), kept));
    EXPECT_NE(kept.find("Written while the save was out."), std::string::npos) << kept;
    EXPECT_NE(kept.find("Sent to a slow server."), std::string::npos) << kept;

    // The deadline ends the save as any failed one.
    ASSERT_TRUE(WaitForState(*run, [](const qm::json::Value& s) { return !Flag(s, "saving"); })) << run->StandardError();
    EXPECT_EQ(run->State().Get("status").Text(), "Not saved: The school server didn't answer in time.");
    EXPECT_TRUE(Flag(run->State(), "unsaved"));

    // A server that answers again takes both.
    ASSERT_TRUE(server.ClearRules());
    run->Send("file.save");
    ASSERT_TRUE(WaitForState(*run, [](const qm::json::Value& s) { return !Flag(s, "saving") && !Flag(s, "unsaved"); }));
    run->Kill();
}

TEST_F(SavingFaultsRun, ASignInThatDripsGivesUpAtItsDeadline)
{
    // A first sign-in makes the copy on this computer.
    auto run = StartSignedIn();
    ASSERT_NE(x.WaitForWindow(qm::test::kTeacherSignedInTitle), 0u) << run->StandardError();
    run->Kill();

    ASSERT_TRUE(server.Script(R"([{"request":"getdetails","drip_ms":1000,"times":0}])"));
    run = StartSignedIn({ { "QM_SCHOOL_DEADLINE_MS", "4000" } });
    std::string error;
    ASSERT_TRUE(WaitForState(*run, [&](const qm::json::Value& s) {
        error = s.Get("signInError").Text();
        return !Flag(s, "busy") && !error.empty();
    })) << run->StandardError();
    EXPECT_EQ(error, "The school server didn't answer in time.");
    EXPECT_NE(run->State().Get("screen").Text(), "4");
    run->Kill();
}
