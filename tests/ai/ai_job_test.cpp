// AI jobs against the stand-in AI providers over real loopback sockets: the answer streaming in
// chunk by chunk, releases in every phase of a transfer that the peer holds up (each returns
// as soon as the worker has ended, never after the peer's reply or the job's own time-out),
// long answers, plain answers, failures and a worker that can't be started.
#include "ai/ai_job.h"

#include "ai/ai_conversation.h"
#include "app/app.h"
#include "app/start_up.h"
#include "support/ai_server.h"
#include "support/scoped_env.h"
#include "support/temp_home.h"
#include "support/wait_limit.h"
#include "support/wake_host.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace qm {
namespace {

using ai::Provider;
using json::Value;
using test::AiServer;

class AiJobTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE(server.Start(false, error)) << error;
        // Longer than any wait of a test: a release that waited for the job's own time-out
        // would end the test as failed instead of passing late.
        SetAiJobWaitMs(2 * test::kWaitLimitMs);
    }
    void TearDown() override { SetAiJobWaitMs(kAiJobWaitMs); }

    ai::Conversation ConversationFor(Provider kind) const
    {
        ai::Account account;
        account.name = "Test";
        account.provider = kind;
        account.model = "m1";
        account.baseUrl = server.BaseUrl(kind);
        ai::Conversation conversation(account, {}, "You help teachers.");
        conversation.AddUserMessage("Hi");
        return conversation;
    }
    ai::HttpCall CallFor(Provider kind, bool stream = true) const
    {
        ai::HttpCall call = ConversationFor(kind).BuildRequest(stream);
        ai::AuthHeader(kind, AiServer::KeyOf(kind), call);
        return call;
    }
    // What the owner reads once the job has finished: taken out of its slot and joined first.
    static ai::Reply ReadFinished(ai::Conversation& conversation, std::shared_ptr<AiJob>& slot)
    {
        std::shared_ptr<AiJob> job = std::move(slot);
        if (job->thread.joinable())
            job->thread.join();
        EXPECT_TRUE(job->error.empty()) << job->error;
        return conversation.ReadReply(job->status, job->answer);
    }

    AiServer server;
};

const Provider kKinds[] = { Provider::anthropic, Provider::openai, Provider::google, Provider::local };

TEST_F(AiJobTest, LiveTextReachesTheOwnerChunkByChunk)
{
    const std::vector<std::string> expected = { "Dear ", "Dear Sam, ", "Dear Sam, well ", "Dear Sam, well done." };
    for (Provider kind : kKinds) {
        SCOPED_TRACE(std::string(ai::ProviderJsonName(kind)));
        ASSERT_TRUE(server.Reset());
        // Five characters a text event; the stand-in stops after each one until told.
        ASSERT_TRUE(server.Script(R"([{"reply":{"text":"Dear Sam, well done."},"stream":{"pieces":5,"step":"e"}}])"));
        test::WakeHost host;
        std::shared_ptr<AiJob> slot = StartJob(&host, kind, CallFor(kind));
        ASSERT_TRUE(slot);
        // The owner draws a frame after each wake-up, showing the text so far; each piece is
        // drawn while the stand-in still holds back the next.
        int frames = 0;
        std::vector<std::string> drawn;
        for (size_t piece = 0; piece < expected.size(); ++piece) {
            ASSERT_TRUE(host.WaitUntil([&] {
                ++frames;
                drawn.push_back(slot->LiveText());
                return drawn.back() == expected[piece];
            })) << drawn.back();
            EXPECT_FALSE(slot->finished);
            ASSERT_TRUE(server.OpenGate("e" + std::to_string(piece + 1)));
        }
        ASSERT_TRUE(host.WaitUntil([&] { return slot->finished.load(); }));
        EXPECT_GE(frames, static_cast<int>(expected.size()));
        ai::Conversation conversation = ConversationFor(kind);
        ai::Reply reply = ReadFinished(conversation, slot);
        EXPECT_TRUE(reply.ok) << reply.error;
        EXPECT_EQ(reply.text, "Dear Sam, well done.");
    }
}

