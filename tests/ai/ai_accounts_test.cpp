// The teacher's own AI accounts without a window: the credential target, new accounts' names,
// the accounts read from the settings and those the teacher may use, the texts of a listing
// and a test, and the daily download of the suggested models from the stand-in web server,
// kept in the Local folder only when all of it is sound.

#include "ai/ai_accounts.h"
#include "ai/ai_job.h"
#include "app/app.h"
#include "app/ui_helpers.h"
#include "foundation/files.h"
#include "platform/credentials.h"
#include "platform/folders.h"
#include "platform/seal.h"
#include "support/ai_server.h"
#include "platform/test_servers.h"
#include "support/run_tool.h"
#include "support/scoped_env.h"
#include "support/temp_home.h"
#include "support/wake_host.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace {

using qm::ai::Account;
using qm::ai::Provider;

// Read as binary so the bytes can be compared with what was published, without line ends being
// changed. A file that can't be opened gives an empty text, not an error.
std::string ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

Account Named(const std::string& name)
{
    Account account;
    account.name = name;
    return account;
}

TEST(AiAccounts, TheKeysTargetAndNewAccountsNames)
{
    // The key is stored under a name made from the account's name, so an account with another name
    // looks for its key elsewhere.
    EXPECT_EQ(qm::ai::CredentialTarget(Named("My AI 2")), "Slatewise AI: My AI 2");
    struct Case {
        std::vector<std::string> names;
        std::string next;
    } cases[] = {
        { {}, "My AI" },
        { { "My AI" }, "My AI 2" },
        { { "My AI", "My AI 2" }, "My AI 3" },
        { { "My AI 2" }, "My AI" },
        { { "My AI", "My AI 3" }, "My AI 2" },
        { { "my ai" }, "My AI" },
    };
    for (const Case& c : cases) {
        std::vector<Account> accounts;
        for (const std::string& name : c.names)
            accounts.push_back(Named(name));
        // The lowest free name is taken, not one past the highest: with "My AI" and "My AI 3" in
        // use the next is "My AI 2". Names are compared by case, so "my ai" doesn't occupy "My
        // AI".
        EXPECT_EQ(qm::ai::NewAccountName(accounts), c.next) << c.next;
    }
}

TEST(AiAccounts, ModelNamesFromOutsideAreHeldToASafeSet)
{
    for (const char* safe : { "claude-sonnet-5-5", "gpt-5.5", "models/gemini-3.6-flash", "llama3.2:8b", "org/model@v1+x_y" })
        EXPECT_TRUE(qm::ai::IsSafeModelName(safe)) << safe;
    // A line break is the case to keep in mind: "gpt\r\naimodel=x" would become two lines wherever
    // the name is written as a line of text. Letters outside ASCII are refused as well.
    for (const char* unsafe : { "", "gpt 5", "gpt\r\naimodel=x", "=gpt", "a\"b", "a;b", "a<b>", "caf\xc3\xa9" })
        EXPECT_FALSE(qm::ai::IsSafeModelName(unsafe)) << unsafe;
    // The limit is 128 characters, tested on both sides.
    EXPECT_TRUE(qm::ai::IsSafeModelName(std::string(128, 'm')));
    EXPECT_FALSE(qm::ai::IsSafeModelName(std::string(129, 'm')));
}

