// The voice installer against the stand-in download server (tests/fixtures/http_test_server.py)
// on loopback: archives made here with tar (and Python's tarfile for hostile ones), their sizes
// and digests given through the test catalogue, and the stand-in speech program
// (tests/fixtures/speech_program.py) unpacked from the release archive and run as the program.

#include "voice/offline_folder.h"
#include "voice/offline_voices.h"
#include "voice/voice_installer.h"

#include "foundation/files.h"
#include "foundation/sha256.h"
#include "foundation/wave.h"
#include "platform/process.h"
#include "platform/test_servers.h"
#include "support/ports.h"
#include "support/run_tool.h"
#include "support/scoped_env.h"
#include "support/temp_home.h"
#include "support/wake_host.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace qm::tts;
using qm::VoiceInstaller;

const std::string kRelease = "sherpa-onnx-v1.13.6-linux-x64-shared";
const std::string kProgramPath = "v1.13.6/" + kRelease + ".tar.bz2";

// The test catalogue's models: a Piper model and the Kokoro model, made as the speech
// program reads them.
const OfflineModel& Alba() { return OfflineCatalogue()[0]; }
const OfflineModel& Kokoro() { return OfflineCatalogue()[4]; }

// Their folders, for making the archives before the catalogue is first read.
const char* const kAlbaFolder = "vits-piper-en_GB-alba-medium";
const char* const kKokoroFolder = "kokoro-en-v0_19";

// Archives of other shapes, given to the installer as models of their own.
const char* const kCutTar = "cut-tar";       // bzip2 whole, the tar stream stopping inside a file
const char* const kDotDot = "dot-dot";       // a name with ".."
const char* const kAbsolute = "absolute";    // an absolute name
const char* const kLinking = "linking";      // links, a device, a FIFO and entries beside the folder

std::string ModelPath(const std::string& folder) { return "tts-models/" + folder + ".tar.bz2"; }
std::string ModelPath(const OfflineModel& model) { return ModelPath(model.folder); }

void WriteText(const fs::path& path, const std::string& text)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

std::string ReadText(const fs::path& path)
{
    std::string text;
    qm::ReadFile(path, text);
    return text;
}

// tar cjf of `folder` inside `stage`, made the same way every time (names sorted, times, owners
// and modes fixed), so every test process makes the same bytes.
void MakeTarBz2(const fs::path& stage, const std::string& folder, const fs::path& archive)
{
    fs::create_directories(archive.parent_path());
    auto made = qm::test::RunTool({ "tar", "--sort=name", "--mtime=@0", "--owner=0", "--group=0", "--numeric-owner",
        "--mode=u+rw,go+r", "-C", stage.string(), "-cjf", archive.string(), folder });
    ASSERT_EQ(made.exitCode, 0) << made.output;
}

// Hostile archives that only a writer of our own choosing makes: Python's tarfile.
void MakeHostileArchives(const fs::path& good)
{
    auto made = qm::test::RunPython(R"(
import io, sys, tarfile
def add(tar, name, data=b"x", kind=tarfile.REGTYPE, link=""):
    info = tarfile.TarInfo(name)
    info.type = kind
    info.mtime = 0
    info.linkname = link
    if kind == tarfile.REGTYPE:
        info.size = len(data)
        tar.addfile(info, io.BytesIO(data))
    else:
        tar.addfile(info)
dotdot, absolute, linking = sys.argv[1], sys.argv[2], sys.argv[3]
with tarfile.open(dotdot, "w:bz2", format=tarfile.GNU_FORMAT) as tar:
    add(tar, "dot-dot/inside.txt")
    add(tar, "dot-dot/../escaped.txt")
with tarfile.open(absolute, "w:bz2", format=tarfile.GNU_FORMAT) as tar:
    add(tar, "absolute/inside.txt")
    add(tar, "/tmp/absolute-from-archive.txt")
with tarfile.open(linking, "w:bz2", format=tarfile.GNU_FORMAT) as tar:
    add(tar, "linking/model.onnx", b"model")
    add(tar, "linking/link", kind=tarfile.SYMTYPE, link="/etc/passwd")
    add(tar, "linking/hard", kind=tarfile.LNKTYPE, link="../../../outside.txt")
    add(tar, "linking/device", kind=tarfile.CHRTYPE)
    add(tar, "linking/fifo", kind=tarfile.FIFOTYPE)
    add(tar, "sherpa-onnx-v1.13.6-linux-x64-shared/bin/sherpa-onnx-offline-tts", b"#!/bin/sh\n")
    add(tar, "stray.txt")
)",
        { (good / ModelPath(kDotDot)).string(), (good / ModelPath(kAbsolute)).string(), (good / ModelPath(kLinking)).string() });
    ASSERT_EQ(made.exitCode, 0) << made.output;
}

