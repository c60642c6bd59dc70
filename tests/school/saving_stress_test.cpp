// Two teachers edit the same class at once through the stand-in school server, which drops
// and delays some of the replies (some after it has stored the section). Random sections,
// random edits, both saving, conflicts chosen at random. At the end every text a teacher
// wrote is on the server, or was replaced by that teacher's own later text, or was shown in
// a conflict (as theirs or as mine) to a teacher who then chose: none is dropped silently.

#include "app/app.h"
#include "platform/protected_file.h"
#include "platform/seal.h"
#include "support/school_app.h"
#include "support/school_server.h"
#include "support/scoped_env.h"
#include "support/temp_home.h"
#include "support/wake_host.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

using namespace qm;
using qm::test::SchoolServer;
using qm::test::ScopedEnv;

namespace {

// A section of the class by its pupil's id and subject: the same key in both programs.
using SectionId = std::pair<std::int32_t, std::int32_t>;

struct Teacher {
    const char* login;
    const char* password;
    App app;
    // Every text this teacher typed, by section, oldest first.
    std::map<SectionId, std::vector<std::string>> typed;
};

class TwoTeachers : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE(server.Start(false, error)) << error;
        platform::ForgetSealingKeys();
        platform::StartFindingSealingKey();
        for (Teacher* teacher : { &first, &second }) {
            App& app = teacher->app;
            test::PointAtSchoolServer(app, server, host, home.ConfigHome() / "Slatewise" / (std::string(teacher->login) + ".ini"));
            app.signInPassword = teacher->password;
            app.StartServerSignIn(teacher->login);
            ASSERT_TRUE(Pump([&] { return !app.busy; }));
            ASSERT_EQ(app.screen, 4) << app.signInError;
            ASSERT_GT(app.openClass.PupilCount(), 0);
        }
    }

    void TearDown() override
    {
        for (Teacher* teacher : { &first, &second }) {
            if (teacher->app.client)
                teacher->app.client->Stop();
        }
        platform::ForgetSealingKeys();
    }

    int Pending() const
    {
        int count = 0;
        for (const Teacher* teacher : { &first, &second })
            count += teacher->app.client ? teacher->app.client->PendingCount() : 0;
        return count;
    }

    // Both programs' frames' pumps until `done` holds.
    bool Pump(const std::function<bool()>& done)
    {
        return test::PumpApps(host, seen, { &first.app, &second.app }, done, 2000);
    }

    bool Idle() const { return Pending() == 0 && !first.app.saving && !second.app.saving; }

    SectionId IdOf(const App& app, int pupil, int section) const
    {
        std::int32_t subject = 0;
        int found = 0;
        for (std::int32_t candidate : { 1, 2, 3 }) {
            int p = -1, s = -1;
            if (app.FindSection(app.openClass.pupils[size_t(pupil)].id, candidate, p, s) && p == pupil && s == section) {
                subject = candidate;
                ++found;
            }
        }
        EXPECT_EQ(found, 1);
        return { app.openClass.pupils[size_t(pupil)].id, subject };
    }

    // A conflict waits: what both versions were is noted as shown, and the teacher chooses.
    void Choose(Teacher& teacher, std::mt19937_64& random)
    {
        App& app = teacher.app;
        if (!app.conflict)
            return;
        ASSERT_TRUE(app.HasSection(app.conflictRow, app.conflictColumn));
        SectionId id = IdOf(app, app.conflictRow, app.conflictColumn);
        shown[id].insert(app.openClass.reports[size_t(app.conflictRow)].sections[size_t(app.conflictColumn)].text);
        shown[id].insert(app.serverText);
        ++conflicts;
        if (random() % 2)
            app.KeepMine();
        else
            app.UseTheirs();
        EXPECT_FALSE(app.conflict);
    }

    // The section texts on the server now, by section.
    std::map<SectionId, std::string> ServerTexts() const
    {
        std::map<SectionId, std::string> texts;
        json::Value tables = server.Tables();
        const json::Value& plain = tables.Get("texts");
        for (const json::Value& paragraph : tables.Get("paragraphs").items) {
            if (paragraph.Get("report_id").Text() != "1")
                continue;
            SectionId id { std::int32_t(std::stoi(paragraph.Get("student_id").Text())),
                std::int32_t(std::stoi(paragraph.Get("subject_id").Text())) };
            texts[id] = plain.Get(paragraph.Get("id").Text()).Text();
        }
        return texts;
    }

    ScopedEnv noServer { "QM_SERVER", nullptr };
    ScopedEnv noCa { "QM_TEST_CA", nullptr };
    test::TempHome home;
    SchoolServer server;
    test::WakeHost host;
    Teacher first { "jsmith", "Blue-Sky-22", {}, {} };
    Teacher second { "oakfield", "Acorn-Admin-1", {}, {} };
    int seen = 0;
    std::map<SectionId, std::set<std::string>> shown;
    int conflicts = 0;
};

}

