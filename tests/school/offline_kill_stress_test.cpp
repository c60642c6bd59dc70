// A program working offline is killed with SIGKILL at random moments, again and again; after
// each restart every edit it had acknowledged is there. An edit is acknowledged once the save
// that followed it has answered: offline that save keeps the changed sections, sealed, in
// pending.dat, which must hold either the old or the new list after a kill, never half of one.
//
// The program is this test executable started again as a child ("the editor"): it opens the
// school from the offline copy, reports what its sections hold, then edits random sections
// and saves after each edit, announcing each edit before it makes it and acknowledging it
// after the save, on a pipe to the test.

#include "app/app.h"
#include "foundation/json.h"
#include "platform/protected_file.h"
#include "platform/seal.h"
#include "support/school_app.h"
#include "support/school_server.h"
#include "support/scoped_env.h"
#include "support/temp_home.h"
#include "support/wake_host.h"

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
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

using namespace qm;

namespace {

constexpr const char* kChildVariable = "QM_OFFLINE_EDITOR";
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
            if (::poll(&watch, 1, 60000) <= 0)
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

}

// The editor, run only as the child of the test below.
TEST(OfflineEditor, EditsUntilKilled)
{
    const char* order = std::getenv(kChildVariable);
    if (!order)
        GTEST_SKIP() << "runs only as the editor of the offline kill test";
    const int out = std::atoi(order);
    const unsigned long long seed = std::strtoull(std::strchr(order, ':') + 1, nullptr, 10);
    std::mt19937_64 random(seed);

    test::WakeHost host;
    App app;
    app.host = &host;
    app.settings.school_server = "127.0.0.1:9"; // nobody: the editor works offline
    app.settings.use_ssl = false;
    app.settings.school_code = { kSchool };
    app.settings.last_school_code = 0;
    app.screen = 3;
    app.settingsPath = "/dev/null/settings.ini"; // never written
    app.credentials.schoolCode = kSchool;
    app.credentials.userName = kLogin;
    app.credentials.password = kPassword;
    platform::StartFindingSealingKey();
    while (platform::SealingKeyStatus() == platform::SealingKeyState::Finding)
        std::this_thread::yield();

    app.StartOffline();
    for (int round = 0; round < 100 && app.screen != 4; ++round)
        app.RunPosted();
    ASSERT_EQ(app.screen, 4) << app.signInError;
    ASSERT_TRUE(app.offline);

    // What the sections hold after the restart.
    json::Value start = json::Value::MakeObject();
    std::vector<std::pair<int, int>> sections;
    for (int pupil = 0; pupil < app.openClass.PupilCount(); ++pupil) {
        for (std::int32_t subject : { 1, 2, 3 }) {
            int p = -1, s = -1;
            if (!app.FindSection(app.openClass.pupils[size_t(pupil)].id, subject, p, s))
                continue;
            sections.push_back({ p, s });
            start.Set(SectionName(app.openClass.pupils[size_t(p)].id, subject),
                json::Value::MakeString(app.openClass.reports[size_t(p)].sections[size_t(s)].text));
        }
    }
    ASSERT_FALSE(sections.empty());
    Say(out, "start " + json::Value::Dump(start));

    for (int edit = 0; edit < 100000; ++edit) {
        auto [pupil, section] = sections[random() % sections.size()];
        const std::int32_t pupilId = app.openClass.pupils[size_t(pupil)].id;
        std::int32_t subject = 0;
        for (std::int32_t candidate : { 1, 2, 3 }) {
            int p = -1, s = -1;
            if (app.FindSection(pupilId, candidate, p, s) && s == section)
                subject = candidate;
        }
        const std::string text = "Edit " + std::to_string(seed % 100000) + "-" + std::to_string(edit) + ".";
        const std::string name = SectionName(pupilId, subject);
        Say(out, "edit " + name + " " + text);
        ASSERT_TRUE(app.SetSectionText(pupil, section, text, "Typing"));
        app.FlushSections();
        Say(out, "ack " + name + " " + text);
    }
}

class OfflineKill : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (std::getenv(kChildVariable))
            GTEST_SKIP() << "the editor doesn't run the test itself";
    }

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

    // Starts the editor with its own seed; its lines come on `fd`.
    pid_t StartEditor(unsigned long long seed, int& fd)
    {
        int pipe[2];
        if (::pipe2(pipe, O_CLOEXEC) != 0)
            return -1;
        std::vector<std::string> environment;
        for (char** e = environ; *e; ++e) {
            if (std::string(*e).rfind(std::string(kChildVariable) + "=", 0) != 0)
                environment.push_back(*e);
        }
        environment.push_back(std::string(kChildVariable) + "=3:" + std::to_string(seed));
        std::vector<char*> envPointers;
        for (auto& e : environment)
            envPointers.push_back(e.data());
        envPointers.push_back(nullptr);
        std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
        std::string filter = "--gtest_filter=OfflineEditor.EditsUntilKilled";
        char* argv[] = { self.data(), filter.data(), nullptr };

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, pipe[1], 3);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        pid_t pid = -1;
        if (posix_spawn(&pid, self.c_str(), &actions, nullptr, argv, envPointers.data()) != 0)
            pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(pipe[1]);
        fd = pipe[0];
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
        ASSERT_EQ(line.rfind("start ", 0), 0u) << line;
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
            const int wanted = int(random() % 4);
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
