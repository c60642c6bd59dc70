// Decoding a large school's tables from the text of the server's replies to the records the
// program holds: 1,500 pupils in 60 classes, 200 teachers, 40 layouts, the school's pictures
// and report sets, and the current report set's reports and 18,000 section texts. Each run
// parses every reply and decodes it, as the sign-in does, and builds the subject list.
//
// Nothing else decodes these replies, so there is no reference to measure against: the time
// of a run is the figure (the benchmarks' times, once the heap is warm), with the peak memory
// it needs. The peak is counted by this program's
// own allocation functions (the most bytes held at once during one decode, above what was
// held before it, and what the records still hold after it) and, for the whole process, by
// the kernel's high-water mark of resident memory, reset just before that decode.

#include "school/school_records.h"
#include "school/subjects.h"

#include "foundation/base64.h"
#include "foundation/json.h"

#include <benchmark/benchmark.h>
#include <malloc.h> // malloc_usable_size, malloc_trim

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <new>
#include <random>
#include <string>
#include <vector>

// [SECTION] Counting allocations

namespace {

std::atomic<bool> counting { false };
std::atomic<long long> heldBytes { 0 };
std::atomic<long long> peakBytes { 0 };

void Allocated(void* block)
{
    if (!counting.load(std::memory_order_relaxed))
        return;
    long long now = heldBytes.fetch_add((long long)malloc_usable_size(block), std::memory_order_relaxed) + (long long)malloc_usable_size(block);
    long long peak = peakBytes.load(std::memory_order_relaxed);
    while (now > peak && !peakBytes.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {
    }
}

void* AllocateCounted(size_t size)
{
    void* block = std::malloc(size ? size : 1);
    if (!block)
        throw std::bad_alloc();
    Allocated(block);
    return block;
}

void FreeCounted(void* block) noexcept
{
    if (!block)
        return;
    if (counting.load(std::memory_order_relaxed))
        heldBytes.fetch_sub((long long)malloc_usable_size(block), std::memory_order_relaxed);
    std::free(block);
}

}

void* operator new(size_t size)
{
    return AllocateCounted(size);
}
void* operator new[](size_t size)
{
    return AllocateCounted(size);
}
void operator delete(void* block) noexcept
{
    FreeCounted(block);
}
void operator delete[](void* block) noexcept
{
    FreeCounted(block);
}
void operator delete(void* block, size_t) noexcept
{
    FreeCounted(block);
}
void operator delete[](void* block, size_t) noexcept
{
    FreeCounted(block);
}

namespace {

using qm::json::Value;
using namespace qm::legacy;

// [SECTION] The school

constexpr int kPupils = 1500;
constexpr int kClasses = 60;
constexpr int kTeachers = 200;
constexpr int kLayouts = 40;
constexpr int kSchoolSubjects = 30;
constexpr int kReportSets = 9;
constexpr int kSectionsPerPupil = 12;

std::string Encoded(const std::string& text)
{
    return qm::Base64EncodeWith(text, qm::base64UrlAlphabet, qm::Base64Padding::No);
}

// One reply: {"status":"ok","<member>":[rows]} with every value a string, as the server sends.
struct Replies {
    std::string details, users, forms, profiles, students, subjects, images, reports, documents, paragraphs;

    size_t Size() const
    {
        return details.size() + users.size() + forms.size() + profiles.size() + students.size() + subjects.size() + images.size()
            + reports.size() + documents.size() + paragraphs.size();
    }
};

std::string Reply(const char* member, const Value& rows)
{
    Value reply = Value::MakeObject();
    reply.Set("status", Value::MakeString("ok"));
    reply.Set(member, rows);
    return Value::Dump(reply);
}

Value Row(std::initializer_list<std::pair<const char*, std::string>> members)
{
    Value row = Value::MakeObject();
    for (const auto& [key, value] : members)
        row.Set(key, Value::MakeString(value));
    return row;
}

std::string Number(long long value)
{
    return std::to_string(value);
}

Replies MakeSchool()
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
    auto pick = [&](const auto& list) { return std::string(list[random() % std::size(list)]); };
    const std::string stamp = "2026-09-01 08:00:00";
    Replies replies;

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
    std::string vsubjects;
    for (int i = 1; i <= 20; ++i)
        vsubjects += Number(i * 5) + "\tRenamed " + Number(i) + "\tBank " + Number(i) + "\r";
    details.Set("vsubjects", Value::MakeString(Encoded(vsubjects)));
    replies.details = Value::Dump(details);

