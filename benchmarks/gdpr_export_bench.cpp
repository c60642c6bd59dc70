// The GDPR export of a large school in copy mode (from the copy on this computer): 1,500
// pupils, 20 sections each in 3 report sets (90,000 section entries, so the archive needs
// its ZIP64 records), the tables of large_school.h and a sealed portrait of every pupil in
// the picture cache. Ours is the whole export, GdprExportTo to the file written (on /dev/shm
// where there is one, so that the disk's speed isn't measured): the entries collected, every
// portrait unsealed, each entry deflated by stb's compressor and framed, the archive written.
// The reference is zlib deflating the same entries at level 6 (raw, one stream reset for each
// entry), in the same run. Target: at most 1.5 times zlib's time. The export holds the whole
// archive in memory, so the peak memory of the process is printed too.
//
// Then the same archive read back as an import reads it (ReadGdprFile: every entry found
// through the central directory, inflated and checked, and decoded into the school's
// tables and texts), against zlib inflating the same deflated entries in the same run.
// Target: at most 1.5 times zlib's time.

#include "against_reference.h"
#include "admin/gdpr_archive.h"
#include "admin/gdpr_reader.h"
#include "app/app.h"
#include "foundation/files.h"
#include "foundation/json.h"
#include "platform/seal.h"
#include "school/sign_in_entropy.h"
#include "support/temp_home.h"

#include "large_school.h"

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace {

using qm::json::Value;

constexpr int kSets = 3;
constexpr int kSections = 20;

// One report set's getparagraphs reply: 20 sections a pupil.
std::string Paragraphs(int set, int pupils, std::mt19937& random)
{
    static const char* sentences[] = {
        "[n] has settled well into the class and works hard in every lesson. ",
        "[He] reads widely and talks about books with real enthusiasm. ",
        "In mathematics [he] has become confident with fractions and decimals. ",
        "[n] should keep practising [his] times tables at home. ",
        "Science investigations show careful thought and neat recording. ",
        "[He] is a kind friend and a thoughtful member of our school. ",
    };
    Value rows = Value::MakeArray();
    for (int i = 1; i <= pupils; ++i) {
        for (int s = 0; s < kSections; ++s) {
            std::string body;
            for (int k = 0; k < 5; ++k)
                body += sentences[random() % std::size(sentences)];
            const long long id = ((long long)set * pupils + i) * kSections + s;
            rows.Append(qm::bench::Row({ { "id", qm::bench::Number(id) }, { "report_id", qm::bench::Number(set) },
                { "student_id", qm::bench::Number(i) }, { "subject_id", qm::bench::Number(-17 - s) },
                { "document_id", qm::bench::Number(set * 10000 + i) }, { "state_id", "2" }, { "assessment_id", "2" },
                { "words", "60" }, { "user_id", "3" }, { "body", qm::bench::Encoded(body) }, { "grade", qm::bench::Encoded("2,B") },
                { "assesstext", qm::bench::Encoded("EXS") }, { "checksum", qm::bench::Number(random()) }, { "scaler", "0" },
                { "updated_on", "2026-09-01 08:00:00" } }));
        }
    }
    return qm::bench::Reply("paragraphs", rows);
}

class School {
public:
    School()
    {
        qm::platform::ForgetSealingKeys();
        qm::platform::StartFindingSealingKey();
        qm::bench::Replies replies = qm::bench::MakeSchool(qm::bench::kPupils);
        // The school's administrator, the teacher whose login is the school code: an archive
        // without one isn't read back.
        Value users;
        Value* rows = qm::json::Parse(replies.users, users) ? users.Find("users") : nullptr;
        if (!rows || rows->items.empty()) {
            std::fprintf(stderr, "the teachers couldn't be made\n");
            std::exit(1);
        }
        rows->items[0].Set("login", Value::MakeString("oakfield"));
        replies.users = Value::Dump(users);
        app.credentials = { "OAKFIELD", "oakfield", "Bench-Admin-1", false };
        app.signedInToSchool = true;
        app.currentUser.login = "oakfield";
        auto& kept = app.offlineCopy.replies;
        kept["getdetails"] = replies.details;
        kept["getusers"] = replies.users;
        kept["getforms"] = replies.forms;
        kept["getprofiles"] = replies.profiles;
        kept["getstudents"] = replies.students;
        kept["getsubjects"] = replies.subjects;
        kept["getreports"] = replies.reports;
        kept["getimages"] = replies.images;
        std::mt19937 random(65);
        for (int set = 1; set <= kSets; ++set) {
            qm::OfflineSet& copy = app.offlineCopy.sets[set];
            copy.documents = replies.documents;
            copy.paragraphs = Paragraphs(set, qm::bench::kPupils, random);
        }
        // A portrait of every pupil kept sealed in the picture cache: its crc, then bytes as
        // little compressible as a photograph's.
        qm::SignInEntropy entropy(app);
        for (int id = 1; id <= qm::bench::kPupils; ++id) {
            qm::legacy::Image image;
            image.id = id;
            image.resizeX = image.resizeY = 100;
            app.schoolRecord.images.push_back(image);
            std::string file = "v:" + std::to_string(id) + "\n";
            for (int i = 0; i < 6000; ++i)
                file += static_cast<char>(random() & 0xFF);
            std::string sealed;
            if (!qm::platform::ProtectData(file, entropy.text, sealed) || !qm::WriteFileAtomic(app.ImageCachePath(id), sealed)) {
                std::fprintf(stderr, "the picture cache couldn't be written\n");
                std::exit(1);
            }
        }
        const std::filesystem::path shm = "/dev/shm";
        folder = std::filesystem::is_directory(shm) && ::access(shm.c_str(), W_OK) == 0
            ? shm / ("gdpr-bench-" + std::to_string(::getpid()))
            : home.ConfigHome() / "gdpr-bench";
        std::filesystem::create_directories(folder);
        path = (folder / "oakfield.gdpr").string();
    }

    ~School() { std::filesystem::remove_all(folder); }

    bool Export()
    {
        app.GdprExportTo(path);
        return !app.gdpr.exporting && app.gdpr.message == "Saved oakfield.gdpr.";
    }

    qm::test::TempHome home;
    qm::App app;
    std::filesystem::path folder;
    std::string path;
};

// zlib at level 6 over `entries`, raw as ZIP entries hold it; false when a stream fails.
class Zlib {
public:
    Zlib() { deflateInit2(&stream, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY); }
    ~Zlib() { deflateEnd(&stream); }

    bool Deflate(const std::vector<qm::GdprEntry>& entries)
    {
        for (const qm::GdprEntry& entry : entries) {
            if (deflateReset(&stream) != Z_OK)
                return false;
            out.resize(deflateBound(&stream, entry.second.size()));
            stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(entry.second.data()));
            stream.avail_in = static_cast<uInt>(entry.second.size());
            stream.next_out = reinterpret_cast<Bytef*>(out.data());
            stream.avail_out = static_cast<uInt>(out.size());
            if (deflate(&stream, Z_FINISH) != Z_STREAM_END)
                return false;
            total += stream.total_out;
        }
        return true;
    }

    z_stream stream {};
    std::string out;
    unsigned long long total = 0;
};