// The archives are the same in every test; they are made once per process.
struct Archives {
    fs::path root; // what the stand-in's /mirror/ serves: good/ and short/
    std::map<std::string, std::string> digests; // by relative path
    std::map<std::string, int64_t> sizes;
};

void Remember(Archives& archives, const std::string& relative)
{
    const std::string bytes = ReadText(archives.root / "good" / relative);
    archives.digests[relative] = qm::Sha256Hex(bytes);
    archives.sizes[relative] = int64_t(bytes.size());
    // The shortened copy: half of it.
    WriteText(archives.root / "short" / relative, bytes.substr(0, bytes.size() / 2));
}

const Archives& MakeArchives(const fs::path& root)
{
    static Archives archives;
    if (!archives.root.empty())
        return archives;
    archives.root = root;
    const fs::path stage = root / "stage";
    const fs::path good = root / "good";

    // The release: the stand-in program, libraries, and what the filter leaves out.
    const fs::path release = stage / kRelease;
    fs::create_directories(release / "bin");
    fs::copy_file(std::string(QM_FIXTURES_DIR) + "/speech_program.py", release / "bin" / "sherpa-onnx-offline-tts");
    fs::permissions(release / "bin" / "sherpa-onnx-offline-tts", fs::perms(0755));
    WriteText(release / "bin" / "sherpa-onnx-offline-tts-play", "#!/bin/sh\n");
    fs::permissions(release / "bin" / "sherpa-onnx-offline-tts-play", fs::perms(0755));
    WriteText(release / "lib" / "libsherpa-onnx-c-api.so", "library one");
    WriteText(release / "lib" / "libonnxruntime.so", "library two");
    WriteText(release / "lib" / "pkgconfig" / "sherpa-onnx.pc", "pc");
    WriteText(release / "include" / "sherpa-onnx" / "c-api.h", "header");
    WriteText(release / "README.md", "readme");
    MakeTarBz2(stage, kRelease, good / kProgramPath);

    // A Piper model and the Kokoro model, as the speech program reads them.
    const fs::path alba = stage / kAlbaFolder;
    WriteText(alba / (std::string("en_GB-alba-medium") + ".onnx"), std::string(200000, 'm'));
    WriteText(alba / "tokens.txt", "tokens");
    WriteText(alba / "espeak-ng-data" / "phontab", "data");
    MakeTarBz2(stage, kAlbaFolder, good / ModelPath(kAlbaFolder));
    const fs::path kokoro = stage / kKokoroFolder;
    WriteText(kokoro / "model.onnx", "model");
    WriteText(kokoro / "voices.bin", "voices");
    WriteText(kokoro / "tokens.txt", "tokens");
    WriteText(kokoro / "espeak-ng-data" / "phontab", "data");
    MakeTarBz2(stage, kKokoroFolder, good / ModelPath(kKokoroFolder));

    // A model whose bzip2 stream is whole but whose tar stream stops inside a file.
    const fs::path cut = stage / kCutTar;
    WriteText(cut / "a-first-file.txt", std::string(3000, 'a'));
    WriteText(cut / "b-second-file.txt", std::string(3000, 'b'));
    auto tarred = qm::test::RunTool({ "tar", "--sort=name", "--mtime=@0", "--owner=0", "--group=0", "--numeric-owner",
        "-C", stage.string(), "-cf", (stage / "cut.tar").string(), kCutTar });
    EXPECT_EQ(tarred.exitCode, 0) << tarred.output;
    const std::string whole = ReadText(stage / "cut.tar");
    WriteText(stage / "cut-short.tar", whole.substr(0, 512 * 10));
    auto zipped = qm::test::RunTool({ "bzip2", "-kf", (stage / "cut-short.tar").string() });
    EXPECT_EQ(zipped.exitCode, 0) << zipped.output;
    fs::copy_file(stage / "cut-short.tar.bz2", good / ModelPath(kCutTar), fs::copy_options::overwrite_existing);

    MakeHostileArchives(good);

    Remember(archives, kProgramPath);
    for (const std::string folder : { std::string(kAlbaFolder), std::string(kKokoroFolder), std::string(kCutTar), std::string(kDotDot),
             std::string(kAbsolute), std::string(kLinking) })
        Remember(archives, ModelPath(folder));
    return archives;
}

