// The popups of saving drawn in headless frames: their texts in the singular and the plural,
// the reasons the close popup gives, their sizes at a display scale, what their buttons do,
// and how two of them wanted at once take turns.

#include "app/app.h"
#include "app/imgui_compat.h"
#include "app/status_bar.h"
#include "school/saving_popups.h"
#include "section_fixture.h"
#include "support/temp_home.h"
#include "test_host.h"

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <string>

using namespace qm;

namespace {

constexpr const char* kConflictPopup = "Changed by someone else";
constexpr const char* kClosePopup = "Close the program?";
constexpr const char* kNotSavedPopup = "Not saved";

class ScaledHost : public test::TestHost {
public:
    float DpiScale() override { return 1.5f; }
};

class SavingPopups : public test::SignedInTest {
protected:
    void SetUp() override
    {
        test::SignedInTest::SetUp();
        app.host = &host;
        // Signed in to a school (no server: nothing is sent), with four changed sections.
        app.signedInToSchool = true;
        ASSERT_EQ(CountUnsavedSections(app), 4);
    }

    // One frame in which only the popups of saving draw; notes which are open at its end.
    void Frame()
    {
        ImGuiIO& io = ImGui::GetIO();
        io.DisplaySize = ImVec2(1200, 800);
        io.DeltaTime = 1.0f / 60.0f;
        ImGui::NewFrame();
        app.DrawConflictPopup();
        app.DrawNotSavedPopup();
        app.DrawCloseUnsavedPopup();
        open.clear();
        for (const char* name : { kConflictPopup, kClosePopup, kNotSavedPopup }) {
            if (ImGui::IsPopupOpen(name))
                open += std::string(open.empty() ? "" : ",") + name;
        }
        ImGui::EndFrame();
    }

    void Frames(int count)
    {
        for (int i = 0; i < count; ++i)
            Frame();
    }

    float WidthOf(const char* popup) const
    {
        ImGuiWindow* window = ImGui::FindWindowByName(popup);
        return window ? window->Size.x : -1.0f;
    }

    // Makes every section of the class match its saved copy.
    void SaveAll()
    {
        for (PupilReport& report : app.openClass.reports) {
            for (Section& section : report.sections) {
                section.savedText = section.text;
                section.savedState = section.state;
                section.savedAssessment = section.assessment;
                section.savedAssessText = section.assessText;
                section.savedScaler = section.scaler;
                section.savedGrade = section.grade;
            }
        }
    }

    void StartConflict(int pupil, const std::string& teacher)
    {
        app.conflict = true;
        app.conflictRow = pupil;
        app.conflictColumn = 0;
        app.conflictPupilId = app.openClass.pupils[size_t(pupil)].id;
        app.otherTeacher = teacher;
        app.serverText = "[forename] has read twenty books.";
        app.serverChecksum = "r7";
    }

    test::TempHome home;
    test::ImGuiContextScope context;
    ScaledHost host;
    std::string open; // the popups open at the end of the last frame, comma separated
};

}

TEST_F(SavingPopups, TextsInTheSingularAndThePlural)
{
    EXPECT_EQ(CloseSummaryText(1, "they're waiting to be sent"),
        "1 change has not reached the school server yet (they're waiting to be sent).");
    EXPECT_EQ(CloseSummaryText(2, "the school server hasn't answered yet"),
        "2 changes have not reached the school server yet (the school server hasn't answered yet).");
    EXPECT_EQ(CloseAdviceText(1), "Close now, and it's kept, encrypted, on this computer and sent the next time you sign in.");
    EXPECT_EQ(CloseAdviceText(3), "Close now, and they're kept, encrypted, on this computer and sent the next time you sign in.");
    EXPECT_EQ(NotSavedText(1, "The school server is busy."), "1 change couldn't be saved to the school server:\nThe school server is busy.");
    EXPECT_EQ(NotSavedText(4, "busy"), "4 changes couldn't be saved to the school server:\nbusy");
    // A reason with a per cent sign is text, not a format.
    EXPECT_EQ(CloseSummaryText(2, "100% %s"), "2 changes have not reached the school server yet (100% %s).");

    // The pupil's known-as name (else the forename) and the section's title.
    StartConflict(1, "");
    EXPECT_EQ(ConflictQuestionText(app), "Another teacher changed Bobby's English while you were writing it. Which version should be kept?");
    StartConflict(0, "Peter Brown");
    EXPECT_EQ(ConflictQuestionText(app), "Peter Brown changed Anna's English while you were writing it. Which version should be kept?");
}