// zlib inflating the deflated entries (raw, one stream reset for each); false when one fails.
class ZlibInflate {
public:
    ZlibInflate() { inflateInit2(&stream, -15); }
    ~ZlibInflate() { inflateEnd(&stream); }

    bool Inflate(const std::vector<std::pair<std::string, std::size_t>>& deflated)
    {
        for (const auto& [data, size] : deflated) {
            if (inflateReset(&stream) != Z_OK)
                return false;
            out.resize(size);
            stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
            stream.avail_in = static_cast<uInt>(data.size());
            stream.next_out = reinterpret_cast<Bytef*>(out.data());
            stream.avail_out = static_cast<uInt>(out.size());
            if (inflate(&stream, Z_FINISH) != Z_STREAM_END || stream.total_out != size)
                return false;
        }
        return true;
    }

    z_stream stream {};
    std::string out;
};

}

int main(int argc, char** argv)
{
    static School school;
    // The entries the export collects, for the reference, and one export checked whole.
    school.app.gdpr.files.clear();
    school.app.GdprCollectCopy();
    static const std::vector<qm::GdprEntry> entries = school.app.gdpr.files;
    school.app.gdpr.files.clear();
    std::size_t bytes = 0;
    for (const qm::GdprEntry& entry : entries)
        bytes += entry.second.size();
    if (!school.Export()) {
        std::fprintf(stderr, "the export failed: %s\n", school.app.gdpr.message.c_str());
        return 1;
    }
    std::string archive;
    if (!qm::ReadFile(school.path, archive)) {
        std::fprintf(stderr, "the archive wasn't written\n");
        return 1;
    }
    std::printf("%zu entries, %.1f MB collected, archive %.1f MB\n", entries.size(), bytes / 1e6, archive.size() / 1e6);

    static Zlib zlib;
    qm::bench::Comparison comparison;
    comparison.name = "GDPR export, copy mode, 1,500 pupils";
    comparison.reference = "zlib level 6 of the same entries";
    comparison.bytesPerRun = double(bytes);
    comparison.minRounds = 5;
    comparison.minSeconds = 10;
    comparison.maxTimeRatio = 1.5;
    qm::bench::CompareRuns(comparison, [] { return school.Export(); }, [] { return zlib.Deflate(entries); });

    // Reading it back: the entries the archive deflated, for the reference.
    static std::vector<std::pair<std::string, std::size_t>> deflated;
    for (const qm::GdprEntry& entry : entries) {
        std::string data = qm::GdprDeflate(entry.second);
        if (!data.empty() && data.size() < entry.second.size())
            deflated.emplace_back(std::move(data), entry.second.size());
    }
    static const std::string file = archive;
    static ZlibInflate zlibInflate;
    qm::legacy::GdprArchive check;
    const std::string readError = qm::legacy::ReadGdprFile(file, "oakfield", "oakfield", check);
    if (!readError.empty() || check.paragraphs.size() != 90000) {
        std::fprintf(stderr, "the archive didn't read back: %zu texts (%s)\n", check.paragraphs.size(), readError.c_str());
        return 1;
    }
    qm::bench::Comparison reading;
    reading.name = "GDPR archive read, 1,500 pupils";
    reading.reference = "zlib inflating the same entries";
    reading.bytesPerRun = double(bytes);
    reading.minRounds = 5;
    reading.minSeconds = 10;
    reading.maxTimeRatio = 1.5;
    qm::bench::CompareRuns(reading, [] {
        qm::legacy::GdprArchive read;
        return qm::legacy::ReadGdprFile(file, "oakfield", "oakfield", read).empty();
    }, [] { return zlibInflate.Inflate(deflated); });

    const int status = qm::bench::RunComparisons(argc, argv);
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("peak memory of the process: %.0f MB (the archive %.0f MB, the entries %.0f MB)\n",
        usage.ru_maxrss / 1024.0, archive.size() / 1e6, bytes / 1e6);
    return status;
}
