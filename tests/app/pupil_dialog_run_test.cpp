// run-under: with-display
// End-to-end: the pupil dialog of the real program, typed into with real keys. In the
// demonstration school a pupil is added with the short form and then renamed, and a picture
// dropped on the dialog is refused; signed in to the stand-in school server a pupil is added
// with the school's form, reaches the server's tables and shows in the Pupils pane, and a
// pupil's details are changed. A file can't be dragged onto a window here, so the drop is
// handed to the program's own drop road through the command channel ("@drop"), with the mouse
// over the dialog. Screenshots are kept for a person to look at.

#include "slatewise_run.h"
#include "support/run_tool.h"
#include "support/school_server.h"

#include "app/automation.h"
#include "foundation/files.h"

#include <string>

using qm::test::Click;
using qm::test::HoldForFrames;
using qm::test::Key;
using qm::test::MoveTo;
using qm::test::Picture;
using qm::test::RunTool;
using qm::test::Shot;
using qm::test::SlatewiseRun;
using qm::test::Type;

namespace {

constexpr const char* kDemoTitle = qm::test::kDemoSignedInTitle;
const char* kSettings = "theme=1\nanimations=false\nclick_sounds=false\n";

class PupilDialogRun : public qm::test::SlatewiseProgramTest {
protected:
    // The first of the pupils pane's rows whose name holds `name`, through the pupil commands:
    // true when the program finds such a pupil.
    static bool HasPupil(SlatewiseRun& run, const std::string& name)
    {
        return run.Send("pupil.select name=\"" + name + "\"").rfind("ok", 0) == 0;
    }
    static std::string StatusOf(SlatewiseRun& run) { return run.State().Get("status").Text(); }

    // Where the dialog's "Add" or "Save" button is: the dialog stands in the middle of the
    // window, `width` wide; the buttons' row is under the separator, found by going down the
    // blank right-hand side of the dialog from its middle to the first line drawn across it.
    static bool FindButton(const Picture& picture, int width, int& x, int& y)
    {
        const int middleX = picture.width / 2;
        const int middleY = picture.height / 2;
        const int column = middleX + width / 2 - 20;
        const std::array<unsigned char, 3> background = picture.At(column, middleY);
        for (int row = middleY; row < picture.height; ++row) {
            if (picture.Distance(column, row, background) > 8) {
                x = middleX - width / 2 + 58;
                y = row + 14;
                return true;
            }
        }
        return false;
    }
};

}

TEST_F(PupilDialogRun, TheDemonstrationSchoolAddsAndRenamesAPupilWithTheShortForm)
{
    WriteSettings(kSettings);
    auto run = Start({ "-demo" }, {}, {}, qm::test::CommandChannel::On);
    Window window = x.WaitForWindow(kDemoTitle);
    ASSERT_NE(window, 0u) << run->StandardError();
    ASSERT_TRUE(run->WaitForFrames(5)) << run->StandardError();
    RunTool({ "xdotool", "windowfocus", "--sync", std::to_string(window) });
    const auto geometry = x.GeometryOf(window);
    ASSERT_FALSE(HasPupil(*run, "Quillfeather"));

    // Added: the keys go to the first field, Tab moves on, Enter adds.
    ASSERT_EQ(run->Send("pupil.add"), "ok");
    HoldForFrames(*run);
    Type(*run, "Zoe");
    Key(*run, "Tab");
    Key(*run, "Tab");
    Type(*run, "Quillfeather");
    Shot(window, "pupil-dialog-demo-add");

    // A picture dropped on the dialog is refused: portraits are kept at the school.
    MoveTo(*run, window, int(geometry.width) / 2, int(geometry.height) / 2);
    ASSERT_EQ(run->Send("@drop /tmp/portrait of zoe.png"), "ok");
    HoldForFrames(*run);
    EXPECT_EQ(StatusOf(*run), "Portraits are kept at the school: sign in to add one.");

    Key(*run, "Return");
    HoldForFrames(*run);
    EXPECT_EQ(StatusOf(*run), "Added Zoe Quillfeather.");
    Shot(window, "pupil-dialog-demo-added");
    EXPECT_TRUE(HasPupil(*run, "Zoe Quillfeather"));
    EXPECT_EQ(run->Send("info.pupil").rfind("ok Zoe Quillfeather", 0), 0u) << run->Send("info.pupil");

    // Renamed: the known-as name typed into the second field and saved with Enter.
    ASSERT_EQ(run->Send("pupil.edit"), "ok");
    HoldForFrames(*run);
    Key(*run, "Tab");
    Type(*run, "Zed");
    Shot(window, "pupil-dialog-demo-edit");
    Key(*run, "Return");
    HoldForFrames(*run);
    EXPECT_TRUE(HasPupil(*run, "Zed"));
    EXPECT_NE(run->Send("info.pupil").find("Zed"), std::string::npos);

    // Undo takes the pupil's details back, then the pupil out of the class.
    EXPECT_EQ(run->Send("edit.undo").rfind("ok", 0), 0u);
    EXPECT_EQ(run->Send("edit.undo").rfind("ok", 0), 0u);
    HoldForFrames(*run);
    EXPECT_FALSE(HasPupil(*run, "Quillfeather"));
    EXPECT_TRUE(Close(*run).has_value());
}