TEST_F(SavingPopups, TheCloseReasonSaysWhyTheChangesWait)
{
    struct Case {
        bool conflict;
        const char* error;
        bool saving;
        const char* reason;
    };
    const Case cases[] = {
        { true, "busy", true, "a section was changed by someone else: choose which version to keep first" },
        { false, "busy", true, "busy" },
        // A save's error is a sentence; in the brackets it has no capital and no full stop.
        { false, "The connection to the school server was lost.", false, "the connection to the school server was lost" },
        { false, "SSL certificate refused. ", false, "SSL certificate refused" },
        { false, "", true, "the school server hasn't answered yet" },
        { false, "", false, "they're waiting to be sent" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        app.conflict = c.conflict;
        app.lastSaveError = c.error;
        app.saving = c.saving;
        EXPECT_EQ(CloseReasonText(app), c.reason);
    }
    app.conflict = false;
    app.lastSaveError = "The connection to the school server was lost.";
    EXPECT_EQ(CloseSummaryText(1, CloseReasonText(app)),
        "1 change has not reached the school server yet (the connection to the school server was lost).");
}

TEST_F(SavingPopups, ThePopupsAreDrawnAtTheirWidthsTimesTheScale)
{
    StartConflict(0, "Peter Brown");
    Frames(3);
    EXPECT_EQ(open, kConflictPopup);
    EXPECT_FLOAT_EQ(WidthOf(kConflictPopup), 620 * 1.5f);
    ImGuiWindow* mine = nullptr;
    for (ImGuiWindow* window : ImGui::GetCurrentContext()->Windows) {
        if (std::string(window->Name).find("##mine") != std::string::npos)
            mine = window;
    }
    ASSERT_TRUE(mine);
    EXPECT_FLOAT_EQ(mine->Size.y, 110 * 1.5f);

    app.conflict = false;
    app.lastSaveError = "busy";
    app.showNotSaved = true;
    Frames(3);
    EXPECT_EQ(open, kNotSavedPopup);
    EXPECT_FLOAT_EQ(WidthOf(kNotSavedPopup), 520 * 1.5f);

    app.showNotSaved = false;
    app.showClosePopup = true;
    Frames(3);
    EXPECT_EQ(open, kClosePopup);
    EXPECT_FLOAT_EQ(WidthOf(kClosePopup), 520 * 1.5f);
    // Centred on the main window.
    ImGuiWindow* popup = ImGui::FindWindowByName(kClosePopup);
    ASSERT_TRUE(popup);
    EXPECT_NEAR(popup->Pos.x + popup->Size.x / 2, 600.0f, 1.0f);
}

TEST_F(SavingPopups, AConflictWhosePupilIsGoneIsDropped)
{
    StartConflict(2, "");
    Frames(2);
    EXPECT_EQ(open, kConflictPopup);
    // The class was rebuilt: another pupil is at that place now.
    app.openClass.pupils[2].id = 999;
    Frame();
    EXPECT_FALSE(app.conflict);
    EXPECT_EQ(open, "");

    // A section the pupil's layout doesn't have.
    StartConflict(3, ""); // Dan's own layout has two sections
    app.conflictColumn = 3;
    Frame();
    EXPECT_FALSE(app.conflict);
    EXPECT_EQ(open, "");
}

TEST_F(SavingPopups, TheCloseButtons)
{
    int actions = 0;
    auto wait = [&] {
        app.closeConfirmed = false;
        app.closeWaiting = true;
        app.closeRequestTime = SteadySeconds() - 9;
        app.showClosePopup = false;
        app.afterSave = [&actions] { ++actions; };
    };

    // More than 8 seconds after the request it shows.
    wait();
    Frame();
    EXPECT_TRUE(app.showClosePopup);
    EXPECT_EQ(open, kClosePopup);

    // Keep waiting: hidden, and back 8 seconds later.
    ChooseInClosePopup(app, CloseChoice::KeepWaiting);
    Frame();
    EXPECT_EQ(open, "");
    EXPECT_TRUE(app.closeWaiting);
    AdvanceClock(7);
    Frame();
    EXPECT_EQ(open, "");
    AdvanceClock(2);
    Frame();
    EXPECT_EQ(open, kClosePopup);

    // Don't close: the close and its action are dropped.
    ChooseInClosePopup(app, CloseChoice::DontClose);
    Frame();
    EXPECT_EQ(open, "");
    EXPECT_FALSE(app.closeWaiting);
    EXPECT_FALSE(app.showClosePopup);
    EXPECT_FALSE(app.afterSave);

    // The Escape key does the same.
    wait();
    Frame();
    ASSERT_EQ(open, kClosePopup);
    ui::AddKeyEvent(ui::Key::Escape, true);
    Frame();
    ui::AddKeyEvent(ui::Key::Escape, false);
    Frame();
    EXPECT_EQ(open, "");
    EXPECT_FALSE(app.closeWaiting);
    EXPECT_FALSE(app.afterSave);

    // Close now: the window is asked to close, and the action never runs.
    wait();
    Frame();
    ChooseInClosePopup(app, CloseChoice::CloseNow);
    Frame();
    EXPECT_EQ(open, "");
    EXPECT_TRUE(app.closeConfirmed);
    EXPECT_EQ(host.closeRequests, 1);
    EXPECT_FALSE(app.afterSave);
    EXPECT_EQ(actions, 0);
    EXPECT_TRUE(app.RequestClose());
}

TEST_F(SavingPopups, OnceAllIsSavedTheCloseWaitEndsWithoutThePopup)
{
    // Waiting, with the popup shown; then the last change is saved and nothing waits.
    app.closeWaiting = true;
    app.closeRequestTime = SteadySeconds() - 20;
    Frame();
    ASSERT_EQ(open, kClosePopup);
    SaveAll();
    Frame();
    // Both flags, so that no popup says "0 changes" afterwards.
    EXPECT_FALSE(app.closeWaiting);
    EXPECT_FALSE(app.showClosePopup);
    EXPECT_EQ(open, "");
    Frame();
    EXPECT_EQ(open, "");
}

TEST_F(SavingPopups, TheNotSavedButtons)
{
    int actions = 0;
    auto fail = [&] {
        app.lastSaveError = "busy";
        app.showNotSaved = true;
        app.afterSave = [&actions] { ++actions; };
    };

    // Try again: hidden, and a flush starts (the time of the last save moves on).
    fail();
    Frame();
    EXPECT_EQ(open, kNotSavedPopup);
    app.lastSave = 0;
    ChooseInNotSavedPopup(app, NotSavedChoice::TryAgain);
    Frame();
    EXPECT_EQ(open, "");
    EXPECT_GT(app.lastSave, 0);
    EXPECT_TRUE(app.afterSave);

    // Keep them for later: the waiting action runs at the next frame.
    fail();
    Frame();
    ChooseInNotSavedPopup(app, NotSavedChoice::KeepForLater);
    Frame();
    EXPECT_EQ(open, "");
    EXPECT_FALSE(app.afterSave);
    EXPECT_EQ(actions, 0);
    app.RunPosted();
    EXPECT_EQ(actions, 1);

    // Cancel: the action is dropped, and a close it carried with it.
    fail();
    app.closeWaiting = true;
    app.closeRequestTime = SteadySeconds();
    Frame();
    ChooseInNotSavedPopup(app, NotSavedChoice::Cancel);
    Frame();
    EXPECT_EQ(open, "");
    EXPECT_FALSE(app.afterSave);
    EXPECT_FALSE(app.closeWaiting);
    app.RunPosted();
    EXPECT_EQ(actions, 1);
}

TEST_F(SavingPopups, PopupsWantedTogetherTakeTurns)
{
    // A conflict waits while the close popup is up; "Not saved" waits for it too.
    StartConflict(0, "");
    Frames(2);
    EXPECT_EQ(open, kConflictPopup);
    app.showNotSaved = true;
    app.afterSave = [] {};
    Frames(2);
    EXPECT_EQ(open, kNotSavedPopup);
    app.closeWaiting = true;
    app.showClosePopup = true;
    for (int i = 0; i < 4; ++i) {
        Frame();
        EXPECT_EQ(open, kClosePopup);
    }

    ChooseInClosePopup(app, CloseChoice::KeepWaiting);
    Frames(2);
    EXPECT_EQ(open, kNotSavedPopup);
    ChooseInNotSavedPopup(app, NotSavedChoice::Cancel);
    Frames(2);
    EXPECT_EQ(open, kConflictPopup);
    EXPECT_TRUE(app.conflict);
}

TEST_F(SavingPopups, TheSaveStateWhileOffline)
{
    app.offline = true;
    EXPECT_EQ(SaveStateText(app), "Changes kept on this computer");
    SaveAll();
    EXPECT_EQ(SaveStateText(app), "No changes waiting");
    // Changes of another class or report set, kept on this computer, still wait.
    app.pendingChanges.push_back(PendingChange {});
    EXPECT_EQ(SaveStateText(app), "Changes kept on this computer");
}
