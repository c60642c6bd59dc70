/*
 * Builds a made-up school as JSON text, one string for each reply, and can turn those strings into
 * a single order for loading a server. MakeSchool makes rows with Row, wraps them with Reply and
 * keeps only the written text in Replies; LoadOrder parses that text again and gathers the bare
 * rows under one object. The tables refer to each other by plain number, so the id ranges of
 * classes, layouts, pictures, teachers and pupils have to be changed together. One generator with
 * a fixed seed feeds the tables in turn, so a draw added or removed changes the random values that
 * come after it.
 */
#pragma once
// A large school as the school server's replies give it: 1,500 pupils in 60 classes, 200
// teachers, 40 layouts, the school's pictures and report sets, and the current report set's
// reports and 18,000 section texts (12 a pupil). MakeSchool may be given another number of
// pupils, the rest staying as it is. Every run makes the same school. For the benchmarks.

#include "foundation/base64.h"
#include "foundation/json.h"

#include <cstdlib>
#include <random>
#include <string>

namespace qm::bench {

using qm::json::Value;

constexpr int kPupils = 1500;
constexpr int kClasses = 60;
constexpr int kTeachers = 200;
constexpr int kLayouts = 40;
constexpr int kSchoolSubjects = 30;
// The details, documents and section texts name report set 9 as a literal, which is the last of
// these sets. Another count here needs those literals changed too.
constexpr int kReportSets = 9;
// Also the step between one pupil's section ids and the next's, so the ids stay unique whatever
// the number is.
constexpr int kSectionsPerPupil = 12;

// URL-safe Base64 without padding. MakeSchool passes names, addresses and other free text through
// it, while ids, dates, flags and some labels go in plain.
inline std::string Encoded(const std::string& text)
{
    return qm::Base64EncodeWith(text, qm::base64UrlAlphabet, qm::Base64Padding::No);
}

// One reply: {"status":"ok","<member>":[rows]} with every value a string, as the server sends.
struct Replies {
    // Each string is a whole JSON document, already written out. The details differ from the rest:
    // they are one flat object with the status among its members, not a list of rows under a
    // member name.
    std::string details, users, forms, profiles, students, subjects, images, reports, documents, paragraphs;

