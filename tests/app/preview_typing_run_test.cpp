// run-under: with-display
// End-to-end: the school's administrator, signed in to the stand-in school server, opens the
// school's layout in the layout editor from Admin > Layouts of the real program, gives English
// a pre text in the item settings and then types on the preview itself: a click on the pre
// text puts the caret there; the pupil's name typed becomes a name tag, which the preview
// shows as the current pupil's name; the typing's own undo takes it all back; typed again with
// a second line, the layout is saved and the stand-in holds the text with the tag and a CR LF
// line end. Every step waits for frames or for what the server holds, never for a time.
// Screenshots of each step are kept for a person to look at.

#include "admin_run.h"

using qm::test::Click;
using qm::test::HoldForFrames;
using qm::test::Key;
using qm::test::Picture;
using qm::test::Shot;
using qm::test::WaitFor;

namespace {

using qm::test::Area;
using qm::test::WaitForShot;

// Where things are on a 1280 x 900 main window.
constexpr int kPreTextFieldX = 343, kPreTextFieldY = 513; // the settings' Pre text box
constexpr int kListX = 300, kListY = 290;             // an empty place of the editor's item list
constexpr int kSaveX = 1044, kSaveY = 798;            // the editor's Save
// The preview: the page's first box (English) holds its title and, under it, the pre text.
constexpr int kPreTextLineY = 248;
constexpr int kBesidePreTextX = 950;                  // right of the text, inside its area

constexpr Area kPreTextLine { 752, kPreTextLineY - 6, 1098, kPreTextLineY + 6 };

// How many pixels of the area are dark ink (text).
int Ink(const Picture& picture, Area area)
{
    int count = 0;
    for (int y = area.y0; y < area.y1; ++y) {
        for (int x = area.x0; x < area.x1; ++x) {
            const auto [r, g, b] = picture.At(x, y);
            count += r < 110 && g < 110 && b < 110;
        }
    }
    return count;
}

class PreviewTypingRun : public qm::test::AdminRunTest {
protected:
    // The pre text of English (subject 1) in the stand-in's layout 1, decoded; "" when it has none.
    std::string StoredPreText() const
    {
        for (const qm::layout::Entry& entry : ServerLayoutItems("1")) {
            if (entry.Kind() == qm::layout::kSubjectEntry && entry.Int(1) == 1)
                return entry.Text(2);
        }
        return {};
    }
};

}

TEST_F(PreviewTypingRun, TheAdministratorTypesAPreTextWithTheNameOnThePreview)
{
    ASSERT_NO_FATAL_FAILURE(StartSignedIn());

    // Admin > Layouts, the school's layout, Edit.
    EditFirstLayout(*run, window);
    Shot(window, "preview-typing-editor");

    // English, the current item, gets a pre text in its settings; the preview shows it.
    Click(*run, window, kPreTextFieldX, kPreTextFieldY);
    qm::test::Type(*run, "Dear parents");
    Click(*run, window, kListX, kListY);
    Picture before = WaitForShot(*run, window, "preview-typing-pre-text", [](const Picture& p) { return Ink(p, kPreTextLine) > 30; });
    const int plainInk = Ink(before, kPreTextLine);
    ASSERT_GT(plainInk, 30) << run->StandardError();

    // A click beside the pre text puts the caret at its end; the pupil's forename typed becomes
    // the name tag, shown as Amelia Archer's forename.
    Click(*run, window, kBesidePreTextX, kPreTextLineY);
    qm::test::Type(*run, " of Amelia.");
    Picture typed = WaitForShot(*run, window, "preview-typing-typed", [&](const Picture& p) { return Ink(p, kPreTextLine) > plainInk + 20; });
    EXPECT_GT(Ink(typed, kPreTextLine), plainInk + 20);

    // The typing's own undo takes every step back (a step is a word, or a burst without a
    // pause; at most one a character). Ctrl+Z past the first step changes nothing.
    for (int i = 0; i < 12; ++i)
        Key(*run, "ctrl+z");
    Picture undone = WaitForShot(*run, window, "preview-typing-undone", [&](const Picture& p) { return Ink(p, kPreTextLine) < plainInk + 10; });
    EXPECT_LT(Ink(undone, kPreTextLine), plainInk + 10);

    // Typed again, with a second line, and saved.
    qm::test::Type(*run, " and Amelia.");
    Key(*run, "Return");
    qm::test::Type(*run, "Thank you.");
    Picture again = WaitForShot(*run, window, "preview-typing-again", [&](const Picture& p) { return Ink(p, kPreTextLine) > plainInk + 20; });
    EXPECT_GT(Ink(again, kPreTextLine), plainInk + 20);
    Click(*run, window, kSaveX, kSaveY);
    ASSERT_TRUE(WaitFor([&] { return StoredPreText() == "Dear parents and [forename].\r\nThank you."; }))
        << StoredPreText() << "\n" << run->StandardError();
    Shot(window, "preview-typing-saved", false);
    EXPECT_EQ(Close(*run), 0) << run->StandardError();
}
