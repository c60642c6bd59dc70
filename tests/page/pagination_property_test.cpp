// Properties of laid-out reports over many random reports: random numbers of pages, report
// boxes of random heights and text lengths, text sizes, column sets and margins. Every layout
// ends; no word of a section is lost or shown twice across its boxes and pages; no page is
// blank; no piece lies outside its page; and a box that fitted stays where it was when a later
// section grows. Boxes marked as running over their page are left out of the checks that
// their overflow breaks. The seed is printed; QM_TEST_SEED repeats a run.
#include "page/page_layout.h"

#include "support/fixed_metrics.h"
#include "support/temp_home.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

namespace {

using namespace qm::page;
using qm::test::FixedMetrics;

struct RandomReport {
    Style style;
    std::vector<Part> parts;
    std::vector<qm::Section> sections;
    std::string description; // what was drawn, for a failure's message

    Input MakeInput(bool autoPageBreaks) const
    {
        Input input;
        input.style = &style;
        input.parts = &parts;
        input.sections = &sections;
        input.onScreen = false;
        input.autoPageBreaks = autoPageBreaks;
        return input;
    }
};

class Draw {
public:
    explicit Draw(unsigned long long seed)
        : engine(seed)
    {
    }

    int Between(int low, int high) { return std::uniform_int_distribution<int>(low, high)(engine); }
    bool Chance(int percent) { return Between(1, 100) <= percent; }

    // Words made of letters only, each different from the others of its section, so that a
    // lost or doubled word can be told apart.
    std::string Words(int count, int section)
    {
        std::string text;
        for (int i = 0; i < count; ++i) {
            if (i > 0)
                text += ' ';
            int length = Between(1, 9);
            text += static_cast<char>('a' + section % 26);
            for (int k = 0; k < length; ++k)
                text += static_cast<char>('a' + Between(0, 25));
            int tag = i;
            do {
                text += static_cast<char>('a' + tag % 26);
                tag /= 26;
            } while (tag > 0);
        }
        return text;
    }

    // Now and then a raw block among the words, at a blank between two of them or at either
    // end, starting a line (a block keeps to the room left on its first line, so one that
    // starts near the right edge is narrower than its words): short words, on lines of their
    // own or several to a line, and at times far taller than a page.
    std::string WithRawBlock(std::string text, int section, std::ostream& what)
    {
        if (!Chance(25))
            return text;
        static const char* const tags[] = { "[raw]", "[raw,c]", "[raw,r]" };
        const char* tag = tags[Between(0, 2)];
        int count = Between(1, Chance(25) ? 600 : 40);
        std::string block = tag;
        for (int i = 0; i < count; ++i) {
            if (i > 0)
                block += Chance(60) ? '\n' : ' ';
            block += static_cast<char>('a' + section % 26);
            block += 'z';
            int mark = i;
            do {
                block += static_cast<char>('a' + mark % 26);
                mark /= 26;
            } while (mark > 0);
        }
        block += "[/raw]";
        std::vector<size_t> places = { 0, text.size() };
        for (size_t i = 0; i < text.size(); ++i) {
            if (text[i] == ' ')
                places.push_back(i);
        }
        size_t at = places[static_cast<size_t>(Between(0, static_cast<int>(places.size()) - 1))];
        text.insert(at, (at == 0 ? "" : "\n") + block + " ");
        what << " with a " << tag << " block of " << count << " words at " << at << ";";
        return text;
    }