// A host that can act on the worker's wake-ups as they come, on the worker's thread.
class HookHost : public qm::test::WakeHost {
public:
    std::function<void()> onWake;
    void Wake() override
    {
        if (onWake)
            onWake();
        WakeHost::Wake();
    }
};

class VoiceInstallerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Made outside the test's home, which goes with each test; the catalogue file is read
        // once, when the catalogue is first used.
        static qm::test::TempDir shared;
        const Archives& archives = MakeArchives(shared.Path());
        if (HasFatalFailure())
            return;
        std::string lines;
        for (const auto& [relative, digest] : archives.digests) {
            std::string folder = fs::path(relative).filename().string();
            folder.resize(folder.size() - std::string(".tar.bz2").size());
            lines += folder + " " + std::to_string(archives.sizes.at(relative)) + " " + digest + "\n";
        }
        WriteText(shared.Path() / "catalogue.txt", lines);
        m_catalogue.emplace("QM_VOICES_CATALOGUE", (shared.Path() / "catalogue.txt").c_str());
        ASSERT_EQ(RuntimeDownload().sha256, archives.digests.at(kProgramPath)) << "the test catalogue was read";
        m_archives = &archives;
        ASSERT_TRUE(server.Start({}, {}, archives.root));
        offline = OfflineFolder();
    }

    // Sets the mirror: a path of the stand-in's, such as "/mirror/good".
    void UseMirror(const std::string& path) { UseMirrorAddress(server.Url(path)); }
    void UseMirrorAddress(const std::string& address)
    {
        m_mirror.reset();
        m_mirror.emplace("QM_VOICES_URL", address.c_str());
    }

    // A model of the test's own archive in the mirror's tts-models folder.
    OfflineModel TestModel(const std::string& folder)
    {
        OfflineModel model;
        model.kind = Provider::Piper;
        model.id = folder;
        model.folder = folder;
        model.download.url = std::string(kReleaseDownloadBase) + ModelPath(folder);
        model.download.size = SizeOf(ModelPath(folder));
        model.download.sha256 = DigestOf(ModelPath(folder));
        return model;
    }

    // Installs `model` and waits for the end of the run.
    void Install(const OfflineModel& model)
    {
        ASSERT_TRUE(installer.Start(&host, offline, {}, model));
        ASSERT_TRUE(host.WaitUntil([&] { return installer.finished.load() && !installer.running.load(); }));
        EXPECT_FALSE(installer.running);
        EXPECT_EQ(installer.Status(), "");
    }

    std::vector<std::string> Requests()
    {
        auto log = qm::platform::HttpGet(server.Url("/log"), 10000, {});
        std::vector<std::string> lines;
        size_t start = 0;
        for (size_t end; (end = log.body.find('\n', start)) != std::string::npos; start = end + 1)
            lines.push_back(log.body.substr(start, end - start));
        return lines;
    }

    // What the offline folder holds, as sorted relative paths; the lock file is left out.
    std::vector<std::string> Listing()
    {
        std::vector<std::string> names;
        std::error_code error;
        for (auto it = fs::recursive_directory_iterator(offline, error); it != fs::recursive_directory_iterator(); ++it)
            if (it->path().filename() != "install.lock")
                names.push_back(fs::relative(it->path(), offline).string());
        std::sort(names.begin(), names.end());
        return names;
    }

    bool HasDownloadFile()
    {
        for (const auto& name : Listing())
            if (name.ends_with(".part"))
                return true;
        return false;
    }

    int64_t SizeOf(const std::string& relative) { return m_archives->sizes.at(relative); }
    std::string DigestOf(const std::string& relative) { return m_archives->digests.at(relative); }

    qm::test::TempHome home;
    qm::test::WebServer server;
    HookHost host;
    VoiceInstaller installer;
    fs::path offline;

