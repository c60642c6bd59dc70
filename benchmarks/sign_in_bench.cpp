// Signing in to the large school of large_school.h on the stand-in school server over
// loopback, through the program object as the sign-in screen drives it: the first time (no
// copy on this computer, so every table is fetched) and again with the tables' stamps
// unchanged (only the sign-in, the details and the section texts are fetched), each with 150,
// 1,500 and 5,000 pupils. Each run also reports the number of requests the server saw. A
// second sign-in whose section texts come back the same takes them as the copy's read of them
// gave them; the third kind of run has another teacher change one section before each sign-in,
// so that the reply is read and decoded as the first sign-in's is; the fourth has the teacher
// change and save one section before signing out, so that the next sign-in finds the copy as a
// save left it.
//
// The stand-in is a Python program and far slower than the program it serves, so its own time
// (each request's, from its log) is counted apart: "own_ms" is the sign-in's time less the
// server's, "server_ms" the server's, "ui_ms" the UI thread's processor time. The table at the
// end sets the second sign-in against the first and each size against the one before it.

#include "app/app.h"
#include "platform/protected_file.h"
#include "platform/seal.h"
#include "school/school_files.h"
#include "support/school_server.h"
#include "support/temp_home.h"
#include "support/wake_host.h"

#include "against_reference.h"
#include "large_school.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>
#include <map>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>