TEST_F(PupilDialogRun, ASchoolsPupilIsAddedAndChangedOnTheSchoolServer)
{
    qm::test::SchoolServer server;
    std::string error;
    ASSERT_TRUE(server.Start(false, error)) << error;
    WriteSettings(kSettings);
    auto run = Start({ "--school", "oakfield", "--username", "jsmith" },
        { { "QM_PASSWORD", "Blue-Sky-22" }, { "QM_SERVER", server.BaseAddress() } }, { "QM_TEST_CA" },
        qm::test::CommandChannel::On);
    // The window shows before the sign-in ends, and takes the teacher's name after it.
    ASSERT_NE(x.WaitForWindow("Slatewise"), 0u) << run->StandardError();
    Window window = x.WaitForWindow("Slatewise (release 0.1.0) - OAKFIELD - Logged in as jsmith");
    ASSERT_NE(window, 0u) << run->StandardError();
    ASSERT_TRUE(run->WaitForFrames(5)) << run->StandardError();
    RunTool({ "xdotool", "windowfocus", "--sync", std::to_string(window) });
    MoveTo(*run, window, 5, 5);
    ASSERT_FALSE(HasPupil(*run, "Quinn"));

    // The school's form: Tab goes to its first field (UPN), then Forename, Known as, Surname.
    ASSERT_EQ(run->Send("pupil.add"), "ok");
    HoldForFrames(*run);
    Key(*run, "Tab");
    Type(*run, "UPN9");
    Key(*run, "Tab");
    Type(*run, "zoe"); // given a capital when the field is left
    Key(*run, "Tab");
    Key(*run, "Tab");
    Type(*run, "Quinn");
    Key(*run, "Tab");
    Type(*run, "21.03.2018"); // read as a date when the field is left
    Key(*run, "Tab");
    HoldForFrames(*run);
    const Picture form = Shot(window, "pupil-dialog-school-add");
    int buttonX = 0, buttonY = 0;
    ASSERT_TRUE(FindButton(form, 640, buttonX, buttonY));
    Click(*run, window, buttonX, buttonY);
    MoveTo(*run, window, 5, 5);
    ASSERT_TRUE(qm::test::WaitFor([&] { return StatusOf(*run) == "Added Zoe Quinn."; })) << StatusOf(*run);
    HoldForFrames(*run);
    Shot(window, "pupil-dialog-school-added");

    // The server has the pupil as typed; the class, read again, shows them.
    bool found = false;
    const qm::json::Value tables = server.Tables();
    for (const qm::json::Value& student : tables.Get("students").items) {
        if (student.Get("upn").Text() != "UPN9")
            continue;
        found = true;
        EXPECT_EQ(student.Get("dob").Text(), "2018-03-21 00:00:00");
        EXPECT_EQ(student.Get("form_id").Text(), "1");
    }
    EXPECT_TRUE(found);
    EXPECT_TRUE(HasPupil(*run, "Zoe Quinn"));
    EXPECT_EQ(run->Send("info.pupil").rfind("ok Zoe Quinn", 0), 0u) << run->Send("info.pupil");

    // Changed: a portrait dropped on the dialog, and the surname of the pupil just added.
    ASSERT_EQ(run->Send("pupil.edit"), "ok");
    HoldForFrames(*run);
    std::vector<unsigned char> pixels(40 * 50 * 4, 0x90);
    const std::filesystem::path portrait = home.Root() / "zoe.png";
    ASSERT_TRUE(qm::WriteFileAtomic(portrait, qm::EncodePng(pixels.data(), 40, 50, 40 * 4)));
    const auto geometry = x.GeometryOf(window);
    MoveTo(*run, window, int(geometry.width) / 2, int(geometry.height) / 2);
    ASSERT_EQ(run->Send("@drop " + portrait.string()), "ok");
    ASSERT_TRUE(qm::test::WaitFor([&] { return StatusOf(*run) == "The portrait is in: Save to keep it."; }))
        << StatusOf(*run);
    MoveTo(*run, window, 5, 5);
    Key(*run, "Tab");
    Key(*run, "Tab");
    Key(*run, "Tab");
    Key(*run, "Tab");
    Key(*run, "ctrl+a");
    Type(*run, "Quincey");
    Key(*run, "Tab");
    HoldForFrames(*run);
    const Picture change = Shot(window, "pupil-dialog-school-edit");
    EXPECT_EQ(run->Send("@drop"), "error @drop needs a file's path");
    ASSERT_TRUE(FindButton(change, 640, buttonX, buttonY));
    Click(*run, window, buttonX, buttonY);
    MoveTo(*run, window, 5, 5);
    ASSERT_TRUE(qm::test::WaitFor([&] { return StatusOf(*run) == "Saved Zoe Quincey."; })) << StatusOf(*run);
    EXPECT_TRUE(HasPupil(*run, "Quincey"));
    const qm::json::Value after = server.Tables();
    for (const qm::json::Value& student : after.Get("students").items) {
        if (student.Get("upn").Text() == "UPN9") {
            EXPECT_NE(student.Get("image_id").Text(), "0");
        }
    }
    EXPECT_TRUE(Close(*run).has_value());
}