TEST_F(AiJobTest, ReleaseInEveryPhaseReturnsWhenTheWorkerEnds)
{
    struct Phase {
        const char* name;
        bool tls;
        const char* rule; // empty: the silent port, which takes the connection and never answers
        const char* gate; // the stand-in has stopped there once the phase is reached
    };
    const Phase phases[] = {
        { "connecting (no TLS handshake ever comes)", true, "", "silent" },
        { "connected, no reply", false, "", "silent" },
        { "waiting for the reply's head", false, R"([{"stream":{"hold":"h"}}])", "h" },
        { "in a stalled stream", false, R"([{"reply":{"text":"Dear Sam, well done."},"stream":{"pause":[{"at":200,"gate":"p"}]}}])", "p" },
    };
    for (const Phase& phase : phases) {
        SCOPED_TRACE(phase.name);
        ASSERT_TRUE(server.Reset());
        ai::HttpCall call = CallFor(Provider::anthropic);
        if (!*phase.rule) {
            int port = server.SilentPort();
            ASSERT_GT(port, 0);
            call.url = std::string(phase.tls ? "https" : "http") + "://127.0.0.1:" + std::to_string(port) + "/v1/messages";
        } else {
            ASSERT_TRUE(server.Script(phase.rule));
        }
        test::WakeHost host;
        std::shared_ptr<AiJob> slot = StartJob(&host, Provider::anthropic, call);
        ASSERT_TRUE(slot);
        ASSERT_TRUE(server.WaitAtGate(phase.gate));
        std::weak_ptr<AiJob> watch = slot;
        EXPECT_FALSE(slot->finished);
        // The owner drops the job: the release stops the transfer and joins the worker.
        slot.reset();
        EXPECT_TRUE(watch.expired());
        // Only now does the stand-in answer; nothing is left to read it.
        ASSERT_TRUE(server.OpenGate(phase.gate));
    }
}

TEST_F(AiJobTest, StoppedJobEndsWithStoppedAndFinishedJobReleasesQuietly)
{
    ASSERT_TRUE(server.Script(R"([{"stream":{"hold":"h"}}])"));
    test::WakeHost host;
    std::shared_ptr<AiJob> slot = StartJob(&host, Provider::local, CallFor(Provider::local));
    ASSERT_TRUE(slot);
    ASSERT_TRUE(server.WaitAtGate("h"));
    slot->cancel->Stop();
    ASSERT_TRUE(host.WaitUntil([&] { return slot->finished.load(); }));
    slot->thread.join();
    EXPECT_EQ(slot->status, 0);
    EXPECT_EQ(slot->error, "Stopped.");
    ASSERT_TRUE(server.OpenGate("h"));

    // A job that finished but was never taken out of its slot: its release closes nothing and
    // joins the thread.
    std::shared_ptr<AiJob> done = StartJob(&host, Provider::local, CallFor(Provider::local));
    ASSERT_TRUE(done);
    ASSERT_TRUE(host.WaitUntil([&] { return done->finished.load(); }));
    EXPECT_TRUE(done->thread.joinable());
    done.reset();
}