namespace {

using qm::json::Value;

constexpr const char* kLogin = "teacher1";
constexpr const char* kPassword = "Bench-Pass-1";

class Bench {
public:
    Bench()
    {
        std::string error;
        if (!server.Start(false, error)) {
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

    // The school of `pupils` pupils on the server, with no copy of another on this computer.
    void UseSchool(int pupils)
    {
        if (pupils == loaded)
            return;
        if (!server.Load(qm::bench::LoadOrder(qm::bench::MakeSchool(pupils), kLogin, kPassword))) {
            std::fprintf(stderr, "the stand-in school server didn't take the school of %d pupils\n", pupils);
            std::exit(1);
        }
        loaded = pupils;
        std::filesystem::remove_all(qm::LocalUserFolder("OAKFIELD", kLogin));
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

    // One section saved as a save leaves it: the text on the server, and the copy written from
    // the school's tables (as the end of every save writes it) with that section changed.
    bool SaveOneSection(int pupil, int round)
    {
        const std::string text = "Saved by this teacher " + std::to_string(round) + ".";
        if (!server.Edit(R"({"student":)" + std::to_string(pupil) + R"(,"subject":-17,"body":")" + text + R"(","user":3})"))
            return false;
        for (qm::legacy::Paragraph& paragraph : app.schoolRecord.paragraphs) {
            if (paragraph.student == pupil && paragraph.subject == -17) {
                paragraph.body = text;
                paragraph.user = 3;
                app.SaveOfflineCopy();
                app.copyWriter.Flush();
                return !app.copyWriter.TakeFailure();
            }
        }
        std::fprintf(stderr, "pupil %d has no section of subject -17\n", pupil);
        return false;
    }

    void SignOut(bool forgetCopy)
    {
        std::filesystem::path folder = app.SchoolFolder();
        app.ResetAfterSignOut();
        // The copy is written off the UI thread: finished before it is looked at or removed.
        app.copyWriter.Flush();
        if (forgetCopy)
            std::filesystem::remove(folder / "copy.dat");
    }

    size_t Logged() const { return server.Log().items.size(); }

    // The server's time over the requests logged from `from` on, in milliseconds.
    double ServerMs(size_t from) const
    {
        const Value log = server.Log();
        double total = 0;
        for (size_t i = from; i < log.items.size(); ++i)
            total += std::strtod(log.items[i].Get("server_ms").Text().c_str(), nullptr);
        return total;
    }

    qm::test::TempHome home;
    qm::test::SchoolServer server;
    qm::test::WakeHost host;
    qm::App app;
    int seen = 0;
    int loaded = 0;
};

Bench& Shared()
{
    static Bench bench;
    return bench;
}

double ThreadCpuMs()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// Per sign-in, for the table at the end: by pupils, then first (0), second (1) or second with
// one section changed (2).
struct Figures {
    double wallMs = 0, ownMs = 0, serverMs = 0, uiMs = 0;
};
std::map<int, std::map<int, Figures>> g_figures;

enum class Kind { First, Unchanged, OneSectionChanged, AfterASave };

void Run(benchmark::State& state, Kind kind)
{
    const bool withCopy = kind != Kind::First;
    const int pupils = int(state.range(0));
    Bench& bench = Shared();
    bench.UseSchool(pupils);
    std::filesystem::remove(qm::LocalUserFolder("OAKFIELD", kLogin) / "copy.dat");
    if (withCopy) {
        if (!bench.SignIn()) {
            state.SkipWithError("the first sign-in failed");
            return;
        }
        bench.SignOut(false);
    }
    size_t requests = 0;
    Figures total;
    int runs = 0;
    for (auto _ : state) {
        if (kind == Kind::OneSectionChanged) {
            state.PauseTiming();
            const std::string edit = R"({"student":)" + std::to_string(1 + runs % pupils)
                + R"(,"subject":-17,"body":"Changed by another teacher )" + std::to_string(runs) + R"(.","user":3})";
            if (!bench.server.Edit(edit)) {
                state.SkipWithError("the stand-in didn't take the edit");
                return;
            }
            state.ResumeTiming();
        }
        if (kind == Kind::AfterASave) {
            state.PauseTiming();
            const bool saved = bench.SignIn() && bench.SaveOneSection(1 + runs % pupils, runs);
            if (!saved) {
                state.SkipWithError("the sign-in and save before the timed sign-in failed");
                return;
            }
            bench.SignOut(false);
            state.ResumeTiming();
        }
        size_t before = bench.Logged();
        const auto start = std::chrono::steady_clock::now();
        const double cpuStart = ThreadCpuMs();
        if (!bench.SignIn()) {
            state.SkipWithError(("the sign-in failed: " + bench.app.signInError).c_str());
            return;
        }
        const double uiMs = ThreadCpuMs() - cpuStart;
        const double wallMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        state.PauseTiming();
        requests = bench.Logged() - before;
        const double serverMs = bench.ServerMs(before);
        total.wallMs += wallMs;
        total.serverMs += serverMs;
        total.ownMs += wallMs - serverMs;
        total.uiMs += uiMs;
        ++runs;
        bench.SignOut(!withCopy);
        state.ResumeTiming();
    }
    if (runs == 0)
        return;
    Figures& mean = g_figures[pupils][int(kind)];
    mean = { total.wallMs / runs, total.ownMs / runs, total.serverMs / runs, total.uiMs / runs };
    state.counters["requests"] = double(requests);
    state.counters["own_ms"] = mean.ownMs;
    state.counters["server_ms"] = mean.serverMs;
    state.counters["ui_ms"] = mean.uiMs;
}

void BM_FirstSignIn(benchmark::State& state)
{
    Run(state, Kind::First);
}

void BM_SignInWithUnchangedStamps(benchmark::State& state)
{
    Run(state, Kind::Unchanged);
}

void BM_SignInWithOneSectionChanged(benchmark::State& state)
{
    Run(state, Kind::OneSectionChanged);
}

void BM_SignInAfterASave(benchmark::State& state)
{
    Run(state, Kind::AfterASave);
}

// Signed in to the school of state.range(0) pupils with no copy on this computer before; false,
// with the benchmark skipped, when the sign-in failed.
bool SignInAfresh(Bench& bench, benchmark::State& state)
{
    bench.UseSchool(int(state.range(0)));
    std::filesystem::remove(qm::LocalUserFolder("OAKFIELD", kLogin) / "copy.dat");
    if (bench.SignIn())
        return true;
    state.SkipWithError("the sign-in failed");
    return false;
}

// Writing the copy again after a save, with the loaded report set's texts made afresh from the
// school record: the UI thread's share of it is what a teacher feels after every save.
void BM_SaveOfflineCopy(benchmark::State& state)
{
    Bench& bench = Shared();
    if (!SignInAfresh(bench, state))
        return;
    double uiMs = 0;
    int runs = 0;
    for (auto _ : state) {
        const double cpuStart = ThreadCpuMs();
        bench.app.SaveOfflineCopy();
        uiMs += ThreadCpuMs() - cpuStart;
        ++runs;
        state.PauseTiming();
        bench.app.copyWriter.Flush();
        state.ResumeTiming();
    }
    bench.SignOut(true);
    if (runs > 0)
        state.counters["ui_ms"] = uiMs / runs;
}

// Reading the copy back, as a sign-in does before it asks the server anything (on the client's
// worker there; here on this thread, as an offline sign-in's opening does).
void BM_ReadOfflineCopy(benchmark::State& state)
{
    Bench& bench = Shared();
    if (!SignInAfresh(bench, state))
        return;
    bench.app.copyWriter.Flush();
    for (auto _ : state) {
        if (!bench.app.ReadOfflineCopy()) {
            state.SkipWithError("the copy wasn't read");
            break;
        }
    }
    bench.SignOut(true);
}

void PrintTable()
{
    std::printf("\nSign-in, the program's own time (the server's apart), mean of the runs:\n");
    std::printf("%8s %12s %12s %12s %14s %12s %12s %14s %14s\n", "pupils", "first ms", "second ms", "second/first", "server ms 1st",
        "first/prev", "second/prev", "1 changed ms", "after save ms");
    const Figures* previous[2] = { nullptr, nullptr };
    int previousPupils = 0;
    for (const auto& [pupils, runs] : g_figures) {
        auto first = runs.find(0);
        auto second = runs.find(1);
        if (first == runs.end() || second == runs.end())
            continue;
        auto growth = [&](int which, const Figures& now) {
            // Growth against the pupils' own growth: 1 is linear.
            if (!previous[which] || previous[which]->ownMs <= 0)
                return 0.0;
            return (now.ownMs / previous[which]->ownMs) / (double(pupils) / previousPupils);
        };
        auto changed = runs.find(2);
        auto afterSave = runs.find(3);
        std::printf("%8d %12.1f %12.1f %12.2f %14.1f %12.2f %12.2f %14.1f %14.1f\n", pupils, first->second.ownMs,
            second->second.ownMs, second->second.ownMs / first->second.ownMs, first->second.serverMs, growth(0, first->second),
            growth(1, second->second), changed == runs.end() ? 0.0 : changed->second.ownMs,
            afterSave == runs.end() ? 0.0 : afterSave->second.ownMs);
        previous[0] = &first->second;
        previous[1] = &second->second;
        previousPupils = pupils;
    }
    std::printf("(first/prev and second/prev: the time's growth over the pupils' growth from the row before; 1 is linear;\n"
                " 1 changed: a second sign-in after another teacher changed one section;\n"
                " after save: a second sign-in after this teacher saved one section before signing out)\n");

    // The targets, at the large school's 1,500 pupils: the first sign-in within a second of
    // the program's own time, the second at most half the first.
    auto large = g_figures.find(qm::bench::kPupils);
    if (large == g_figures.end() || !large->second.count(0) || !large->second.count(1))
        return;
    const Figures& first = large->second.at(0);
    const Figures& second = large->second.at(1);
    qm::bench::AddFigure({ "Sign-in, 1,500 pupils, first (own time)", first.ownMs, "one second", 1000, "ms", 1, false });
    qm::bench::AddFigure({ "Sign-in, 1,500 pupils, second with unchanged stamps (own time)", second.ownMs, "the first",
        first.ownMs, "ms", 0.5, false });
    // A save before signing out leaves the copy with the server's rows of every other section:
    // the sign-in after it decodes the saved section alone, as one after another teacher's
    // change of a section does.
    if (large->second.count(3))
        qm::bench::AddFigure({ "Sign-in, 1,500 pupils, second after a save (own time)", large->second.at(3).ownMs,
            "the second without a save", second.ownMs, "ms", 0, false });
}

}

BENCHMARK(BM_FirstSignIn)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5)->Arg(150)->Arg(1500)->Arg(5000);
BENCHMARK(BM_SignInWithUnchangedStamps)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5)->Arg(150)->Arg(1500)->Arg(5000);
BENCHMARK(BM_SignInWithOneSectionChanged)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5)->Arg(1500)->Arg(5000);
BENCHMARK(BM_SignInAfterASave)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5)->Arg(1500)->Arg(5000);
BENCHMARK(BM_ReadOfflineCopy)->Unit(benchmark::kMillisecond)->Iterations(10)->Arg(1500)->Arg(5000);
BENCHMARK(BM_SaveOfflineCopy)->Unit(benchmark::kMillisecond)->Iterations(10)->Arg(1500)->Arg(5000);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    PrintTable();
    benchmark::Shutdown();
    return 0;
}
