// run-under: with-display
// End-to-end: the school's administrator opens Admin > School AI in the real program, gives
// the school an account of the local kind (model, the stand-in provider's loopback address, a
// key) and two teachers their AI levels, and saves. The stand-in school server is asked for the
// details, then sent them with the seven values merged into the variables as they are there
// now (a change another administrator made meanwhile stays); a teacher who signs in afterwards
// has the school's account and their own level. The key is in nothing the program wrote.
// Screenshots kept.

#include "admin_run.h"
#include "ai/school_ai.h"
#include "page/style.h"
#include "support/ai_server.h"
#include "teacher_run.h"

#include <filesystem>
#include <string>
#include <vector>

using qm::test::AdminItem;
using qm::test::Click;
using qm::test::Key;
using qm::test::WaitFor;

namespace {

namespace fs = std::filesystem;

const char* kSchoolKey = "sk-school-Oak-4471";


class SchoolAiRun : public qm::test::AdminRunTest {
protected:
    void SetUp() override
    {
        AdminRunTest::SetUp();
        std::string error;
        ASSERT_TRUE(ai.Start(false, error)) << error;
    }
    qm::test::AiServer ai;
};

}

TEST_F(SchoolAiRun, TheAdministratorGivesTheSchoolAnAccountAndTeachersTheirLevels)
{
    ASSERT_NO_FATAL_FAILURE(StartSignedIn());
    qm::test::ChooseAdminItem(*run, window, AdminItem::SchoolAi);
    ASSERT_TRUE(WaitFor([&] { return run->State().Get("schoolAiOpen").Text() == "true"; })) << run->StandardError();
    qm::test::HoldForFrames(*run);
    qm::test::Shot(window, "school-ai-opened");

    // Provider: the local kind; its model, the stand-in's address and a key typed.
    Click(*run, window, 580, 261);
    qm::test::Shot(window, "school-ai-providers");
    Click(*run, window, 540, 380);
    Click(*run, window, 580, 293);
    Key(*run, "ctrl+a");
    qm::test::Type(*run, "qwen3");
    const std::string address = ai.BaseUrl(qm::ai::Provider::local);
    Click(*run, window, 580, 325);
    qm::test::Type(*run, address);
    Click(*run, window, 580, 357);
    qm::test::Type(*run, kSchoolKey);
    qm::test::HoldForFrames(*run);
    qm::test::Shot(window, "school-ai-account");

    // Jane Smith may only rewrite; Peter Brown gets no AI.
    Click(*run, window, 780, 635);
    qm::test::Shot(window, "school-ai-levels");
    Click(*run, window, 700, 710);
    Click(*run, window, 780, 665);
    Click(*run, window, 700, 718);
    qm::test::HoldForFrames(*run);
    qm::test::Shot(window, "school-ai-filled");

    // Meanwhile another administrator keeps a setting of their own in the school's variables.
    const std::string before = server.Tables().Get("details").Get("variables").Text();
    ASSERT_TRUE(server.SetDetail("variables", before + "\rsmtpsubject=T3RoZXI"));
    const size_t logged = server.Log().items.size();

    Click(*run, window, 776, 771);
    ASSERT_TRUE(WaitFor([&] { return run->State().Get("schoolAiOpen").Text() == "false"; })) << run->StandardError();
    const qm::json::Value state = run->State();
    EXPECT_EQ(state.Get("status").Text(), "The school's AI settings are saved: teachers get them when they next sign in.");
    EXPECT_EQ(state.Get("schoolAiProvider").Text(), "local");
    EXPECT_EQ(state.Get("aiLevel").Text(), "3"); // the administrator has everything
    qm::test::HoldForFrames(*run);
    qm::test::Shot(window, "school-ai-saved");

    // The details read, the merged variables sent (with the fewer attempts of a write), the
    // details read again.
    const std::vector<std::string> names = server.LoggedNames(logged);
    ASSERT_GE(names.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + 3),
        (std::vector<std::string> { "getdetails", "updatedetails", "getdetails" }));
    const std::string variables = server.Tables().Get("details").Get("variables").Text();
    const auto values = qm::ParseKeyValueMap(variables);
    EXPECT_EQ(values.at("aiprovider"), "local");
    EXPECT_EQ(values.at("aimodel"), "qwen3");
    EXPECT_EQ(values.at("aiurl"), address);
    EXPECT_EQ(values.at("aikey"), qm::ai::ScrambleSchoolKey(kSchoolKey, "oakfield"));
    EXPECT_EQ(values.at("aiown"), "1");
    EXPECT_EQ(values.at("aidefault"), "3");
    EXPECT_EQ(values.at("ailevels"), "2:1,3:0");
    EXPECT_EQ(values.at("smtpsubject"), "T3RoZXI") << "another administrator's change was lost";
    EXPECT_EQ(variables.find(kSchoolKey), std::string::npos);
    EXPECT_EQ(Close(*run), 0) << run->StandardError();
    run.reset();

    // Jane Smith signs in: the school's account is hers, at the level given her.
    auto teacher = Start({ "--school", "oakfield", "--username", "jsmith" },
        { { "QM_PASSWORD", "Blue-Sky-22" }, { "QM_SERVER", server.BaseAddress() } }, { "QM_TEST_CA" },
        qm::test::CommandChannel::On);
    ASSERT_TRUE(WaitFor([&] { return teacher->State().Get("screen").Text() == "4" || teacher->Exited(); }))
        << teacher->StandardError();
    const qm::json::Value hers = teacher->State();
    EXPECT_EQ(hers.Get("schoolAiUsable").Text(), "true");
    EXPECT_EQ(hers.Get("schoolAiProvider").Text(), "local");
    EXPECT_EQ(hers.Get("schoolAiModel").Text(), "qwen3");
    EXPECT_EQ(hers.Get("schoolAiUrl").Text(), address);
    EXPECT_EQ(hers.Get("schoolAiKeySet").Text(), "true");
    EXPECT_EQ(hers.Get("aiLevel").Text(), "1");
    EXPECT_EQ(Close(*teacher), 0) << teacher->StandardError();

    // The key as typed is in nothing the program wrote (its settings, the offline copy, logs).
    int files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(home.Root())) {
        if (!entry.is_regular_file())
            continue;
        ++files;
        EXPECT_EQ(qm::test::ReadText(entry.path()).find(kSchoolKey), std::string::npos) << entry.path();
    }
    EXPECT_GT(files, 3);
}