TEST_F(AiJobTest, AnswersOfEveryKind)
{
    // A long streamed answer arrives whole.
    const std::string sentence = "The quick brown fox writes a report about the lazy dog. ";
    const size_t size = 6 * 1024 * 1024;
    std::string longText;
    while (longText.size() < size)
        longText += sentence;
    longText.resize(size);
    for (Provider kind : kKinds) {
        SCOPED_TRACE(std::string(ai::ProviderJsonName(kind)));
        ASSERT_TRUE(server.Reset());
        ASSERT_TRUE(server.Script(R"([{"stream":{"text_size":6291456,"pieces":65536}}])"));
        test::WakeHost host;
        std::shared_ptr<AiJob> slot = StartJob(&host, kind, CallFor(kind));
        ASSERT_TRUE(slot);
        ASSERT_TRUE(host.WaitUntil([&] { return slot->finished.load(); }));
        EXPECT_EQ(slot->LiveText().size(), size);
        ai::Conversation conversation = ConversationFor(kind);
        ai::Reply reply = ReadFinished(conversation, slot);
        EXPECT_TRUE(reply.ok) << reply.error;
        EXPECT_TRUE(reply.text == longText) << reply.text.size();
    }

    // A stream request answered with plain JSON, and a model list, come as their bodies.
    ASSERT_TRUE(server.Reset());
    ASSERT_TRUE(server.Script(R"([{"reply":{"text":"Not streamed."},"stream":{"plain":true}}])"));
    std::shared_ptr<AiJob> plain = StartJob(nullptr, Provider::local, CallFor(Provider::local));
    ASSERT_TRUE(plain);
    // Without a host to wake, the owner sees the end on a later frame; here it joins.
    plain->thread.join();
    EXPECT_TRUE(plain->finished);
    EXPECT_EQ(plain->status, 200);
    EXPECT_EQ(plain->answer.front(), '{');
    ai::Conversation conversation = ConversationFor(Provider::local);
    EXPECT_EQ(conversation.ReadReply(plain->status, plain->answer).text, "Not streamed.");

    ai::HttpCall list;
    list.method = "GET";
    list.url = server.BaseUrl(Provider::openai) + "/models";
    ai::AuthHeader(Provider::openai, AiServer::KeyOf(Provider::openai), list);
    std::shared_ptr<AiJob> models = StartJob(nullptr, Provider::local, list);
    ASSERT_TRUE(models);
    models->thread.join();
    Value listed;
    ASSERT_TRUE(json::Parse(models->answer, listed)) << models->answer;
    EXPECT_EQ(listed.Get("data").items.size(), 3u);

    // An error status is an answer too: its body is the provider's.
    ASSERT_TRUE(server.Script(R"([{"status":429,"message":"Slow down."}])"));
    std::shared_ptr<AiJob> refused = StartJob(nullptr, Provider::anthropic, CallFor(Provider::anthropic));
    ASSERT_TRUE(refused);
    refused->thread.join();
    EXPECT_EQ(refused->status, 429);
    EXPECT_EQ(refused->error, "");
    EXPECT_NE(refused->answer.find("Slow down."), std::string::npos);
}

