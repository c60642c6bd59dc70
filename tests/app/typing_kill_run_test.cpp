// run-under: with-display
// End-to-end: the real program is killed (SIGKILL) at seeded random moments while real keys
// type words into its sections, online and offline, and started again each time; at the next
// online start every word whose typing had been committed is on the stand-in school server.
// A word counts as committed once the program has taken it as one step ("typing" over) and
// said it keeps every change on this computer ("kept"); words typed after that are killed at
// random points of their typing and commit, and may or may not come back.

#include "teacher_run.h"
#include "support/school_server.h"
#include "support/temp_home.h"

#include <random>

using qm::test::CommandChannel;
using qm::test::WaitFor;

namespace {

class TypingKillRun : public qm::test::TeacherRunTest {
protected:
    // Starts the program signed in (online), or from the copy on this computer with the
    // server away (offline), with the first pupil's report open and nothing out.
    std::unique_ptr<qm::test::SlatewiseRun> StartRound(bool offline)
    {
        std::unique_ptr<qm::test::SlatewiseRun> run;
        if (offline) {
            // The server drops every request; the sign-in's attempts follow one another without
            // the pauses meant for a person's network (a second and a half each round, which
            // the test would spend asking the program for its state), since what counts is
            // only that it gives up and the copy on this computer opens.
            EXPECT_TRUE(server.Script(R"([{"request":"*","drop":true,"times":0}])"));
            run = StartSignedIn({ { "QM_SCHOOL_RETRY_PAUSE_MS", "1" } });
            EXPECT_TRUE(WaitForState(*run, [](const qm::json::Value& s) { return !Flag(s, "busy") && !s.Get("signInError").Text().empty(); }))
                << run->StandardError();
            EXPECT_EQ(run->Send("@offline"), "ok");
            EXPECT_TRUE(WaitForState(*run, [](const qm::json::Value& s) { return Flag(s, "offline") && s.Get("screen").Text() == "4"; }))
                << run->StandardError();
        } else {
            EXPECT_TRUE(server.ClearRules());
            run = StartSignedIn();
            // What earlier rounds kept is sent at the end of the sign-in; it is on the server
            // before this round types, so that no save is out when the kill comes.
            EXPECT_TRUE(WaitForState(*run, [](const qm::json::Value& s) {
                return s.Get("screen").Text() == "4" && !Flag(s, "busy") && !Flag(s, "saving") && !Flag(s, "unsaved");
            })) << run->StandardError();
        }
        return run;
    }

    // The text of a section of report set 1 on the school server.
    std::string ServerText(int student, int subject) const
    {
        qm::json::Value tables = server.Tables();
        for (const qm::json::Value& paragraph : tables.Get("paragraphs").items) {
            if (paragraph.Get("report_id").Text() == "1" && paragraph.Get("student_id").Text() == std::to_string(student)
                && paragraph.Get("subject_id").Text() == std::to_string(subject))
                return tables.Get("texts").Get(paragraph.Get("id").Text()).Text();
        }
        return "";
    }

    // `kills` rounds, each started online or offline as `offlineRound` says; every word that
    // was committed is on the server after a last online start.
    void KillWhileTyping(int kills, const std::function<bool(int)>& offlineRound)
    {
        const unsigned long long seed = qm::test::TestSeed();
        std::mt19937_64 random(seed);
        struct Word {
            int section; // 1-based, of Amelia (pupil id 1): subjects 1 and 2
            std::string text;
        };
        std::vector<Word> committed;
        int maybe = 0;
        for (int round = 0; round < kills; ++round) {
            SCOPED_TRACE("round " + std::to_string(round) + ", seed " + std::to_string(seed));
            auto run = StartRound(offlineRound(round));
            Window window = x.WaitForWindow(qm::test::kTeacherSignedInTitle);
            ASSERT_NE(window, 0u) << run->StandardError();
            qm::test::RunTool({ "xdotool", "windowfocus", "--sync", std::to_string(window) });
            // A click on the page gives the report window the keys.
            qm::test::Click(*run, window, 760, 420);

            // The kill comes after a random number of steps; each word is three steps: typed,
            // committed, kept.
            const int words = 1 + int(random() % 2);
            const int killAt = int(random() % (3 * words + 1));
            int step = 0;
            for (int w = 0; w < words && step < killAt; ++w) {
                // English or Mathematics, the sections the page shows without scrolling.
                const int section = 1 + int(random() % 2);
                // Two letters no English word of the stand-in's texts is made of ("zq", "yr").
                const std::string word = std::string(" ") + char('z' - round) + char('q' + w);
                ASSERT_EQ(run->Send("@edit " + std::to_string(section)), "ok");
                qm::test::Type(*run, word);
                const std::string typed = qm::test::TextOf(*run, section - 1);
                ASSERT_EQ(typed.substr(typed.size() - std::min(typed.size(), word.size())), word) << typed;
                if (++step >= killAt) {
                    ++maybe;
                    break;
                }
                // Past the pause after the last key, the typing is committed as one step.
                EXPECT_EQ(run->Send("@clock 2"), "ok");
                ASSERT_TRUE(WaitForState(*run, [](const qm::json::Value& s) { return !Flag(s, "typing"); })) << run->StandardError();
                if (++step >= killAt) {
                    ++maybe;
                    break;
                }
                ASSERT_TRUE(WaitForState(*run, [](const qm::json::Value& s) { return Flag(s, "kept"); })) << run->StandardError();
                committed.push_back({ section, word });
                ++step;
            }
            run->Kill();
        }

        auto run = StartRound(false);
        int lost = 0;
        for (const Word& word : committed) {
            // The word as typed: after a blank, and followed by another such word or the end.
            const std::string text = ServerText(1, word.section) + " ";
            if (text.find(word.text + " ") == std::string::npos) {
                ++lost;
                ADD_FAILURE() << "lost \"" << word.text << "\" of section " << word.section << ": " << text;
            }
        }
        EXPECT_EQ(lost, 0) << committed.size() << " committed words, " << maybe << " killed before they were kept; seed " << seed;
        EXPECT_FALSE(committed.empty());
        run->Kill();
    }
};

}

// Fifty kills in all, in four runs that go side by side: two online, two mostly offline with
// an online round now and then sending what was kept (the first round of every run is online,
// which makes the copy that offline rounds start from).
struct KillRounds {
    int kills;
    int onlineEvery; // every n-th round (from the first) is online; 1: all
};

class TypingKills : public TypingKillRun, public ::testing::WithParamInterface<KillRounds> {
};

TEST_P(TypingKills, EveryCommittedWordOutlivesAKill)
{
    const KillRounds rounds = GetParam();
    KillWhileTyping(rounds.kills, [&](int round) { return round % rounds.onlineEvery != 0; });
}

INSTANTIATE_TEST_SUITE_P(Rounds, TypingKills,
    ::testing::Values(KillRounds { 13, 1 }, KillRounds { 12, 1 }, KillRounds { 13, 4 }, KillRounds { 12, 4 }));
