#pragma once
// End-to-end runs of the school's administrator: the real program signed in to the stand-in
// school server as the administrator, with the command channel, and what those runs look for
// on the screen and on the server.

#include "page/layout_entries.h"
#include "slatewise_run.h"
#include "support/run_tool.h"
#include "support/school_server.h"

#include <algorithm>
#include <array>
#include <functional>
#include <iostream>
#include <memory>
#include <string>

namespace qm::test {

/// The main window's title once the administrator is signed in.
inline constexpr const char* kAdminSignedInTitle = "Slatewise (release 0.1.0) - OAKFIELD - Logged in as oakfield";

/// A rectangle of the window, its right and bottom edges outside it.
struct Area {
    int x0, y0, x1, y1;
    [[nodiscard]] bool Found() const { return x1 > x0 && y1 > y0; }
    [[nodiscard]] int MiddleX() const { return (x0 + x1) / 2; }
    [[nodiscard]] int MiddleY() const { return (y0 + y1) / 2; }
};

using Colour = std::array<unsigned char, 3>;

/// How many pixels of `area` lie within `distance` of `colour`.
inline int CountNear(const Picture& picture, const Colour& colour, Area area, int distance = 40)
{
    int count = 0;
    for (int y = area.y0; y < std::min(area.y1, picture.height); ++y)
        for (int x = area.x0; x < std::min(area.x1, picture.width); ++x)
            count += picture.Distance(x, y, colour) <= distance;
    return count;
}

/// The smallest rectangle holding every pixel of `area` within `distance` of `colour`, its
/// right and bottom edges included; not Found when there is none.
inline Area Bounds(const Picture& picture, const Colour& colour, Area area, int distance = 30)
{
    Area found { area.x1, area.y1, area.x0 - 1, area.y0 - 1 };
    for (int y = area.y0; y < std::min(area.y1, picture.height); ++y) {
        for (int x = area.x0; x < std::min(area.x1, picture.width); ++x) {
            if (picture.Distance(x, y, colour) > distance)
                continue;
            found.x0 = std::min(found.x0, x);
            found.y0 = std::min(found.y0, y);
            found.x1 = std::max(found.x1, x);
            found.y1 = std::max(found.y1, y);
        }
    }
    return found;
}

/// Screenshots taken after the program has drawn new frames, until `shows` holds for one;
/// that one (the last taken when it never did).
inline Picture WaitForShot(SlatewiseRun& run, Window window, const std::string& name,
    const std::function<bool(const Picture&)>& shows)
{
    Picture shot;
    WaitFor([&] {
        HoldForFrames(run);
        shot = Shot(window, name);
        return shows(shot) || run.Exited();
    });
    return shot;
}

/// The left button goes down at `from`, the pointer moves to `to` in `steps` even steps, each
/// drawn, and (with `release`) the button goes up there.
inline void Drag(SlatewiseRun& run, Window window, int fromX, int fromY, int toX, int toY, int steps,
    bool release = true)
{
    MoveTo(run, window, fromX, fromY);
    MouseButton(run, 1, true);
    for (int step = 1; step <= steps; ++step)
        MoveTo(run, window, fromX + (toX - fromX) * step / steps, fromY + (toY - fromY) * step / steps);
    if (release)
        MouseButton(run, 1, false);
}

class AdminRunTest : public SlatewiseProgramTest {
protected:
    void SetUp() override
    {
        SlatewiseProgramTest::SetUp();
        std::string error;
        ASSERT_TRUE(server.Start(false, error)) << error;
    }

    /// Starts the program signed in to the stand-in as its administrator, with the command
    /// channel.
    std::unique_ptr<SlatewiseRun> SignIn()
    {
        WriteSettings("theme=1\nanimations=false\nclick_sounds=false\n");
        return Start({ "--school", "oakfield", "--username", "oakfield" },
            { { "QM_PASSWORD", "Acorn-Admin-1" }, { "QM_SERVER", server.BaseAddress() } }, { "QM_TEST_CA" },
            CommandChannel::On);
    }

    /// The stand-in's live record of layout `id`; empty when it has none.
    json::Value ServerLayout(const std::string& id) const
    {
        return server.LiveRecord("profiles", "id", id);
    }

    /// The items of the stand-in's simple layout `id` as it holds them now.
    std::vector<layout::Entry> ServerLayoutItems(const std::string& id) const
    {
        return layout::ParseLayoutFile(ServerLayout(id).Get("sectionlist").Text()).entries;
    }

    /// Admin > Layouts, the school's first layout chosen and opened with Edit (the Layouts
    /// window centred on a 1280 x 900 main window).
    static void EditFirstLayout(SlatewiseRun& run, Window window)
    {
        ChooseAdminItem(run, window, AdminItem::Layouts);
        Click(run, window, 78, 326);
        Click(run, window, 268, 615);
    }

    /// Starts the program signed in as the administrator (SignIn) as `run`, and waits until its
    /// main window, `window`, has the signed-in title and has drawn three frames more. Called
    /// through ASSERT_NO_FATAL_FAILURE.
    void StartSignedIn()
    {
        run = SignIn();
        window = x.WaitForWindow(kAdminSignedInTitle);
        ASSERT_NE(window, 0u) << run->StandardError();
        ASSERT_TRUE(run->WaitForFrames(run->Frames() + 3)) << run->StandardError();
    }

    /// Asks `run` for its state until `done` holds for it; when it never does, the last state
    /// the program gave is printed.
    bool WaitForState(const std::function<bool(const json::Value&)>& done)
    {
        json::Value last;
        const bool held = WaitFor([&] {
            last = run->State();
            return last.kind == json::KindObject && done(last);
        });
        if (!held)
            std::cerr << "the program's last state: " << json::Value::Dump(last) << "\n";
        return held;
    }
    /// Until record window `window` (the state's adminWindow) is open.
    bool WaitForWindow(int window)
    {
        return WaitForState([&](const json::Value& state) { return state.Get("adminWindow").Text() == std::to_string(window); });
    }
    /// Until the record windows' message line says `message`.
    bool WaitForMessage(const std::string& message)
    {
        return WaitForState([&](const json::Value& state) { return state.Get("adminMessage").Text() == message; });
    }
    /// How many requests the stand-in has logged.
    size_t Logged() const { return server.Log().items.size(); }

    SchoolServer server;
    std::unique_ptr<SlatewiseRun> run; // StartSignedIn's; it ends before the server does
    Window window = 0;
};

}