TEST(AiAccounts, ADownloadedModelListIsTakenWholeOrNotAtAll)
{
    const std::string good = R"({"providers":{"anthropic":{"default":"claude-x-1","suggested":["claude-x-1","claude-y"]},)"
                             R"("openai":{"suggested":["gpt-6"]}},"prices":{"claude-x-1":[3,15],"gpt-6":[1.25,10]}})";
    // The "too long" row takes the good text without its last brace, adds kModelSettingsMaxBytes
    // blanks and closes it again. It is still valid JSON, so its length is the only reason to
    // refuse it.
    struct Case {
        const char* what;
        std::string text;
        bool taken;
    } cases[] = {
        { "sound", good, true },
        { "not an object", "[1,2]", false },
        { "not JSON", "<html>", false },
        { "a default that breaks a line", R"({"providers":{"openai":{"default":"gpt\nstudentedit=1"}}})", false },
        { "a suggested name with a blank", R"({"providers":{"google":{"suggested":["gemini pro"]}}})", false },
        { "a priced name with a quote", R"({"providers":{},"prices":{"a\"b":[1,2]}})", false },
        { "a negative price", R"({"providers":{},"prices":{"gpt-6":[-1,2]}})", false },
        { "no providers", R"({"prices":{"gpt-6":[1,2]}})", false },
        { "an error answer", R"({"error":{"message":"The answer stopped before it was complete."}})", false },
        { "too long", good.substr(0, good.size() - 1) + std::string(qm::ai::kModelSettingsMaxBytes, ' ') + "}", false },
    };
    for (const Case& c : cases) {
        qm::ai::ModelSettings out;
        // A marker in the caller's settings: a refused list must leave it there, even if some of
        // its entries would have been fine by themselves.
        out.defaults[0] = "kept";
        EXPECT_EQ(qm::ai::ReadDownloadedModelSettings(c.text, out), c.taken) << c.what;
        if (c.taken) {
            EXPECT_EQ(out.defaults[0], "claude-x-1");
            EXPECT_EQ(out.suggested[1], std::vector<std::string> { "gpt-6" });
            ASSERT_EQ(out.prices.size(), 2u);
            // The prices follow the order of the text here, so index 1 is "gpt-6". 1.25 is exact
            // in binary, which makes plain equality good enough.
            EXPECT_EQ(out.prices[1].priceIn, 1.25);
        } else {
            EXPECT_EQ(out.defaults[0], "kept") << c.what;
        }
    }
}

TEST(AiAccounts, TheModelListComesOnlyOverHttpsOrFromThisComputer)
{
    struct Case {
        const char* url;
        bool allowed;
    } cases[] = {
        { "https://www.slatewise.example/downloads/ai/models.json", true },
        { "http://127.0.0.1:8080/files/models.json", true },
        { "http://localhost/models.json", true },
        { "http://www.slatewise.example/downloads/ai/models.json", false },
        { "http://localhost:1@elsewhere.example/models.json", false },
        { "ftp://www.slatewise.example/models.json", false },
        { "", false },
    };
    for (const Case& c : cases)
        EXPECT_EQ(qm::ai::IsModelSettingsAddress(c.url), c.allowed) << c.url;
}

TEST(AiAccounts, TheTextsOfAListingAndATest)
{
    // The old list is what the account had before this listing. The warning needs a model missing
    // from the new list and an old list that either is empty or contained it; "typed" was in
    // neither list, so nothing is said.
    struct Case {
        std::vector<std::string> old;
        std::string model;
        std::vector<std::string> listed;
        std::string text;
    } cases[] = {
        { {}, "m1", { "m2", "m1" }, "2 models, newest first: m2." },
        { {}, "gone", { "m2" }, "1 models, newest first: m2. gone isn't offered any more: choose another." },
        { { "m1", "gone" }, "gone", { "m1" }, "1 models, newest first: m1. gone isn't offered any more: choose another." },
        // A model that wasn't listed before either was typed: no warning again.
        { { "m1" }, "typed", { "m1" }, "1 models, newest first: m1." },
    };
    for (const Case& c : cases)
        EXPECT_EQ(qm::ai::ListingText(c.old, c.model, c.listed), c.text);

    EXPECT_EQ(qm::ai::TestText("gpt-6", true, "OK", ""), "gpt-6 answered: \"OK\". It works.");
    EXPECT_EQ(qm::ai::TestText("gpt-6", true, "", ""), "gpt-6 answered. It works.");
    // A failed test shows the error text by itself, without the model's name in front.
    EXPECT_EQ(qm::ai::TestText("gpt-6", false, "", "OpenAI refused the key (401)."), "OpenAI refused the key (401).");
    // The quoted answer is cut at 80 bytes, so 100 letters become 80.
    EXPECT_EQ(qm::ai::TestText("m", true, std::string(100, 'x'), ""), "m answered: \"" + std::string(80, 'x') + "\". It works.");
    // The cut never splits a character: "é" across bytes 80 and 81 goes whole.
    EXPECT_EQ(qm::ai::TestText("m", true, std::string(79, 'x') + "\xc3\xa9yz", ""), "m answered: \"" + std::string(79, 'x') + "\". It works.");
}

