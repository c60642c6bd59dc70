// The signed-in teacher's sealed files: the offline copy of the school (copy.dat) and the
// section changes not yet on the school server (pending.dat), mirrored in App::offlineCopy and
// App::pendingChanges.
//
// Unsent changes move like this:
//
//   ReadPendingChanges()     end of sign-in, start of working offline: pending.dat -> list
//   ApplyPendingChanges()    each class opened: the list's records of that class -> sections
//   KeepPendingChanges()     whenever the unsaved sections may have changed: changed
//                            sections of the open class -> list -> SavePendingFile()
//   SavePendingFile()        list -> pending.dat (removed when the list is empty)
//
// A record that ApplyPendingChanges can't put into a section (the pupil's layout has no such
// subject, or the section's text from the server couldn't be read) stays in the list: the
// open class shows nothing of it, so KeepPendingChanges would otherwise lose it.
//
// While the sealing key can't be reached, KeepPendingChanges keeps the list in memory only:
// pending.dat may hold changes that couldn't be read, and is neither replaced nor removed.
//
// A pending.dat that is there but can't be read (cut, changed, emptied, sealed with another
// password, or holding something other than a list) is never replaced: it is set aside as
// pending.dat.unreadable (never over one set aside before) and the teacher is told, since it
// may hold the only copy of her words.

#include "app/app.h"
#include "foundation/text.h"

#include "page/open_class_layout.h"
#include "platform/protected_file.h"
#include "school/kept_sections.h"
#include "school/school_files.h"
#include "platform/seal.h"
#include "school/sign_in_entropy.h"
#include "school/writers.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <ctime>
#include <unistd.h>

