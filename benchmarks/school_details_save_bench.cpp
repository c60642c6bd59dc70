// Saving School details for the large school of large_school.h on the stand-in school server
// over loopback, signed in as its administrator, up to the class opened again. Printed apart:
// the whole save (the write and the re-read, wall time: the stand-in is a Python program), the
// decoding of the "getdetails" reply into the school data, and the reopening that follows it
// (the school header, the current user, the offline copy, the class), the last two in CPU time
// of the UI thread. Target: decoding plus reopening at most 100 ms of CPU.

#include "admin/admin_form.h"
#include "app/app.h"
#include "platform/protected_file.h"
#include "platform/seal.h"
#include "support/school_server.h"
#include "support/temp_home.h"
#include "support/wake_host.h"

#include "large_school.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

using qm::json::Value;

constexpr const char* kPassword = "Bench-Admin-1";

double ThreadCpuMs()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

class Bench {
public:
    Bench()
    {
        std::string error;
        if (!server.Start(false, error) || !server.Load(qm::bench::LoadOrder(qm::bench::MakeSchool(), "oakfield", kPassword, true))) {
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
        app.signInPassword = kPassword;
        app.StartServerSignIn("oakfield");
        if (!Pump([&] { return !app.busy; }) || app.screen != 4 || !app.IsAdministrator()) {
            std::fprintf(stderr, "sign-in: screen %d, error '%s'\n", app.screen, app.signInError.c_str());
            std::exit(1);
        }
    }

    // Runs the frames' work until `done` holds; `longest` (when given) gets the UI thread's
    // CPU time of the frame that took longest.
    bool Pump(const std::function<bool()>& done, double* longest = nullptr)
    {
        for (int round = 0; round < 1000 && !done(); ++round) {
            if (app.signInWaitsForKey)
                (void)qm::platform::SealingKeyReachable();
            if (app.client && app.client->PendingCount() > 0 && !host.WaitForWakes(seen + 1))
                return false;
            seen = host.Wakes();
            const double start = ThreadCpuMs();
            app.RunPosted();
            if (longest)
                *longest = std::max(*longest, ThreadCpuMs() - start);
        }
        return done();
    }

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

// The whole save. "write_ms": from Save to the write's reply taken (the reload begun);
// "reread_ms": from there to the class opened again; "ui_ms": the UI thread's CPU time of the
// frame that took the "getdetails" reply (the decoding and the reopening together). Each the
// largest of the runs.
void BM_SaveSchoolDetails(benchmark::State& state)
{
    using Clock = std::chrono::steady_clock;
    Bench& bench = Shared();
    int round = 0;
    double ui = 0, write = 0, reread = 0;
    for (auto _ : state) {
        qm::OpenAdminWindow(bench.app, qm::kAdminSchool);
        bench.app.adminForm.details.name = "Oakfield Primary School " + std::to_string(++round);
        const Clock::time_point start = Clock::now();
        bench.app.SaveSchoolDetails();
        double longest = 0;
        const bool written = bench.Pump([&] { return bench.app.reloadRunning || !bench.app.adminBusy; });
        const Clock::time_point reply = Clock::now();
        if (!written || !bench.Pump([&] { return !bench.app.adminBusy; }, &longest)
            || bench.app.adminForm.window != qm::kAdminNone) {
            state.SkipWithError(("the save failed: " + bench.app.adminMessage).c_str());
            return;
        }
        const Clock::time_point end = Clock::now();
        write = std::max(write, std::chrono::duration<double, std::milli>(reply - start).count());
        reread = std::max(reread, std::chrono::duration<double, std::milli>(end - reply).count());
        ui = std::max(ui, longest);
    }
    state.counters["write_ms"] = write;
    state.counters["reread_ms"] = reread;
    state.counters["ui_ms"] = ui;
}

// The decoding of the "getdetails" reply alone, as the reload does it.
void BM_DecodeDetails(benchmark::State& state)
{
    Bench& bench = Shared();
    qm::legacy::Reply reply;
    reply.ok = true;
    reply.raw = bench.app.offlineCopy.replies["getdetails"];
    if (!qm::json::Parse(reply.raw, reply.data)) {
        state.SkipWithError("no details reply");
        return;
    }
    for (auto _ : state)
        bench.app.KeepTableReply("getdetails", reply);
}

// The reopening alone: the school header, the current user, the offline copy, the class.
void BM_ReopenAfterReload(benchmark::State& state)
{
    Bench& bench = Shared();
    for (auto _ : state)
        bench.app.FinishReload();
    if (bench.app.openClass.PupilCount() == 0)
        state.SkipWithError("the class wasn't opened again");
}

// The reopening's two large parts apart: the offline copy written, the class opened again.
void BM_WriteOfflineCopy(benchmark::State& state)
{
    Bench& bench = Shared();
    for (auto _ : state)
        bench.app.SaveOfflineCopy();
}

void BM_OpenTheClassAgain(benchmark::State& state)
{
    Bench& bench = Shared();
    for (auto _ : state)
        bench.app.ReselectAfterReload();
}

}

BENCHMARK(BM_SaveSchoolDetails)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_DecodeDetails)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_ReopenAfterReload)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_WriteOfflineCopy)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_OpenTheClassAgain)->Unit(benchmark::kMillisecond)->Iterations(10);