class AiAccountsApp : public ::testing::Test {
protected:
    void SetUp() override
    {
        app.settingsPath = home.ConfigHome() / "Slatewise" / "settings.ini";
        app.signedInToSchool = true;
        app.credentials.schoolCode = "OAKFIELD";
        // An ordinary teacher's login. The table of usable accounts switches to "oakfield", the
        // school code in small letters, for the administrator.
        app.currentUser.login = "jsmith";
        app.currentUser.id = 2;
    }
    // Reduces accounts to their names, keeping the order, so a test can compare a whole list at
    // once.
    std::vector<std::string> Names(const std::vector<Account>& accounts)
    {
        std::vector<std::string> names;
        for (const Account& account : accounts)
            names.push_back(account.name);
        return names;
    }
    // Declared before app, so the home exists before the app is built and is removed only after
    // the app is gone.
    qm::test::TempHome home;
    qm::App app;
};

TEST_F(AiAccountsApp, OwnAccountsLeaveOutWhatDoesntReadAndTheSchoolsName)
{
    // Six entries, of which two survive: two aren't JSON objects, one has an empty name, and
    // "School AI" is the name of the school's own account, which a teacher's account can't take.
    app.settings.ai_account = { R"({"name":"Mine","provider":"openai","model":"gpt-6"})", "not json", "[1]",
        R"({"name":"","provider":"google"})", R"({"name":"School AI","provider":"local"})",
        R"({"name":"Local one","provider":"local"})" };
    EXPECT_EQ(Names(app.OwnAiAccounts()), (std::vector<std::string> { "Mine", "Local one" }));
    EXPECT_EQ(app.OwnAiAccounts()[0].provider, Provider::openai);
}

TEST_F(AiAccountsApp, UsableAccountsFollowTheLevelAndTheSchoolsRules)
{
    app.settings.ai_account = { R"({"name":"Mine","provider":"openai"})" };
    // A reference into the app's school record: writing to it below changes what UsableAiAccounts
    // sees on its next call.
    auto& variables = app.schoolRecord.details.variables;
    // A provider in aiprovider adds the school's account, ahead of the teacher's own. "0" in aiown
    // removes the own accounts, "0" in aidefault removes all of them, and an empty value forbids
    // nothing. The administrator keeps both accounts despite the two zeros.
    struct Case {
        const char* login;
        const char* aiprovider;
        const char* aiown;
        const char* aidefault;
        std::vector<std::string> usable;
    } cases[] = {
        { "jsmith", "", "", "", { "Mine" } },
        { "jsmith", "local", "", "", { "School AI", "Mine" } },
        { "jsmith", "local", "0", "", { "School AI" } },
        { "jsmith", "", "0", "", {} },
        { "jsmith", "local", "", "0", {} }, // no AI at all
        { "oakfield", "local", "0", "0", { "School AI", "Mine" } }, // the administrator
    };
    for (const Case& c : cases) {
        // Login and all three variables are set for each row, so no row inherits a rule from the
        // one before.
        app.currentUser.login = c.login;
        variables["aiprovider"] = c.aiprovider;
        variables["aiown"] = c.aiown;
        variables["aidefault"] = c.aidefault;
        EXPECT_EQ(Names(app.UsableAiAccounts()), c.usable) << c.login << " " << c.aiprovider << c.aiown << c.aidefault;
    }
}

// The suggested-models list on the stand-in web server, fetched as the program fetches it.
class ModelSettingsDownload : public AiAccountsApp {
protected:
    void SetUp() override
    {
        AiAccountsApp::SetUp();
        // The server has to run before its address is asked for in the next line. A failed
        // assertion here also keeps the test body from running.
        ASSERT_TRUE(server.Start({}, {}, site.Path()));
        address.emplace("QM_AI_MODELS_URL", server.Url("/files/models.json").c_str());
        app.host = &host;
        qm::ai::ModelSettings::Install({});
    }
    void TearDown() override { qm::ai::ModelSettings::Install({}); }