namespace qm {

namespace {

constexpr const char* kCopyFileName = "copy.dat";
constexpr const char* kPendingFileName = "pending.dat";
constexpr const char* kUnreadableSuffix = ".unreadable";

// Moves a file that can't be read out of the way of later writes, under a name of its own that
// no file set aside before has. The name it now has; empty when it couldn't be moved.
std::filesystem::path SetAsideUnreadable(const std::filesystem::path& path)
{
    for (int n = 1; n < 1000; ++n) {
        std::filesystem::path aside = path;
        aside += kUnreadableSuffix;
        if (n > 1)
            aside += "." + std::to_string(n);
        // A hard link is made only where no file is: one set aside before is never replaced.
        if (::link(path.c_str(), aside.c_str()) == 0) {
            ::unlink(path.c_str());
            return aside;
        }
        if (errno != EEXIST)
            return {};
    }
    return {};
}

// Reads pending.dat into `changes` (appended). A file that is there but can't be read is set
// aside; `asideName` then says where it went.
PendingFileRead ReadPendingFile(const std::filesystem::path& path, const std::string& entropy,
    std::vector<PendingChange>& changes, std::filesystem::path& aside)
{
    std::string text;
    platform::ProtectedRead read = platform::ReadProtectedFileEx(path, entropy, text);
    if (read == platform::ProtectedRead::KeyUnreachable)
        return PendingFileRead::KeyUnreachable;
    std::vector<PendingChange> read_changes;
    const bool readable = read == platform::ProtectedRead::Opened && ReadPendingText(text, read_changes);
    WipeText(text);
    if (readable) {
        for (PendingChange& change : read_changes)
            changes.push_back(std::move(change));
        return PendingFileRead::Read;
    }
    std::error_code error;
    if (!std::filesystem::exists(std::filesystem::symlink_status(path, error)))
        return PendingFileRead::Missing;
    aside = SetAsideUnreadable(path);
    return PendingFileRead::SetAside;
}

std::string LocalTimeNow()
{
    std::time_t now = std::time(nullptr);
    std::tm local {};
    char text[32] = {};
    if (!localtime_r(&now, &local) || std::strftime(text, sizeof text, "%d/%m/%Y %H:%M", &local) == 0)
        return {};
    return text;
}

int FindPupil(const ClassData& data, std::int32_t id)
{
    for (int i = 0; i < data.PupilCount(); ++i) {
        if (data.pupils[size_t(i)].id == id)
            return i;
    }
    return -1;
}

// Whether a record of the open report set has a section of the open class to go into: its
// pupil is there, and a section of the record's subject in that pupil's layout has a text
// that could be read. ApplyPendingChanges puts exactly these records into sections.
bool HasSectionFor(const ClassData& data, const PendingChange& change)
{
    int pupil = FindPupil(data, change.student);
    if (pupil < 0 || size_t(pupil) >= data.reports.size())
        return false;
    const OpenLayout& layout = PupilLayout(data, pupil);
    const std::vector<Section>& sections = data.reports[size_t(pupil)].sections;
    for (size_t i = 0; i < layout.sections.size() && i < sections.size(); ++i) {
        if (layout.sections[i].subject == change.subject && !sections[i].unreadable)
            return true;
    }
    return false;
}

}

std::filesystem::path App::SchoolFolder() const
{
    return LocalUserFolder(credentials.schoolCode, credentials.userName);
}

std::string App::OfflineEntropy() const
{
    return OfflineEntropyFor(credentials.schoolCode, credentials.userName, credentials.password);
}

namespace {

// copy.dat read into `copy` (and its replies parsed into `parsed`); true when it was read.
// `unreadable`: it is there, but couldn't be read. Any thread.
bool ReadCopyFile(const std::filesystem::path& path, const std::string& entropy, OfflineCopy& copy,
    ParsedReplies* parsed, bool& unreadable, KeptSetsCheck setsCheck = KeptSetsCheck::Now)
{
    unreadable = false;
    std::string text;
    platform::ProtectedRead opened = platform::ReadProtectedFileEx(path, entropy, text);
    bool read = opened == platform::ProtectedRead::Opened && ReadOfflineCopyText(text, copy, parsed, setsCheck);
    WipeText(text);
    // There, but not to be read: the sign-in says so when the server can't be reached either.
    std::error_code error;
    if (!read && opened != platform::ProtectedRead::KeyUnreachable && std::filesystem::exists(path, error))
        unreadable = true;
    return read;
}

}

bool App::ReadOfflineCopy()
{
    offlineCopy = OfflineCopy {};
    copySetTexts.reset();
    offlineCopyUnreadable = false;
    keptReplies.reset();
    if (credentials.schoolCode.empty())
        return false;
    // A copy still being written is finished first.
    copyWriter.Flush();
    SignInEntropy entropy(*this);
    bool read = ReadCopyFile(SchoolFolder() / kCopyFileName, entropy.text, offlineCopy, nullptr, offlineCopyUnreadable);
    return read && !offlineCopy.replies.empty();
}

void App::ReadOfflineCopyThen(std::function<void()> then, KeptSetsCheck setsCheck)
{
    // The copy in memory stays as it is until the one read replaces it: a reconnection's
    // offline work may write it meanwhile.
    keptReplies.reset();
    if (credentials.schoolCode.empty() || !client) {
        (void)ReadOfflineCopy();
        if (then)
            then();
        return;
    }
    // What the worker reads into, and what it reads with: nothing of the App's.
    struct Files {
        std::filesystem::path path;
        std::string entropy;
        OfflineCopy copy;
        ParsedReplies parsed;
        bool unreadable = false;
        KeptSetsCheck setsCheck = KeptSetsCheck::Now;
        ~Files() { WipeText(entropy); }
    };
    auto files = std::make_shared<Files>();
    files->setsCheck = setsCheck;
    files->path = SchoolFolder() / kCopyFileName;
    files->entropy = OfflineEntropy();
    PendingWriter* writer = &copyWriter;
    client->Post(
        [files, writer](const legacy::Reply&) {
            // A copy still being written is finished first.
            writer->Flush();
            (void)ReadCopyFile(files->path, files->entropy, files->copy, &files->parsed, files->unreadable, files->setsCheck);
            WipeText(files->entropy);
        },
        [this, files, then](const legacy::Reply&) {
            offlineCopy = std::move(files->copy);
            offlineCopyUnreadable = files->unreadable;
            keptReplies = std::make_shared<const ParsedReplies>(std::move(files->parsed));
            if (then)
                then();
        });
}

void App::ReadPendingAhead()
{
    pendingRead.reset();
    if (credentials.schoolCode.empty() || !client)
        return;
    struct File {
        std::filesystem::path path;
        std::string entropy;
        PendingRead read;
        ~File() { WipeText(entropy); }
    };
    auto file = std::make_shared<File>();
    file->path = SchoolFolder() / kPendingFileName;
    file->entropy = OfflineEntropy();
    client->Post(
        [file](const legacy::Reply&) {
            file->read.result = ReadPendingFile(file->path, file->entropy, file->read.changes, file->read.aside);
            WipeText(file->entropy);
        },
        [this, file](const legacy::Reply&) { pendingRead = std::move(file->read); });
}

void App::SaveOfflineCopy()
{
    WriteOfflineCopy(true);
}

// The loaded report set's tables as a save left them, and the copy's texts made from them on
// the copy writer's thread: a large school's sections take far longer to write out than to copy.
struct CopySetTexts {
    std::int32_t report = 0;
    std::vector<legacy::Document> documents;
    std::vector<legacy::Paragraph> paragraphs;
    std::string documentsText;
    std::string paragraphsText;
    std::string paragraphsSum; // when paragraphsText has the server's rows
    std::atomic<bool> made { false };
};

void App::TakeCopySetTexts(bool wait)
{
    if (!copySetTexts)
        return;
    if (!copySetTexts->made.load(std::memory_order_acquire)) {
        if (!wait)
            return;
        copyWriter.Flush();
    }
    std::shared_ptr<CopySetTexts> texts = std::move(copySetTexts);
    copySetTexts.reset();
    // A write that failed before it made them leaves the set's texts as they were: the copy in
    // memory is then older, never wrong.
    if (!texts->made.load(std::memory_order_acquire))
        return;
    auto set = offlineCopy.sets.find(texts->report);
    if (set == offlineCopy.sets.end())
        return;
    set->second.documents = std::move(texts->documentsText);
    set->second.paragraphs = std::move(texts->paragraphsText);
    set->second.sum = std::move(texts->paragraphsSum);
}

void App::WriteOfflineCopy(bool fromRecord)
{
    if (credentials.schoolCode.empty())
        return;
    const std::int32_t loaded = schoolRecord.loadedReport;
    // Texts still to come of another set go in first; those of this set are made again here.
    if (copySetTexts && copySetTexts->report == loaded && loaded != 0)
        copySetTexts.reset();
    TakeCopySetTexts();
    offlineCopyStale = false;
    if (!fromRecord || loaded == 0) {
        copyWriter.Write(SchoolFolder() / kCopyFileName, OfflineEntropy(), WriteOfflineCopyText(offlineCopy, LocalTimeNow()), false);
        return;
    }
    // Section texts written since the report set was downloaded reach the copy this way: the
    // tables are copied here and written out on the writer's thread, with the rest of the copy
    // as it is now; the set's texts come back into offlineCopy through TakeCopySetTexts. Each
    // section still as the server's last reply gave it is written as that reply's row, so
    // that the next sign-in finds the server's rows in the copy and decodes only the others.
    OfflineSet& set = offlineCopy.sets[loaded];
    set.sum.clear();
    std::shared_ptr<const ServerSections> server = serverSections && serverSections->report == loaded ? serverSections : nullptr;
    auto texts = std::make_shared<CopySetTexts>();
    texts->report = loaded;
    texts->documents = schoolRecord.documents;
    texts->paragraphs = schoolRecord.paragraphs;
    OfflineCopy rest;
    rest.replies = offlineCopy.replies;
    rest.saved = offlineCopy.saved;
    for (const auto& [id, kept] : offlineCopy.sets) {
        if (id != loaded)
            rest.sets.emplace(id, kept);
    }
    copySetTexts = texts;
    const std::uint64_t number = copyWriter.Write(SchoolFolder() / kCopyFileName, OfflineEntropy(),
        [texts, server, rest = std::move(rest), stamp = set.stamp, saved = LocalTimeNow()]() mutable {
            texts->documentsText = legacy::WriteDocumentsReply(texts->documents);
            size_t serverRows = 0;
            if (server) {
                texts->paragraphsText = legacy::WriteParagraphsReply(texts->paragraphs, server->text, server->sections, &serverRows);
                if (serverRows > 0)
                    texts->paragraphsSum = KeptSections::SumOf(texts->paragraphsText);
            } else {
                texts->paragraphsText = legacy::WriteParagraphsReply(texts->paragraphs);
            }
            texts->documents = {};
            texts->paragraphs = {};
            OfflineSet& made = rest.sets[texts->report];
            made.stamp = stamp;
            made.documents = texts->documentsText;
            made.paragraphs = texts->paragraphsText;
            made.sum = texts->paragraphsSum;
            std::string text = WriteOfflineCopyText(rest, saved);
            texts->made.store(true, std::memory_order_release);
            return text;
        });
    // The tables were copied above, so this write holds every section of the set saved so far.
    for (SavedNotCopied& saved : savedNotCopied) {
        if (saved.report == loaded && saved.copyWrite == 0)
            saved.copyWrite = number;
    }
}

// The list of unsent changes as the open class now has them: the records of other report sets
// and pupils, then each changed section of the open class. With `keepCopies` each changed
// section is also kept in its local history.
std::vector<PendingChange> App::CurrentPendingList(bool keepCopies)
{
    const std::int32_t reportSet = openClass.reportSetId;

    // The records of other report sets and other pupils stay; so do those of the open class
    // that have no section here to show them.
    std::vector<PendingChange> kept;
    for (const PendingChange& change : pendingChanges) {
        if (change.report == reportSet && HasSectionFor(openClass, change))
            continue;
        kept.push_back(change);
    }

    for (int pupil = 0; pupil < openClass.PupilCount() && size_t(pupil) < openClass.reports.size(); ++pupil) {
        const OpenLayout& layout = PupilLayout(openClass, pupil);
        const std::vector<Section>& sections = openClass.reports[size_t(pupil)].sections;
        const std::int32_t student = openClass.pupils[size_t(pupil)].id;
        for (size_t i = 0; i < layout.sections.size() && i < sections.size(); ++i) {
            const Section& section = sections[i];
            const std::int32_t subject = layout.sections[i].subject;
            if (!section.IsChanged()) {
                // Saved, but copy.dat doesn't hold it yet: kept as saved.
                const bool uncopied = std::any_of(savedNotCopied.begin(), savedNotCopied.end(), [&](const SavedNotCopied& saved) {
                    return saved.report == reportSet && saved.student == student && saved.subject == subject;
                });
                if (!uncopied)
                    continue;
            } else if (keepCopies) {
                KeepSectionCopy(pupil, int(i));
            }
            PendingChange change;
            change.report = reportSet;
            change.student = student;
            change.subject = subject;
            change.state = section.state;
            change.assessment = section.assessment;
            change.paragraph = section.paragraph;
            change.checksum = section.checksum;
            change.text = section.text;
            change.result = section.assessText;
            change.scaler = section.scaler;
            change.grade = section.grade;
            kept.push_back(std::move(change));
        }
    }
    return kept;
}

bool App::MayKeepPendingChanges() const
{
    // Only a real school's sections are ever sent; a past report set's can't be changed.
    return signedInToSchool && openClass.reportSetId != 0 && !openClass.past;
}

void App::KeepPendingChanges()
{
    if (!MayKeepPendingChanges())
        return;
    journalDue = false;
    std::vector<PendingChange> kept = CurrentPendingList(true);
    const bool wasEmpty = pendingChanges.empty();
    pendingChanges = std::move(kept);
    if (wasEmpty && pendingChanges.empty())
        return;
    // Without the key the list stays in memory: pending.dat may hold changes that couldn't be
    // read, so it is neither replaced nor removed (the program says once that the keyring
    // couldn't be opened).
    if (!platform::SealingKeyReachable()) {
        pendingKept = false;
        return;
    }
    SavePendingFile();
}

void App::NoteSectionChange()
{
    journalDue = true;
}

bool App::DropCopiedSaves()
{
    if (savedNotCopied.empty())
        return false;
    const std::uint64_t written = copyWriter.Written();
    const size_t before = savedNotCopied.size();
    std::erase_if(savedNotCopied, [written](const SavedNotCopied& saved) { return saved.copyWrite != 0 && saved.copyWrite <= written; });
    return savedNotCopied.size() != before;
}

void App::JournalPendingChanges()
{
    // Saved sections that a copy on the disk now holds leave the list.
    if (DropCopiedSaves())
        journalDue = true;
    if (!journalDue)
        return;
    journalDue = false;
    if (!MayKeepPendingChanges() || credentials.schoolCode.empty())
        return;
    // A file not yet read, or one that couldn't be moved aside, is left to the written path,
    // which deals with it; so is a key that can't be had now.
    if (pendingFileUnread || platform::SealingKeyStatus() != platform::SealingKeyState::Ready)
        return;
    std::vector<PendingChange> list = CurrentPendingList(false);
    if (list == pendingChanges)
        return;
    const bool remove = list.empty();
    pendingChanges = std::move(list);
    std::string text = remove ? std::string() : WritePendingText(pendingChanges);
    pendingWriter.Write(SchoolFolder() / kPendingFileName, OfflineEntropy(), std::move(text), remove);
}

void App::SavePendingFile()
{
    if (credentials.schoolCode.empty())
        return;
    // A list kept since, on the writer's thread, must not land after this newer one.
    journalDue = false;
    pendingWriter.Cancel();
    const std::filesystem::path path = SchoolFolder() / kPendingFileName;
    // The file couldn't be read at sign-in because the key couldn't be had: its records are
    // merged in first (the list's version of a section winning), so that none is lost.
    if (pendingFileUnread) {
        SignInEntropy entropy(*this);
        std::vector<PendingChange> kept;
        std::filesystem::path aside;
        PendingFileRead read = ReadPendingFile(path, entropy.text, kept, aside);
        if (read == PendingFileRead::KeyUnreachable) {
            pendingKept = false;
            return;
        }
        // A file that can't be read and can't be moved either is never written over.
        if (read == PendingFileRead::SetAside && aside.empty()) {
            PendingFileSetAside(aside);
            pendingKept = false;
            return;
        }
        pendingFileUnread = false;
        if (read == PendingFileRead::SetAside)
            PendingFileSetAside(aside);
        for (PendingChange& change : kept) {
            bool known = std::any_of(pendingChanges.begin(), pendingChanges.end(), [&](const PendingChange& other) {
                return other.report == change.report && other.student == change.student && other.subject == change.subject;
            });
            if (!known)
                pendingChanges.push_back(std::move(change));
        }
    }
    if (pendingChanges.empty()) {
        pendingKept = platform::RemoveProtectedFile(path);
        return;
    }
    std::string text = WritePendingText(pendingChanges);
    SignInEntropy entropy(*this);
    bool written = platform::WriteProtectedFile(path, entropy.text, text);
    WipeText(text);
    pendingKept = written;
    if (!written)
        ShowStatus("Unsaved changes couldn't be kept on this computer.");
}

void App::ReadPendingChanges()
{
    pendingChanges.clear();
    std::optional<PendingRead> early = std::move(pendingRead);
    pendingRead.reset();
    if (credentials.schoolCode.empty())
        return;
    const std::filesystem::path path = SchoolFolder() / kPendingFileName;
    // Read with copy.dat at the start of the sign-in, off this thread, when it could be.
    std::filesystem::path aside;
    PendingFileRead read;
    if (early) {
        read = early->result;
        pendingChanges = std::move(early->changes);
        aside = std::move(early->aside);
    } else {
        SignInEntropy entropy(*this);
        read = ReadPendingFile(path, entropy.text, pendingChanges, aside);
    }
    pendingFileUnread = read == PendingFileRead::KeyUnreachable || (read == PendingFileRead::SetAside && aside.empty());
    if (read == PendingFileRead::SetAside) {
        PendingFileSetAside(aside);
        return;
    }
    // One set aside at an earlier sign-in is still there until the teacher deletes it.
    std::filesystem::path earlier = path;
    earlier += kUnreadableSuffix;
    std::error_code error;
    if (pendingSetAside.empty() && std::filesystem::exists(earlier, error))
        pendingSetAside = earlier.string();
}

void App::PendingFileSetAside(const std::filesystem::path& aside)
{
    pendingSetAside = aside.empty() ? (SchoolFolder() / kPendingFileName).string() : aside.string();
    ShowStatus(PendingSetAsideText());
}

std::string App::PendingSetAsideText() const
{
    if (pendingSetAside.empty())
        return {};
    return "Changes kept on this computer couldn't be read. The file is kept as " + pendingSetAside + ".";
}

void App::ApplyPendingChanges()
{
    int count = 0;
    for (const PendingChange& change : pendingChanges) {
        if (change.report != openClass.reportSetId)
            continue;
        int pupil = FindPupil(openClass, change.student);
        if (pupil < 0 || size_t(pupil) >= openClass.reports.size())
            continue;
        const OpenLayout& layout = PupilLayout(openClass, pupil);
        std::vector<Section>& sections = openClass.reports[size_t(pupil)].sections;
        for (size_t i = 0; i < layout.sections.size() && i < sections.size(); ++i) {
            Section& section = sections[i];
            // A text that couldn't be read stays as it is: it may not be changed here.
            if (layout.sections[i].subject != change.subject || section.unreadable)
                continue;
            // The saved copy is left alone, so the section tests as changed and is sent.
            section.text = change.text;
            section.state = std::clamp(change.state, std::int32_t(kNotStarted), std::int32_t(kFinished));
            section.assessment = std::clamp(change.assessment, std::int32_t(kNoAssessment), std::int32_t(kAbove));
            section.assessText = change.result;
            section.checksum = change.checksum.empty() ? "0" : change.checksum;
            section.scaler = change.scaler.empty() ? "0" : change.scaler;
            section.grade = change.grade;
            // A record of a section saved before copy.dat held it changes nothing when the
            // section already is that version.
            if (section.IsChanged())
                ++count;
        }
    }
    if (count > 0) {
        ShowStatus(std::to_string(count) + (count == 1 ? " change" : " changes")
            + " made earlier will be sent to the school server.");
    }
}

}