TEST_F(TwoTeachers, EveryEditReachesTheServerOrIsShownAsAConflict)
{
    const unsigned long long seed = test::TestSeed();
    std::mt19937_64 random(seed);
    const int kEdits = 240;

    const char* const kFaults[] = {
        R"([{"request":"saveparagraph","drop":true}])",
        R"([{"request":"saveparagraph","drop_after":true}])",
        R"([{"request":"saveparagraph","delay_ms":30}])",
        R"([{"request":"saveparagraph","error":"The server is busy."}])",
    };

    for (int edit = 0; edit < kEdits; ++edit) {
        Teacher& teacher = random() % 2 ? first : second;
        App& app = teacher.app;
        Choose(teacher, random);

        const int pupil = int(random() % size_t(app.openClass.PupilCount()));
        const int sections = int(app.openClass.reports[size_t(pupil)].sections.size());
        ASSERT_GT(sections, 0);
        const int section = int(random() % size_t(sections));
        const SectionId id = IdOf(app, pupil, section);
        const std::string text = std::string(teacher.login) + " edit " + std::to_string(edit) + " of section "
            + std::to_string(id.first) + "/" + std::to_string(id.second) + ".";
        ASSERT_TRUE(app.SetSectionText(pupil, section, text, "Typing")) << app.status;
        teacher.typed[id].push_back(text);

        // Now and then the server misbehaves for the next save.
        if (random() % 5 == 0) {
            ASSERT_TRUE(server.Script(kFaults[random() % std::size(kFaults)]));
        }
        // The teacher saves, or the other program's frames run meanwhile, or neither.
        switch (random() % 4) {
        case 0:
            app.FlushSections();
            break;
        case 1:
            ASSERT_TRUE(Pump([&] { return Idle(); }));
            break;
        default:
            first.app.RunPosted();
            second.app.RunPosted();
            break;
        }
    }

    // Both teachers go on saving, and choose whenever a conflict comes, until nothing waits.
    bool settled = false;
    for (int round = 0; round < 100 && !settled; ++round) {
        for (Teacher* teacher : { &first, &second }) {
            Choose(*teacher, random);
            teacher->app.FlushSections();
        }
        ASSERT_TRUE(Pump([&] { return Idle(); }));
        settled = true;
        for (Teacher* teacher : { &first, &second })
            settled = settled && !teacher->app.conflict && !teacher->app.HasUnsavedSections();
    }
    ASSERT_TRUE(settled) << "seed " << seed;

    const std::map<SectionId, std::string> onServer = ServerTexts();
    int onServerCount = 0;
    for (const Teacher* teacher : { &first, &second }) {
        for (const auto& [id, texts] : teacher->typed) {
            const std::string& last = texts.back();
            auto server = onServer.find(id);
            const bool there = server != onServer.end() && server->second == last;
            onServerCount += there ? 1 : 0;
            const bool seen = shown.count(id) && shown.at(id).count(last);
            EXPECT_TRUE(there || seen) << teacher->login << "'s last text of section " << id.first << "/" << id.second
                                       << " was dropped silently: \"" << last << "\" (seed " << seed << ")";
        }
    }
    // The run did what it is for: both kinds of outcome happened.
    EXPECT_GT(onServerCount, 0);
    EXPECT_GT(conflicts, 0) << "seed " << seed;

    // And what each program shows is what it last saved.
    for (const Teacher* teacher : { &first, &second }) {
        for (const PupilReport& report : teacher->app.openClass.reports) {
            for (const Section& section : report.sections)
                EXPECT_EQ(section.text, section.savedText);
        }
    }
}