    // The temporary stream is closed at the end of the statement, so the file is complete before a
    // download can ask for it. Publishing again replaces the earlier text.
    void Publish(const std::string& text) { std::ofstream(site.Path() / "models.json", std::ios::binary) << text; }

    // Lets the download end and the frame take it in.
    void Finish()
    {
        // The pointer is checked before the wait uses it. An assertion leaves only this function,
        // which is why callers wrap Finish in ASSERT_NO_FATAL_FAILURE.
        ASSERT_TRUE(app.modelSettingsJob);
        ASSERT_TRUE(host.WaitUntil([&] { return app.modelSettingsJob->finished.load(); }));
        // The end of the job alone changes nothing the tests look at: this call takes in the
        // result and clears the job, as a frame of the program would.
        app.PollModelJobs();
        EXPECT_FALSE(app.modelSettingsJob);
    }

    // The length of the server's log in bytes, not a count of requests. Two equal readings mean
    // that nothing was fetched in between, which holds only as long as reading the log adds
    // nothing to it.
    size_t Requests() const { return qm::test::RunTool({ "curl", "-s", server.Url("/log") }).output.size(); }

    std::filesystem::path Cached() const { return qm::platform::LocalFolder() / "ai-models.json"; }

    qm::test::TempDir site;
    qm::test::WebServer server;
    // Optional because the server's address is known only once it has started, and because a test
    // can put another address in its place.
    std::optional<qm::test::ScopedEnv> address;
    qm::test::WakeHost host;
};

TEST_F(ModelSettingsDownload, ASoundListIsKeptInstalledAndNotFetchedAgainTheSameDay)
{
    const std::string text = R"({"providers":{"anthropic":{"default":"claude-next-1"}},"prices":{"claude-next-1":[2,8]}})";
    Publish(text);
    app.StartModelSettingsDownload();
    ASSERT_NO_FATAL_FAILURE(Finish());
    EXPECT_EQ(qm::ai::DefaultModel(Provider::anthropic), "claude-next-1");
    EXPECT_EQ(app.settings.ai_models_checked, qm::TodayIso());
    EXPECT_EQ(ReadFile(Cached()), text);
    // Written whole: nothing beside it is left from the writing.
    size_t files = 0;
    // Each comparison adds 0 or 1, so this counts the files with "ai-models" in their name,
    // including a temporary one left behind.
    for (const auto& entry : std::filesystem::directory_iterator(Cached().parent_path()))
        files += entry.path().filename().string().find("ai-models") != std::string::npos;
    EXPECT_EQ(files, 1u);

    // The same day nothing more is fetched; the next start reads the cached file.
    const size_t requests = Requests();
    // The date stamped by the first download equals today, so no job is even created, and the log
    // must not have grown.
    app.StartModelSettingsDownload();
    EXPECT_FALSE(app.modelSettingsJob);
    EXPECT_EQ(Requests(), requests);
    // Wiping the installed settings first proves that the name below comes from the cached file
    // and not from the earlier download.
    qm::ai::ModelSettings::Install({});
    app.LoadModelSettings();
    EXPECT_EQ(qm::ai::DefaultModel(Provider::anthropic), "claude-next-1");
}

TEST_F(ModelSettingsDownload, AListThatIsntSoundChangesNothing)
{
    const std::string cached = R"({"providers":{"openai":{"default":"gpt-cached"}}})";
    // A sound list is in place beforehand, so each failure can be seen to leave both the file and
    // the installed default alone.
    ASSERT_TRUE(qm::WriteFileAtomic(Cached(), cached));
    app.LoadModelSettings();
    // A name with a line break, a page that isn't JSON, and an object that would parse but exceeds
    // the size limit because of its padding.
    for (const std::string text : { std::string(R"({"providers":{"openai":{"default":"gpt\r\nx=1"}}})"), std::string("<html>"),
             std::string(R"({"providers":{},"pad":")") + std::string(qm::ai::kModelSettingsMaxBytes, 'p') + "\"}" }) {
        Publish(text);
        // An empty date makes the download due in every round; a stamp of today would stop it
        // before it began.
        app.settings.ai_models_checked.clear();
        app.StartModelSettingsDownload();
        ASSERT_NO_FATAL_FAILURE(Finish());
        EXPECT_EQ(qm::ai::DefaultModel(Provider::openai), "gpt-cached");
        // A failed download leaves no date, so the next start may try again on the same day.
        EXPECT_EQ(app.settings.ai_models_checked, "");
        EXPECT_EQ(ReadFile(Cached()), cached);
    }
    // A missing file (404) likewise.
    std::filesystem::remove(site.Path() / "models.json");
    app.StartModelSettingsDownload();
    ASSERT_NO_FATAL_FAILURE(Finish());
    EXPECT_EQ(app.settings.ai_models_checked, "");
}

