// run-under: with-display
// End-to-end: what the writing screen shows is what prints. The real program shows the
// demonstration pupil's report at 100% (no animation, automatic page breaks, no editing marks);
// its second page, with text, grids and framed boxes, is photographed from the screen, scrolled
// through shot by shot, and set against the same page rendered for paper at the same scale. For
// every box of the printed layout the inked bounding box inside the box's rectangle, and that of
// its text inside its frame, must lie within 2 pixels of each other in the two pictures. The page
// as the screen shows it, as it prints, and a picture of their differences are kept under
// build/test/screenshots/ for a person to look at.

#include "slatewise_run.h"

#include "output/output_job.h"
#include "page/font_library.h"
#include "school/demo_school.h"
#include "writing/icons.h"
#include "writing/report_page.h"

#include <stb/stb_image_write.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

namespace {

using qm::test::CommandChannel;
using qm::test::Picture;

// The grey of the paper's edge on screen.
constexpr int kEdgeGrey = 150;

// A rectangle of whole pixels, x1 and y1 excluded.
struct Rect {
    int x0 = 0;
    int y0 = 0;
    int x1 = 0;
    int y1 = 0;
    bool Empty() const { return x1 <= x0 || y1 <= y0; }
};

std::string Describe(const Rect& r)
{
    return r.Empty() ? std::string("nothing")
                     : "(" + std::to_string(r.x0) + "," + std::to_string(r.y0) + ")-(" + std::to_string(r.x1) + ","
            + std::to_string(r.y1) + ")";
}

// RGB pixels with rows top down, as either picture holds them.
struct Pixels {
    const unsigned char* rgb = nullptr;
    int width = 0;
    int height = 0;

