// The mapping from the preview's laid-out parts back to the draft's items: simple and advanced
// drafts, items switched off, items that change nothing, the count asked for, and the cache
// that the program object keeps of it; and the draft operations a click on the preview uses
// (picking an item, an item's own text field, ending the typing).

#include "design/layout_preview.h"

#include "app/app.h"
#include "page/layout_entries.h"
#include "page/page_part.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace qm;

namespace {

std::vector<legacy::Subject> Subjects()
{
    return { { 10, "English", "", "" }, { 11, "Maths", "", "" }, { 12, "Science>Plants", "", "" } };
}

LayoutDraft Advanced(const std::string& text)
{
    LayoutDraft draft;
    draft.advanced = true;
    draft.advancedItems = layout::ParseEntries(text);
    return draft;
}

LayoutDraft Simple(int boxStyle, const std::string& items)
{
    LayoutDraft draft;
    draft.boxStyle = boxStyle;
    draft.simpleItems = layout::ParseEntries(items);
    return draft;
}

// The part count of the draft's own preview, as the editor makes its part list.
size_t PartCount(const LayoutDraft& draft)
{
    return DesignerParts(draft.SectionListText(), !draft.advanced, Subjects()).size();
}

struct Case {
    const char* name;
    LayoutDraft draft;
    std::vector<int> expected; // for the draft's own part count
};

TEST(MatchLayoutItems, EachPartMapsToTheItemThatMadeIt)
{
    // Advanced: header, title, report, footer -> H T R F. The footer that ParseParts adds for
    // the header's open page stays the header's: switching the written footer on changes nothing.
    const std::string advanced = "1:0,0,10:6,0,10,0,0,,0,0:2";
    LayoutDraft titleOff = Advanced(advanced);
    titleOff.advancedItems[1].on = false;
    LayoutDraft firstOff = Advanced(advanced);
    firstOff.advancedItems[0].on = false;
    Case cases[] = {
        { "advanced", Advanced(advanced), { 0, 1, 2, 0 } },
        // An item switched off has no parts; the items after it keep theirs.
        { "advanced, title off", titleOff, { 0, 2, 0 } },
        // Without the header, the title's run opens its own page: H and F are the title's.
        { "advanced, header off", firstOff, { 1, 1, 2, 1 } },
        // A second header inside the open page ends it: the first page's footer stays the
        // first header's; the gap, the header and the closing footer come with the second.
        { "advanced, two pages", Advanced("1:6,0,10,0,0,,0,0:1:6,0,11,0,0,,0,0:2"), { 0, 1, 0, 2, 2, 3, 2 } },
        // Simple, framed: H, then per subject SS T R SE, then F.
        { "simple", Simple(1, "S,10,,,,0,0,0,0:S,11,,,,0,0,0,0"), { -1, 0, 0, 0, 0, 1, 1, 1, 1, -1 } },
        // A subject the school doesn't have makes nothing, so it gets nothing.
        { "simple, unknown subject", Simple(0, "S,10,,,,0,0,0,0:S,99,,,,0,0,0,0:S,11,,,,0,0,0,0"),
            { -1, 0, 0, 2, 2, -1 } },
        // A page break is a footer, a gap and a header between the subjects; the footer that
        // closed the page before it stays unmapped, the break's own footer closes the last.
        { "simple, page break", Simple(0, "S,10,,,,0,0,0,0:B:S,11,,,,0,0,0,0"), { -1, 0, 0, -1, 1, 1, 2, 2, 1 } },
        { "empty", Advanced(""), {} },
    };
    Case off { "simple, second off", Simple(0, "S,10,,,,0,0,0,0:S,11,,,,0,0,0,0:S,10,,,,0,0,0,0"), { -1, 0, 0, 2, 2, -1 } };
    off.draft.simpleItems[1].on = false;
    for (const Case& c : { cases[0], cases[1], cases[2], cases[3], cases[4], cases[5], cases[6], cases[7], off }) {
        EXPECT_EQ(PartCount(c.draft), c.expected.size()) << c.name;
        EXPECT_EQ(MatchLayoutItems(c.draft, Subjects(), c.expected.size()), c.expected) << c.name;
    }
}

TEST(MatchLayoutItems, TheDraftsOnFlagsAreLeftAsTheyWere)
{
    LayoutDraft draft = Advanced("1:0,0,10:*6,0,10,0,0,,0,0:2");
    const std::vector<layout::Entry> before = draft.advancedItems;
    (void)MatchLayoutItems(draft, Subjects(), 4);
    EXPECT_EQ(draft.advancedItems, before);
}

TEST(MatchLayoutItems, TheResultIsAsLongAsTheCallerAsks)
{
    const LayoutDraft draft = Advanced("1:0,0,10:6,0,10,0,0,,0,0:2");
    struct Count {
        size_t count;
        std::vector<int> expected;
    } counts[] = {
        { 0, {} },
        { 2, { 0, 1 } },
        { 4, { 0, 1, 2, 0 } },
        { 6, { 0, 1, 2, 0, -1, -1 } },
    };
    for (const Count& c : counts)
        EXPECT_EQ(MatchLayoutItems(draft, Subjects(), c.count), c.expected) << c.count;
}

TEST(PreviewPartItems, IsKeptUntilTheDraftItsModeOrTheCountChanges)
{
    App app;
    app.schoolRecord.subjects = Subjects();
    app.layoutDraft = Advanced("1:0,0,10:6,0,10,0,0,,0,0:2");
    EXPECT_EQ(app.PreviewPartItems(4), std::vector<int>({ 0, 1, 2, 0 }));
    EXPECT_EQ(app.layoutDraft.partItemsKey, app.layoutDraft.SectionListText() + "A");

    // Kept: a mapping planted under the same key and count comes back as it is.
    app.layoutDraft.partItems = { 7, 7, 7, 7 };
    EXPECT_EQ(app.PreviewPartItems(4), std::vector<int>({ 7, 7, 7, 7 }));
    // Another count, another text, another mode: worked out again.
    EXPECT_EQ(app.PreviewPartItems(5), std::vector<int>({ 0, 1, 2, 0, -1 }));
    app.layoutDraft.partItems = { 7, 7, 7, 7, 7 };
    app.layoutDraft.advancedItems[1].on = false;
    EXPECT_EQ(app.PreviewPartItems(5), std::vector<int>({ 0, 2, 0, -1, -1 }));
    app.layoutDraft.advanced = false;
    app.layoutDraft.simpleItems = layout::ParseEntries("S,11,,,,0,0,0,0");
    app.layoutDraft.boxStyle = 0;
    EXPECT_EQ(app.PreviewPartItems(5), std::vector<int>({ -1, 0, 0, -1, -1 }));
    EXPECT_EQ(app.layoutDraft.partItemsKey, "0S,11,,,,0,0,0,0S");
}

TEST(OwnTextField, ByModeItemKindAndPartKind)
{
    App app;
    struct Row {
        bool advanced;
        const char* item;
        int report, pre, post; // the field for part kinds 6 (13 alike), 9 and 10
    } rows[] = {
        { true, "6,0,10,0,0,,0,0", 5, -1, -1 },
        { true, "9,0,,10", -1, 2, -1 },
        { true, "10,0,,10", -1, -1, 2 },
        { true, "0,0,10", -1, -1, -1 },
        { true, "12,0,10,400,,", -1, -1, -1 },
        { false, "S,10,,,,0,0,0,0", 3, 2, 4 },
        { false, "<,0,", -1, 2, -1 },
        { false, ">,0,", -1, -1, 2 },
        { false, "G,0,,400,", -1, -1, -1 },
        { false, "F,,2500,1", -1, -1, -1 },
    };
    for (const Row& r : rows) {
        app.layoutDraft = LayoutDraft {};
        app.layoutDraft.advanced = r.advanced;
        app.layoutDraft.Items() = layout::ParseEntries(r.item);
        EXPECT_EQ(app.OwnTextField(0, page::kReportPart), r.report) << r.item;
        EXPECT_EQ(app.OwnTextField(0, page::kContinuationPart), r.report) << r.item;
        EXPECT_EQ(app.OwnTextField(0, page::kPreTextPart), r.pre) << r.item;
        EXPECT_EQ(app.OwnTextField(0, page::kPostTextPart), r.post) << r.item;
        EXPECT_EQ(app.OwnTextField(0, page::kTitlePart), -1) << r.item;
        EXPECT_EQ(app.OwnTextField(-1, page::kReportPart), -1) << r.item;
        EXPECT_EQ(app.OwnTextField(1, page::kReportPart), -1) << r.item;
    }
}

TEST(SelectLayoutItem, MakesTheItemTheOnlySelectedAndCurrentOne)
{
    App app;
    app.layoutDraft = Advanced("1:0,0,10:6,0,10,0,0,,0,0:2");
    std::vector<layout::Entry>& items = app.layoutDraft.advancedItems;
    items[0].selected = items[3].selected = true;
    app.layoutDraft.currentItem = 3;
    app.layoutDraft.designerItem = 4;

    app.SelectLayoutItem(2);
    EXPECT_FALSE(items[0].selected);
    EXPECT_TRUE(items[2].selected);
    EXPECT_FALSE(items[3].selected);
    EXPECT_EQ(app.layoutDraft.currentItem, 2);
    EXPECT_EQ(app.layoutDraft.designerItem, -1);
    EXPECT_TRUE(app.layoutDraft.scrollList);

    // No item there, or the current one again: nothing changes.
    for (int index : { -1, 4, 2 }) {
        items[0].selected = true;
        app.layoutDraft.designerItem = 1;
        app.layoutDraft.scrollList = false;
        app.SelectLayoutItem(index);
        EXPECT_TRUE(items[0].selected) << index;
        EXPECT_EQ(app.layoutDraft.currentItem, 2) << index;
        EXPECT_EQ(app.layoutDraft.designerItem, 1) << index;
        EXPECT_FALSE(app.layoutDraft.scrollList) << index;
    }
}

TEST(EndPreviewTyping, ClearsTheTargetTheClickAndTheUndoSteps)
{
    App app;
    LayoutDraft& draft = app.layoutDraft;
    draft.typingItem = 2;
    draft.typingField = 5;
    draft.typingPart = 3;
    draft.placeCaret = true;
    draft.mouseSelecting = true;
    draft.typingUndo = { { "a", 1 } };
    draft.typingRedo = { { "b", 0 } };
    draft.caret = 4;
    app.EndPreviewTyping();
    EXPECT_EQ(draft.typingItem, -1);
    EXPECT_EQ(draft.typingField, -1);
    EXPECT_EQ(draft.typingPart, -1);
    EXPECT_FALSE(draft.placeCaret);
    EXPECT_FALSE(draft.mouseSelecting);
    EXPECT_TRUE(draft.typingUndo.empty());
    EXPECT_TRUE(draft.typingRedo.empty());
}

}