    // The bytes of JSON text in all ten replies together, so a new reply has to be added to this
    // sum as well.
    size_t Size() const
    {
        return details.size() + users.size() + forms.size() + profiles.size() + students.size() + subjects.size() + images.size()
            + reports.size() + documents.size() + paragraphs.size();
    }
};

inline std::string Reply(const char* member, const Value& rows)
{
    Value reply = Value::MakeObject();
    reply.Set("status", Value::MakeString("ok"));
    reply.Set(member, rows);
    return Value::Dump(reply);
}

// Every value becomes a JSON string, so callers turn numbers into text with Number first. The
// braced list is evaluated from left to right, which fixes the order of the random draws made in
// separate members.
inline Value Row(std::initializer_list<std::pair<const char*, std::string>> members)
{
    Value row = Value::MakeObject();
    for (const auto& [key, value] : members)
        row.Set(key, Value::MakeString(value));
    return row;
}

// The wide parameter holds a full 32-bit random draw and the twelve-digit numbers of the UPNs
// without overflow.
inline std::string Number(long long value)
{
    return std::to_string(value);
}

inline Replies MakeSchool(int pupils = kPupils)
{
    std::mt19937 random(2024);
    static const char* forenames[] = { "Amelia", "Oliver", "Isla", "George", "Ava", "Noah", "Zoë", "Jack", "Siân", "Leo", "Freya", "Oscar" };
    static const char* surnames[] = { "Archer", "Bowen", "Carter", "Dürr", "Evans", "O'Brien", "Ł. Nowak", "Patel", "Jones", "Wright" };
    static const char* sentences[] = {
        "[n] has settled well into the class and works hard in every lesson. ",
        "[He] reads widely and talks about books with real enthusiasm. ",
        "In mathematics [he] has become confident with fractions and decimals. ",
        "[n] should keep practising [his] times tables at home. ",
        "Science investigations show careful thought and neat recording. ",
        "[He] is a kind friend and a thoughtful member of our school. ",
    };
    // Takes one draw and reduces it by remainder to an index, so it works for an array of any
    // length but zero.
    auto pick = [&](const auto& list) { return std::string(list[random() % std::size(list)]); };
    const std::string stamp = "2026-09-01 08:00:00";
    Replies replies;

    // Built directly and not through Reply, because its members stand beside the status. Lists
    // inside a value are separated by carriage returns, as in the address and the grades.
    Value details = Row({ { "status", "ok" }, { "id", "17" }, { "report", "9" }, { "name", Encoded("Oakfield Primary School") },
        { "name2", "" }, { "headteacher", "1" }, { "deputyhead", "2" }, { "sessions", "1" },
        { "address", Encoded("1 School Lane\rOakfield\rOK1 2AB") }, { "telephone", Encoded("01234 567890") },
        { "website", Encoded("https://oakfield.example") }, { "email", Encoded("office@oakfield.example") },
        { "grades", "1Effort=1,2,3\r1Attainment=A,B,C\r0Old=x" }, { "image", "1" },
        { "gdprdate", "2025-01-10 09:00:00" }, { "gdprname", Encoded("Helen Oak") }, { "gdprdelete", "0000-00-00 00:00:00" },
        { "gdprdelname", "" }, { "gdprbackup", "2025-06-01 12:00:00" }, { "banks", Encoded("Science\rHistory\rGeography\r") },
        { "actions", Encoded("Shorten\rWarmer\r") } });
    std::string variables;
    for (int i = 0; i < 60; ++i)
        variables += "setting" + Number(i) + " = " + Number(random() % 1000) + "\r\n";
    details.Set("variables", Value::MakeString(variables));
    // Twenty lines of three tab-separated fields, each ended by a carriage return: for i = 3 the
    // line holds 15, "Renamed 3" and "Bank 3". The whole text is encoded at once, after the loop.
    std::string vsubjects;
    for (int i = 1; i <= 20; ++i)
        vsubjects += Number(i * 5) + "\tRenamed " + Number(i) + "\tBank " + Number(i) + "\r";
    details.Set("vsubjects", Value::MakeString(Encoded(vsubjects)));
    replies.details = Value::Dump(details);

    Value users = Value::MakeArray();
    // The first 60 teachers have the class of their own number and the others have 0. The class in
    // the access text is the next one along: teacher 1 has class 1 and "f2", and teacher 60 wraps
    // round to "f1".
    for (int i = 1; i <= kTeachers; ++i) {
        users.Append(Row({ { "id", Number(i) }, { "form_id", Number(i <= kClasses ? i : 0) }, { "image_id", Number(2000 + i) },
            { "login", "teacher" + Number(i) }, { "fullname", Encoded(pick(forenames) + " " + pick(surnames)) },
            { "access", "f" + Number(1 + i % kClasses) + ";s-17,-18,-19" }, { "favourites", Encoded("T\tEnglish\rL\tGood\rS\tA fine term.\r") },
            { "spelling", Encoded("Oakfield\rphonics\r") }, { "subjects", "-17,-18,-19,-20" }, { "email", Encoded("t" + Number(i) + "@oakfield.example") },
            { "students", "3" }, { "censor", "0" }, { "weblogincount", Number(random() % 500) }, { "tokens", Number(random()) },
            { "weblastlogin", stamp }, { "version", "SLW-0.1.0" }, { "created_on", stamp }, { "updated_on", stamp }, { "deleted_id", "0" } }));
    }
    replies.users = Reply("users", users);

    Value forms = Value::MakeArray();
    // Layouts are shared out by remainder, so class 39 has layout 40 and class 40 starts again at
    // 1. A few rows vary on purpose: every fifteenth name begins with an exclamation mark, and
    // class 7 alone has a deleted_id other than 0.
    for (int i = 1; i <= kClasses; ++i) {
        forms.Append(Row({ { "id", Number(i) }, { "profile_id", Number(1 + i % kLayouts) }, { "profile1_id", "0" }, { "profile2_id", "0" },
            { "next_id", Number(i + 1) }, { "year", Number(1 + i / 10) }, { "image_id", Number(3000 + i) },
            { "name", (i % 15 == 0 ? "!Class " : "Class ") + Number(i) }, { "matched", "C" + Number(i) }, { "deleted_id", i == 7 ? "3" : "0" } }));
    }
    replies.forms = Reply("forms", forms);

    Value profiles = Value::MakeArray();
    // Every fourth layout has "99" as advanced and a list beginning "1f,". The 60 parts go through
    // the numbers -17 to -36 three times, and their quotes, ampersands and tags are written as
    // HTML entities.
    for (int i = 1; i <= kLayouts; ++i) {
        std::string list = i % 4 == 0 ? "1f," : "";
        for (int part = 0; part < 60; ++part)
            list += "box(" + Number(part) + ",&quot;Subject &amp; more&quot;,-" + Number(17 + part % 20) + ",10,200)&ensp;&lt;b&gt;\r";
        profiles.Append(Row({ { "id", Number(i) }, { "advanced", i % 4 == 0 ? "99" : "1" }, { "orientation", Number(i % 2) },
            { "name", "Layout " + Number(i) }, { "sectionlist", list }, { "deleted_id", "0" } }));
    }
    replies.profiles = Reply("profiles", profiles);

    Value students = Value::MakeArray();
    // The remainder spreads pupils evenly, 25 to a class at the default count; pupil 59 is in
    // class 60 and pupil 60 in class 1. Dates keep to months 01 to 09 and days 10 to 19, so they
    // are valid without padding: pupil 23 gets 2016-06-13. Every fiftieth pupil has an all-zero
    // date, and every hundredth a deleted_id of 1.
    for (int i = 1; i <= pupils; ++i) {
        students.Append(Row({ { "id", Number(i) }, { "form_id", Number(1 + i % kClasses) }, { "profile_id", "0" },
            { "year_id", Number(1 + (i % kClasses) / 10) }, { "image_id", Number(i) }, { "gender", Number(random() % 3) },
            { "upn", "A" + Number(100000000000LL + i) }, { "knownas", i % 5 == 0 ? Encoded(pick(forenames)) : "" },
            { "forename", Encoded(pick(forenames)) }, { "surname", Encoded(pick(surnames)) },
            { "dob", i % 50 == 0 ? "0000-00-00" : "2016-0" + Number(1 + i % 9) + "-1" + Number(i % 10) },
            { "email", Encoded("parent" + Number(i) + "@home.example") }, { "copies", "1" }, { "edited_id", "1" },
            { "updated_on", stamp }, { "deleted_id", i % 100 == 0 ? "1" : "0" } }));
    }
    replies.students = Reply("students", students);

    Value subjects = Value::MakeArray();
    for (int i = 1; i <= kSchoolSubjects; ++i)
        subjects.Append(Row({ { "id", Number(i) }, { "name", i % 3 == 0 ? "Topic>Part " + Number(i) : "Subject " + Number(i) },
            { "bank", i == 5 ? "Religious Education KS2" : "Bank " + Number(i) }, { "deleted_id", "0" } }));
    replies.subjects = Reply("subjects", subjects);

    Value images = Value::MakeArray();
    // The caller chooses the id, which has to equal the image_id already written in the pupil,
    // teacher or class row. At the default sizes the ranges are 1 to 1500, 2001 to 2200 and 3001
    // to 3060.
    auto addImage = [&](int id, const std::string& name) {
        images.Append(Row({ { "id", Number(id) }, { "imagetype_id", "1" }, { "offsetx", "0" }, { "offsety", "0" }, { "resizex", "100" },
            { "resizey", "100" }, { "name", name }, { "crc", "v:" + Number(random()) }, { "deleted_id", "0" } }));
    };
    for (int i = 1; i <= pupils; ++i)
        addImage(i, "Pupil " + Number(i));
    for (int i = 1; i <= kTeachers; ++i)
        addImage(2000 + i, "Signature " + Number(i));
    for (int i = 1; i <= kClasses; ++i)
        addImage(3000 + i, "Class photo " + Number(i));
    replies.images = Reply("images", images);

    Value reports = Value::MakeArray();
    for (int i = 1; i <= kReportSets; ++i)
        reports.Append(Row({ { "id", Number(i) }, { "layout_id", Number(i % 3) }, { "name", "Report set " + Number(i) },
            { "documents", stamp }, { "deleted_id", "0" } }));
    replies.reports = Reply("reports", reports);

    Value documents = Value::MakeArray();
    Value paragraphs = Value::MakeArray();
    // One document for each pupil, with the pupil's own number as its id and the same class as in
    // the pupil's row. Attendance is drawn from 250 to 309, so it stays below the fixed total of
    // 310.
    for (int i = 1; i <= pupils; ++i) {
        documents.Append(Row({ { "id", Number(i) }, { "student_id", Number(i) }, { "form_id", Number(1 + i % kClasses) }, { "report_id", "9" },
            { "profile_id", Number(1 + i % kLayouts) }, { "year", Number(1 + (i % kClasses) / 10) }, { "state_id", "1" },
            { "attended", Number(250 + random() % 60) }, { "late", Number(random() % 5) }, { "unauthorised", Number(random() % 4) },
            { "total", "310" }, { "app1", "4b" }, { "app2", "" }, { "app3", "" }, { "app4", "" } }));
        for (int s = 0; s < kSectionsPerPupil; ++s) {
            std::string body;
            for (int k = 0; k < 5; ++k)
                body += pick(sentences);
            // Pupil 1 gets ids 12 to 23, pupil 2 gets 24 to 35, and so on without gaps. The
            // subjects run from -17 down to -28, numbers that the layouts' parts also use.
            long long id = (long long)i * kSectionsPerPupil + s;
            paragraphs.Append(Row({ { "id", Number(id) }, { "report_id", "9" }, { "student_id", Number(i) }, { "subject_id", Number(-17 - s) },
                { "document_id", Number(i) }, { "state_id", Number(1 + random() % 3) }, { "assessment_id", Number(random() % 4) },
                { "words", "60" }, { "user_id", Number(1 + random() % kTeachers) }, { "body", Encoded(body) }, { "grade", Encoded("2,B") },
                { "assesstext", Encoded("EXS") }, { "checksum", Number(random()) }, { "scaler", "0" }, { "updated_on", stamp } }));
        }
    }
    replies.documents = Reply("documents", documents);
    replies.paragraphs = Reply("paragraphs", paragraphs);
    return replies;
}

/// The order that loads the school into the stand-in school server (its /control/load): the
/// rows of each reply, every table's update stamp in the details, and `login` signing in with
/// `password`. With `firstUserIsLogin` the first teacher is given that login (the user named
/// after the school code is its administrator).
inline std::string LoadOrder(const Replies& replies, const std::string& login, const std::string& password,
    bool firstUserIsLogin = false)
{
    // Takes the bare array out of a reply's wrapping. Text that doesn't parse ends the program, so
    // no benchmark goes on with a partly loaded school.
    auto rows = [](const std::string& reply, const char* member) {
        Value parsed;
        if (!json::Parse(reply, parsed))
            std::abort();
        return parsed.Get(member);
    };
    Value details;
    if (!json::Parse(replies.details, details))
        std::abort();
    // Seven tables get the same stamp that MakeSchool writes in its rows. Documents and paragraphs
    // have none here; each report set's row carries a stamp in its documents member.
    for (const char* table : { "users", "forms", "profiles", "students", "subjects", "reports", "images" })
        details.Set(table, Value::MakeString("2026-09-01 08:00:00"));
    // Changed before it goes into the order, and the list must have at least one user. Without the
    // flag the users keep their logins, teacher1 to teacher200 in MakeSchool's replies.
    Value users = rows(replies.users, "users");
    if (firstUserIsLogin)
        users.items[0].Set("login", Value::MakeString(login));
    Value order = Value::MakeObject();
    order.Set("details", details);
    order.Set("users", users);
    order.Set("forms", rows(replies.forms, "forms"));
    order.Set("profiles", rows(replies.profiles, "profiles"));
    order.Set("students", rows(replies.students, "students"));
    order.Set("subjects", rows(replies.subjects, "subjects"));
    order.Set("images", rows(replies.images, "images"));
    order.Set("reports", rows(replies.reports, "reports"));
    order.Set("documents", rows(replies.documents, "documents"));
    order.Set("paragraphs", rows(replies.paragraphs, "paragraphs"));
    // An object keyed by login, with this one login as its only member.
    order.Set("passwords", Value::MakeObject().Set(login, Value::MakeString(password)));
    return Value::Dump(order);
}

}
