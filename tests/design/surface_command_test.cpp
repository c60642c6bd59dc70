// Drawing command lines as the custom-surface designer edits them: cutting and rebuilding a
// line, which edges of each element may be dragged, anchored x values, setting numbers, the
// edges under the pointer, and the lines that moving and resizing elements make.

#include "design/surface_command.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qm {
namespace {

TEST(SurfaceCommand, ParseCutsWordArgumentsAndWords)
{
    struct Case {
        const char* line;
        const char* word;
        std::vector<std::string> arguments;
        const char* words;
        const char* rebuilt;
    };
    const Case cases[] = {
        { "text c,300,c:[school]", "text", { "c", "300", "c" }, ":[school]", "text c,300,c:[school]" },
        // Spaces round arguments go; the words stay exactly as written, later colons too.
        { "TEXT  c , 1800 ,c,2:Pupil: [forename]  ", "TEXT", { "c", "1800", "c", "2" }, ":Pupil: [forename]  ",
            "TEXT c,1800,c,2:Pupil: [forename]  " },
        { "logo c,900,,900", "logo", { "c", "900", "", "900" }, "", "logo c,900,,900" },
        // No space: the whole line is the word, even with a colon in it.
        { "logo", "logo", {}, "", "logo" },
        { "text:hello", "text:hello", {}, "", "text:hello" },
        // A space and nothing before the colon: one empty argument.
        { "text :hello", "text", { "" }, ":hello", "text :hello" },
        { "; a note, with commas", ";", { "a note", "with commas" }, "", "; a note,with commas" },
        { "", "", {}, "", "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const SurfaceCommand command = SurfaceCommand::Parse(c.line);
        EXPECT_EQ(command.word, c.word);
        EXPECT_EQ(command.arguments, c.arguments);
        EXPECT_EQ(command.words, c.words);
        EXPECT_EQ(command.Text(), c.rebuilt);
    }
}

TEST(SurfaceCommand, ResizableEdgesFollowTheWordAndThePictureSizes)
{
    struct Case {
        const char* line;
        int edges;
    };
    const Case cases[] = {
        { "box c,1500,1600,300", kAllEdges },
        { "FRAME 1050,1250,1800,2300,3", kAllEdges },
        { "circle c,1500,200", kAllEdges },
        { "textbox c,600,1600,0,l,report:x", kAllEdges },
        { "logo c,900,,900", kTopEdge | kBottomEdge },
        { "logo c,700,400", kLeftEdge | kRightEdge },
        { "logo c,700,400,300", kAllEdges },
        { "Image c,1000,400:name", kLeftEdge | kRightEdge },
        { "portrait 1750,520,250", kLeftEdge | kRightEdge },
        { "classphoto c,1400,1200", kLeftEdge | kRightEdge },
        { "formphoto c,1400,,500", kTopEdge | kBottomEdge },
        { "logo", kLeftEdge | kRightEdge },
        { "text c,300,c:[school]", 0 },
        { "; a note", 0 },
        { "boxes 1,2,3,4", 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(SurfaceCommand::Parse(c.line).ResizableEdges(), c.edges);
    }
}

TEST(SurfaceCommand, IsMarginX)
{
    for (const char* anchored : { "", "l", "c", "r", "L", "C", "R" })
        EXPECT_TRUE(IsMarginX(anchored)) << anchored;
    for (const char* number : { "1050", "0", "x", "lc", " c", "-5" })
        EXPECT_FALSE(IsMarginX(number)) << number;
}

TEST(SurfaceCommand, SetNumberRoundsHalvesAwayFromZeroAndAddsArguments)
{
    struct Case {
        const char* line;
        size_t index;
        double value;
        const char* result;
    };
    const Case cases[] = {
        { "box c,1500,1600,300", 2, 1800, "box c,1500,1800,300" },
        { "box c,1500", 4, 12.5, "box c,1500,,,13" },
        { "box c,1500", 1, -12.5, "box c,-13" },
        { "box c,1500", 1, 12.49, "box c,12" },
        { "box c,1500", 1, -0.4, "box c,0" },
        { "logo", 1, 50, "logo ,50" },
        { "text :words", 1, 7, "text ,7:words" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        SurfaceCommand command = SurfaceCommand::Parse(c.line);
        command.SetNumber(c.index, c.value);
        EXPECT_EQ(command.Text(), c.result);
    }
}

TEST(SurfaceCommand, NumbersReadAsDecimalWholeNumbersAndOtherwiseZero)
{
    EXPECT_EQ(SurfaceNumber("1050"), 1050);
    EXPECT_EQ(SurfaceNumber("-30"), -30);
    EXPECT_EQ(SurfaceNumber("0x20"), 0);
    EXPECT_EQ(SurfaceNumber(""), 0);
    EXPECT_EQ(SurfaceNumber("c"), 0);
    EXPECT_EQ(SurfaceNumber("12.7"), 12);
}

TEST(SurfaceCommand, EdgesUnderPointer)
{
    // A box 600 wide and 90 high at (1000, 500): the zones are 30 across and 30 down.
    const float rect[4] = { 1000, 500, 600, 90 };
    struct Case {
        float px;
        float py;
        int resizable;
        int edges;
    };
    const Case cases[] = {
        { 1300, 545, kAllEdges, 0 },                       // the middle
        { 1010, 545, kAllEdges, kLeftEdge },
        { 1590, 545, kAllEdges, kRightEdge },
        { 1300, 505, kAllEdges, kTopEdge },
        { 1300, 585, kAllEdges, kBottomEdge },
        { 1005, 505, kAllEdges, kLeftEdge | kTopEdge },
        { 1595, 585, kAllEdges, kRightEdge | kBottomEdge },
        { 1010, 505, kTopEdge | kBottomEdge, kTopEdge },   // a logo with only a height
        { 1010, 545, kTopEdge | kBottomEdge, 0 },
        { 1010, 505, 0, 0 },                               // a text moves only
        { 1035, 545, kAllEdges, 0 },                       // just past the zone
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.px) + "," + std::to_string(c.py));
        EXPECT_EQ(EdgesUnderPointer(rect, c.resizable, c.px, c.py, 30), c.edges);
    }
    // A small element's zones are a third of it, so its middle still moves it.
    const float small[4] = { 0, 0, 45, 45 };
    EXPECT_EQ(EdgesUnderPointer(small, kAllEdges, 22, 22, 30), 0);
    EXPECT_EQ(EdgesUnderPointer(small, kAllEdges, 14, 22, 30), kLeftEdge);
}

TEST(DraggedCommandLine, MovesAndResizes)
{
    struct Case {
        const char* what;
        const char* line;
        float width;  // the element as drawn when the drag began
        float height;
        int edges;
        double dx;
        double dy;
        const char* result;
    };
    const Case cases[] = {
        // Resizing: an anchored x keeps the box centred, so it grows on both sides.
        { "anchored right edge", "box c,1500,1600,300", 1600, 300, kRightEdge, 100, 0, "box c,1500,1800,300" },
        { "anchored left edge", "box c,1500,1600,300", 1600, 300, kLeftEdge, 100, 0, "box c,1500,1400,300" },
        { "right edge", "box 1050,1500,1600,300", 1600, 300, kRightEdge, 100, 0, "box 1100,1500,1700,300" },
        { "left edge", "box 1050,1500,1600,300", 1600, 300, kLeftEdge, -100, 0, "box 1000,1500,1700,300" },
        { "bottom edge", "box 1050,1500,1600,300", 1600, 300, kBottomEdge, 0, 51, "box 1050,1526,1600,351" },
        { "top edge", "box 1050,1500,1600,300", 1600, 300, kTopEdge, 0, 40, "box 1050,1520,1600,260" },
        { "corner", "box 1050,1500,1600,300", 1600, 300, kRightEdge | kBottomEdge, 20, 20,
            "box 1060,1510,1620,320" },
        { "anchored corner", "box c,1500,1600,300", 1600, 300, kLeftEdge | kTopEdge, -10, -10,
            "box c,1495,1620,310" },
        // The least size is 30, and the edge that isn't dragged stays where it was: the box's
        // left edge is at 250 before and after.
        { "shrunk past 30", "box 1050,1500,1600,300", 1600, 300, kRightEdge, -2000, 0, "box 265,1500,30,300" },
        { "shrunk past 30 anchored", "box c,1500,1600,300", 1600, 300, kLeftEdge, 2000, 0, "box c,1500,30,300" },
        { "flattened past 30", "box 1050,1500,1600,300", 1600, 300, kTopEdge, 0, 500, "box 1050,1635,1600,30" },
        // Missing sizes are the element's as drawn: a box's empty height is its width.
        { "empty height", "box 1000,1000,400", 400, 400, kBottomEdge, 0, 100, "box 1000,1050,400,500" },
        { "logo height only", "logo c,900,,900", 1200, 900, kBottomEdge, 0, 100, "logo c,950,,1000" },
        { "portrait width", "portrait 1750,520,250", 250, 300, kRightEdge, 50, 0, "portrait 1775,520,300" },
        { "frame without a width", "frame c,1250", 1800, 2300, kRightEdge, 50, 0, "frame c,1250,1900" },
        // A text box as tall as its words is resized from the height it was drawn.
        { "text box of height 0", "textbox c,600,1600,0,l,report:[forename] has had a year.", 1600, 120,
            kBottomEdge, 0, 30, "textbox c,615,1600,150,l,report:[forename] has had a year." },
        // Circles: the radius changes, and the centre half the way with a numeric x.
        { "circle right anchored", "circle c,1500,200,235,240,250,255,3,40,40,40,255", 400, 400, kRightEdge, 50, 0,
            "circle c,1500,250,235,240,250,255,3,40,40,40,255" },
        { "circle right", "circle 1000,1500,200", 400, 400, kRightEdge, 50, 0, "circle 1025,1500,225" },
        { "circle left", "circle 1000,1500,200", 400, 400, kLeftEdge, 50, 0, "circle 1025,1500,175" },
        { "circle bottom", "circle 1000,1500,200", 400, 400, kBottomEdge, 0, 60, "circle 1000,1530,230" },
        { "circle top", "circle 1000,1500,200", 400, 400, kTopEdge, 0, 60, "circle 1000,1530,170" },
        { "circle corner", "circle 1000,1500,200", 400, 400, kRightEdge | kBottomEdge, 40, 90, "circle 1020,1500,220" },
        { "circle empty radius", "circle 1000,1500", 300, 300, kBottomEdge, 0, 20, "circle 1000,1510,160" },
        { "circle shrunk past 30", "circle 1000,1500,200", 400, 400, kRightEdge, -1000, 0, "circle 830,1500,30" },
        // Moving: an anchored x stays, y follows; halves go away from zero.
        { "move numeric", "box 1050,1500,1600,300", 1600, 300, 0, 25, -40, "box 1075,1460,1600,300" },
        { "move anchored", "text c,300,c:[school]", 500, 60, 0, 120, 50, "text c,350,c:[school]" },
        { "move text without y", "text 400,,c:[school]", 500, 60, 0, 30, 50, "text 430,,c:[school]" },
        { "move anchored text without y", "text c,,c:[school]", 500, 60, 0, 30, 50, "text c,,c:[school]" },
        { "move picture without y", "logo c,,400", 400, 400, 0, 30, 50, "logo c,50,400" },
        // A line without arguments ends up with at least x and y.
        { "no arguments", "logo", 256, 256, 0, 10, 20, "logo ,20" },
        { "no arguments resized", "logo", 256, 256, kRightEdge, 10, 0, "logo ,,276" },
        { "text no arguments", "text", 256, 256, 0, 10, 20, "text ," },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(DraggedCommandLine(c.line, c.width, c.height, c.edges, c.dx, c.dy), c.result);
    }
}

TEST(DraggedCommandLine, FollowsTheWholeMovementFromTheStart)
{
    // Every frame starts from the line the drag began with, so going back to where the mouse
    // went down gives the line back and nothing piles up along the way.
    const std::string start = "box 1051,1500,1600,300";
    std::string line;
    for (int step = -7; step <= 7; ++step)
        line = DraggedCommandLine(start, 1600, 300, kRightEdge, step, 0);
    EXPECT_EQ(line, "box 1055,1500,1607,300");   // 1051 + 3.5, away from zero
    EXPECT_EQ(DraggedCommandLine(start, 1600, 300, kRightEdge, 0, 0), start);
    EXPECT_EQ(DraggedCommandLine(start, 1600, 300, 0, 0, 0), start);
}

}
}
