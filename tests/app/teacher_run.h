#pragma once
// End-to-end runs of a teacher signed in to the stand-in school server: the server started
// afresh for each test, the program started signed in as jsmith with the command channel,
// and the wait on its state that those runs share.

#include "slatewise_run.h"
#include "support/school_server.h"

#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace qm::test {

/// The main window's title once jsmith is signed in.
inline constexpr const char* kTeacherSignedInTitle = "Slatewise (release 0.1.0) - OAKFIELD - Logged in as jsmith";

class TeacherRunTest : public SlatewiseProgramTest {
protected:
    void SetUp() override
    {
        SlatewiseProgramTest::SetUp();
        std::string error;
        ASSERT_TRUE(server.Start(false, error)) << error;
    }

    /// Starts the program signed in to the stand-in as jsmith, with the command channel and
    /// `environment` besides.
    std::unique_ptr<SlatewiseRun> StartSignedIn(std::vector<std::pair<std::string, std::string>> environment = {})
    {
        environment.emplace_back("QM_PASSWORD", "Blue-Sky-22");
        environment.emplace_back("QM_SERVER", server.BaseAddress());
        return Start({ "--school", "oakfield", "--username", "jsmith" }, std::move(environment), { "QM_TEST_CA" },
            CommandChannel::On);
    }

    /// Asks the program for its state until `done` holds for it; when it never does, the last
    /// state the program gave is printed, which tells what it was still doing.
    bool WaitForState(SlatewiseRun& run, const std::function<bool(const json::Value&)>& done)
    {
        json::Value last;
        const bool held = WaitFor([&] {
            last = run.State();
            return last.kind == json::KindObject && done(last);
        });
        if (!held)
            std::cerr << "the program's last state: " << json::Value::Dump(last) << "\n";
        return held;
    }

    /// Whether the state's member `name` is true.
    static bool Flag(const json::Value& state, const char* name) { return state.Get(name).Text() == "true"; }

    SchoolServer server;
};

}
