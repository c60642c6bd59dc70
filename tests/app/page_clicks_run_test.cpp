// run-under: with-display
// End-to-end: clicks on the report page of the real program with real mouse clicks: a
// section finished and taken back from its status marker, a box of a grid section ticked, a
// grade chosen from its list (signed in to the stand-in school server, whose layout is given a
// grades box); the school data is read through the command channel or from the server's
// tables after each step, and screenshots are kept
// for a person to look at. Where a marker or box stands is found from the screen itself: what
// changes when the same change is made by a command.

#include "slatewise_run.h"
#include "support/run_tool.h"
#include "support/school_server.h"
#include "support/sound_server.h"

#include "foundation/base64.h"

#include "page/grid_cell.h"

#include <stb_image.h>

#include <optional>
#include <thread>

using qm::test::Click;
using qm::test::HoldForFrames;
using qm::test::MoveTo;
using qm::test::RunTool;
using qm::test::Screenshot;
using qm::test::SlatewiseRun;

using qm::test::Picture;
using qm::test::Shot;
using qm::test::TextOf;

namespace {

using PageClicksRun = qm::test::SlatewiseProgramTest;

struct Area {
    int left, top, right, bottom;
};

// The highest place that differs between two pictures in the report window (right of the
// pupils list, above the panes under the pages): the pixels that differ within `across`
// pixels of the first one found and 40 pixels below it.
std::optional<Area> Change(const Picture& a, const Picture& b, int across)
{
    if (a.width != b.width || a.height != b.height || a.width == 0)
        return std::nullopt;
    for (int y = 0; y < a.height * 2 / 3; ++y) {
        for (int x = a.width / 4; x < a.width; ++x) {
            if (!a.Differs(b, x, y))
                continue;
            Area area { x, y, x, y };
            for (int yy = y; yy < std::min(a.height, y + 40); ++yy)
                for (int xx = std::max(a.width / 4, x - across); xx < std::min(a.width, x + across); ++xx)
                    if (a.Differs(b, xx, yy)) {
                        area.left = std::min(area.left, xx);
                        area.right = std::max(area.right, xx);
                        area.bottom = std::max(area.bottom, yy);
                    }
            return area;
        }
    }
    return std::nullopt;
}

// Scrolls the page down four wheel steps at a time until `find` sees what it looks for.
std::optional<Area> ScrollUntil(SlatewiseRun& run, Window window, const std::function<std::optional<Area>()>& find)
{
    for (int scrolled = 0; scrolled <= 60; scrolled += 4) {
        if (scrolled > 0) {
            MoveTo(run, window, 800, 400);
            for (int step = 0; step < 4; ++step) {
                RunTool({ "xdotool", "click", "5" });
                HoldForFrames(run);
            }
            // The mouse rests on the pupils list while the page is looked at.
            MoveTo(run, window, 100, 700);
        }
        if (auto found = find())
            return found;
    }
    return std::nullopt;
}

// The state word of a section of the current pupil ("finished", "started", "empty"), from
// the pupil's report as the program tells it.
std::string StateOf(SlatewiseRun& run, int section)
{
    const std::string answer = run.Send("info.pupil");
    const std::string key = " " + std::to_string(section) + " ";
    // "... 1 Personal, Social and Emotional Development: finished, at expectations, 30 words 2 English: ..."
    size_t at = answer.find(key);
    at = at == std::string::npos ? at : answer.find(": ", at);
    if (at == std::string::npos)
        return "(" + answer + ")";
    const size_t end = answer.find(',', at);
    return answer.substr(at + 2, end - at - 2);
}

}