    std::mt19937_64 engine;
};

Part PartOf(std::int32_t kind, std::string text = {})
{
    Part part;
    part.kind = kind;
    part.text = std::move(text);
    return part;
}

RandomReport MakeReport(Draw& draw)
{
    RandomReport report;
    std::ostringstream what;
    // Headers and footers sit 5 mm outside the margins, so margins below 15 mm would put their
    // own line past the paper's edge.
    report.style.top = draw.Between(150, 400);
    report.style.bottom = draw.Between(150, 400);
    report.style.left = draw.Between(50, 300);
    report.style.right = draw.Between(50, 300);
    report.style.subbreaks = draw.Chance(70);
    what << "margins " << report.style.top << "/" << report.style.bottom << "/" << report.style.left << "/"
         << report.style.right << (report.style.subbreaks ? " subbreaks" : "") << ";";
    int pages = draw.Between(1, 4);
    for (int page = 0; page < pages; ++page) {
        report.parts.push_back(PartOf(kPageHeaderPart));
        int items = draw.Between(1, 5);
        for (int item = 0; item < items; ++item) {
            bool columns = draw.Chance(25);
            int columnCount = columns ? draw.Between(2, 3) : 1;
            if (columns) {
                Part set = PartOf(kColumnsPart, columnCount == 2 ? "50,50" : "30,40,30");
                set.size = draw.Between(0, 50);
                report.parts.push_back(set);
            }
            for (int column = 0; column < columnCount; ++column) {
                if (column > 0)
                    report.parts.push_back(PartOf(kNextColumnPart));
                if (draw.Chance(30))
                    report.parts.push_back(PartOf(kTitlePart, "Subject " + std::to_string(report.sections.size())));
                Part box = PartOf(kReportPart);
                box.frame = draw.Between(0, 2);
                int heightKind = draw.Between(0, 3);
                if (heightKind == 1)
                    box.minHeight = draw.Between(50, 1500);
                else if (heightKind == 2)
                    box.minHeight = -draw.Between(1, 20);
                else if (heightKind == 3)
                    box.maxHeight = draw.Between(200, 2000);
                report.parts.push_back(box);
                qm::Section section;
                int words = draw.Chance(15) ? 0 : draw.Between(1, draw.Chance(20) ? 900 : 150);
                int index = static_cast<int>(report.sections.size());
                section.text = draw.Words(words, index);
                section.scaler = std::to_string(draw.Chance(60) ? 0 : draw.Between(-120, 120));
                what << " report " << report.sections.size() << ": " << words << " words, size " << section.scaler
                     << ", height " << box.minHeight << "/" << box.maxHeight << (columns ? " in columns" : "") << ";";
                section.text = draw.WithRawBlock(std::move(section.text), index, what);
                report.sections.push_back(std::move(section));
            }
            if (columns)
                report.parts.push_back(PartOf(kEndColumnsPart));
        }
        report.parts.push_back(PartOf(kPageFooterPart, draw.Chance(50) ? "[pageno]" : ""));
        if (page + 1 < pages)
            report.parts.push_back(PartOf(kPageGapPart));
    }
    report.description = what.str();
    return report;
}

// The words of a section's text: its raw tags stand between words.
std::string WithoutTags(std::string text)
{
    for (std::string_view tag : { "[raw]", "[raw,c]", "[raw,r]", "[/raw]" }) {
        for (size_t at = text.find(tag); at != std::string::npos; at = text.find(tag, at))
            text.replace(at, tag.size(), " ");
    }
    return text;
}

bool RunsOver(const Box& box)
{
    return box.overflowY >= 0 || box.cut;
}

constexpr int kReports = 150;

struct Pagination : ::testing::TestWithParam<bool> {
    unsigned long long seed = qm::test::TestSeed();
};

// The words of a section, each with the boxes (and pages) that show it. A word wider than its
// line is shown in parts, each part's source range going on where the one before ended: the
// parts are put together again.
std::map<std::string, int> ShownWords(const Document& document, int section, bool& anyRunsOver)
{
    std::vector<std::string> words;
    anyRunsOver = false;
    std::uint64_t partEnd = 0;
    bool partOpen = false;
    for (const Box& box : document.boxes) {
        if (box.section != section || (box.kind != kReportPart && box.kind != kContinuationPart))
            continue;
        anyRunsOver = anyRunsOver || RunsOver(box);
        for (const Span& span : box.spans) {
            bool word = !span.filler && !span.lineBreak && !span.text.empty();
            if (word && partOpen && !span.atomic && span.sourceStart == partEnd && span.text[0] != ' ') {
                words.back() += span.text;
                partEnd = span.sourceEnd;
                continue;
            }
            partOpen = false;
            if (!word)
                continue;
            std::istringstream split(span.text);
            std::string one;
            while (split >> one)
                words.push_back(one);
            partOpen = !span.atomic && span.text.back() != ' ';
            partEnd = span.sourceEnd;
        }
    }
    std::map<std::string, int> shown;
    for (const std::string& word : words)
        ++shown[word];
    return shown;
}

TEST_P(Pagination, NoWordOfASectionIsLostOrShownTwice)
{
    Draw draw(seed);
    for (int n = 0; n < kReports; ++n) {
        RandomReport report = MakeReport(draw);
        FixedMetrics metrics;
        Document document = LayOut(report.MakeInput(GetParam()), metrics);
        for (size_t s = 0; s < report.sections.size(); ++s) {
            bool runsOver = false;
            std::map<std::string, int> shown = ShownWords(document, static_cast<int>(s), runsOver);
            if (runsOver)
                continue;
            std::map<std::string, int> written;
            std::istringstream words(WithoutTags(report.sections[s].text));
            std::string word;
            while (words >> word)
                ++written[word];
            ASSERT_EQ(shown, written) << "report " << n << ", section " << s << ": " << report.description;
        }
    }
}

TEST_P(Pagination, SourceRangesOfASectionNeverOverlap)
{
    Draw draw(seed);
    for (int n = 0; n < kReports; ++n) {
        RandomReport report = MakeReport(draw);
        FixedMetrics metrics;
        Document document = LayOut(report.MakeInput(GetParam()), metrics);
        std::map<int, std::vector<std::pair<std::uint64_t, std::uint64_t>>> ranges;
        // The spans of one tag (a raw block's words, on one page or several) share its range.
        std::set<std::tuple<int, std::uint64_t, std::uint64_t>> tags;
        for (const Box& box : document.boxes) {
            if (box.section < 0)
                continue;
            for (const Span& span : box.spans) {
                if (span.atomic && !tags.emplace(box.section, span.sourceStart, span.sourceEnd).second)
                    continue;
                if (span.sourceEnd > span.sourceStart)
                    ranges[box.section].emplace_back(span.sourceStart, span.sourceEnd);
            }
        }
        for (auto& [section, list] : ranges) {
            std::sort(list.begin(), list.end());
            const std::string& text = report.sections[static_cast<size_t>(section)].text;
            for (size_t i = 0; i < list.size(); ++i) {
                ASSERT_LE(list[i].second, text.size()) << "report " << n << ", section " << section;
                if (i > 0) {
                    ASSERT_LE(list[i - 1].second, list[i].first)
                        << "report " << n << ", section " << section << ": " << report.description;
                }
            }
        }
    }
}

TEST_P(Pagination, NoPageIsBlank)
{
    Draw draw(seed);
    for (int n = 0; n < kReports; ++n) {
        RandomReport report = MakeReport(draw);
        FixedMetrics metrics;
        Document document = LayOut(report.MakeInput(GetParam()), metrics);
        ASSERT_FALSE(document.pages.empty()) << "report " << n;
        for (const Page& page : document.pages) {
            // A page holds some box of the layout's content, not only its header and footer.
            bool content = false;
            std::string kinds;
            for (std::int32_t index : page.boxes) {
                const Box& box = document.boxes[static_cast<size_t>(index)];
                kinds += " " + std::to_string(box.kind) + (box.skipped ? "s" : "") + (box.automatic ? "a" : "") + "@"
                    + std::to_string(static_cast<int>(box.y)) + "+" + std::to_string(static_cast<int>(box.height));
                content = content
                    || (!box.skipped && box.kind != kPageHeaderPart && box.kind != kPageFooterPart
                        && box.kind != kPageGapPart);
            }
            ASSERT_TRUE(content) << "report " << n << ", page " << page.number << " of " << document.pages.size()
                                 << " (boxes of kind, s skipped, a automatic, @ top + height:" << kinds
                                 << "): " << report.description;
        }
    }
}

TEST_P(Pagination, NoPieceLiesOutsideItsPage)
{
    Draw draw(seed);
    const float slack = 1; // a tenth of a millimetre of rounding and outline
    for (int n = 0; n < kReports; ++n) {
        RandomReport report = MakeReport(draw);
        FixedMetrics metrics;
        Document document = LayOut(report.MakeInput(GetParam()), metrics);
        for (const Page& page : document.pages) {
            // A box that runs over pushes what follows it on its page (the footer) off as well.
            bool pageRunsOver = false;
            for (std::int32_t index : page.boxes)
                pageRunsOver = pageRunsOver || RunsOver(document.boxes[static_cast<size_t>(index)]);
            if (pageRunsOver)
                continue;
            for (const Piece& piece : page.pieces) {
                float x0 = piece.x;
                float y0 = piece.y;
                float x1 = piece.x + piece.a;
                float y1 = piece.y + piece.b;
                if (piece.kind == kCirclePiece) {
                    x0 = piece.x - piece.a;
                    x1 = piece.x + piece.a;
                    y0 = piece.y - piece.a;
                    y1 = piece.y + piece.a;
                } else if (piece.kind == kLinePiece) {
                    x0 = std::min(piece.x, piece.a);
                    x1 = std::max(piece.x, piece.a);
                    y0 = std::min(piece.y, piece.b);
                    y1 = std::max(piece.y, piece.b);
                }
                float half = piece.kind == kTextPiece || piece.kind == kPicturePiece ? 0 : piece.thickness / 2;
                ASSERT_TRUE(x0 - half >= -slack && y0 - half >= -slack && x1 + half <= document.width + slack
                            && y1 + half <= document.height + slack)
                    << "report " << n << ", page " << page.number << ", piece of kind " << int(piece.kind) << " '"
                    << piece.text << "' at " << x0 << "," << y0 << " to " << x1 << "," << y1 << " of box "
                    << piece.box << ": " << report.description;
            }
        }
    }
}

TEST_P(Pagination, ABoxThatFittedStaysPutWhenALaterSectionGrows)
{
    Draw draw(seed);
    for (int n = 0; n < kReports; ++n) {
        RandomReport report = MakeReport(draw);
        FixedMetrics metrics;
        Document before = LayOut(report.MakeInput(GetParam()), metrics);
        // Grow the last section a lot.
        size_t last = report.sections.size() - 1;
        report.sections[last].text += " " + draw.Words(draw.Between(50, 600), static_cast<int>(last) + 1);
        Document after = LayOut(report.MakeInput(GetParam()), metrics);
        // The part that shows the last section, and the column set it may stand in.
        int grown = -1;
        for (const Box& box : before.boxes) {
            if (box.kind == kReportPart && box.section == static_cast<int>(last))
                grown = box.part;
        }
        ASSERT_GE(grown, 0);
        // A column set moves whole, and a subject that no longer fits moves whole from its
        // title on; what came before them stays.
        auto kindAt = [&](int p) { return report.parts[static_cast<size_t>(p)].kind; };
        int firstMoved = grown;
        for (int p = grown - 1; p >= 0 && kindAt(p) != kPageHeaderPart && kindAt(p) != kEndColumnsPart; --p) {
            if (kindAt(p) == kColumnsPart) {
                firstMoved = p;
                break;
            }
        }
        for (int p = firstMoved; p >= 0 && kindAt(p) != kPageHeaderPart; --p) {
            if (kindAt(p) == kTitlePart || kindAt(p) == kSubjectStartPart) {
                firstMoved = p;
                break;
            }
        }
        std::map<int, const Box*> placed;
        for (const Box& box : after.boxes) {
            if (box.part >= 0 && !box.automatic)
                placed.emplace(box.part, &box);
        }
        for (const Box& box : before.boxes) {
            if (box.part < 0 || box.part >= firstMoved || box.automatic || RunsOver(box)
                || box.kind == kPageFooterPart)
                continue;
            auto found = placed.find(box.part);
            ASSERT_NE(found, placed.end()) << "report " << n << ", part " << box.part;
            ASSERT_EQ(found->second->page, box.page) << "report " << n << ", part " << box.part << ": " << report.description;
            ASSERT_EQ(found->second->y, box.y) << "report " << n << ", part " << box.part << ": " << report.description;
        }
    }
}

// True once layout makes automatic page breaks: a report far taller than a page is carried on
// in boxes of its own.
bool BreaksPages()
{
    Style style;
    std::vector<Part> parts = { PartOf(kPageHeaderPart), PartOf(kReportPart), PartOf(kPageFooterPart) };
    std::vector<qm::Section> sections(1);
    Draw draw(1);
    sections[0].text = draw.Words(4000, 0);
    Input input;
    input.style = &style;
    input.parts = &parts;
    input.sections = &sections;
    input.onScreen = false;
    input.autoPageBreaks = true;
    FixedMetrics metrics;
    Document document = LayOut(input, metrics);
    return std::any_of(document.boxes.begin(), document.boxes.end(), [](const Box& box) { return box.automatic; });
}

// With automatic breaks, reports that may go on over the page never run over it: a report
// that doesn't fit is carried on, on as many pages as it needs.
TEST(PaginationBreaks, ReportsThatMayGoOnOverThePageNeverRunOver)
{
    if (!BreaksPages())
        GTEST_SKIP() << "layout doesn't make automatic page breaks yet";
    Draw draw(qm::test::TestSeed());
    for (int n = 0; n < kReports; ++n) {
        RandomReport report;
        report.style.subbreaks = true;
        report.parts.push_back(PartOf(kPageHeaderPart));
        std::ostringstream what;
        int boxes = draw.Between(1, 8);
        for (int i = 0; i < boxes; ++i) {
            // Each report is a subject of its own, so that there is always a place to break.
            report.parts.push_back(PartOf(kTitlePart, "Subject " + std::to_string(i)));
            report.parts.push_back(PartOf(kReportPart));
            qm::Section section;
            int words = draw.Between(0, draw.Chance(30) ? 3000 : 200);
            section.text = draw.Words(words, i);
            section.scaler = std::to_string(draw.Between(-50, 50));
            what << " report " << i << ": " << words << " words, size " << section.scaler << ";";
            section.text = draw.WithRawBlock(std::move(section.text), i, what);
            report.sections.push_back(std::move(section));
        }
        report.parts.push_back(PartOf(kPageFooterPart, "[pageno]"));
        FixedMetrics metrics;
        Document document = LayOut(report.MakeInput(true), metrics);
        ASSERT_FALSE(document.overflows) << "report " << n << ":" << what.str();
        for (const Box& box : document.boxes)
            ASSERT_FALSE(RunsOver(box)) << "report " << n << ", box of part " << box.part << ":" << what.str();
    }
}

// The same for subjects in frames, as a school's layouts make them: a Subject start, the
// report and a Subject end of one frame, with random margins and frame widths. The end closes
// the frame below the text wherever the text ends, so a report whose text fits is never shown
// running over, on the last page of a carried-over report neither.
void CheckFramedSubjects(unsigned long long seed)
{
    Draw draw(seed);
    for (int n = 0; n < kReports; ++n) {
        RandomReport report;
        std::ostringstream what;
        report.style.subbreaks = true;
        report.style.top = draw.Between(150, 400);
        report.style.bottom = draw.Between(150, 400);
        report.style.boxw = draw.Between(0, 10);
        report.style.boxm = draw.Between(0, 60);
        what << "margins " << report.style.top << "/" << report.style.bottom << ", frame " << report.style.boxw << "+"
             << report.style.boxm << ";";
        report.parts.push_back(PartOf(kPageHeaderPart));
        int subjects = draw.Between(1, 8);
        for (int i = 0; i < subjects; ++i) {
            std::int32_t frame = draw.Between(0, 2);
            if (draw.Chance(50))
                report.parts.push_back(PartOf(kTitlePart, "Subject " + std::to_string(i)));
            Part start = PartOf(kSubjectStartPart);
            start.frame = frame;
            Part box = PartOf(kReportPart);
            box.frame = frame;
            Part end = PartOf(kSubjectEndPart);
            end.frame = frame;
            report.parts.insert(report.parts.end(), { start, box, end });
            qm::Section section;
            int words = draw.Between(0, draw.Chance(30) ? 3000 : 300);
            section.text = draw.Words(words, i);
            section.scaler = std::to_string(draw.Between(-50, 50));
            what << " report " << i << ": " << words << " words, frame " << frame << ", size " << section.scaler << ";";
            report.sections.push_back(std::move(section));
        }
        report.parts.push_back(PartOf(kPageFooterPart, "[pageno]"));
        FixedMetrics metrics;
        Document document = LayOut(report.MakeInput(true), metrics);
        for (const Box& box : document.boxes) {
            ASSERT_FALSE(RunsOver(box)) << "report " << n << ", box of kind " << box.kind << " of part " << box.part
                                        << " on page " << box.page << " at " << box.y << "+" << box.height << ":"
                                        << what.str();
        }
        ASSERT_FALSE(document.overflows) << "report " << n << ":" << what.str();
    }
}

TEST(PaginationBreaks, FramedSubjectsWhoseTextFitsNeverRunOver)
{
    if (!BreaksPages())
        GTEST_SKIP() << "layout doesn't make automatic page breaks yet";
    CheckFramedSubjects(qm::test::TestSeed());
    // A draw that once ran a Subject end over: a report the break before its subject had
    // moved to a new page, which fitted there with no room left for the end.
    CheckFramedSubjects(49897185460527ULL);
}

INSTANTIATE_TEST_SUITE_P(Breaks, Pagination, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? std::string("AutomaticBreaks") : std::string("AsLaidOut");
                         });

}
