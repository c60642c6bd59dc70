#include "text/markup_context.h"

#include "page/open_class_layout.h"

#include <charconv>
#include <cstdio>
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

// A decimal number as the date reader takes it: leading blanks and a sign, digits up to the
// first other byte.
int ReadNumber(std::string_view text)
{
    size_t at = 0;
    while (at < text.size() && text[at] == ' ')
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

}

}