TEST_F(ModelSettingsDownload, PlainHttpElsewhereIsNeverFetched)
{
    address.reset();
    address.emplace("QM_AI_MODELS_URL", "http://www.slatewise.example/downloads/ai/models.json");
    // The address is refused before a job is created, so there is nothing to wait for and Finish
    // isn't called.
    app.StartModelSettingsDownload();
    EXPECT_FALSE(app.modelSettingsJob);
}

}

namespace {

// Test and Refresh models of an own account of each kind against the stand-in providers, its
// key in credentials.dat (no session bus here), the results as the window shows them.
class ModelJobs : public AiAccountsApp {
protected:
    void SetUp() override
    {
        AiAccountsApp::SetUp();
        noBus.emplace("DBUS_SESSION_BUS_ADDRESS", nullptr);
        // Done before and after each test, so that no sealing key is carried over from one
        // temporary home to the next.
        qm::platform::ForgetSealingKeys();
        std::string error;
        ASSERT_TRUE(ai.Start(false, error)) << error;
        app.host = &host;
        app.aiAccounts.open = true;
        // The window's state is set by hand: the account at index 0 is the one Use stores, and the
        // tests read their results from the message in this state.
        app.aiAccounts.selected = 0;
    }
    void TearDown() override
    {
        app.ReleaseAiJobs();
        qm::platform::ForgetSealingKeys();
        noBus.reset();
    }

    // One own account of `kind` at the stand-in, with the stand-in's key (or `key`) stored.
    Account Use(Provider kind, const std::string& model, std::optional<std::string> key = {})
    {
        Account account;
        account.name = "Mine";
        account.provider = kind;
        account.model = model;
        account.baseUrl = ai.BaseUrl(kind);
        account.modelsChecked = qm::TodayIso(); // no daily listing of its own
        // Replaces the whole list, so there is exactly one account, whatever a previous round
        // left.
        app.settings.ai_account = { qm::ai::AccountToJson(account) };
        // The account is called "Mine" for every kind, so the target is the same each time and the
        // new key overwrites the one of the kind before.
        EXPECT_TRUE(qm::platform::SaveCredential(qm::ai::CredentialTarget(account), key.value_or(qm::test::AiServer::KeyOf(kind))));
        return account;
    }

    // Lets the model job end and the frame take it in.
    void Finish()
    {
        // Works like the download's Finish, but on modelJob: check the pointer, wait for the
        // worker, then let PollModelJobs take in the answer and clear the job.
        ASSERT_TRUE(app.modelJob);
        ASSERT_TRUE(host.WaitUntil([&] { return app.modelJob->finished.load(); }));
        app.PollModelJobs();
        EXPECT_FALSE(app.modelJob);
    }

