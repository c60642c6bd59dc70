// A program working offline is killed with SIGKILL at random moments, again and again; after
// each restart every edit it had acknowledged is there. An edit is acknowledged once the save
// that followed it has answered: offline that save keeps the changed sections, sealed, in
// pending.dat, which must hold either the old or the new list after a kill, never half of one.
//
// The program is a child process of the test ("the editor"): with a program object of its own
// it opens the school from the offline copy, reports what its sections hold, then edits random
// sections and saves after each edit, announcing each edit before it makes it and
// acknowledging it after the save, on a pipe to the test.

#include "app/app.h"
#include "foundation/json.h"
#include "platform/protected_file.h"
#include "platform/seal.h"
#include "support/school_app.h"
#include "support/school_server.h"
#include "support/scoped_env.h"
#include "support/temp_home.h"
#include "support/wake_host.h"
#include "support/wait_limit.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <map>
#include <poll.h>
#include <random>
#include <set>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace qm;

namespace {

constexpr const char* kSchool = "OAKFIELD";
constexpr const char* kLogin = "jsmith";
constexpr const char* kPassword = "Blue-Sky-22";

std::string SectionName(std::int32_t pupil, std::int32_t subject)
{
    return std::to_string(pupil) + "/" + std::to_string(subject);
}

// One line to the test, in one write so that a kill never leaves half of it.
void Say(int fd, const std::string& line)
{
    std::string whole = line + "\n";
    ssize_t written = ::write(fd, whole.data(), whole.size());
    (void)written;
}

// Reads the editor's lines as they come.
class LineReader {
public:
    explicit LineReader(int fd)
        : m_fd(fd)
    {
    }
    // The next whole line; false at the end of the stream (the editor died) or after 60 s.
    bool Next(std::string& line)
    {
        for (;;) {
            size_t end = m_buffer.find('\n');
            if (end != std::string::npos) {
                line = m_buffer.substr(0, end);
                m_buffer.erase(0, end + 1);
                return true;
            }
            pollfd watch { m_fd, POLLIN, 0 };
            if (::poll(&watch, 1, qm::test::kWaitLimitMs) <= 0)
                return false;
            char chunk[4096];
            ssize_t n = ::read(m_fd, chunk, sizeof chunk);
            if (n <= 0)
                return false;
            m_buffer.append(chunk, size_t(n));
        }
    }

private:
    int m_fd;
    std::string m_buffer;
};

// The editor: a program that opens the school from the offline copy and edits until it is
// killed. It runs in a child process of its own and never returns; a failure is said on `out`
// as "fail <why>".
[[noreturn]] void RunEditor(int out, unsigned long long seed)
{
    auto fail = [out](const std::string& why) {
        Say(out, "fail " + why);
        std::_Exit(1);
    };
    std::mt19937_64 random(seed);

    // The sealing key is read from its file again, as a new program does.
    platform::ForgetSealingKeys();
    platform::StartFindingSealingKey();
    while (platform::SealingKeyStatus() == platform::SealingKeyState::Finding)
        std::this_thread::yield();

    test::WakeHost host;
    App app;
    app.host = &host;
    app.settings.school_server = "127.0.0.1:9"; // nobody: the editor works offline
    app.settings.use_ssl = false;
    app.settings.school_code = { kSchool };
    app.settings.last_school_code = 0;
    app.screen = 3;
    app.settingsPath = "/dev/null/settings.ini"; // never written
    // What a kill must not lose is in pending.dat; the section histories are sealed files
    // written the same way, and keeping them here would only make each life longer.
    app.settings.history_copies = 0;
    app.credentials.schoolCode = kSchool;
    app.credentials.userName = kLogin;
    app.credentials.password = kPassword;

    // The copy is read on the client's worker.
    app.StartOffline();
    int seen = 0;
    if (!test::PumpApps(host, seen, { &app }, [&] { return app.screen == 4 || !app.busy; }))
        fail("the copy's opening didn't end");
    if (app.screen != 4 || !app.offline)
        fail("the copy didn't open: " + app.signInError);

    // What the sections hold after the restart.
    json::Value start = json::Value::MakeObject();
    struct Place {
        int pupil;
        int section;
        std::string name;
    };
    std::vector<Place> places;
    for (int pupil = 0; pupil < app.openClass.PupilCount(); ++pupil) {
        const std::int32_t id = app.openClass.pupils[size_t(pupil)].id;
        for (std::int32_t subject : { 1, 2, 3 }) {
            int p = -1, s = -1;
            if (!app.FindSection(id, subject, p, s))
                continue;
            places.push_back({ p, s, SectionName(id, subject) });
            start.Set(places.back().name, json::Value::MakeString(app.openClass.reports[size_t(p)].sections[size_t(s)].text));
        }
    }
    if (places.empty())
        fail("the class has no sections");
    Say(out, "start " + json::Value::Dump(start));

    for (int edit = 0; edit < 100000; ++edit) {
        const Place& place = places[random() % places.size()];
        const std::string text = "Edit " + std::to_string(seed % 100000) + "-" + std::to_string(edit) + ".";
        Say(out, "edit " + place.name + " " + text);
        if (!app.SetSectionText(place.pupil, place.section, text, "Typing"))
            fail("the edit was refused: " + app.status);
        app.FlushSections();
        Say(out, "ack " + place.name + " " + text);
    }
    fail("never killed");
    std::_Exit(1);
}

}