private:
    const Archives* m_archives = nullptr;
    std::optional<qm::test::ScopedEnv> m_catalogue;
    std::optional<qm::test::ScopedEnv> m_mirror;
};

TEST_F(VoiceInstallerTest, InstallsTheProgramAndTheModel)
{
    UseMirror("/mirror/good"); // no "/" at the end: one is added
    ASSERT_TRUE(installer.Start(&host, offline, {}, Alba()));
    EXPECT_EQ(installer.Name(), Alba().id);
    EXPECT_EQ(installer.bytesTotal, SizeOf(kProgramPath) + SizeOf(ModelPath(Alba())));
    ASSERT_TRUE(host.WaitUntil([&] { return installer.finished.load() && !installer.running.load(); }));

    EXPECT_TRUE(installer.succeeded);
    EXPECT_EQ(installer.Message(), "The voice is ready.");
    EXPECT_EQ(installer.Status(), "");
    EXPECT_EQ(installer.bytesDone, installer.bytesTotal.load());
    EXPECT_GT(installer.unpacked.bytesRead, 0u);
    EXPECT_EQ(Requests(), (std::vector<std::string> { "/mirror/good/" + kProgramPath, "/mirror/good/" + ModelPath(Alba()) }));

    // Only the program and its libraries of the release; the model whole; the markers hold
    // their archive's digest and a line end; no download left.
    const std::string a = Alba().folder;
    EXPECT_EQ(Listing(), (std::vector<std::string> {
                             kRelease,
                             kRelease + "/.installed",
                             kRelease + "/bin",
                             kRelease + "/bin/sherpa-onnx-offline-tts",
                             kRelease + "/lib",
                             kRelease + "/lib/libonnxruntime.so",
                             kRelease + "/lib/libsherpa-onnx-c-api.so",
                             a,
                             a + "/.installed",
                             a + "/en_GB-alba-medium.onnx",
                             a + "/espeak-ng-data",
                             a + "/espeak-ng-data/phontab",
                             a + "/tokens.txt",
                         }));
    EXPECT_EQ(ReadText(SpeechProgramFolder(offline) / ".installed"), DigestOf(kProgramPath) + "\r\n");
    EXPECT_EQ(ReadText(ModelFolder(offline, Alba()) / ".installed"), DigestOf(ModelPath(Alba())) + "\r\n");
    EXPECT_TRUE(SpeechProgramInstalled(offline));
    EXPECT_TRUE(ModelInstalled(offline, Alba()));
    EXPECT_TRUE(IsRunnableFile(SpeechProgramPath(offline))) << "the program keeps its execute bit";
}

TEST_F(VoiceInstallerTest, ASecondModelFetchesOnlyTheModel)
{
    UseMirror("/mirror/good/"); // a "/" at the end: none is added
    Install(Alba());
    ASSERT_TRUE(installer.succeeded) << installer.Message();
    installer.finished = false;

    ASSERT_TRUE(installer.Start(&host, offline, {}, Kokoro()));
    EXPECT_EQ(installer.bytesTotal, SizeOf(ModelPath(Kokoro())));
    ASSERT_TRUE(host.WaitUntil([&] { return installer.finished.load() && !installer.running.load(); }));
    EXPECT_TRUE(installer.succeeded) << installer.Message();
    EXPECT_EQ(installer.bytesDone, SizeOf(ModelPath(Kokoro())));
    auto requests = Requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[2], "/mirror/good/" + ModelPath(Kokoro()));
    EXPECT_TRUE(ModelInstalled(offline, Kokoro()));
    EXPECT_TRUE(ModelInstalled(offline, Alba()));

    // Installing one again that is there fetches nothing at all.
    installer.finished = false;
    Install(Kokoro());
    EXPECT_TRUE(installer.succeeded);
    EXPECT_EQ(installer.Message(), "The voice is ready.");
    EXPECT_EQ(Requests().size(), 3u);
    EXPECT_EQ(installer.bytesDone, 0);
}