    std::optional<qm::test::ScopedEnv> noBus; // no session bus: keys are sealed in credentials.dat
    qm::test::AiServer ai;
    qm::test::WakeHost host;
};

TEST_F(ModelJobs, TestAndRefreshModelsOfEachKind)
{
    struct Case {
        Provider kind;
        std::string model;
    } cases[] = {
        { Provider::anthropic, "claude-sonnet-5-5" },
        { Provider::openai, "gpt-5.5" },
        { Provider::google, "gemini-3.6-flash" },
        { Provider::local, "llama3.2" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(qm::ai::ProviderJsonName(c.kind)));
        Use(c.kind, c.model);
        app.StartModelTest("Mine");
        // This message is set as the job starts, so it has to be checked before Finish replaces it
        // with the result.
        EXPECT_EQ(app.aiAccounts.message, "Asking " + c.model + "...");
        ASSERT_NO_FATAL_FAILURE(Finish());
        EXPECT_EQ(app.aiAccounts.message, c.model + " answered: \"Hello from the stand-in.\". It works.");

        ASSERT_TRUE(app.RefreshProviderModels("Mine", false));
        EXPECT_EQ(app.aiAccounts.message, std::string("Asking ") + qm::ai::ProviderDisplayName(c.kind) + " for its models...");
        ASSERT_NO_FATAL_FAILURE(Finish());
        // Read again from the settings, which shows that the listing was stored with the account
        // and not just displayed.
        const std::vector<Account> accounts = app.OwnAiAccounts();
        ASSERT_EQ(accounts.size(), 1u);
        // Asserted because the first model is used below, and indexing an empty list is undefined.
        ASSERT_FALSE(accounts[0].models.empty());
        // The stand-in's local list lacks the local kind's default model, which is said.
        EXPECT_EQ(app.aiAccounts.message, qm::ai::ListingText({}, c.model, accounts[0].models));
        // Searching backwards from position 0 can match only at the very start, so this checks the
        // beginning of the message and leaves room for a warning after it.
        EXPECT_EQ(app.aiAccounts.message.rfind(std::to_string(accounts[0].models.size()) + " models, newest first: " + accounts[0].models[0] + ".", 0), 0u);
        EXPECT_EQ(accounts[0].modelsChecked, qm::TodayIso());
    }
}

TEST_F(ModelJobs, FailedAndEmptyListingsLeaveTheAccountAsItWas)
{
    Account account = Use(Provider::openai, "gpt-5.5");
    account.models = { "gpt-old" };
    // A past date, so that a listing wrongly counted as done would show up as today's.
    account.modelsChecked = "2026-01-02";
    app.settings.ai_account = { qm::ai::AccountToJson(account) };
    // 200 with no chat models.
    ASSERT_TRUE(ai.Script(R"([{"kind":"models","body":"{\"object\":\"list\",\"data\":[]}"}])"));
    ASSERT_TRUE(app.RefreshProviderModels("Mine", false));
    ASSERT_NO_FATAL_FAILURE(Finish());
    EXPECT_EQ(app.aiAccounts.message, "No models were listed.");
    // An empty answer is reported but not stored: the earlier list and its date both stay,
    // although the request itself succeeded.
    EXPECT_EQ(app.OwnAiAccounts()[0].models, std::vector<std::string> { "gpt-old" });
    EXPECT_EQ(app.OwnAiAccounts()[0].modelsChecked, "2026-01-02");
    // A wrong key: the provider's refusal.
    ASSERT_TRUE(qm::platform::SaveCredential(qm::ai::CredentialTarget(account), "sk-wrong-key-1"));
    ASSERT_TRUE(app.RefreshProviderModels("Mine", false));
    ASSERT_NO_FATAL_FAILURE(Finish());
    // Only the status is looked for, since the rest of the refusal's wording isn't what this test
    // is about.
    EXPECT_NE(app.aiAccounts.message.find("(401)"), std::string::npos) << app.aiAccounts.message;
    EXPECT_EQ(app.OwnAiAccounts()[0].models, std::vector<std::string> { "gpt-old" });
    // No key at all: nothing is asked, unless the kind is local; a plain http address elsewhere
    // is refused whatever the key.
    ASSERT_TRUE(qm::platform::DeleteCredential(qm::ai::CredentialTarget(account)));
    EXPECT_FALSE(app.RefreshProviderModels("Mine", false));
    account.baseUrl = "http://ai.school.example/v1";
    app.settings.ai_account = { qm::ai::AccountToJson(account) };
    // The key is back in place, so the address is the only thing left that can stop this refresh.
    ASSERT_TRUE(qm::platform::SaveCredential(qm::ai::CredentialTarget(account), "sk-1"));
    EXPECT_FALSE(app.RefreshProviderModels("Mine", false));
    EXPECT_FALSE(app.modelJob);
    // A name that matches no account is turned down as well, without starting a job.
    EXPECT_FALSE(app.RefreshProviderModels("Someone else's", false));
}

}
