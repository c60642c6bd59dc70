// run-under: with-display
// End-to-end: the school's administrator, signed in to the stand-in school server with the
// real program, right-clicks a pupil in the pupils list, chooses "Set layout to" and a layout,
// confirms with "Set it", and the pupil's record on the stand-in and the pupils list follow.
// The screenshots are kept for a person to look at.

#include "admin_run.h"

#include <algorithm>

using qm::test::Click;
using qm::test::ClickButton;
using qm::test::HoldForFrames;
using qm::test::MoveTo;
using qm::test::Shot;
using qm::test::WaitFor;

namespace {

// The stand-in's school with a second layout.
constexpr const char* kTables = R"({"profiles": [
  {"id": "1", "advanced": "0", "orientation": "0", "name": "Primary report", "sectionlist": "1S,1,,,,0,0,0,0:S,2,,,,0,0,0,0", "deleted_id": "0"},
  {"id": "2", "advanced": "0", "orientation": "0", "name": "Infant report", "sectionlist": "1S,1,,,,0,0,0,0", "deleted_id": "0"}]})";

// Ben's row in the pupils list, and the menu that opens there.
constexpr int kBenX = 70, kBenY = 279, kSubmenuX = 253, kInfantY = 369;
// "Set it" of the question, centred on the main window.
constexpr int kSetItX = 560, kSetItY = 474;

class PupilLayoutRun : public qm::test::AdminRunTest {
protected:
    bool WaitForStatus(const std::string& status)
    {
        return WaitFor([&] {
            qm::json::Value state = run->State();
            return state.kind == qm::json::KindObject && state.Get("status").Text() == status;
        });
    }
};

}

TEST_F(PupilLayoutRun, APupilIsGivenAnotherLayoutFromTheListsMenu)
{
    ASSERT_TRUE(server.Load(kTables));
    ASSERT_NO_FATAL_FAILURE(StartSignedIn());
    MoveTo(*run, window, kBenX, kBenY);
    ClickButton(*run, 3);
    HoldForFrames(*run);
    Shot(window, "pupil-layout-menu");
    MoveTo(*run, window, kBenX + 40, kBenY + 33);
    HoldForFrames(*run);
    HoldForFrames(*run);
    Shot(window, "pupil-layout-submenu");
    // Along the submenu's first row, then down to the layout.
    MoveTo(*run, window, kSubmenuX, kBenY + 40);
    MoveTo(*run, window, kSubmenuX, kInfantY);
    Click(*run, window, kSubmenuX, kInfantY);
    HoldForFrames(*run);
    Shot(window, "pupil-layout-question");
    const size_t from = server.Log().items.size();
    Click(*run, window, kSetItX, kSetItY);
    ASSERT_TRUE(WaitForStatus("The layout is set.")) << run->State().Get("status").Text();
    const std::vector<std::string> names = server.LoggedNames(from);
    EXPECT_EQ(std::count(names.begin(), names.end(), "uploadstudent"), 1);
    const std::vector<qm::json::Value> sent = server.SentFields("uploadstudent", from);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].Get("old").Text(), "2");
    EXPECT_EQ(sent[0].Get("profile").Text(), "2");
    EXPECT_EQ(server.LiveRecord("students", "id", "2").Get("profile_id").Text(), "2");
    EXPECT_EQ(server.LiveRecord("students", "id", "1").Get("profile_id").Text(), "0");
    HoldForFrames(*run);
    Shot(window, "pupil-layout-set");
}