TEST_F(AiJobTest, BrokenStreamsAndFailedTransfers)
{
    struct Case {
        const char* name;
        Provider kind;
        const char* rule;
        int status;
        bool lost;          // the transfer reports the connection lost
        const char* answer; // the answer's text through ReadReply; "!" + part of the error
    };
    const Case cases[] = {
        { "cut in the middle of a chunked stream", Provider::anthropic,
            R"([{"reply":{"text":"Dear Sam, well done."},"stream":{"pieces":5,"break_at":700}}])", 0, true, "Dear " },
        { "a stream that ends with the connection", Provider::local,
            R"([{"reply":{"text":"Dear Sam, well done."},"stream":{"pieces":5,"close":true,"break_at":500}}])", 200, false, "Dear " },
        { "no final event", Provider::openai,
            R"([{"reply":{"text":"Dear Sam."},"stream":{"incomplete_only":true}}])", 200, false,
            "!The answer stopped before it was complete." },
        { "an error in a 200", Provider::google,
            R"([{"reply":{"text":"Dear Sam."},"stream":{"error":{"after":1,"message":"Try later."}}}])", 200, false, "!Try later." },
        { "an error event", Provider::anthropic,
            R"([{"reply":{"text":"Dear Sam."},"stream":{"error":{"after":3,"message":"Overloaded."}}}])", 200, false, "!Overloaded." },
        { "the response failed", Provider::openai,
            R"([{"reply":{"text":"Dear Sam."},"stream":{"failed":true,"message":"The model failed."}}])", 200, false,
            "!The model failed." },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(server.Reset());
        ASSERT_TRUE(server.Script(c.rule));
        test::WakeHost host;
        std::shared_ptr<AiJob> job = StartJob(&host, c.kind, CallFor(c.kind));
        ASSERT_TRUE(job);
        ASSERT_TRUE(host.WaitUntil([&] { return job->finished.load(); }));
        job->thread.join();
        EXPECT_EQ(job->status, c.status);
        if (c.lost) {
            EXPECT_EQ(job->error, "The connection to the AI provider was lost.");
        } else {
            EXPECT_EQ(job->error, "");
        }
        ai::Conversation conversation = ConversationFor(c.kind);
        ai::Reply reply = conversation.ReadReply(200, job->answer);
        if (c.answer[0] == '!') {
            EXPECT_FALSE(reply.ok);
            EXPECT_NE(reply.error.find(c.answer + 1), std::string::npos) << reply.error;
        } else {
            EXPECT_TRUE(reply.ok) << reply.error;
            EXPECT_EQ(reply.text, c.answer);
        }
    }

    // No one listening, and a name that isn't there.
    for (const char* url : { "http://127.0.0.1:1/v1/chat/completions", "http://no-such-host.invalid/v1/chat/completions" }) {
        SCOPED_TRACE(url);
        ai::HttpCall call = CallFor(Provider::local);
        call.url = url;
        test::WakeHost host;
        std::shared_ptr<AiJob> job = StartJob(&host, Provider::local, call);
        ASSERT_TRUE(job);
        ASSERT_TRUE(host.WaitUntil([&] { return job->finished.load(); }));
        job->thread.join();
        EXPECT_EQ(job->status, 0);
        EXPECT_FALSE(job->error.empty());
        EXPECT_EQ(job->answer, "");
    }
}

TEST_F(AiJobTest, EachWaitHasTheTimeOutOfTheSetting)
{
    // A short wait, through the setting: a peer that holds back the head, or stops part way
    // through the stream, ends the job with the time-out's sentence; what came before is kept.
    SetAiJobWaitMs(1000);
    const char* rules[] = { R"([{"stream":{"hold":"h"}}])",
        R"([{"reply":{"text":"Dear Sam, well done."},"stream":{"pieces":5,"step":"e"}}])" };
    for (const char* rule : rules) {
        SCOPED_TRACE(rule);
        ASSERT_TRUE(server.Reset());
        ASSERT_TRUE(server.Script(rule));
        test::WakeHost host;
        std::shared_ptr<AiJob> job = StartJob(&host, Provider::local, CallFor(Provider::local));
        ASSERT_TRUE(job);
        ASSERT_TRUE(host.WaitUntil([&] { return job->finished.load(); }));
        job->thread.join();
        EXPECT_EQ(job->status, 0);
        EXPECT_EQ(job->error, "The AI provider didn't answer in time.");
        ai::Conversation conversation = ConversationFor(Provider::local);
        ai::Reply reply = conversation.ReadReply(200, job->answer);
        // The first piece is kept when it came before the wait ran out (on a loaded machine
        // the stand-in may take longer than the wait to send it).
        if (std::string(rule).find("step") != std::string::npos && reply.ok) {
            EXPECT_EQ(reply.text, "Dear ");
        }
        for (const char* gate : { "h", "e1" })
            ASSERT_TRUE(server.OpenGate(gate));
    }
}

