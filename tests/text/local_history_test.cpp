// The local history's record (written compact, read leniently), equal content, and times told
// relative to now in a zone with daylight saving.

#include "support/run_tool.h"
#include "support/temp_home.h"
#include "text/local_history.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

using qm::RelativeTime;
using qm::history::Copy;
using qm::history::EqualContent;
using qm::history::ReadCopies;
using qm::history::WriteCopy;

namespace {

Copy MakeCopy(std::int64_t time, std::string text)
{
    Copy copy;
    copy.time = time;
    copy.text = std::move(text);
    return copy;
}

void ExpectSameCopy(const Copy& got, const Copy& want)
{
    EXPECT_EQ(got.time, want.time);
    EXPECT_EQ(got.text, want.text);
    EXPECT_EQ(got.grade, want.grade);
    EXPECT_EQ(got.assessText, want.assessText);
    EXPECT_EQ(got.scaler, want.scaler);
    EXPECT_EQ(got.state, want.state);
    EXPECT_EQ(got.assessment, want.assessment);
    EXPECT_EQ(got.from, want.from);
}

// Puts TZ to a zone for the life of the object, and back after.
class ScopedZone {
public:
    explicit ScopedZone(const char* zone)
    {
        if (const char* old = std::getenv("TZ")) {
            m_had = true;
            m_old = old;
        }
        setenv("TZ", zone, 1);
        tzset();
    }
    ~ScopedZone()
    {
        if (m_had)
            setenv("TZ", m_old.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
    ScopedZone(const ScopedZone&) = delete;
    ScopedZone& operator=(const ScopedZone&) = delete;

private:
    bool m_had = false;
    std::string m_old;
};

}

TEST(LocalHistoryRecord, WritesCompactMembersInOrderAndLeavesDefaultsOut)
{
    Copy bare = MakeCopy(1700000000, "Reads \"well\".\n\\ caf\xC3\xA9");
    Copy full = MakeCopy(-5, "[He/She] tries hard.");
    full.grade = "Good,,Fair";
    full.assessText = "EXS";
    full.scaler = "-20";
    full.state = 2;
    full.assessment = 0;
    full.from = "support";
    Copy zeroScaler = MakeCopy(3, "");
    zeroScaler.scaler = "0";
    Copy emptyScaler = MakeCopy(4, "");
    emptyScaler.scaler = "";

    EXPECT_EQ(WriteCopy({}), "[]");
    EXPECT_EQ(WriteCopy({ bare }),
        "[{\"time\":1700000000,\"text\":\"Reads \\\"well\\\".\\n\\\\ caf\xC3\xA9\",\"state\":0,\"assessment\":-1}]");
    EXPECT_EQ(WriteCopy({ full }),
        "[{\"time\":-5,\"text\":\"[He/She] tries hard.\",\"grade\":\"Good,,Fair\",\"assessText\":\"EXS\","
        "\"scaler\":\"-20\",\"state\":2,\"assessment\":0,\"from\":\"support\"}]");
    const std::string twoScalers = WriteCopy({ zeroScaler, emptyScaler });
    EXPECT_EQ(twoScalers, "[{\"time\":3,\"text\":\"\",\"state\":0,\"assessment\":-1},{\"time\":4,\"text\":\"\",\"state\":0,\"assessment\":-1}]");

    // Python's own reader takes the text as the same values, and its compact writer (members
    // in the order read) writes exactly these bytes.
    const std::string written = WriteCopy({ bare, full, zeroScaler });
    auto python = qm::test::RunPython(
        "import json, sys\n"
        "text = sys.stdin.buffer.read().decode('utf-8')\n"
        "value = json.loads(text)\n"
        "again = json.dumps(value, separators=(',', ':'), ensure_ascii=False)\n"
        "print('same' if again == text else 'differs: ' + again)\n"
        "print(value[0]['text'] == 'Reads \"well\".\\n\\\\ caf\\u00e9', value[1]['assessment'], value[2]['assessment'])\n",
        {}, written);
    ASSERT_EQ(python.exitCode, 0) << python.output;
    EXPECT_EQ(python.output, "same\nTrue 0 -1\n");

    // What is written reads back as it was; a scaler written as nothing reads as "0".
    std::vector<Copy> back = ReadCopies(written);
    ASSERT_EQ(back.size(), 3u);
    ExpectSameCopy(back[0], bare);
    ExpectSameCopy(back[1], full);
    ExpectSameCopy(back[2], zeroScaler);
    back = ReadCopies(twoScalers);
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[1].scaler, "0");
}

TEST(LocalHistoryRecord, ReadsLenientlyWithDefaults)
{
    const Copy defaults;
    struct Case {
        const char* record;
        Copy want;
    };
    auto with = [](auto change) {
        Copy copy;
        change(copy);
        return copy;
    };
    const Case cases[] = {
        { "[{}]", defaults },
        { "[{\"time\":\"1700000000\",\"text\":5}]", with([](Copy& c) { c.time = 1700000000; c.text = "5"; }) },
        { "[{\"time\":1.7e9,\"state\":\"2\"}]", with([](Copy& c) { c.time = 1; c.state = 2; }) },
        { "[{\"time\":\"soon\",\"state\":\"finished\"}]", defaults },
        { "[{\"text\":true,\"grade\":1.50,\"assessText\":null,\"from\":[1,\"a\"]}]",
            with([](Copy& c) { c.text = "true"; c.grade = "1.50"; c.from = "[1,\"a\"]"; }) },
        { "[{\"text\":{\"a\":1}}]", with([](Copy& c) { c.text = "{\"a\":1}"; }) },
        { "[{\"scaler\":\"\"}]", defaults },
        { "[{\"scaler\":12}]", with([](Copy& c) { c.scaler = "12"; }) },
        { "[{\"assessment\":\" -2x\"}]", with([](Copy& c) { c.assessment = -2; }) },
        { "[{\"assessment\":\"none\"}]", with([](Copy& c) { c.assessment = 0; }) },
        { "[{\"assessment\":null}]", with([](Copy& c) { c.assessment = 0; }) },
        { "[{\"assessment\":\"+1\"}]", with([](Copy& c) { c.assessment = 1; }) },
        // Numbers too long for the field saturate rather than wrap into some other value.
        { "[{\"state\":99999999999,\"assessment\":-99999999999}]", with([](Copy& c) {
              c.state = std::numeric_limits<std::int32_t>::max();
              c.assessment = std::numeric_limits<std::int32_t>::min();
          }) },
        { "[{\"time\":-9223372036854775808}]", with([](Copy& c) { c.time = std::numeric_limits<std::int64_t>::min(); }) },
        // Members are found whatever the case of their names.
        { "[{\"TIME\":7,\"Text\":\"x\"}]", with([](Copy& c) { c.time = 7; c.text = "x"; }) },
        // An element that isn't an object is a copy with every default.
        { "[5]", defaults },
        { "[\"text\"]", defaults },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.record);
        std::vector<Copy> copies = ReadCopies(c.record);
        ASSERT_EQ(copies.size(), 1u);
        ExpectSameCopy(copies[0], c.want);
    }