    Value users = Value::MakeArray();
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
    for (int i = 1; i <= kClasses; ++i) {
        forms.Append(Row({ { "id", Number(i) }, { "profile_id", Number(1 + i % kLayouts) }, { "profile1_id", "0" }, { "profile2_id", "0" },
            { "next_id", Number(i + 1) }, { "year", Number(1 + i / 10) }, { "image_id", Number(3000 + i) },
            { "name", (i % 15 == 0 ? "!Class " : "Class ") + Number(i) }, { "matched", "C" + Number(i) }, { "deleted_id", i == 7 ? "3" : "0" } }));
    }
    replies.forms = Reply("forms", forms);

    Value profiles = Value::MakeArray();
    for (int i = 1; i <= kLayouts; ++i) {
        std::string list = i % 4 == 0 ? "1f," : "";
        for (int part = 0; part < 60; ++part)
            list += "box(" + Number(part) + ",&quot;Subject &amp; more&quot;,-" + Number(17 + part % 20) + ",10,200)&ensp;&lt;b&gt;\r";
        profiles.Append(Row({ { "id", Number(i) }, { "advanced", i % 4 == 0 ? "99" : "1" }, { "orientation", Number(i % 2) },
            { "name", "Layout " + Number(i) }, { "sectionlist", list }, { "deleted_id", "0" } }));
    }
    replies.profiles = Reply("profiles", profiles);

    Value students = Value::MakeArray();
    for (int i = 1; i <= kPupils; ++i) {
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
    auto addImage = [&](int id, const std::string& name) {
        images.Append(Row({ { "id", Number(id) }, { "imagetype_id", "1" }, { "offsetx", "0" }, { "offsety", "0" }, { "resizex", "100" },
            { "resizey", "100" }, { "name", name }, { "crc", "v:" + Number(random()) }, { "deleted_id", "0" } }));
    };
    for (int i = 1; i <= kPupils; ++i)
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
    for (int i = 1; i <= kPupils; ++i) {
        documents.Append(Row({ { "id", Number(i) }, { "student_id", Number(i) }, { "form_id", Number(1 + i % kClasses) }, { "report_id", "9" },
            { "profile_id", Number(1 + i % kLayouts) }, { "year", Number(1 + (i % kClasses) / 10) }, { "state_id", "1" },
            { "attended", Number(250 + random() % 60) }, { "late", Number(random() % 5) }, { "unauthorised", Number(random() % 4) },
            { "total", "310" }, { "app1", "4b" }, { "app2", "" }, { "app3", "" }, { "app4", "" } }));
        for (int s = 0; s < kSectionsPerPupil; ++s) {
            std::string body;
            for (int k = 0; k < 5; ++k)
                body += pick(sentences);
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

// What the program holds of a school once its tables are read.
struct School {
    Details details;
    std::vector<User> users;
    std::vector<Form> forms;
    std::vector<Profile> profiles;
    std::vector<Student> students;
    std::vector<Subject> subjects; // the subject list: built-in subjects, then the school's
    std::vector<Image> images;
    std::vector<Report> reports;
    std::vector<Document> documents;
    std::vector<Paragraph> paragraphs;
};

Value Parsed(const std::string& text)
{
    Value value;
    if (!qm::json::Parse(text, value))
        std::abort();
    return value;
}

// One sign-in's worth of decoding: each reply parsed, decoded, and its value let go.
School Decode(const Replies& replies)
{
    School school;
    school.details = ReadDetails(Parsed(replies.details));
    school.users = ReadUsers(Parsed(replies.users));
    school.forms = ReadForms(Parsed(replies.forms));
    school.profiles = ReadProfiles(Parsed(replies.profiles));
    school.students = ReadStudents(Parsed(replies.students));
    school.subjects = ReadVirtualSubjects(school.details.vsubjects, ReadSubjects(Parsed(replies.subjects)));
    school.images = ReadImages(Parsed(replies.images));
    school.reports = ReadReports(Parsed(replies.reports));
    school.documents = ReadDocuments(Parsed(replies.documents), "documents");
    school.paragraphs = ReadParagraphs(Parsed(replies.paragraphs));
    return school;
}

const Replies& TheSchool()
{
    static const Replies replies = MakeSchool();
    return replies;
}

// The decoded school is the school that was made.
bool Check(const School& school)
{
    return school.details.name == "Oakfield Primary School" && school.users.size() == kTeachers && school.forms.size() == kClasses - 1
        && school.profiles.size() == kLayouts && school.students.size() == kPupils - kPupils / 100
        && school.subjects.size() == 128 + kSchoolSubjects && school.images.size() == kPupils + kTeachers + kClasses
        && school.reports.size() == kReportSets && school.documents.size() == kPupils
        && school.paragraphs.size() == (size_t)kPupils * kSectionsPerPupil && !school.paragraphs[0].body.empty()
        && school.profiles[3].advanced == 0 && school.profiles[0].sectionList.find("&amp;") == std::string::npos;
}

// The kernel's high-water mark of this process's resident memory, in kB; -1 when unknown.
long ResidentPeakKb()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0)
            return std::strtol(line.c_str() + 6, nullptr, 10);
    }
    return -1;
}

// Starts the high-water mark again from the resident memory of now.
bool ResetResidentPeak()
{
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    clear.flush();
    return bool(clear);
}

void BM_DecodeSchool(benchmark::State& state)
{
    const Replies& replies = TheSchool();
    for (auto _ : state) {
        School school = Decode(replies);
        benchmark::DoNotOptimize(school);
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)replies.Size());
}
BENCHMARK(BM_DecodeSchool)->Unit(benchmark::kMillisecond);

// The decoders alone, over replies already parsed: what the records cost on top of JSON.
void BM_DecodersOnly(benchmark::State& state)
{
    const Replies& replies = TheSchool();
    const Value details = Parsed(replies.details), users = Parsed(replies.users), forms = Parsed(replies.forms),
                profiles = Parsed(replies.profiles), students = Parsed(replies.students), subjects = Parsed(replies.subjects),
                images = Parsed(replies.images), reports = Parsed(replies.reports), documents = Parsed(replies.documents),
                paragraphs = Parsed(replies.paragraphs);
    for (auto _ : state) {
        School school;
        school.details = ReadDetails(details);
        school.users = ReadUsers(users);
        school.forms = ReadForms(forms);
        school.profiles = ReadProfiles(profiles);
        school.students = ReadStudents(students);
        school.subjects = ReadVirtualSubjects(school.details.vsubjects, ReadSubjects(subjects));
        school.images = ReadImages(images);
        school.reports = ReadReports(reports);
        school.documents = ReadDocuments(documents, "documents");
        school.paragraphs = ReadParagraphs(paragraphs);
        benchmark::DoNotOptimize(school);
    }
}
BENCHMARK(BM_DecodersOnly)->Unit(benchmark::kMillisecond);

}