class OfflineKill : public ::testing::Test {
protected:
    // Signs in once against the stand-in, which writes the offline copy, then ends the
    // session: from then on the school server is gone.
    void SignInOnce()
    {
        test::SchoolServer server;
        std::string error;
        ASSERT_TRUE(server.Start(false, error)) << error;
        platform::ForgetSealingKeys();
        platform::StartFindingSealingKey();
        test::WakeHost host;
        App app;
        test::PointAtSchoolServer(app, server, host, home.ConfigHome() / "Slatewise" / "settings.ini");
        app.signInPassword = kPassword;
        app.StartServerSignIn(kLogin);
        int seen = 0;
        ASSERT_TRUE(test::PumpApps(host, seen, { &app }, [&] { return !app.busy; }));
        ASSERT_EQ(app.screen, 4) << app.signInError;
        app.client->Stop();
        platform::ForgetSealingKeys();
    }

    // Starts the editor in a child process with its own seed; its lines come on `fd`. This
    // process has no other thread by then (the sign-in's client has stopped), so the child
    // may go on as a program of its own.
    pid_t StartEditor(unsigned long long seed, int& fd)
    {
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) != 0)
            return -1;
        std::fflush(nullptr);
        pid_t pid = ::fork();
        if (pid == 0) {
            ::close(ends[0]);
            RunEditor(ends[1], seed);
        }
        ::close(ends[1]);
        fd = ends[0];
        return pid;
    }

    test::TempHome home;
    test::ScopedEnv noServer { "QM_SERVER", nullptr };
};

TEST_F(OfflineKill, EveryAcknowledgedEditOutlivesAKill)
{
    ASSERT_NO_FATAL_FAILURE(SignInOnce());
    const unsigned long long seed = test::TestSeed();
    std::mt19937_64 random(seed);
    const int kKills = 200;

    // By section: the text acknowledged last, and the texts announced since (any of which
    // may or may not have been kept when the kill came).
    std::map<std::string, std::string> acknowledged;
    std::map<std::string, std::set<std::string>> announced;
    int acknowledgements = 0;
    // Notes one line of the editor; true for an acknowledgement.
    auto Take = [&](const std::string& line) {
        const size_t first = line.find(' ');
        const size_t second = first == std::string::npos ? first : line.find(' ', first + 1);
        if (second == std::string::npos)
            return false;
        const std::string kind = line.substr(0, first);
        const std::string name = line.substr(first + 1, second - first - 1);
        const std::string text = line.substr(second + 1);
        if (kind == "edit")
            announced[name].insert(text);
        if (kind != "ack")
            return false;
        acknowledged[name] = text;
        announced[name].clear();
        ++acknowledgements;
        return true;
    };

    for (int life = 0; life <= kKills; ++life) {
        int fd = -1;
        pid_t pid = StartEditor(random(), fd);
        ASSERT_GT(pid, 0);
        LineReader lines(fd);
        std::string line;
        ASSERT_TRUE(lines.Next(line)) << "the editor didn't start (life " << life << ", seed " << seed << ")";
        ASSERT_EQ(line.rfind("start ", 0), 0u) << line << " (life " << life << ", seed " << seed << ")";
        json::Value start;
        ASSERT_TRUE(json::Parse(line.substr(6), start)) << line;

        for (size_t i = 0; i < start.keys.size(); ++i) {
            const std::string& name = start.keys[i];
            const std::string now = start.values[i].Text();
            if (life == 0) {
                acknowledged[name] = now;
                continue;
            }
            const bool kept = now == acknowledged[name] || announced[name].count(now);
            ASSERT_TRUE(kept) << "section " << name << " holds \"" << now << "\" after kill " << life
                              << "; the last edit acknowledged was \"" << acknowledged[name] << "\" (seed " << seed << ")";
            // What it holds now is what the next kill must keep.
            acknowledged[name] = now;
            announced[name].clear();
        }
        if (life == kKills) {
            ::kill(pid, SIGKILL);
        } else {
            // A random moment: after a few acknowledgements, somewhere inside the next edit.
            const int wanted = int(random() % 3);
            for (int seenAcks = 0; seenAcks < wanted && lines.Next(line);)
                seenAcks += Take(line) ? 1 : 0;
            std::this_thread::sleep_for(std::chrono::microseconds(random() % 4000));
            ::kill(pid, SIGKILL);
            // Lines written before the kill still count.
            while (lines.Next(line))
                (void)Take(line);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ::close(fd);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the editor ended by itself (life " << life << ")";
    }
    EXPECT_GT(acknowledgements, kKills / 2);
}