    const unsigned char* At(int x, int y) const { return rgb + (size_t(y) * size_t(width) + size_t(x)) * 3; }
    // Ink: a pixel clearly darker than the white paper in some channel.
    bool Inked(int x, int y) const
    {
        const unsigned char* p = At(x, y);
        return std::min({ p[0], p[1], p[2] }) < 200;
    }
    bool Near(int x, int y, int grey, int by) const
    {
        const unsigned char* p = At(x, y);
        return std::abs(p[0] - grey) <= by && std::abs(p[1] - grey) <= by && std::abs(p[2] - grey) <= by;
    }
};

// The bounding box of the inked pixels of `area` (clipped to the picture), moved by -dx, -dy.
Rect InkedBox(const Pixels& pixels, Rect area, int dx, int dy)
{
    area.x0 = std::max(area.x0, 0);
    area.y0 = std::max(area.y0, 0);
    area.x1 = std::min(area.x1, pixels.width);
    area.y1 = std::min(area.y1, pixels.height);
    Rect ink { area.x1, area.y1, area.x0, area.y0 };
    for (int y = area.y0; y < area.y1; ++y) {
        for (int x = area.x0; x < area.x1; ++x) {
            if (!pixels.Inked(x, y))
                continue;
            ink.x0 = std::min(ink.x0, x);
            ink.y0 = std::min(ink.y0, y);
            ink.x1 = std::max(ink.x1, x + 1);
            ink.y1 = std::max(ink.y1, y + 1);
        }
    }
    if (ink.Empty())
        return Rect {};
    return Rect { ink.x0 - dx, ink.y0 - dy, ink.x1 - dx, ink.y1 - dy };
}

bool WritePng(const std::string& name, int width, int height, const std::vector<unsigned char>& rgb)
{
    const std::filesystem::path folder = std::filesystem::path(QM_BINARY_DIR) / "screenshots";
    std::filesystem::create_directories(folder);
    return stbi_write_png((folder / (name + ".png")).c_str(), width, height, 3, rgb.data(), width * 3) != 0;
}

// The pictures taken at one place of the page view: with the first section chosen and with the
// last (the chosen section is outlined on screen, so each box is measured where it isn't),
// and how far the pages have moved up since the first place, in pixels.
struct Place {
    Picture first;
    Picture second;
    int scroll = 0;
};

Pixels Of(const Picture& picture)
{
    return Pixels { picture.rgb.data(), picture.width, picture.height };
}

// A hash of each row of `picture` between columns x0 and x1.
std::vector<std::uint64_t> RowHashes(const Picture& picture, int x0, int x1)
{
    std::vector<std::uint64_t> hashes(size_t(picture.height));
    for (int y = 0; y < picture.height; ++y) {
        std::uint64_t hash = 1469598103934665603ull;
        for (int x = std::max(0, x0); x < std::min(x1, picture.width); ++x) {
            const auto c = picture.At(x, y);
            hash = (hash ^ std::uint64_t(c[0] << 16 | c[1] << 8 | c[2])) * 1099511628211ull;
        }
        hashes[size_t(y)] = hash;
    }
    return hashes;
}

// How far the rows of the view [top, bottom) moved up from `before` to `after`: the distance
// at which the most rows of `after` are the very rows of `before` that far below, provided that
// nearly every row is, and no pixel of the overlap differs by more than a few levels (the
// software rasteriser's coverage can round a level apart where a shape is drawn at another
// height); -1 for none.
int MovedBy(const Picture& before, const Picture& after, int x0, int x1, int top, int bottom)
{
    const std::vector<std::uint64_t> a = RowHashes(before, x0, x1);
    const std::vector<std::uint64_t> b = RowHashes(after, x0, x1);
    int best = -1;
    int bestCount = -1;
    for (int d = 0; d < (bottom - top) - 40; ++d) {
        int count = 0;
        for (int y = top; y + d < bottom; ++y)
            count += b[size_t(y)] == a[size_t(y + d)];
        if (count > bestCount) {
            bestCount = count;
            best = d;
        }
    }
    if (best < 0 || bestCount * 10 < (bottom - top - best) * 9)
        return -1;
    for (int y = top; y + best < bottom; ++y) {
        for (int x = std::max(0, x0); x < std::min(x1, after.width); ++x) {
            if (before.Distance(x, y + best, after.At(x, y)) > 4)
                return -1;
        }
    }
    return best;
}

class ScreenMatchesPrint : public qm::test::SlatewiseProgramTest {
protected:
    // The program at 100%, nothing drawn over the text, the report panel given most of the
    // window's height.
    void WriteFullPageSettings()
    {
        WriteSettings("theme=1\nlayout_version=3\nwindow_x=0\nwindow_y=0\nwindow_w=1280\nwindow_h=1024\n"
                      "fit_width=false\nreport_zoom=1\nanimations=false\npage_breaks=true\nword_count=false\n"
                      "pronouns=false\nassessment_margin=false\nspelling=false\nquick_replace=false\n"
                      "ruler_h=false\nruler_v=false\n");
        std::filesystem::create_directories(LayoutFile().parent_path());
        std::ofstream(LayoutFile(), std::ios::binary) << "[QmDock][MainDock]\nSplit=X,0.2350\nSplit=Y,0.7600\n"
                                                         "Tabs=0,Pupils\nTabs=0,Banks\nSplit=Y,0.9000\nTabs=0,Report\n"
                                                         "Tabs=0,Section,Statements\n\n";
    }

    // A shot of the window once two shots in a row agree: the program has drawn all it will.
    Picture SteadyShot(qm::test::SlatewiseRun& run, Window window, const std::string& name)
    {
        Picture last = qm::test::Shot(window, name);
        for (int attempt = 0; attempt < 50; ++attempt) {
            qm::test::HoldForFrames(run);
            Picture next = qm::test::Shot(window, name);
            if (next.width == last.width && next.height == last.height && next.rgb == last.rgb)
                return next;
            last = std::move(next);
        }
        ADD_FAILURE() << "the window never held still";
        return last;
    }
};

}