    // Only a JSON array is a record; elements stay in their order.
    for (const char* text : { "", "{\"time\":1}", "5", "\"[]\"", "not json", "[", "[{}]x", "null", " \xEF\xBB\xBF[{}]" })
        EXPECT_TRUE(ReadCopies(text).empty()) << text;
    std::vector<Copy> two = ReadCopies("\xEF\xBB\xBF[{\"time\":2},{\"time\":1}]");
    ASSERT_EQ(two.size(), 2u);
    EXPECT_EQ(two[0].time, 2);
    EXPECT_EQ(two[1].time, 1);
}

TEST(LocalHistoryRecord, EqualContentComparesAllButTimeAndOrigin)
{
    Copy base = MakeCopy(10, "text");
    base.grade = "Good";
    base.assessText = "EXS";
    base.scaler = "10";
    base.state = 1;
    base.assessment = 2;

    Copy other = base;
    other.time = 99;
    other.from = "support";
    EXPECT_TRUE(EqualContent(base, other));

    struct Change {
        const char* field;
        void (*apply)(Copy&);
    };
    const Change changes[] = {
        { "text", [](Copy& c) { c.text = "text "; } },
        { "grade", [](Copy& c) { c.grade = "good"; } },
        { "assessText", [](Copy& c) { c.assessText = ""; } },
        { "scaler", [](Copy& c) { c.scaler = "0"; } },
        { "state", [](Copy& c) { c.state = 2; } },
        { "assessment", [](Copy& c) { c.assessment = -1; } },
    };
    for (const Change& change : changes) {
        Copy changed = base;
        change.apply(changed);
        EXPECT_FALSE(EqualContent(base, changed)) << change.field;
        EXPECT_FALSE(EqualContent(changed, base)) << change.field;
    }
}

