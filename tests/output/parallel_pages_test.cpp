// Reports laid out and drawn on several threads at once, each thread with its own font
// library, as the output job does on its worker while the writing screen lays out on the UI
// thread: every thread's documents and page bitmaps are the same as one thread's alone. Run in
// the ThreadSanitizer build (QM_TSAN) it also shows that nothing is shared behind the scenes.
#include "output/render_page.h"

#include "page/font_library.h"
#include "support/demo_reports.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

namespace {

// What a thread made of one pupil's report: each page's pieces as text and its bitmap.
struct Made {
    std::vector<std::string> pieces;
    std::vector<std::vector<uint8_t>> bitmaps;
};

std::string PiecesText(const qm::page::Page& page)
{
    std::string text;
    for (const qm::page::Piece& piece : page.pieces) {
        text += std::to_string(piece.kind) + " " + std::to_string(piece.box) + " " + std::to_string(piece.x) + " "
            + std::to_string(piece.y) + " " + std::to_string(piece.a) + " " + std::to_string(piece.b) + " "
            + std::to_string(piece.colour) + " " + std::to_string(piece.font) + " " + std::to_string(piece.scale) + " "
            + piece.text + "\n";
    }
    return text;
}

Made LayOutAndDraw(const qm::test::DemoReports& demo, int pupil, qm::render::FontLibrary& fonts)
{
    Made made;
    qm::page::Document document = qm::page::LayOut(demo.InputFor(pupil), fonts);
    for (const qm::page::Page& page : document.pages) {
        made.pieces.push_back(PiecesText(page));
        qm::render::Bitmap bitmap;
        qm::render::RenderPage(document, page, 0.05f, fonts, nullptr, bitmap);
        made.bitmaps.push_back(std::move(bitmap.pixels));
    }
    return made;
}

TEST(ParallelPages, ThreadsWithTheirOwnFontsLayOutAndDrawAlike)
{
    const qm::test::DemoReports demo;
    const int pupils = std::min(demo.Count(), 6);
    std::vector<Made> alone;
    {
        qm::render::FontLibrary fonts;
        for (int pupil = 0; pupil < pupils; ++pupil)
            alone.push_back(LayOutAndDraw(demo, pupil, fonts));
    }
    ASSERT_FALSE(alone.empty());
    ASSERT_FALSE(alone[0].bitmaps.empty());

    constexpr int kThreads = 4;
    std::vector<std::vector<Made>> together(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&demo, &together, t, pupils] {
            qm::render::FontLibrary fonts;
            together[t].resize(pupils);
            // Each thread starts at another pupil, so that different reports overlap in time.
            for (int k = 0; k < pupils; ++k) {
                int pupil = (k + t) % pupils;
                together[t][pupil] = LayOutAndDraw(demo, pupil, fonts);
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    for (int t = 0; t < kThreads; ++t) {
        for (int pupil = 0; pupil < pupils; ++pupil) {
            EXPECT_EQ(together[t][pupil].pieces, alone[pupil].pieces) << "thread " << t << ", pupil " << pupil;
            EXPECT_TRUE(together[t][pupil].bitmaps == alone[pupil].bitmaps) << "thread " << t << ", pupil " << pupil;
        }
    }
}

}
