// Signing in to the large school of large_school.h on the stand-in school server over
// loopback, through the program object as the sign-in screen drives it: the first time (no
// copy on this computer, so every table is fetched) and again with the tables' stamps
// unchanged (only the sign-in, the details and the section texts are fetched). Each run also
// reports the number of requests the server saw.
//
// The stand-in is a Python program, so the figures measure the whole exchange with it, not
// the client alone: they compare the two sign-ins with each other, in the same run.

#include "app/app.h"
#include "platform/protected_file.h"
#include "platform/seal.h"
#include "support/school_server.h"
#include "support/temp_home.h"
#include "support/wake_host.h"

#include "large_school.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>

namespace {

using qm::json::Value;

constexpr const char* kLogin = "teacher1";
constexpr const char* kPassword = "Bench-Pass-1";

// The large school's tables as the stand-in keeps them: the rows of each reply.
std::string LoadOrder(const qm::bench::Replies& replies)
{
    auto rows = [](const std::string& reply, const char* member) {
        Value parsed;
        if (!qm::json::Parse(reply, parsed))
            std::abort();
        return parsed.Get(member);
    };
    Value details;
    if (!qm::json::Parse(replies.details, details))
        std::abort();
    // Every table carries its update stamp in the details, as the server's do.
    for (const char* table : { "users", "forms", "profiles", "students", "subjects", "reports", "images" })
        details.Set(table, Value::MakeString("2026-09-01 08:00:00"));
    Value order = Value::MakeObject();
    order.Set("details", details);
    order.Set("users", rows(replies.users, "users"));
    order.Set("forms", rows(replies.forms, "forms"));
    order.Set("profiles", rows(replies.profiles, "profiles"));
    order.Set("students", rows(replies.students, "students"));
    order.Set("subjects", rows(replies.subjects, "subjects"));
    order.Set("images", rows(replies.images, "images"));
    order.Set("reports", rows(replies.reports, "reports"));
    order.Set("documents", rows(replies.documents, "documents"));
    order.Set("paragraphs", rows(replies.paragraphs, "paragraphs"));
    order.Set("passwords", Value::MakeObject().Set(kLogin, Value::MakeString(kPassword)));
    return Value::Dump(order);
}

class Bench {
public:
    Bench()
    {
        std::string error;
        if (!server.Start(false, error) || !server.Load(LoadOrder(qm::bench::MakeSchool()))) {
            std::fprintf(stderr, "the stand-in school server didn't start: %s\n", error.c_str());
            std::exit(1);
        }
        qm::platform::ForgetSealingKeys();
        qm::platform::StartFindingSealingKey();
        unsetenv("QM_SERVER");
        app.host = &host;
        app.settings.school_server = server.HostPort("127.0.0.1");
        app.settings.school_server_2 = server.HostPort("127.0.0.2");
        app.settings.use_ssl = false;
        app.settings.school_code = { "OAKFIELD" };
        app.settings.last_school_code = 0;
        app.settingsPath = home.ConfigHome() / "Slatewise" / "settings.ini";
    }

    // Signs in and waits for the end; false when it failed.
    bool SignIn()
    {
        app.signInPassword = kPassword;
        app.StartServerSignIn(kLogin);
        for (int round = 0; round < 1000 && app.busy; ++round) {
            if (app.signInWaitsForKey)
                (void)qm::platform::SealingKeyReachable();
            if (app.client && app.client->PendingCount() > 0 && !host.WaitForWakes(seen + 1))
                return false;
            seen = host.Wakes();
            app.RunPosted();
        }
        if (app.busy || app.screen != 4 || app.openClass.PupilCount() == 0) {
            std::fprintf(stderr, "sign-in: busy %d, screen %d, pupils %d, error '%s', status '%s'\n", app.busy, app.screen,
                app.openClass.PupilCount(), app.signInError.c_str(), app.status.c_str());
            return false;
        }
        return true;
    }

    void SignOut(bool forgetCopy)
    {
        std::filesystem::path folder = app.SchoolFolder();
        app.ResetAfterSignOut();
        if (forgetCopy)
            std::filesystem::remove(folder / "copy.dat");
    }

    size_t Logged() const { return server.Log().items.size(); }

    qm::test::TempHome home;
    qm::test::SchoolServer server;
    qm::test::WakeHost host;
    qm::App app;
    int seen = 0;
};

Bench& Shared()
{
    static Bench bench;
    return bench;
}

void Run(benchmark::State& state, bool withCopy)
{
    Bench& bench = Shared();
    if (withCopy) {
        if (!bench.SignIn()) {
            state.SkipWithError("the first sign-in failed");
            return;
        }
        bench.SignOut(false);
    }
    size_t requests = 0;
    for (auto _ : state) {
        size_t before = bench.Logged();
        if (!bench.SignIn()) {
            state.SkipWithError(("the sign-in failed: " + bench.app.signInError).c_str());
            return;
        }
        state.PauseTiming();
        requests = bench.Logged() - before;
        bench.SignOut(!withCopy);
        state.ResumeTiming();
    }
    state.counters["requests"] = double(requests);
}

void BM_FirstSignIn(benchmark::State& state)
{
    Run(state, false);
}

void BM_SignInWithUnchangedStamps(benchmark::State& state)
{
    Run(state, true);
}

}

BENCHMARK(BM_FirstSignIn)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_SignInWithUnchangedStamps)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