TEST_F(ScreenMatchesPrint, EveryBoxOfAPageInksWhereItPrints)
{
    // 1. The program at 100%, the report panel given most of the window's height.
    WriteFullPageSettings();
    auto run = Start({ "-demo" }, {}, {}, CommandChannel::On);
    const Window window = x.WaitForWindow(qm::test::kDemoSignedInTitle);
    ASSERT_NE(window, 0u) << run->StandardError();
    ASSERT_TRUE(run->WaitForFrames(5)) << run->StandardError();
    const int pupil = int(run->State().GetInt("pupil", -1));
    ASSERT_EQ(pupil, 0);

    // 2. The same page for paper at the screen's scale, and the printed layout's boxes.
    qm::InitIcons(nullptr);
    qm::OutputRequest request;
    request.classData = qm::demo::MakeClassData();
    request.school = qm::demo::MakeSchool();
    request.placeholderPicture = "demo";
    request.surnameFirst = true;
    const float scale = qm::kPixelsPerTenthMm; // 96 dots an inch at 100%
    qm::render::FontLibrary fonts;
    qm::render::Bitmap printed;
    int pageCount = 0;
    ASSERT_TRUE(qm::RenderReportPage(request, pupil, 1, scale, fonts, printed, pageCount));
    const qm::page::Document document = qm::LayOutForPrint(request, pupil, fonts);
    ASSERT_GE(pageCount, 2);
    ASSERT_EQ(int(document.pages.size()), pageCount);
    const qm::page::Page& page = document.pages[1];
    const Pixels paper { printed.pixels.data(), printed.width, printed.height };
    const int pageWidth = int(std::lround(scale * document.width));
    const int pageHeight = int(std::lround(scale * std::max(page.height, document.height)));
    ASSERT_TRUE(WritePng("screen-matches-print-printed", printed.width, printed.height, printed.pixels));

    // 3. Where the view shows the first page: its top edge is the first long grey line, which
    // gives the paper's left and right edges (the edge's darkest column is the paper's first),
    // and down the left edge the paper runs to the view's bottom.
    const int viewX = 800;
    const int awayX = 1100;
    const int awayY = 14; // the toolbar's empty end
    qm::test::MoveTo(*run, window, awayX, awayY);
    ASSERT_EQ(run->Send("section.select section=1").rfind("ok", 0), 0u);
    std::vector<Place> places(1);
    places[0].first = SteadyShot(*run, window, "screen-matches-print-view");
    const Picture start = places[0].first;
    ASSERT_GT(start.width, 0);
    const Pixels startPixels = Of(start);
    // Choosing the section brought its page, the second, into view, with the bottom edge of the
    // first above it: a top edge is a long grey line down whose left end the paper runs on.
    int left = -1, right = -1, top = -1, bottom = -1;
    for (int y = 0; y < start.height && top < 0; ++y) {
        int length = 0;
        for (int xx = 0; xx < start.width; ++xx) {
            length = startPixels.Near(xx, y, kEdgeGrey, 60) ? length + 1 : 0;
            if (length >= pageWidth - 4 && (xx + 1 == start.width || !startPixels.Near(xx + 1, y, kEdgeGrey, 60))) {
                int lineLeft = xx - length + 1;
                if (lineLeft + 1 < start.width && startPixels.At(lineLeft + 1, y + 5)[0] < startPixels.At(lineLeft, y + 5)[0])
                    ++lineLeft;
                int down = y;
                while (down < start.height && startPixels.Near(lineLeft, down, kEdgeGrey, 60))
                    ++down;
                if (down - y <= 300)
                    break; // the bottom edge of the page above
                right = xx;
                left = lineLeft;
                top = y;
                bottom = down;
                break;
            }
        }
    }
    ASSERT_GE(top, 0) << "no page edge in the view";
    EXPECT_NEAR(right - left + 1, pageWidth, 2) << "the page isn't shown at 100%";
    ASSERT_GT(bottom - top, 300) << "the view is too low to measure in";
    ASSERT_LT(bottom - top, pageHeight) << "the first page isn't cut by the view's bottom";
    const int x0 = left - 6, x1 = right + 7; // the paper, its edges and its shadow

    // 4. The pages moved up a few lines at a time with the wheel, the mouse then taken away from
    // them, until the second page's bottom edge is in view; each place's distance from the first
    // is found by matching its rows with the place before. The second page's top edge is a long
    // grey line with the gap between the pages above it; its darkest row is the paper's first.
    auto isTopEdge = [&](const Picture& picture, int y) {
        const Pixels p = Of(picture);
        if (y < 3 || y + 3 >= picture.height)
            return false;
        for (int xx = left + 2; xx < right - 2; xx += 7)
            if (!p.Near(xx, y, kEdgeGrey, 60))
                return false;
        return !p.Inked(left + 3, y + 3) && !p.Near(left + 3, y - 3, 255, 8);
    };
    // The paper's corner is found from its shadow, a rectangle of whole pixels 3 pixels below
    // and right of it: the first row and column it takes are those whose middles it covers, so
    // the paper lies within half a pixel of where they say.
    const int backdrop = startPixels.At(right + 2, top - 5)[0];
    ASSERT_TRUE(startPixels.Near(right + 2, top - 5, backdrop, 0));
    int secondTop = -1; // the second page's top, in the first place's rows
    for (int step = 0; step < 40; ++step) {
        Place& here = places.back();
        // The boxes beside the first section are whole in the first place, so only there is a
        // picture without its outline needed: the next section, in view below it, is chosen
        // (a section in view is chosen without the view moving), then the first again.
        if (here.second.width == 0 && places.size() == 1) {
            ASSERT_EQ(run->Send("section.select section=2").rfind("ok", 0), 0u);
            here.second = SteadyShot(*run, window, "screen-matches-print-view");
            ASSERT_EQ(run->Send("section.select section=1").rfind("ok", 0), 0u);
        } else if (here.second.width == 0) {
            here.second = here.first;
        }
        for (int y = top; y < bottom && secondTop < 0; ++y) {
            if (isTopEdge(here.first, y)) {
                // The page's shadow starts 3 pixels below the paper's top, beside its right edge.
                const Pixels p = Of(here.first);
                for (int row = y - 6; row < y + 10 && secondTop < 0; ++row)
                    if (!p.Near(right + 2, row, backdrop, 10))
                        secondTop = row - 3 + here.scroll;
                ASSERT_GE(secondTop, 0) << "the second page has no shadow";
            }
        }
        if (secondTop >= 0 && secondTop + pageHeight + 5 <= here.scroll + bottom)
            break;
        qm::test::MoveTo(*run, window, viewX, (top + bottom) / 2);
        for (int notch = 0; notch < 3; ++notch)
            qm::test::RunTool({ "xdotool", "click", "5" });
        qm::test::HoldForFrames(*run);
        qm::test::MoveTo(*run, window, awayX, awayY);
        Place next;
        next.first = SteadyShot(*run, window, "screen-matches-print-view");
        const int moved = MovedBy(here.first, next.first, x0, x1, top, bottom);
        ASSERT_GE(moved, 0) << "the view's rows didn't move as a whole";
        if (moved == 0)
            continue; // the wheel's clicks came to nothing: again
        next.scroll = here.scroll + moved;
        places.push_back(std::move(next));
    }
    ASSERT_GE(secondTop, 0) << "the second page never came into view";
    ASSERT_LE(secondTop + pageHeight + 5, places.back().scroll + bottom)
        << "the second page's end never came into view";
    int paperLeft = -1;
    {
        const Pixels last = Of(places.back().first);
        const int row = secondTop + pageHeight + 1 - places.back().scroll;
        for (int column = left - 6; column < left + 12 && paperLeft < 0; ++column)
            if (!last.Near(column, row, backdrop, 10))
                paperLeft = column - 3;
    }
    ASSERT_GE(paperLeft, 0) << "the second page has no shadow below it";
    EXPECT_NEAR(paperLeft, left, 1);

    // 5. Every box of the page measured in the first place that shows it whole, in the picture
    // where the chosen section's outline (2 pixels beyond its box) isn't beside it: the ink of
    // the box's rectangle, and that of its text between its frame's sides (less the rows that
    // the strokes of the boxes above and below may reach). The paper's edge is the view's own,
    // so 2 pixels along it are left out.
    auto besideFirstSection = [&](const qm::page::Box& box) {
        for (std::int32_t other : page.boxes) {
            const qm::page::Box& near = document.boxes[size_t(other)];
            if (near.section == 0 && !near.skipped && scale * near.y < scale * (box.y + box.height) + 4
                && scale * (near.y + near.height) + 4 > scale * box.y)
                return true;
        }
        return false;
    };
    auto onPage = [&](Rect area) {
        area.x0 = std::max(area.x0, 2);
        area.x1 = std::min(area.x1, pageWidth - 2);
        area.y0 = std::max(area.y0, 2);
        area.y1 = std::min(area.y1, pageHeight - 2);
        return area;
    };
    int measured = 0;
    for (std::int32_t index : page.boxes) {
        const qm::page::Box& box = document.boxes[size_t(index)];
        if (box.skipped || !(box.height > 0))
            continue;
        const int rowTop = int(std::floor(scale * box.y));
        const int rowEnd = int(std::ceil(scale * (box.y + box.height)));
        const struct {
            const char* what;
            Rect area;
        } areas[] = {
            { "box", onPage(Rect { int(std::floor(scale * box.left)) - 3, rowTop, int(std::ceil(scale * box.right)) + 3,
                         rowEnd }) },
            { "text", onPage(Rect { int(std::floor(scale * box.textLeft)) - 1, rowTop + 2,
                          int(std::ceil(scale * box.textRight)) + 1, rowEnd - 2 }) },
        };
        const Place* where = nullptr;
        for (const Place& place : places) {
            const int dy = secondTop - place.scroll;
            if (rowTop + dy - 1 >= top && rowEnd + dy + 1 <= bottom) {
                where = &place;
                break;
            }
        }
        const std::string name = "box " + std::to_string(index) + " (kind " + std::to_string(box.kind) + ", section "
            + std::to_string(box.section) + ")";
        if (!where) {
            ADD_FAILURE() << name << " was never whole in the view";
            continue;
        }
        const Picture& shot = besideFirstSection(box) ? where->second : where->first;
        const int dy = secondTop - where->scroll;
        for (const auto& [what, area] : areas) {
            if (area.Empty())
                continue;
            const Rect shown { area.x0 + paperLeft, area.y0 + dy, area.x1 + paperLeft, area.y1 + dy };
            const Rect onScreen = InkedBox(Of(shot), shown, paperLeft, dy);
            const Rect onPaper = InkedBox(paper, area, 0, 0);
            const bool same = onScreen.Empty() == onPaper.Empty()
                && (onScreen.Empty()
                    || (std::abs(onScreen.x0 - onPaper.x0) <= 2 && std::abs(onScreen.y0 - onPaper.y0) <= 2
                        && std::abs(onScreen.x1 - onPaper.x1) <= 2 && std::abs(onScreen.y1 - onPaper.y1) <= 2));
            std::printf("%s, %s: on screen %s, on paper %s\n", name.c_str(), what, Describe(onScreen).c_str(),
                Describe(onPaper).c_str());
            EXPECT_TRUE(same) << name << ", " << what << ": on screen " << Describe(onScreen) << ", on paper "
                              << Describe(onPaper);
        }
        ++measured;
    }
    EXPECT_GE(measured, 20);

    // 6. The page as the screen showed it, pieced together from the places (with the first
    // section chosen), and where the two pictures' ink differs: red on paper only, blue on
    // screen only, black in both.
    std::vector<unsigned char> screen(size_t(pageWidth) * size_t(pageHeight) * 3, 128);
    std::vector<unsigned char> difference(screen.size(), 255);
    for (int y = 0; y < pageHeight; ++y) {
        for (const Place& place : places) {
            const int sy = y + secondTop - place.scroll;
            if (sy < top || sy >= bottom)
                continue;
            const Pixels shown = Of(place.first);
            for (int xx = 0; xx < pageWidth; ++xx) {
                const size_t at = (size_t(y) * size_t(pageWidth) + size_t(xx)) * 3;
                std::copy_n(shown.At(xx + paperLeft, sy), 3, screen.begin() + at);
                const bool inkedScreen = shown.Inked(xx + paperLeft, sy);
                const bool inkedPaper = xx < paper.width && y < paper.height && paper.Inked(xx, y);
                if (inkedScreen && inkedPaper)
                    difference[at] = difference[at + 1] = difference[at + 2] = 0;
                else if (inkedPaper)
                    difference[at + 1] = difference[at + 2] = 0;
                else if (inkedScreen)
                    difference[at] = difference[at + 1] = 0;
            }
            break;
        }
    }
    EXPECT_TRUE(WritePng("screen-matches-print-screen", pageWidth, pageHeight, screen));
    EXPECT_TRUE(WritePng("screen-matches-print-difference", pageWidth, pageHeight, difference));
    EXPECT_EQ(Close(*run), 0) << run->StandardError();
}