TEST_F(PageClicksRun, ASectionFinishedFromItsMarkerAndAGridBoxTicked)
{
    WriteSettings("theme=1\nfit_width=false\nreport_zoom=1\nruler_h=false\nruler_v=false\nanimations=false\n"
                  "click_sounds=false\n");
    auto run = Start({ "-demo" }, {}, {}, qm::test::CommandChannel::On);
    Window window = x.WaitForWindow(qm::test::kDemoSignedInTitle);
    ASSERT_NE(window, 0u) << run->StandardError();
    ASSERT_TRUE(run->WaitForFrames(5)) << run->StandardError();
    RunTool({ "xdotool", "windowfocus", "--sync", std::to_string(window) });
    MoveTo(*run, window, 100, 700);
    ASSERT_EQ(StateOf(*run, 1), "finished") << run->StandardError();

    // The status marker of the first section: what changes when a command takes the section
    // back to started and finishes it again (the count under the pages changes too, so a
    // place found is tried with a click: on the marker, the finished section, which has
    // words, goes back to started).
    int markerX = -1, markerY = -1;
    const std::optional<Area> marker = ScrollUntil(*run, window, [&]() -> std::optional<Area> {
        EXPECT_EQ(run->Send("section.finish section=1 finished=false"), "ok");
        HoldForFrames(*run);
        const Picture started = Shot(window, "page-clicks-marker-started");
        EXPECT_EQ(run->Send("section.finish section=1 finished=true"), "ok");
        HoldForFrames(*run);
        const Picture finished = Shot(window, "page-clicks-marker-finished");
        const std::optional<Area> area = Change(started, finished, 40);
        if (!area)
            return area;
        markerX = (area->left + area->right) / 2;
        markerY = (area->top + area->bottom) / 2;
        Click(*run, window, markerX, markerY);
        MoveTo(*run, window, 100, 700);
        if (StateOf(*run, 1) == "started")
            return area;
        return std::nullopt;
    });
    ASSERT_TRUE(marker.has_value()) << "the first section's status marker wasn't found";
    EXPECT_LT(marker->right - marker->left, 40);
    Shot(window, "page-clicks-started-by-click");

    // Another click finishes it again.
    Click(*run, window, markerX, markerY);
    EXPECT_EQ(StateOf(*run, 1), "finished");
    MoveTo(*run, window, 100, 700);
    Shot(window, "page-clicks-finished-by-click");
    // One undo takes back the last click alone.
    EXPECT_EQ(run->Send("edit.undo").rfind("ok", 0), 0u);
    EXPECT_EQ(StateOf(*run, 1), "started");
    EXPECT_EQ(run->Send("edit.undo").rfind("ok", 0), 0u);
    EXPECT_EQ(StateOf(*run, 1), "finished");

    // The behaviour grid (section 6): in its second row the third box is ticked. Commands
    // tick the second box, which takes the third one's tick away, and then the third again:
    // what changes is where the two boxes are (with undo enabled in both pictures alike).
    const int grid = 5;
    const std::string original = TextOf(*run, grid);
    ASSERT_EQ(qm::grid::CellAt(original, 1, 2).text.substr(0, 1), "=") << original;
    ASSERT_EQ(qm::grid::CellAt(original, 1, 1).text.substr(0, 1), "~") << original;
    int boxX = -1, boxY = -1;
    const std::optional<Area> boxes = ScrollUntil(*run, window, [&]() -> std::optional<Area> {
        EXPECT_EQ(run->Send("section.grid section=6 row=2 column=2").rfind("ok", 0), 0u);
        HoldForFrames(*run);
        const Picture ticked = Shot(window, "page-clicks-grid-ticked");
        EXPECT_EQ(run->Send("section.grid section=6 row=2 column=3").rfind("ok", 0), 0u);
        HoldForFrames(*run);
        const Picture before = Shot(window, "page-clicks-grid-before");
        // The same boxes ticked as at the start (the rows now end in CR alone).
        const std::string settled = TextOf(*run, grid);
        EXPECT_EQ(qm::grid::ParseRows(settled), qm::grid::ParseRows(original));
        const std::optional<Area> area = Change(before, ticked, 400);
        if (!area)
            return area;
        // The two boxes stand side by side: a click in the left one ticks it, and the row's
        // other tick goes.
        boxX = area->left + (area->right - area->left) / 4;
        boxY = (area->top + area->bottom) / 2;
        Click(*run, window, boxX, boxY);
        MoveTo(*run, window, 100, 700);
        if (TextOf(*run, grid) != settled)
            return area;
        return std::nullopt;
    });
    ASSERT_TRUE(boxes.has_value()) << "the grid's boxes weren't found";
    std::string text = TextOf(*run, grid);
    EXPECT_EQ(qm::grid::CellAt(text, 1, 1).text.substr(0, 1), "=") << text;
    EXPECT_EQ(qm::grid::CellAt(text, 1, 2).text.substr(0, 1), "~") << text;
    Shot(window, "page-clicks-grid-ticked-by-click");
    // The grid became the current section.
    EXPECT_EQ(run->State().Get("section").Text(), std::to_string(grid));
    // A second click unticks it.
    Click(*run, window, boxX, boxY);
    MoveTo(*run, window, 100, 700);
    text = TextOf(*run, grid);
    EXPECT_EQ(qm::grid::CellAt(text, 1, 1).text.substr(0, 1), "~") << text;

    EXPECT_EQ(Close(*run), 0) << run->StandardError();
}

