#pragma once
// A qm::App pointed at the stand-in school server, and the frames' pumps that carry it through
// a sign-in and its saves without a window: the way the tests of signing in, saving and
// working offline drive the program in-process.

#include "app/app.h"
#include "platform/protected_file.h"
#include "platform/seal.h"
#include "support/school_server.h"
#include "support/scoped_env.h"
#include "support/temp_home.h"
#include "support/wake_host.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <initializer_list>

namespace qm::test {

/// Points `app` at the stand-in's two addresses over plain HTTP (loopback only), with the
/// school's code chosen and the sign-in screen showing; its settings file is `settingsPath`.
inline void PointAtSchoolServer(App& app, const SchoolServer& server, Host& host, const std::filesystem::path& settingsPath)
{
    app.host = &host;
    app.settings.school_server = server.HostPort("127.0.0.1");
    app.settings.school_server_2 = server.HostPort("127.0.0.2");
    app.settings.use_ssl = false; // loopback
    app.settings.school_code = { "OAKFIELD" };
    app.settings.last_school_code = 0;
    app.screen = 3; // the sign-in screen
    app.settingsPath = settingsPath;
}

/// Runs the per-frame pumps of `apps` (which share `host`) until `done` holds: while any of
/// their requests are out or pictures decoding, each round first waits for the next reply or
/// picture to wake the host. False
/// when a wake-up doesn't come or `done` still doesn't hold after `rounds` rounds. `seen`
/// carries the wake-ups already taken from one call to the next.
inline bool PumpApps(WakeHost& host, int& seen, std::initializer_list<App*> apps, const std::function<bool()>& done,
    int rounds = 400)
{
    for (int round = 0; round < rounds && !done(); ++round) {
        int pending = 0;
        for (App* app : apps) {
            if (app->signInWaitsForKey)
                (void)platform::SealingKeyReachable();
            pending += app->client ? app->client->PendingCount() : 0;
            pending += app->pictureDecodes.Pending();
        }
        if (pending > 0 && !host.WaitForWakes(seen + 1))
            return false;
        seen = host.Wakes();
        for (App* app : apps)
            app->RunPosted();
    }
    return done();
}

/// A test with the stand-in school server running and one program pointed at it, on the
/// sign-in screen of its school, in a home of its own.
class SchoolAppTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE(server.Start(false, error)) << error;
        platform::ForgetSealingKeys();
        platform::StartFindingSealingKey();
        PointAtSchoolServer(app, server, host, home.ConfigHome() / "Slatewise" / "settings.ini");
    }

    void TearDown() override
    {
        if (app.client)
            app.client->Stop();
        platform::ForgetSealingKeys();
    }

    // Runs frames' pumps until `done` holds: while requests are out, each round waits for the
    // client's worker to wake the host with the next finished reply.
    bool Pump(const std::function<bool()>& done) { return PumpApps(host, seen, { &app }, done); }

    // Signs `teacher` in to the stand-in, through the program's own sign-in, to the end.
    void SignIn(const StandInTeacher& teacher = kStandInTeacher)
    {
        app.signInPassword = teacher.password;
        app.StartServerSignIn(teacher.login);
        ASSERT_TRUE(Pump([&] { return !app.busy; }));
        ASSERT_TRUE(app.signInError.empty()) << app.signInError;
        ASSERT_TRUE(app.signedInToSchool);
        // The copy for working offline is written off the UI thread: on disk before the test
        // looks at it or removes it.
        app.copyWriter.Flush();
    }

    ScopedEnv noServer { "QM_SERVER", nullptr };
    ScopedEnv noCa { "QM_TEST_CA", nullptr };
    TempHome home;
    SchoolServer server;
    WakeHost host;
    App app;
    int seen = 0;
};

}