// A class's names and texts in Greek, Cyrillic and Latin Extended, pasted into a section, show on
// screen as they print: every word of them inks the same box on the screen as on paper, within 2
// pixels, where a character the screen's fonts lack would show as the replacement mark.
TEST_F(ScreenMatchesPrint, EveryWordInEveryScriptInksWhereItPrints)
{
    WriteFullPageSettings();
    auto run = Start({ "-demo" }, {}, {}, CommandChannel::On);
    const Window window = x.WaitForWindow(qm::test::kDemoSignedInTitle);
    ASSERT_NE(window, 0u) << run->StandardError();
    ASSERT_TRUE(run->WaitForFrames(5)) << run->StandardError();
    qm::test::RunTool({ "xdotool", "windowfocus", "--sync", std::to_string(window) });
    const int pupil = int(run->State().GetInt("pupil", -1));
    ASSERT_EQ(pupil, 0);

    // The words go onto the display's clipboard from outside, as copied from a pupil list, and are
    // pasted at the end of the first section.
    const std::vector<std::string> words = {
        "\xCE\x91\xCE\xBB\xCE\xAD\xCE\xBE\xCE\xB7\xCF\x82",                 // Αλέξης
        "\xD0\x94\xD0\xBC\xD0\xB8\xD1\x82\xD1\x80\xD0\xB8\xD0\xB9",         // Дмитрий
        "\xCE\x95\xCE\xBB\xCE\xAD\xCE\xBD\xCE\xB7",                         // Ελένη
        "\xD0\x9E\xD0\xBB\xD1\x8C\xD0\xB3\xD0\xB0",                         // Ольга
        "Zo\xC3\xAB",                                                       // Zoë
        "\xC5\x81ukasz",                                                    // Łukasz
        "\xC8\x98tefan",                                                    // Ștefan
        "\xC5\xBD\xC3\xA1\xC4\x8D" "ek",                                   // Žáček
        "\xE2\x80\x9Cwell",                                                 // “well
        "done\xE2\x80\x9D",                                                 // done”
    };
    std::string pasted;
    for (const std::string& word : words)
        pasted += " " + word;
    const std::filesystem::path clip = home.Root() / "names.txt";
    std::ofstream(clip, std::ios::binary) << pasted;
    ASSERT_EQ(qm::test::RunTool({ "sh", "-c", "xclip -selection clipboard < '" + clip.string() + "' >/dev/null 2>&1" })
                  .exitCode,
        0);
    // A click on the page gives the report window the keys; then the mouse rests on the
    // toolbar's empty end, away from the page.
    qm::test::Click(*run, window, 760, 420);
    qm::test::MoveTo(*run, window, 1100, 14);
    ASSERT_EQ(run->Send("@edit 1"), "ok");
    qm::test::HoldForFrames(*run);
    qm::test::Key(*run, "ctrl+v");
    qm::test::Key(*run, "Escape");
    const std::string text = qm::test::TextOf(*run, 0);
    ASSERT_NE(text.find(pasted), std::string::npos) << "the section holds: " << text;
    // The chosen section is outlined on screen: the next one, in view below it, is chosen.
    ASSERT_EQ(run->Send("section.select section=2").rfind("ok", 0), 0u);
    const Picture shot = SteadyShot(*run, window, "screen-matches-print-scripts");
    ASSERT_GT(shot.width, 0);
    const Pixels screen = Of(shot);

    // The same report for paper at the screen's scale, with the section as the program holds it.
    qm::InitIcons(nullptr);
    qm::OutputRequest request;
    request.classData = qm::demo::MakeClassData();
    request.classData.reports[size_t(pupil)].sections[0].text = text;
    request.school = qm::demo::MakeSchool();
    request.placeholderPicture = "demo";
    request.surnameFirst = true;
    const float scale = qm::kPixelsPerTenthMm;
    qm::render::FontLibrary fonts;
    const qm::page::Document document = qm::LayOutForPrint(request, pupil, fonts);
    // The page and the pieces of the pasted words (the section's last words, so its last page).
    int pageIndex = -1;
    std::vector<const qm::page::Piece*> pieces;
    for (const qm::page::Page& page : document.pages) {
        std::vector<const qm::page::Piece*> here;
        for (const qm::page::Piece& piece : page.pieces) {
            if (piece.kind != qm::page::kTextPiece || piece.box < 0 || document.boxes[size_t(piece.box)].section != 0)
                continue;
            for (const std::string& word : words)
                if (piece.text.find(word) != std::string::npos)
                    here.push_back(&piece);
        }
        if (!here.empty()) {
            pageIndex = page.number;
            pieces = std::move(here);
        }
    }
    ASSERT_GE(pageIndex, 0) << "the pasted words weren't laid out";
    ASSERT_GE(pieces.size(), words.size() / 2);
    qm::render::Bitmap printed;
    int pageCount = 0;
    ASSERT_TRUE(qm::RenderReportPage(request, pupil, pageIndex, scale, fonts, printed, pageCount));
    const Pixels paper { printed.pixels.data(), printed.width, printed.height };
    ASSERT_TRUE(WritePng("screen-matches-print-scripts-printed", printed.width, printed.height, printed.pixels));

    // Where the page stands on screen: a page's top or bottom edge is a long grey line as wide as
    // the paper, whose left end is the paper's first column; its rows are those at which the band
    // of the pasted words' lines inks most as on paper.
    const int pageWidth = int(std::lround(scale * document.width));
    int paperLeft = -1;
    for (int y = 0; y < shot.height && paperLeft < 0; ++y) {
        int length = 0;
        for (int column = 0; column < shot.width && paperLeft < 0; ++column) {
            length = screen.Near(column, y, kEdgeGrey, 60) ? length + 1 : 0;
            if (std::abs(length - pageWidth) <= 4
                && (column + 1 == shot.width || !screen.Near(column + 1, y, kEdgeGrey, 60)))
                paperLeft = column - length + 1;
        }
    }
    ASSERT_GE(paperLeft, 0) << "no page edge in the view";
    Rect band { printed.width, printed.height, 0, 0 };
    for (const qm::page::Piece* piece : pieces) {
        band.x0 = std::min(band.x0, int(std::floor(scale * piece->x)));
        band.y0 = std::min(band.y0, int(std::floor(scale * piece->y)));
        band.x1 = std::max(band.x1, int(std::ceil(scale * (piece->x + piece->a))));
        band.y1 = std::max(band.y1, int(std::ceil(scale * (piece->y + piece->b))));
    }
    int bestDx = 0, bestDy = 0;
    long bestScore = std::numeric_limits<long>::min();
    for (int dx = paperLeft - 2; dx <= paperLeft + 2; ++dx) {
        for (int dy = -band.y0; dy + band.y1 <= shot.height; ++dy) {
            if (band.x1 + dx > shot.width || band.x0 + dx < 0)
                continue;
            long score = 0;
            for (int y = band.y0; y < band.y1; ++y)
                for (int xx = band.x0; xx < band.x1; ++xx)
                    score += paper.Inked(xx, y) == screen.Inked(xx + dx, y + dy)
                        ? paper.Inked(xx, y)
                        : -1;
            if (score > bestScore) {
                bestScore = score;
                bestDx = dx;
                bestDy = dy;
            }
        }
    }
    ASSERT_GT(bestScore, 0) << "the pasted words aren't in the view";

    // Every word's ink, on screen and on paper. A piece that starts with a blank starts 3 pixels
    // in, past the last pixels of the word before it, which either rasteriser may reach.
    for (const qm::page::Piece* piece : pieces) {
        const int lead = piece->text.starts_with(' ') ? 3 : 0;
        const Rect area { int(std::floor(scale * piece->x)) + lead, int(std::floor(scale * piece->y)),
            int(std::ceil(scale * (piece->x + piece->a))), int(std::ceil(scale * (piece->y + piece->b))) };
        const Rect onPaper = InkedBox(paper, area, 0, 0);
        const Rect onScreen = InkedBox(
            screen, Rect { area.x0 + bestDx, area.y0 + bestDy, area.x1 + bestDx, area.y1 + bestDy }, bestDx, bestDy);
        const bool same = !onPaper.Empty() && !onScreen.Empty() && std::abs(onScreen.x0 - onPaper.x0) <= 2
            && std::abs(onScreen.y0 - onPaper.y0) <= 2 && std::abs(onScreen.x1 - onPaper.x1) <= 2
            && std::abs(onScreen.y1 - onPaper.y1) <= 2;
        std::printf("\"%s\": on screen %s, on paper %s\n", piece->text.c_str(), Describe(onScreen).c_str(),
            Describe(onPaper).c_str());
        EXPECT_TRUE(same) << "\"" << piece->text << "\": on screen " << Describe(onScreen) << ", on paper "
                          << Describe(onPaper);
    }
    EXPECT_EQ(Close(*run), 0) << run->StandardError();
}