int main(int argc, char** argv)
{
    const Replies& replies = TheSchool();
    std::printf("school: %d pupils, %d classes, %d teachers, %d layouts, %d sections; replies %.1f MB\n", kPupils, kClasses, kTeachers, kLayouts,
        kPupils * kSectionsPerPupil, (double)replies.Size() / 1e6);

    // One decode measured alone, for its memory. What making the replies freed goes back to
    // the system first, or the decode would reuse it unseen by the resident high-water mark.
    malloc_trim(0);
    bool resetPeak = ResetResidentPeak();
    long residentBefore = ResidentPeakKb();
    heldBytes = 0;
    peakBytes = 0;
    counting = true;
    auto start = std::chrono::steady_clock::now();
    School school = Decode(replies);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    long long kept = heldBytes.load();
    long long peak = peakBytes.load();
    counting = false;
    long residentPeak = ResidentPeakKb();
    if (!Check(school)) {
        std::fprintf(stderr, "the decoded school isn't the school that was made\n");
        return 1;
    }
    std::printf("first decode, on memory the system must hand out again: %.1f ms; heap: peak %.1f MB above the start, %.1f MB kept by the records\n",
        seconds * 1e3, (double)peak / 1e6, (double)kept / 1e6);
    if (resetPeak && residentBefore >= 0)
        std::printf("resident memory: %.1f MB before, peak %.1f MB during the decode\n", (double)residentBefore / 1e3, (double)residentPeak / 1e3);
    else
        std::printf("resident memory: peak %.1f MB for the whole run (the peak couldn't be reset)\n", (double)residentPeak / 1e3);

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
