// The local history's record and the telling of times.
//
// The record is read leniently because other parts of the program (the support package and
// its recovery data) write these files too: a member of another JSON type gives its text, a
// missing one its default, and nothing in a record is ever a reason to refuse it.

#include "text/local_history.h"

#include "foundation/json.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <limits>

namespace qm {

namespace history {

namespace {

// A whole number read from a record, kept inside 32 bits so that a long digit string
// saturates instead of wrapping into another value.
std::int32_t ToInt32(std::int64_t value)
{
    constexpr std::int64_t low = std::numeric_limits<std::int32_t>::min();
    constexpr std::int64_t high = std::numeric_limits<std::int32_t>::max();
    return std::int32_t(std::clamp(value, low, high));
}

Copy ReadOne(const json::Value& item)
{
    Copy copy;
    copy.time = item.GetInt("time", 0);
    copy.text = json::GetCopy(item, "text");
    copy.grade = json::GetCopy(item, "grade");
    copy.assessText = json::GetCopy(item, "assessText");
    copy.scaler = json::GetCopy(item, "scaler");
    if (copy.scaler.empty())
        copy.scaler = "0";
    copy.state = ToInt32(item.GetInt("state", 0));
    // A member that is there but holds no digits reads as 0, not as "none".
    copy.assessment = item.Has("assessment") ? ToInt32(item.GetInt("assessment", 0)) : -1;
    copy.from = json::GetCopy(item, "from");
    return copy;
}

}

bool EqualContent(const Copy& a, const Copy& b)
{
    return a.text == b.text && a.grade == b.grade && a.assessText == b.assessText && a.scaler == b.scaler
        && a.state == b.state && a.assessment == b.assessment;
}

std::string WriteCopy(const std::vector<Copy>& copies)
{
    json::Value list = json::Value::MakeArray();
    list.items.reserve(copies.size());
    for (const Copy& copy : copies) {
        json::Value item = json::Value::MakeObject();
        item.Set("time", json::Value::MakeInteger(copy.time));
        item.Set("text", json::Value::MakeString(copy.text));
        if (!copy.grade.empty())
            item.Set("grade", json::Value::MakeString(copy.grade));
        if (!copy.assessText.empty())
            item.Set("assessText", json::Value::MakeString(copy.assessText));
        if (!copy.scaler.empty() && copy.scaler != "0")
            item.Set("scaler", json::Value::MakeString(copy.scaler));
        item.Set("state", json::Value::MakeInteger(copy.state));
        item.Set("assessment", json::Value::MakeInteger(copy.assessment));
        if (!copy.from.empty())
            item.Set("from", json::Value::MakeString(copy.from));
        list.items.push_back(std::move(item));
    }
    std::string out;
    json::Value::WriteTo(out, list);
    return out;
}

std::vector<Copy> ReadCopies(const std::string& text)
{
    json::Value root;
    if (!json::Parse(text, root) || root.kind != json::KindArray)
        return {};
    std::vector<Copy> copies;
    copies.reserve(root.items.size());
    for (const json::Value& item : root.items)
        copies.push_back(ReadOne(item));
    return copies;
}

}

namespace {

// English whatever the system's language: the labels are the program's own words.
constexpr const char* kWeekdays[7] = { "Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat" };
constexpr const char* kMonths[12] = { "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec" };

// Local midnight of the calendar date of `local`, daylight saving left to the system.
std::time_t LocalMidnight(const std::tm& local)
{
    std::tm midnight {};
    midnight.tm_year = local.tm_year;
    midnight.tm_mon = local.tm_mon;
    midnight.tm_mday = local.tm_mday;
    midnight.tm_isdst = -1;
    return std::mktime(&midnight);
}

}

std::string RelativeTime(std::int64_t time, std::int64_t now)
{
    std::int64_t seconds = 0;
    // A difference that doesn't fit (a record's time can be any 64-bit number) is told as a
    // date, like any other far-off time.
    const bool fits = !__builtin_sub_overflow(now, time, &seconds);
    if (fits && seconds >= 0 && seconds < 60)
        return "just now";
    if (fits && seconds >= 60 && seconds < 3600) {
        const std::int64_t minutes = seconds / 60;
        return std::to_string(minutes) + (minutes == 1 ? " minute ago" : " minutes ago");
    }

    const std::time_t then = std::time_t(time);
    const std::time_t current = std::time_t(now);
    std::tm thenLocal {};
    std::tm nowLocal {};
    if (!localtime_r(&then, &thenLocal) || !localtime_r(&current, &nowLocal))
        return std::to_string(time);
    char hhmm[8];
    std::snprintf(hhmm, sizeof hhmm, "%02d:%02d", thenLocal.tm_hour, thenLocal.tm_min);

    // Whole days between the two dates: a day of 23 or 25 hours still counts as one. Rounded
    // to the nearest day both ways, so a time on a later date never reads as today.
    const double span = std::difftime(LocalMidnight(nowLocal), LocalMidnight(thenLocal)) / 86400.0;
    const double days = std::floor(span + 0.5);
    const char* month = kMonths[std::clamp(thenLocal.tm_mon, 0, 11)];
    char text[64];
    if (days == 0)
        return std::string("today ") + hhmm;
    if (days == 1)
        return std::string("yesterday ") + hhmm;
    if (days >= 2 && days <= 6) {
        std::snprintf(text, sizeof text, "%s %d %s %s", kWeekdays[std::clamp(thenLocal.tm_wday, 0, 6)],
            thenLocal.tm_mday, month, hhmm);
        return text;
    }
    if (thenLocal.tm_year == nowLocal.tm_year) {
        std::snprintf(text, sizeof text, "%d %s %s", thenLocal.tm_mday, month, hhmm);
        return text;
    }
    std::snprintf(text, sizeof text, "%d %s %d %s", thenLocal.tm_mday, month, thenLocal.tm_year + 1900, hhmm);
    return text;
}

}
