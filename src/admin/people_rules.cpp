// The Teachers and All pupils windows' rules (see people_rules.h).

#include "admin/people_rules.h"

#include "admin/passwords.h"
#include "foundation/fnv1a.h"
#include "foundation/text.h"
#include "text/local_history.h"

#include <algorithm>
#include <cctype>

namespace qm {

namespace {

std::string AsciiLower(std::string_view text)
{
    std::string lower(text);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    }
    return lower;
}

// Reads up to count digits from at: "2018-03-21" with 5 and 2 gives 3. A character that isn't a
// digit gives -1, but a text that ends early gives the value so far, so LocalStamp's callers check
// the length first.
int Digits(std::string_view text, size_t at, size_t count)
{
    int value = 0;
    for (size_t i = at; i < at + count && i < text.size(); ++i) {
        if (!std::isdigit((unsigned char)text[i]))
            return -1;
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

// A stamp's date and, when there is one, its time, as local time; -1 when it can't be read.
std::time_t LocalStamp(std::string_view stamp, bool withSeconds)
{
    std::tm when {};
    // tm counts years from 1900 and months from 0, so a part that Digits refuses arrives as year
    // -1901, month -2 or day -1, and the test below turns these away. Month "00" gives -1 and is
    // refused too.
    when.tm_year = Digits(stamp, 0, 4) - 1900;
    when.tm_mon = Digits(stamp, 5, 2) - 1;
    when.tm_mday = Digits(stamp, 8, 2);
    if (when.tm_mon < 0 || when.tm_mday < 0 || when.tm_year < -1900)
        return -1;
    // A full stamp has 19 characters; a shorter one is taken as midnight. An unreadable hour,
    // minute or second counts as 0 rather than spoiling the date.
    if (stamp.size() > 18) {
        when.tm_hour = std::max(0, Digits(stamp, 11, 2));
        when.tm_min = std::max(0, Digits(stamp, 14, 2));
        when.tm_sec = withSeconds ? std::max(0, Digits(stamp, 17, 2)) : 0;
    }
    // -1 has mktime work out whether summer time applies on that date; a fixed 0 would put summer
    // stamps an hour out where clocks change.
    when.tm_isdst = -1;
    return std::mktime(&when);
}

void Remove(std::vector<std::string>& names, std::string_view name)
{
    std::erase_if(names, [&](const std::string& n) { return EqualsIgnoringCase(n, name); });
}

}

// [SECTION] Teachers

std::string TeacherLoginTyped(std::string_view typed)
{
    std::string login;
    for (char c : AsciiLower(typed)) {
        if (std::isalnum((unsigned char)c) || c == '_' || c == '-' || c == '.')
            login += c;
    }
    return login;
}

TeacherSave CheckTeacherSave(std::string_view typedLogin, std::string_view fullName, std::string_view password,
    std::string_view again, bool adding)
{
    TeacherSave save;
    save.userName = TeacherLoginTyped(typedLogin);
    // A typed name of nothing but dropped characters, such as "!!!", falls back to the full name
    // just as an empty box does.
    if (save.userName.empty())
        save.userName = UserNameFromFullName(fullName);
    // The full name yields at least five characters or none, so this catches a short typed name or
    // no name at all. A teacher already there may keep a shorter one.
    if (adding && save.userName.size() < 5)
        save.problem = "The username needs at least five letters or numbers.";
    else if (password != again)
        save.problem = "The two passwords aren't the same.";
    else if (adding && password.empty())
        save.problem = "A new teacher needs a password: type one, or Generate.";
    else if (!password.empty())
        save.problem = PasswordProblem(save.userName, password);
    return save;
}

std::string AccountTimeText(std::string_view stamp, std::time_t now)
{
    if (stamp.size() < 10 || stamp.starts_with("0000") || stamp.starts_with("1970"))
        return "Never";
    const std::time_t when = LocalStamp(stamp, true);
    if (when == -1)
        return "Never";
    return RelativeTime(when, now);
}

std::string AccountVersionText(std::string_view version)
{
    // "_5.2" is shown as "5.2 (classic)".
    if (version.starts_with('_'))
        return std::string(version.substr(1)) + " (classic)";
    return std::string(version);
}

bool AccessListHas(const std::vector<std::string>& names, std::string_view name)
{
    return std::any_of(names.begin(), names.end(), [&](const std::string& n) { return EqualsIgnoringCase(n, name); });
}

void SetClassCanOpen(ClassAccess& access, const std::string& name, bool on)
{
    if (on) {
        if (!AccessListHas(access.classes, name))
            access.classes.push_back(name);
        return;
    }
    // A class in teaches must be in classes too, so closing it clears both lists; SetClassNamed
    // keeps the same rule from the other side.
    Remove(access.classes, name);
    Remove(access.teaches, name);
}

void SetClassNamed(ClassAccess& access, const std::string& name, bool on)
{
    if (!on) {
        Remove(access.teaches, name);
        return;
    }
    if (!AccessListHas(access.teaches, name))
        access.teaches.push_back(name);
    if (!AccessListHas(access.classes, name))
        access.classes.push_back(name);
}

// [SECTION] Pupils

std::string PupilYearName(int index)
{
    if (index <= 0)
        return "Use the class's";
    if (index == 1)
        return "Nursery 1";
    if (index == 2)
        return "Nursery 2";
    if (index == 3)
        return "Reception";
    return "Year " + std::to_string(index - 3);
}

std::vector<const legacy::Student*> ListPupils(const std::vector<legacy::Student>& students, std::int32_t classFilter,
    std::string_view find)
{
    const std::string needle = AsciiLower(find);
    std::vector<std::pair<std::string, const legacy::Student*>> kept;
    std::string text;
    for (const legacy::Student& student : students) {
        if (classFilter != 0 && student.form != classFilter)
            continue;
        if (!needle.empty()) {
            // Joining the fields lets a find text run across two of them: "alex smith" finds
            // Alexander, known as Alex, Smith.
            text = student.forename;
            text += ' ';
            text += student.knownAs;
            text += ' ';
            text += student.surname;
            text += ' ';
            text += student.upn;
            if (AsciiLower(text).find(needle) == std::string::npos)
                continue;
        }
        kept.emplace_back(AsciiLower(student.surname + " " + student.forename), &student);
    }
    // Only the key is compared, so pupils with the same names keep their order in the table
    // instead of being sorted by address.
    std::stable_sort(kept.begin(), kept.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<const legacy::Student*> rows;
    rows.reserve(kept.size());
    for (const auto& [key, student] : kept)
        rows.push_back(student);
    return rows;
}

const std::vector<const legacy::Student*>& PupilListing::Get(const std::vector<legacy::Student>& students,
    std::int32_t classFilter, std::string_view find)
{
    // What the list depends on: every field the find text and the order read.
    std::uint64_t fingerprint = kFnv1a64Start;
    for (const legacy::Student& s : students) {
        const std::int32_t numbers[2] = { s.id, s.form };
        fingerprint = Fnv1a64(std::string_view(reinterpret_cast<const char*>(numbers), sizeof numbers), fingerprint);
        for (const std::string* text : { &s.forename, &s.knownAs, &s.surname, &s.upn }) {
            fingerprint = Fnv1a64(*text, fingerprint);
            // The zero byte marks where a text ends; without it "ab" and "c" would hash like "a"
            // and "bc". The length is given because the literal alone would read as empty.
            fingerprint = Fnv1a64(std::string_view("\0", 1), fingerprint);
        }
    }
    // The address is compared as well as the content because rows_ points into students: an equal
    // table stored elsewhere would leave those pointers dangling. A change to a field outside the
    // fingerprint needs no new list, as the rows are read through the pointers.
    if (!made_ || data_ != students.data() || size_ != students.size() || fingerprint != fingerprint_
        || classFilter != classFilter_ || find != find_) {
        rows_ = ListPupils(students, classFilter, find);
        data_ = students.data();
        size_ = students.size();
        fingerprint_ = fingerprint;
        classFilter_ = classFilter;
        find_ = std::string(find);
        made_ = true;
    }
    return rows_;
}

std::string PupilBirthdayText(std::string_view dob)
{
    if (dob.size() < 10)
        return std::string();
    // "2018-03-21" becomes "21/03/2018"; the parts are cut by position and not checked.
    return std::string(dob.substr(8, 2)) + "/" + std::string(dob.substr(5, 2)) + "/" + std::string(dob.substr(0, 4));
}

std::string PupilChangedText(std::string_view updatedOn, std::time_t now)
{
    if (updatedOn.size() < 10 || updatedOn.starts_with("0000"))
        return std::string();
    const std::time_t when = LocalStamp(updatedOn, false);
    if (when == -1)
        return std::string();
    return RelativeTime(when, now);
}

bool DateOfBirthReads(std::string_view dob)
{
    // Tests the length and the two dashes, not the digits; DrawPupilForm uses the answer for its
    // red line and its result.
    return dob.empty() || (dob.size() == 10 && dob[4] == '-' && dob[7] == '-');
}

}