namespace {

class PageClicksServerRun : public qm::test::SlatewiseProgramTest {
protected:
    void SetUp() override
    {
        SlatewiseProgramTest::SetUp();
        std::string error;
        ASSERT_TRUE(server.Start(false, error)) << error;
    }

    // The paragraph of report set 1 for a pupil and subject on the server.
    qm::json::Value Paragraph(int student, int subject) const
    {
        qm::json::Value tables = server.Tables();
        for (const qm::json::Value& paragraph : tables.Get("paragraphs").items)
            if (paragraph.Get("report_id").Text() == "1" && paragraph.Get("student_id").Text() == std::to_string(student)
                && paragraph.Get("subject_id").Text() == std::to_string(subject))
                return paragraph;
        return {};
    }

    std::string ServerGrade(int student, int subject) const
    {
        std::string grade;
        if (!qm::Base64Decode(Paragraph(student, subject).Get("grade").Text(), grade))
            return "(undecodable)";
        return grade;
    }

    qm::test::SchoolServer server;

    // The school's grades with Effort on, English given a grades box under it, the program
    // signed in to it with `settings` added to the tests' own, and the grade's box found on
    // the page.
    void StartOnGradesBox(const std::string& settings, std::vector<std::pair<std::string, std::string>> environment,
        Area& box)
    {
        // The school's grades: Effort (1, 2, 3) is on. Its layout: English with a grades box under
        // it, then Mathematics and Science, each a framed subject of a title and a report box.
        qm::json::Value profiles = server.Tables().Get("profiles");
        ASSERT_FALSE(profiles.items.empty());
        profiles.items[0].Set("advanced", qm::json::Value::MakeString("1"));
        profiles.items[0].Set("sectionlist",
            qm::json::Value::MakeString("3,2:0,2,1:6,2,1,-3:17,0,1:7,2:3,2:0,2,2:6,2,2,-3:7,2:3,2:0,2,3:6,2,3,-3:7,2"));
        ASSERT_TRUE(server.Load(qm::json::Value::Dump(qm::json::Value::MakeObject().Set("profiles", profiles))));
        // Amelia's English has Effort "2": the third choice.
        ASSERT_EQ(ServerGrade(1, 1), "2,B");

        WriteSettings("theme=1\nfit_width=false\nreport_zoom=1\nruler_h=false\nruler_v=false\nanimations=false\n"
            + settings);
        environment.emplace_back("QM_PASSWORD", "Blue-Sky-22");
        environment.emplace_back("QM_SERVER", server.BaseAddress());
        run = Start({ "--school", "oakfield", "--username", "jsmith" }, environment, { "QM_TEST_CA" },
            qm::test::CommandChannel::On);
        window = x.WaitForWindow("Slatewise (release 0.1.0) - OAKFIELD - Logged in as jsmith");
        ASSERT_NE(window, 0u) << run->StandardError();
        ASSERT_TRUE(run->WaitForFrames(5)) << run->StandardError();
        RunTool({ "xdotool", "windowfocus", "--sync", std::to_string(window) });
        MoveTo(*run, window, 100, 700);
        ASSERT_EQ(run->Send("info.pupil").rfind("ok Amelia Archer", 0), 0u) << run->Send("info.pupil");

        // The grade's box: what changes when commands set Effort to 1 and back to 3.
        const std::optional<Area> found = ScrollUntil(*run, window, [&]() -> std::optional<Area> {
            EXPECT_EQ(run->Send("section.grade section=1 grade=Effort value=1").rfind("ok", 0), 0u);
            HoldForFrames(*run);
            const Picture one = Shot(window, "page-clicks-grade-one");
            EXPECT_EQ(run->Send("section.grade section=1 grade=Effort value=3").rfind("ok", 0), 0u);
            HoldForFrames(*run);
            const Picture three = Shot(window, "page-clicks-grade-three");
            return Change(one, three, 60);
        });
        ASSERT_TRUE(found.has_value()) << "the grade's box wasn't found";
        box = *found;
    }

    std::unique_ptr<SlatewiseRun> run;
    Window window = 0;
};

}