TEST_F(AiJobTest, LoopbackNeverGoesThroughTheEnvironmentsProxy)
{
    // A proxy that isn't there: a request that went to it would fail.
    test::ScopedEnv a { "http_proxy", "http://127.0.0.1:1" };
    test::ScopedEnv b { "HTTP_PROXY", "http://127.0.0.1:1" };
    test::ScopedEnv c { "all_proxy", "http://127.0.0.1:1" };
    test::ScopedEnv d { "ALL_PROXY", "http://127.0.0.1:1" };
    test::ScopedEnv e { "no_proxy", nullptr };
    test::ScopedEnv f { "NO_PROXY", nullptr };
    for (const std::string& host : { std::string("127.0.0.1"), std::string("127.0.0.2"), std::string("localhost") }) {
        SCOPED_TRACE(host);
        ai::HttpCall call = CallFor(Provider::local);
        call.url = server.BaseUrl(Provider::local, false, host) + "/chat/completions";
        std::shared_ptr<AiJob> job = StartJob(nullptr, Provider::local, call);
        ASSERT_TRUE(job);
        job->thread.join();
        EXPECT_EQ(job->status, 200) << job->error;
    }
}

TEST_F(AiJobTest, StartAndReleaseCycles)
{
    // Released at once, after its first chunk, and after its end, in turn.
    ASSERT_TRUE(server.Script(R"([{"reply":{"text":"Dear Sam, well done."},"stream":{"pieces":2},"times":1000}])"));
    test::WakeHost host;
    for (int i = 0; i < 200; ++i) {
        std::shared_ptr<AiJob> slot = StartJob(&host, Provider::local, CallFor(Provider::local));
        ASSERT_TRUE(slot);
        if (i % 3 == 1) {
            ASSERT_TRUE(host.WaitUntil([&] { return !slot->LiveText().empty() || slot->finished; }));
        }
        if (i % 3 == 2) {
            ASSERT_TRUE(host.WaitUntil([&] { return slot->finished.load(); }));
        }
        (void)slot->LiveText();
        slot.reset();
    }
}

TEST_F(AiJobTest, AnswerPastTheLimitIsRefused)
{
    ASSERT_TRUE(server.Script(R"([{"stream":{"text_size":70000000,"pieces":1048576}}])"));
    test::WakeHost host;
    std::shared_ptr<AiJob> job = StartJob(&host, Provider::local, CallFor(Provider::local));
    ASSERT_TRUE(job);
    ASSERT_TRUE(host.WaitUntil([&] { return job->finished.load(); }));
    job->thread.join();
    EXPECT_EQ(job->status, 0);
    EXPECT_EQ(job->error, "The reply was too large.");
    EXPECT_EQ(job->answer, ai::kAnswerTooLargeBody);
}

TEST_F(AiJobTest, ShutDownReleasesEverySlotWhileTheProgramObjectLives)
{
    test::TempHome home;
    ASSERT_TRUE(server.Script(R"([{"stream":{"hold":"h"},"times":5}])"));
    test::WakeHost host;
    App app;
    LoadSettings(app);
    std::shared_ptr<AiJob>* slots[] = { &app.aiWriting.job, &app.modelSettingsJob, &app.modelJob, &app.assistantJob,
        &app.aiPresenterJob };
    std::vector<std::weak_ptr<AiJob>> watched;
    for (std::shared_ptr<AiJob>* slot : slots) {
        *slot = StartJob(&host, Provider::local, CallFor(Provider::local));
        ASSERT_TRUE(*slot);
        watched.push_back(*slot);
    }
    Shutdown(app);
    for (size_t i = 0; i < watched.size(); ++i) {
        EXPECT_FALSE(*slots[i]) << i;
        EXPECT_TRUE(watched[i].expired()) << i;
    }
    ASSERT_TRUE(server.OpenGate("h"));
}

TEST(AiJobStartTest, NoJobWhenNoThreadCanBeStarted)
{
    // A child that may start no thread at all: as root it first becomes a user that has no
    // other process, since the limit on threads isn't applied to root.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (getuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
            _exit(3);
        rlimit none { 1, 1 };
        if (setrlimit(RLIMIT_NPROC, &none) != 0)
            _exit(4);
        ai::HttpCall call;
        call.url = "http://127.0.0.1:1/";
        std::shared_ptr<AiJob> job = StartJob(nullptr, Provider::local, call);
        _exit(job ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

}
}
