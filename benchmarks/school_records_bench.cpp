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

#include "large_school.h"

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

using namespace qm::bench;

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