TEST_F(PageClicksServerRun, AGradeIsChosenFromItsList)
{
    Area box {};
    StartOnGradesBox("click_sounds=false\n", {}, box);
    if (HasFatalFailure())
        return;
    SlatewiseRun* run = this->run.get();

    // A right click on it opens the list by the mouse: what the popup covers is what changed
    // below and right of the pointer. Only that corner is looked at: the status bar and the
    // section's text box further off may change meanwhile too.
    const int boxX = (box.left + box.right) / 2, boxY = (box.top + box.bottom) / 2;
    MoveTo(*run, window, boxX, boxY);
    const Picture closed = Shot(window, "page-clicks-grade-hovered");
    qm::test::ClickButton(*run, 3);
    MoveTo(*run, window, boxX - 4, boxY);
    HoldForFrames(*run);
    const Picture open = Shot(window, "page-clicks-grade-list");
    int left = open.width, top = open.height, right = -1, bottom = -1;
    for (int y = boxY; y < std::min(open.height, boxY + 300); ++y)
        for (int x = boxX; x < std::min(open.width, boxX + 300); ++x)
            if (closed.Differs(open, x, y) && y > boxY + 2) {
                left = std::min(left, x);
                top = std::min(top, y);
                right = std::max(right, x);
                bottom = std::max(bottom, y);
            }
    ASSERT_GT(bottom - top, 40) << "no list opened";
    // Its rows: the grade's name, the choices 1, 2 and 3, a line, then "None". The first
    // choice stands in the second row.
    const float row = float(bottom - top - 16 - 5) / 5.0f;
    qm::test::Click(*run, window, left + 30, int(float(top) + 8 + 1.5f * row));
    MoveTo(*run, window, 100, 700);
    Shot(window, "page-clicks-grade-chosen");

    // Saved, the server has the first choice (stored as 0) for English, Attainment kept.
    EXPECT_EQ(run->Send("file.save").rfind("ok", 0), 0u);
    EXPECT_TRUE(qm::test::WaitFor([&] {
        const qm::json::Value state = run->State();
        return state.Get("saving").Text() == "false" && state.Get("unsaved").Text() == "false";
    })) << run->StandardError();
    EXPECT_EQ(ServerGrade(1, 1).substr(0, 2), "0,") << ServerGrade(1, 1);
    EXPECT_EQ(Close(*run), 0) << run->StandardError();
}

TEST_F(PageClicksServerRun, AClickOnAGradeBoxIsHeard)
{
    // With click sounds on and a sound server that records what it plays, a click on the
    // grade's box plays the click: a tone at 2000 Hz arrives, as loud as the player made it.
    if (!qm::test::SoundServer::Available())
        GTEST_SKIP() << "no sound server here (pulseaudio and parec)";
    qm::test::SoundServer sound;
    std::string error;
    ASSERT_TRUE(sound.Start(home.Root() / "sound", error)) << error;
    Area box {};
    StartOnGradesBox("click_sounds=true\n", { { "PULSE_SERVER", sound.Address() } }, box);
    if (HasFatalFailure())
        return;
    // Nothing was heard while the box was looked for.
    ASSERT_EQ(qm::test::LoudStretch(sound.Recorded(), 2000).second, 0u);

    qm::test::Click(*run, window, (box.left + box.right) / 2, (box.top + box.bottom) / 2);
    MoveTo(*run, window, 100, 700);
    Shot(window, "page-clicks-grade-clicked-with-sound");
    std::vector<std::int16_t> samples;
    ASSERT_TRUE(qm::test::WaitFor([&] {
        samples = sound.Recorded();
        const auto [first, length] = qm::test::LoudStretch(samples, 2000);
        return length > 0 && first + length + 2205 < samples.size();
    })) << run->StandardError();
    const auto [first, length] = qm::test::LoudStretch(samples, 2000);
    int peak = 0;
    for (size_t i = first; i < first + length; ++i)
        peak = std::max(peak, std::abs(int(samples[i])));
    EXPECT_NEAR(peak, 0.25 * 32767, 800);
    EXPECT_NEAR(qm::test::MedianPitch(qm::test::Cycles(samples, first, first + length)), 2000, 150);
    // The click did what a click on the box does: it stepped the grade, a change not yet saved.
    EXPECT_EQ(run->State().Get("unsaved").Text(), "true");
    EXPECT_EQ(run->Send("file.save").rfind("ok", 0), 0u);
    EXPECT_TRUE(qm::test::WaitFor([&] {
        const qm::json::Value state = run->State();
        return state.Get("saving").Text() == "false" && state.Get("unsaved").Text() == "false";
    })) << run->StandardError();
    EXPECT_EQ(Close(*run), 0) << run->StandardError();
}