TEST_F(VoiceInstallerTest, AnInstalledModelWithoutTheProgramFetchesOnlyTheProgram)
{
    UseMirror("/mirror/good");
    WriteText(ModelFolder(offline, Alba()) / ".installed", "earlier\r\n");
    // A release folder without its marker is what a stopped run left: it is replaced.
    WriteText(SpeechProgramFolder(offline) / "bin" / "left-over", "x");
    Install(Alba());
    EXPECT_TRUE(installer.succeeded) << installer.Message();
    EXPECT_EQ(installer.Message(), "The voice is ready.");
    EXPECT_EQ(Requests(), (std::vector<std::string> { "/mirror/good/" + kProgramPath }));
    EXPECT_TRUE(SpeechProgramInstalled(offline));
    EXPECT_FALSE(fs::exists(SpeechProgramFolder(offline) / "bin" / "left-over"));
    EXPECT_EQ(ReadText(ModelFolder(offline, Alba()) / ".installed"), "earlier\r\n");
}

TEST_F(VoiceInstallerTest, FailedDownloadsLeaveNothingBehind)
{
    const std::string unexpected = " wasn't what was expected (it may have been changed or cut short), so it wasn't used.";
    struct Case {
        const char* what;
        std::string mirror;     // the stand-in's path, or "" for a port nobody listens on
        bool programInstalled;  // installed before the run
        std::string message;    // exact, or the beginning when `prefix`
        bool prefix = false;
    } cases[] = {
        { "a shortened program", "/mirror/short", false, "The download of the voice program" + unexpected },
        { "a shortened model", "/mirror/short", true, "The download of the voice" + unexpected },
        { "a body past the size", "/endless", false, "The download of the voice program" + unexpected },
        { "a missing file", "/mirror/missing", false, "The download failed (the server said 404)." },
        { "no answer", "", false, "The download failed: Couldn't connect to the download server.", true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(offline);
        if (c.programInstalled) {
            UseMirror("/mirror/good");
            Install(Kokoro());
            ASSERT_TRUE(installer.succeeded) << installer.Message();
            fs::remove_all(ModelFolder(offline, Kokoro()));
        }
        if (c.mirror.empty())
            UseMirrorAddress("http://127.0.0.1:" + std::to_string(qm::test::FreeLoopbackPort()) + "/");
        else
            UseMirror(c.mirror);
        installer.finished = false;
        Install(Alba());
        EXPECT_FALSE(installer.succeeded);
        if (c.prefix)
            EXPECT_TRUE(installer.Message().starts_with(c.message)) << installer.Message();
        else
            EXPECT_EQ(installer.Message(), c.message);
        EXPECT_FALSE(HasDownloadFile());
        EXPECT_FALSE(fs::exists(ModelFolder(offline, Alba())));
        EXPECT_EQ(SpeechProgramInstalled(offline), c.programInstalled);
        // An endless reply is given up as soon as it passes the size.
        EXPECT_LE(installer.bytesDone, installer.bytesTotal.load());
    }
}

TEST_F(VoiceInstallerTest, StopsWhileDownloadingAtOnce)
{
    // The stand-in sends the first 1,000 bytes and then nothing for longer than a test runs:
    // only the stop can end the transfer.
    UseMirror("/stall-after/1000/good");
    ASSERT_TRUE(installer.Start(&host, offline, {}, Alba()));
    ASSERT_TRUE(host.WaitUntil([&] { return installer.bytesDone.load() > 0; }));
    EXPECT_TRUE(installer.Status().starts_with("Downloading the voice program (0 of ")) << installer.Status();

    // A second start while one runs is refused and changes nothing.
    EXPECT_FALSE(installer.Start(&host, offline, {}, Kokoro()));
    EXPECT_EQ(installer.Name(), Alba().id);

    installer.Stop();
    ASSERT_TRUE(host.WaitUntil([&] { return installer.finished.load() && !installer.running.load(); }));
    EXPECT_FALSE(installer.succeeded);
    EXPECT_EQ(installer.Message(), "Stopped.");
    EXPECT_FALSE(HasDownloadFile());
    EXPECT_EQ(Listing(), std::vector<std::string> {});
}

TEST_F(VoiceInstallerTest, StopsWhileUnpackingAndRemovesTheModel)
{
    UseMirror("/mirror/good");
    Install(Kokoro());
    ASSERT_TRUE(installer.succeeded) << installer.Message();
    // What a killed run left of the model: no marker, so it is removed. The hook stays set
    // until the installer has gone: its last wake-up may still be under way.
    WriteText(ModelFolder(offline, Alba()) / "half.onnx", "half");
    host.onWake = [this] {
        if (installer.Status() == "Unpacking the voice...")
            installer.Stop();
    };
    installer.finished = false;
    Install(Alba());
    EXPECT_FALSE(installer.succeeded);
    EXPECT_EQ(installer.Message(), "Stopped.");
    EXPECT_FALSE(fs::exists(ModelFolder(offline, Alba())));
    EXPECT_FALSE(HasDownloadFile());
    EXPECT_TRUE(SpeechProgramInstalled(offline));
    EXPECT_TRUE(ModelInstalled(offline, Kokoro()));
}

TEST_F(VoiceInstallerTest, AModelCutShortInsideIsRemoved)
{
    UseMirror("/mirror/good");
    const OfflineModel cut = TestModel(kCutTar);
    Install(cut);
    EXPECT_FALSE(installer.succeeded);
    EXPECT_EQ(installer.Message(), "The archive is cut short.");
    EXPECT_FALSE(fs::exists(ModelFolder(offline, cut)));
    EXPECT_FALSE(HasDownloadFile());
    EXPECT_TRUE(SpeechProgramInstalled(offline)) << "the program was whole";
}

TEST_F(VoiceInstallerTest, HostileArchivesWriteNothingOutsideTheModel)
{
    UseMirror("/mirror/good");
    const fs::path absolute = "/tmp/absolute-from-archive.txt";
    ASSERT_FALSE(fs::exists(absolute));

    // A name that leaves the folder fails the run, and what came before it goes.
    for (const char* folder : { kDotDot, kAbsolute }) {
        SCOPED_TRACE(folder);
        const OfflineModel model = TestModel(folder);
        installer.finished = false;
        Install(model);
        EXPECT_FALSE(installer.succeeded);
        EXPECT_TRUE(installer.Message().starts_with("The archive has a file outside its folder: ")) << installer.Message();
        EXPECT_FALSE(fs::exists(ModelFolder(offline, model)));
    }
    EXPECT_FALSE(fs::exists(offline / "escaped.txt"));
    EXPECT_FALSE(fs::exists(absolute));
    EXPECT_FALSE(fs::exists(offline / "tmp"));

    // Links, devices and FIFOs are never made, and entries beside the model's folder (another
    // program, a stray file) are never written.
    const auto programBefore = ReadText(SpeechProgramPath(offline));
    const OfflineModel linking = TestModel(kLinking);
    installer.finished = false;
    Install(linking);
    EXPECT_TRUE(installer.succeeded) << installer.Message();
    const fs::path folder = ModelFolder(offline, linking);
    EXPECT_TRUE(fs::exists(folder / "model.onnx"));
    for (const char* name : { "link", "hard", "device", "fifo" })
        EXPECT_FALSE(fs::exists(fs::symlink_status(folder / name))) << name;
    EXPECT_FALSE(fs::exists(offline / "stray.txt"));
    EXPECT_EQ(ReadText(SpeechProgramPath(offline)), programBefore);
}

TEST_F(VoiceInstallerTest, RefusesADownloadItCantCheckBeforeFetchingAnything)
{
    UseMirror("/mirror/good");
    OfflineModel unknown = Alba();
    unknown.download.sha256.clear();
    Install(unknown);
    EXPECT_FALSE(installer.succeeded);
    EXPECT_EQ(installer.Message(),
        "This version can't check the download of the voice (its size and digest aren't known), so it wasn't downloaded.");
    EXPECT_EQ(Requests(), std::vector<std::string> {}) << "not even the program was fetched";
}

TEST_F(VoiceInstallerTest, AnOfflineFolderThatCantBeWrittenIsSaidSo)
{
    UseMirror("/mirror/good");
    // A file where the folder should be: nothing can be made in it, whoever runs the test.
    WriteText(offline, "not a folder");
    Install(Alba());
    EXPECT_FALSE(installer.succeeded);
    EXPECT_EQ(installer.Message(), "The voice couldn't be installed: the folder " + offline.string() + " can't be written.");
    EXPECT_EQ(Requests(), std::vector<std::string> {});
}

TEST_F(VoiceInstallerTest, AnotherCopysRunKeepsOthersOut)
{
    UseMirror("/mirror/good");
    fs::create_directories(offline);
    // The other copy of the program: its lock and its download.
    const int other = ::open((offline / "install.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(other, 0);
    ASSERT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
    WriteText(offline / "download-other.part", "the other copy's");
    WriteText(ModelFolder(offline, Alba()) / "being-unpacked.onnx", "by the other copy");

    Install(Alba());
    EXPECT_FALSE(installer.succeeded);
    EXPECT_EQ(installer.Message(), "Another copy of Slatewise is installing a voice. Try again when it has finished.");
    EXPECT_EQ(Requests(), std::vector<std::string> {});
    EXPECT_EQ(ReadText(offline / "download-other.part"), "the other copy's");
    EXPECT_TRUE(fs::exists(ModelFolder(offline, Alba()) / "being-unpacked.onnx"));

    // Once it has gone, what it left is cleared away and the voice installs.
    ::close(other);
    installer.finished = false;
    Install(Alba());
    EXPECT_TRUE(installer.succeeded) << installer.Message();
    EXPECT_FALSE(fs::exists(offline / "download-other.part"));
    EXPECT_FALSE(fs::exists(ModelFolder(offline, Alba()) / "being-unpacked.onnx"));
}

TEST_F(VoiceInstallerTest, TwoInstallersOnOneFolderTakeTurns)
{
    // The first one's download stalls with its lock held, as a copy of the program that is
    // downloading does; the second, in the tutorial window's copy, is kept out.
    UseMirror("/stall-after/1000/good");
    ASSERT_TRUE(installer.Start(&host, offline, {}, Alba()));
    ASSERT_TRUE(host.WaitUntil([&] { return installer.bytesDone.load() > 0; }));
    ASSERT_TRUE(HasDownloadFile());

    HookHost otherHost;
    VoiceInstaller other;
    ASSERT_TRUE(other.Start(&otherHost, offline, {}, Kokoro()));
    ASSERT_TRUE(otherHost.WaitUntil([&] { return other.finished.load() && !other.running.load(); }));
    EXPECT_FALSE(other.succeeded);
    EXPECT_EQ(other.Message(), "Another copy of Slatewise is installing a voice. Try again when it has finished.");
    EXPECT_TRUE(HasDownloadFile()) << "the first one's download is left alone";
    EXPECT_EQ(Requests().size(), 1u);

    installer.Stop();
    ASSERT_TRUE(host.WaitUntil([&] { return installer.finished.load() && !installer.running.load(); }));
    EXPECT_EQ(installer.Message(), "Stopped.");
    EXPECT_FALSE(HasDownloadFile());

    // Now the second one's turn.
    UseMirror("/mirror/good");
    other.finished = false;
    ASSERT_TRUE(other.Start(&otherHost, offline, {}, Kokoro()));
    ASSERT_TRUE(otherHost.WaitUntil([&] { return other.finished.load() && !other.running.load(); }));
    EXPECT_TRUE(other.succeeded) << other.Message();
    EXPECT_TRUE(ModelInstalled(offline, Kokoro()));
}

TEST_F(VoiceInstallerTest, TheDestructorStopsARunningDownload)
{
    UseMirror("/stall-after/1000/good");
    {
        VoiceInstaller local;
        ASSERT_TRUE(local.Start(&host, offline, {}, Alba()));
        ASSERT_TRUE(host.WaitUntil([&] { return local.bytesDone.load() > 0; }));
    }
    EXPECT_FALSE(HasDownloadFile());
}

// The unpacked stand-in speech program, run as the program is: an argument vector.
class InstalledSpeechProgramTest : public VoiceInstallerTest {
protected:
    void SetUp() override
    {
        VoiceInstallerTest::SetUp();
        if (HasFatalFailure())
            return;
        UseMirror("/mirror/good");
        Install(Alba());
        ASSERT_TRUE(installer.succeeded) << installer.Message();
        installer.finished = false;
        Install(Kokoro());
        ASSERT_TRUE(installer.succeeded) << installer.Message();
    }

    int Speak(const std::string& voice, const std::string& text, double speed, qm::audio::Wave& wave,
        std::string& output, std::string& error, int timeoutMs = qm::platform::kRunProgramTimeoutMs)
    {
        const fs::path clip = home.Root() / "clip.wav";
        fs::remove(clip);
        auto args = SpeechProgramArgs(ParseVoiceId(voice), offline.string(), text, speed, clip.string());
        EXPECT_FALSE(args.empty()) << voice;
        int code = qm::platform::RunProgram(SpeechProgramPath(offline), args, output, error, timeoutMs);
        wave = {};
        std::string bytes;
        if (code == 0 && qm::ReadFile(clip, bytes)) {
            std::string wavError;
            EXPECT_TRUE(qm::audio::ReadWav(bytes, wave, wavError)) << wavError;
        }
        return code;
    }
};

TEST_F(InstalledSpeechProgramTest, SpeaksTheTextAtTheLengthScale)
{
    qm::audio::Wave slow, fast, kokoro;
    std::string output, error;
    ASSERT_EQ(Speak("piper:en_GB-alba-medium", "-5 degrees and a long sentence to say", 0.5, slow, output, error), 0) << output << error;
    ASSERT_EQ(Speak("piper:en_GB-alba-medium", "-5 degrees and a long sentence to say", 2, fast, output, error), 0) << output << error;
    ASSERT_EQ(Speak("kokoro:9", "Hello \xE2\x80\x93 \xC2\xA3" "5", 1, kokoro, output, error), 0) << output << error;
    EXPECT_GT(slow.rate, 0);
    EXPECT_GT(kokoro.samples.size(), 0u);
    // Speed 0.5 is a length scale of 2, speed 2 one of 0.5.
    EXPECT_GT(slow.samples.size(), fast.samples.size() * 2) << slow.samples.size() << " " << fast.samples.size();
}

TEST_F(InstalledSpeechProgramTest, FailsHangsOrWritesNothingWhenTheModelSaysSo)
{
    qm::audio::Wave wave;
    std::string output, error;
    const fs::path model = ModelFolder(offline, Alba());

    WriteText(model / "stand-in-fail", "");
    EXPECT_EQ(Speak("piper:en_GB-alba-medium", "x", 1, wave, output, error), 2);
    EXPECT_EQ(output, "Reading the model\nThe model couldn't be loaded: stand-in failure\n");
    fs::remove(model / "stand-in-fail");

    WriteText(model / "stand-in-silent", "");
    EXPECT_EQ(Speak("piper:en_GB-alba-medium", "x", 1, wave, output, error), 0);
    EXPECT_FALSE(fs::exists(home.Root() / "clip.wav"));
    fs::remove(model / "stand-in-silent");

    // A program that never ends is stopped by the runner's limit, whatever it is.
    WriteText(model / "stand-in-hang", "");
    EXPECT_EQ(Speak("piper:en_GB-alba-medium", "x", 1, wave, output, error, 300), -1);
    EXPECT_FALSE(error.empty());
    fs::remove(model / "stand-in-hang");

    // A file the command line names that isn't there.
    fs::remove(model / "tokens.txt");
    EXPECT_EQ(Speak("piper:en_GB-alba-medium", "x", 1, wave, output, error), 1);
    EXPECT_TRUE(output.starts_with("no such file: ")) << output;
}

}
