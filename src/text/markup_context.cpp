// The markup context of one pupil's section, built from the open class, and the values of the
// field tags. Texts that have no runs (page elements, headers and footers, output file names,
// fill-in texts) are expanded in steps over the whole text:
//
//   ExpandField(text, context, pronouns)
//   1. "[$,Student]", "[$,Form]" ...  exactly as written
//   2. date and age tags               -> DateField
//   3. [sessions]
//   4. attendance tags                 -> AttendanceField
//   5. staff, class, school, the pupil's names
//   6. with `pronouns`, choice tags    -> Alternative or NameForm (pronouns.h)
//
// Steps 2 to 5 find their tags whatever their case. Each step goes on after what it inserted,
// but a later step sees what an earlier one put in.

#include "text/markup_context.h"

#include "page/open_class_layout.h"
#include "text/pronouns.h"
#include "text/text_functions.h"

#include <algorithm>
#include <charconv>
#include <ctime>

namespace qm {

MarkupContext MakeMarkupContext(const ClassData& data, const SchoolInfo& school, int pupil, int section,
    bool surnameFirst)
{
    MarkupContext context;
    const bool validPupil = pupil >= 0 && pupil < data.PupilCount();
    if (validPupil)
        context.pupil = &data.pupils[size_t(pupil)];
    const OpenLayout& layout = PupilLayout(data, pupil);
    if (section >= 0 && size_t(section) < layout.sections.size())
        context.subject = layout.sections[size_t(section)].title;
    if (context.pupil && context.pupil->hasOwnClass) {
        context.form = context.pupil->className;
        context.year = context.pupil->classYear;
        context.teachers = context.pupil->classTeachers;
    } else {
        context.form = data.className;
        context.year = data.classYear;
        context.teachers = data.classTeachers;
    }
    context.report = data.reportSetName;
    context.school = school.schoolName;
    context.head = school.headName;
    context.deputy = school.deputyName;
    context.surnameFirst = surnameFirst;
    if (pupil >= 0 && size_t(pupil) < data.reports.size()) {
        const PupilReport& report = data.reports[size_t(pupil)];
        context.attendance[0] = report.attended;
        context.attendance[1] = report.late;
        context.attendance[2] = report.unauthorised;
        context.attendance[3] = report.total;
    }
    return context;
}

namespace markup {

namespace {

constexpr const char* kWeekdays[] = { "Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday" };
constexpr const char* kMonths[] = { "January", "February", "March", "April", "May", "June", "July", "August",
    "September", "October", "November", "December" };
constexpr const char* kAgeWords[] = { "Zero", "One", "Two", "Three", "Four", "Five", "Six", "Seven", "Eight", "Nine",
    "Ten", "Eleven", "Twelve", "Thirteen", "Fourteen", "Fifteen", "Sixteen", "Seventeen", "Eighteen", "Nineteen",
    "Twenty", "Twenty One" };

bool IsWhite(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// A decimal number as the date reader takes it: leading blanks and a sign, digits up to the
// first other byte.
int ReadNumber(std::string_view text)
{
    size_t at = 0;
    while (at < text.size() && IsWhite(text[at]))
        ++at;
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-'))
        negative = text[at++] == '-';
    int value = 0;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
        if (value < 100000000)
            value = value * 10 + (text[at] - '0');
    }
    return negative ? -value : value;
}

std::string Number(long value)
{
    return std::to_string(value);
}

std::string TwoDigits(int value)
{
    return (value < 10 && value >= 0 ? "0" : "") + std::to_string(value);
}

std::string LastTwoDigits(int year)
{
    std::string text = std::to_string(year);
    return text.size() <= 2 ? text : text.substr(text.size() - 2);
}

int Weekday(int year, int month, int day)
{
    static const int t[] = { 0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4 };
    const int y = month < 3 ? year - 1 : year;
    return ((y + y / 4 - y / 100 + y / 400 + t[month - 1] + day) % 7 + 7) % 7;
}

char LowerByte(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

bool ContainsNoCase(std::string_view text, std::string_view search)
{
    const auto equal = [](char a, char b) { return LowerByte(a) == LowerByte(b); };
    return std::search(text.begin(), text.end(), search.begin(), search.end(), equal) != text.end();
}

// Every exact occurrence of `search` replaced, going on after each replacement.
void ReplaceAllExact(std::string& text, std::string_view search, std::string_view replacement)
{
    for (size_t at = text.find(search); at != std::string::npos; at = text.find(search, at + replacement.size()))
        text.replace(at, search.size(), replacement);
}

// Replaces the tag, finding it without regard to case, with a value made only when the tag
// is there: the date tags would otherwise read the clock two dozen times a text.
template <typename MakeValue>
void ReplaceTag(std::string& text, std::string_view tag, MakeValue makeValue)
{
    if (ContainsNoCase(text, tag))
        ReplaceAllNoCase(text, tag, makeValue());
}

// The closing tags that the run parser reads as formatting: a "/" in them doesn't make them
// choice tags, and they stay in an expanded text as written.
constexpr std::string_view kClosingTags[] = { "/b", "/i", "/u", "/s", "/red", "/green", "/blue", "/purple",
    "/pink", "/black", "/r", "/c", "/font", "/raw" };

// True when a tag's text (between the brackets) is a choice tag for the plain-text
// expansion: its name, the part before any comma, holds a "/" and isn't a closing tag. The
// name alone counts, so a picture's path ("[image,school/logo.png]") is no choice.
bool IsChoiceTag(std::string_view tag)
{
    std::string_view name = tag.substr(0, tag.find(','));
    while (!name.empty() && IsWhite(name.front()))
        name.remove_prefix(1);
    while (!name.empty() && IsWhite(name.back()))
        name.remove_suffix(1);
    if (name.find('/') == std::string_view::npos)
        return false;
    std::string lower(name);
    for (char& c : lower)
        c = LowerByte(c);
    return std::find(std::begin(kClosingTags), std::end(kClosingTags), lower) == std::end(kClosingTags);
}

// The text of a choice tag where there are no mentions to count: the pronoun, or the name
// for a tag that forces it ("*"); a "=" asks for the pronoun, which is what it gets anyway.
std::string ChoiceField(std::string_view tag, const MarkupContext& context)
{
    if (!tag.empty() && tag.front() == '*')
        return NameForm(tag.substr(1), ChoiceName(context.pupil));
    if (!tag.empty() && tag.front() == '=')
        tag.remove_prefix(1);
    return Alternative(tag, PronounKind(context.pupil));
}

// Replaces each choice tag of the text. A tag runs from a "[" to the next "]", starting at
// the last "[" before that "]"; the search goes on after each replacement.
void ReplaceChoiceTags(std::string& text, const MarkupContext& context)
{
    std::string out;
    size_t at = 0;
    size_t copied = 0;
    while (at < text.size()) {
        const size_t open = text.find('[', at);
        if (open == std::string::npos)
            break;
        const size_t close = text.find(']', open + 1);
        if (close == std::string::npos)
            break;
        const size_t start = text.rfind('[', close);
        const std::string_view tag = std::string_view(text).substr(start + 1, close - start - 1);
        at = close + 1;
        if (!IsChoiceTag(tag))
            continue;
        out.append(text, copied, start - copied);
        out += ChoiceField(tag, context);
        copied = close + 1;
    }
    if (copied == 0)
        return;
    out.append(text, copied, std::string::npos);
    text = std::move(out);
}

void Today(int& year, int& month, int& day)
{
    const std::time_t now = std::time(nullptr);
    std::tm local {};
    localtime_r(&now, &local);
    year = local.tm_year + 1900;
    month = local.tm_mon + 1;
    day = local.tm_mday;
}

}

std::string FullName(const MarkupContext& context)
{
    if (!context.pupil)
        return std::string();
    const Pupil& pupil = *context.pupil;
    if (pupil.surname.empty())
        return pupil.forename;
    return context.surnameFirst ? pupil.surname + ", " + pupil.forename : pupil.forename + " " + pupil.surname;
}

std::string KnownAsName(const MarkupContext& context)
{
    if (!context.pupil)
        return std::string();
    return context.pupil->knownAs.empty() ? context.pupil->forename : context.pupil->knownAs;
}

std::string JoinNames(const std::vector<std::string>& names)
{
    std::string out;
    for (size_t i = 0; i < names.size(); ++i) {
        if (i > 0)
            out += i + 1 == names.size() ? " and " : ", ";
        out += names[i];
    }
    return out;
}

std::string FormatPercent(double number)
{
    char buffer[64];
    // %.1f with the C locale's point: snprintf follows LC_NUMERIC, so write it by hand.
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, number, std::chars_format::fixed, 1);
    std::string text = error == std::errc() ? std::string(buffer, end) : std::string("0");
    if (text.size() > 2 && text.compare(text.size() - 2, 2, ".0") == 0)
        text.resize(text.size() - 2);
    if (text == "-0")
        text = "0";
    return text;
}

std::string AttendanceField(std::string_view name, const std::int32_t attendance[4])
{
    const long attended = attendance[0];
    const long late = attendance[1];
    const long unauthorised = attendance[2];
    const long total = attendance[3];
    const double f = total > 0 ? 100.0 / double(total) : 100.0;
    if (name == "attended")
        return Number(attended);
    if (name == "authorised")
        return Number(total - unauthorised - attended);
    if (name == "unauthorised")
        return Number(unauthorised);
    if (name == "late")
        return Number(late);
    if (name == "absences")
        return Number(total - attended);
    if (name == "total")
        return Number(total);
    if (name == "authorised%")
        return FormatPercent(double(total - unauthorised - attended) * f);
    if (name == "unauthorised%")
        return FormatPercent(double(unauthorised) * f);
    if (name == "late%")
        return FormatPercent(double(late) * f);
    if (name == "absences%")
        return FormatPercent(double(total - attended) * f);
    if (name == "attended%") {
        double a = 0;
        double u = 0;
        const std::string at = FormatPercent(double(total - unauthorised - attended) * f);
        const std::string ut = FormatPercent(double(unauthorised) * f);
        std::from_chars(at.data(), at.data() + at.size(), a);
        std::from_chars(ut.data(), ut.data() + ut.size(), u);
        return FormatPercent(100.0 - a - u);
    }
    return std::string();
}

bool ParseIsoDate(std::string_view text, int& year, int& month, int& day)
{
    if (text.size() < 10 || text[4] != '-' || text[7] != '-')
        return false;
    year = ReadNumber(text.substr(0, 4));
    month = ReadNumber(text.substr(5, 2));
    day = ReadNumber(text.substr(8, 2));
    return year >= 1 && month >= 1 && month <= 12 && day >= 1 && day <= 31;
}

std::string DateField(std::string_view name, std::string_view format, const MarkupContext& context)
{
    int year = 0, month = 0, day = 0;
    if (!ParseIsoDate(context.date, year, month, day))
        Today(year, month, day);
    if (name != "date") {
        int birthYear = 0, birthMonth = 0, birthDay = 0;
        if (!context.pupil || !ParseIsoDate(context.pupil->dob, birthYear, birthMonth, birthDay))
            return std::string();
        if (name == "age") {
            int age = year - birthYear;
            if (month * 100 + day < birthMonth * 100 + birthDay)
                --age;
            if (format.empty())
                return Number(age);
            if (format == "text")
                return age >= 0 && age <= 21 ? kAgeWords[age] : Number(age);
            return std::string();
        }
        year = birthYear;
        month = birthMonth;
        day = birthDay;
    }
    if (format == "day")
        return kWeekdays[Weekday(year, month, day)];
    if (format == "day3")
        return std::string(kWeekdays[Weekday(year, month, day)]).substr(0, 3);
    if (format == "d")
        return Number(day);
    if (format == "dd")
        return TwoDigits(day);
    if (format == "month")
        return kMonths[month - 1];
    if (format == "month3")
        return std::string(kMonths[month - 1]).substr(0, 3);
    if (format == "m")
        return Number(month);
    if (format == "mm")
        return TwoDigits(month);
    if (format == "yyyy")
        return Number(year);
    if (format == "yy")
        return LastTwoDigits(year);
    if (format == "yyyy-1")
        return Number(year - 1);
    if (format == "yy-1")
        return LastTwoDigits(year - 1);
    return std::string();
}

void ReplaceAllNoCase(std::string& text, std::string_view search, std::string_view replacement)
{
    if (search.empty())
        return;
    text = text::ReplaceAllNoCase(text, search, replacement);
}

std::string ExpandField(std::string_view source, const MarkupContext& context, bool pronouns)
{
    std::string text(source);
    // Every field is a tag; a text without brackets is done.
    if (text.find('[') == std::string::npos)
        return text;

    // 1. The words of the school's own terms, exactly as written.
    ReplaceAllExact(text, "[$,Student]", "Student");
    ReplaceAllExact(text, "[$,student]", "student");
    ReplaceAllExact(text, "[$,Form]", "Form");
    ReplaceAllExact(text, "[$,form]", "form");

    // 2. Dates and ages.
    static constexpr std::string_view dateTags[] = { "age", "age,text", "dob,day", "dob,month", "dob,day3",
        "dob,month3", "dob,d", "dob,m", "dob,dd", "dob,mm", "dob,yyyy", "dob,yy", "date,day", "date,month",
        "date,day3", "date,month3", "date,d", "date,m", "date,dd", "date,mm", "date,yyyy", "date,yy",
        "date,yyyy-1", "date,yy-1" };
    for (std::string_view entry : dateTags) {
        const size_t comma = entry.find(',');
        const std::string_view name = entry.substr(0, comma);
        const std::string_view format = comma == std::string_view::npos ? std::string_view() : entry.substr(comma + 1);
        ReplaceTag(text, "[" + std::string(entry) + "]", [&] { return DateField(name, format, context); });
    }

    // 3. Sessions or days.
    ReplaceTag(text, "[sessions]", [&] { return std::string(context.sessions ? "sessions" : "days"); });

    // 4. Attendance.
    static constexpr std::string_view attendanceTags[] = { "attended", "authorised", "unauthorised", "late",
        "absences", "total", "attended%", "authorised%", "unauthorised%", "late%", "absences%" };
    for (std::string_view name : attendanceTags)
        ReplaceTag(text, "[" + std::string(name) + "]", [&] { return AttendanceField(name, context.attendance); });

    // 5. Staff, class, school and the pupil's names.
    const Pupil* pupil = context.pupil;
    const auto value = [](const std::string& field) { return [&field] { return field; }; };
    const auto pupilField = [pupil](std::string Pupil::*field) {
        return [pupil, field] { return pupil ? pupil->*field : std::string(); };
    };
    ReplaceTag(text, "[report]", value(context.report));
    ReplaceTag(text, "[teachers]", [&] { return std::string(context.teachers.size() >= 2 ? "s" : ""); });
    ReplaceTag(text, "[teacher]", [&] { return JoinNames(context.teachers); });
    ReplaceTag(text, "[classteacher]", [&] { return JoinNames(context.teachers); });
    ReplaceTag(text, "[head]", value(context.head));
    ReplaceTag(text, "[headteacher]", value(context.head));
    ReplaceTag(text, "[deputy]", value(context.deputy));
    ReplaceTag(text, "[deputyhead]", value(context.deputy));
    ReplaceTag(text, "[school]", value(context.school));
    ReplaceTag(text, "[form]", value(context.form));
    ReplaceTag(text, "[class]", value(context.form));
    ReplaceTag(text, "[year]", value(context.year));
    ReplaceTag(text, "[upn]", pupilField(&Pupil::upn));
    ReplaceTag(text, "[name]", [&] { return FullName(context); });
    ReplaceTag(text, "[forename]", pupilField(&Pupil::forename));
    ReplaceTag(text, "[knownas]", [&] { return KnownAsName(context); });
    ReplaceTag(text, "[alias]", [&] { return KnownAsName(context); });
    ReplaceTag(text, "[surname]", pupilField(&Pupil::surname));

    // 6. Names and pronouns.
    if (pronouns)
        ReplaceChoiceTags(text, context);
    return text;
}

}

}