TEST(RelativeTimeTest, TellsTimesAsTheTeacherReadsThem)
{
    ScopedZone zone("Europe/London");
    // Local times in London (GMT until 30 March 2025, BST until 26 October).
    constexpr std::int64_t wed0010 = 1741133400;  // Wed 5 Mar 2025 00:10
    constexpr std::int64_t wed1405 = 1741183500;  // Wed 5 Mar 2025 14:05
    struct Case {
        std::int64_t time, now;
        const char* want;
    };
    const Case cases[] = {
        { wed0010, wed0010, "just now" },
        { wed0010 - 59, wed0010, "just now" },
        { wed0010 - 60, wed0010, "1 minute ago" },
        { wed0010 - 119, wed0010, "1 minute ago" },
        { wed0010 - 120, wed0010, "2 minutes ago" },
        { wed0010 - 3599, wed0010, "59 minutes ago" },
        // Across midnight: minutes while under the hour, then the day before.
        { 1741132200, wed0010, "20 minutes ago" },     // Tue 23:50
        { 1741128600, wed0010, "yesterday 22:50" },    // Tue 22:50
        { wed1405 - 3600, wed1405, "today 13:05" },
        { wed0010, wed1405, "today 00:10" },
        // Later today reads as today; a later date never does.
        { 1741206600, wed1405, "today 20:30" },        // Wed 20:30
        { 1741251600, wed1405, "6 Mar 09:00" },        // Thu 09:00
        { 1741338000, wed1405, "7 Mar 09:00" },        // Fri 09:00
        { wed1405 + 30, wed1405, "today 14:05" },
        // Two to six days back: the weekday; then the date, with the year when it isn't this one.
        { 1741010700, wed1405, "Mon 3 Mar 14:05" },
        { 1740646800, wed1405, "Thu 27 Feb 09:00" },
        { 1740560400, wed1405, "26 Feb 09:00" },
        { 1735689540, wed1405, "31 Dec 2024 23:59" },
        { 1735689540, 1735689600 + 1800, "31 minutes ago" },
        { 1735689540, 1735689600 + 36000, "yesterday 23:59" },
        // Days of 23 and 25 hours are one day each.
        { 1743294600, 1743377400, "yesterday 00:30" }, // Sun 30 Mar 00:30 GMT, seen Mon 00:30 BST
        { 1761382800, 1761559200, "Sat 25 Oct 10:00" }, // Sat 10:00 BST, seen Mon 27 Oct 10:00 GMT
    };
    for (const Case& c : cases)
        EXPECT_EQ(RelativeTime(c.time, c.now), c.want) << c.time << " at " << c.now;

    // Times that no calendar holds still give a text, without overflow.
    constexpr std::int64_t least = std::numeric_limits<std::int64_t>::min();
    constexpr std::int64_t most = std::numeric_limits<std::int64_t>::max();
    EXPECT_FALSE(RelativeTime(least, wed1405).empty());
    EXPECT_FALSE(RelativeTime(most, wed1405).empty());
    EXPECT_FALSE(RelativeTime(wed1405, least).empty());
}

TEST(RelativeTimeTest, AgreesWithPythonsCalendarOverTwoYears)
{
    ScopedZone zone("Europe/London");
    constexpr std::int64_t now = 1761559200; // Mon 27 Oct 2025 10:00 GMT, a day after the change
    std::mt19937_64 random(qm::test::TestSeed());
    std::uniform_int_distribution<std::int64_t> offset(-400LL * 86400, 400LL * 86400);
    std::vector<std::int64_t> times;
    for (int i = 0; i < 400; ++i)
        times.push_back(now + offset(random));
    for (std::int64_t d : { 0LL, 59LL, 60LL, 3599LL, 3600LL, -1LL, -86400LL, 86400LL, 2 * 86400LL, 7 * 86400LL })
        times.push_back(now - d);

    // The same rule in Python, with the dates counted by its own calendar arithmetic.
    std::ostringstream input;
    for (std::int64_t t : times)
        input << t << "\n";
    auto python = qm::test::RunPython(
        "import sys, os, time, datetime\n"
        "os.environ['TZ'] = 'Europe/London'; time.tzset()\n"
        "now = int(sys.argv[1])\n"
        "W = ['Mon','Tue','Wed','Thu','Fri','Sat','Sun']\n"
        "M = ['Jan','Feb','Mar','Apr','May','Jun','Jul','Aug','Sep','Oct','Nov','Dec']\n"
        "n = time.localtime(now)\n"
        "for line in sys.stdin:\n"
        "    t = int(line); d = now - t; l = time.localtime(t)\n"
        "    hm = '%02d:%02d' % (l.tm_hour, l.tm_min)\n"
        "    days = (datetime.date(n.tm_year, n.tm_mon, n.tm_mday) - datetime.date(l.tm_year, l.tm_mon, l.tm_mday)).days\n"
        "    if 0 <= d < 60: s = 'just now'\n"
        "    elif 60 <= d < 3600: s = '%d minute%s ago' % (d // 60, '' if d // 60 == 1 else 's')\n"
        "    elif days == 0: s = 'today ' + hm\n"
        "    elif days == 1: s = 'yesterday ' + hm\n"
        "    elif 2 <= days <= 6: s = '%s %d %s %s' % (W[l.tm_wday], l.tm_mday, M[l.tm_mon - 1], hm)\n"
        "    elif l.tm_year == n.tm_year: s = '%d %s %s' % (l.tm_mday, M[l.tm_mon - 1], hm)\n"
        "    else: s = '%d %s %d %s' % (l.tm_mday, M[l.tm_mon - 1], l.tm_year, hm)\n"
        "    print(s)\n",
        { std::to_string(now) }, input.str());
    ASSERT_EQ(python.exitCode, 0) << python.output;
    std::istringstream lines(python.output);
    for (std::int64_t t : times) {
        std::string want;
        ASSERT_TRUE(std::getline(lines, want));
        EXPECT_EQ(RelativeTime(t, now), want) << t;
    }
}
