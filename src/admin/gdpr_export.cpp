// The GDPR export: the whole school in one .gdpr file, from the school server when it allows a
// full download (once every 90 days, as it decides), else from the copy on this computer.
//
//   GdprExport(start)       administrator only; opens the window (a closed one afresh) and,
//                           with start, posts GdprExportStart
//   GdprExportStart         the Save dialog -> GdprExportTo(path)
//   GdprExportTo(path)      allowbackup --> GdprExportAnswer
//   GdprExportAnswer        "allow" 1: the eight tables pending, fullDownload; else the copy
//   GdprExportNext          full: the first pending request --> GdprExportReply --> Next ...,
//                           none left: updatedetails "gdprbackup" --> Finish
//                           copy: every entry at once --> Finish
//   GdprExportFinish        the archive written (mode 0600) and the message
//
// One export request is out at a time; each reply's callback sends the next. A failed request
// is counted and the chain goes on. Everything runs on the UI thread.

#include "admin/gdpr_archive.h"
#include "app/app.h"
#include "foundation/files.h"
#include "foundation/text.h"
#include "platform/file_dialogs.h"
#include "platform/seal.h"
#include "school/request_fields.h"
#include "school/school_files.h"
#include "school/sign_in_entropy.h"

#include <array>

namespace qm {

namespace {

// The eight tables, in the order they are downloaded and written.
constexpr std::array<const char*, 8> kTableCommands = { "getdetails", "getusers", "getforms", "getprofiles",
    "getstudents", "getsubjects", "getreports", "getimages" };

constexpr const char* kNotAdministrator = "Only the school's administrator can do that.";

// The file's name for the message: the path after its last "/" or backslash.
std::string FileNameOf(const std::string& path)
{
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}

void App::GdprExport(bool start)
{
    if (!IsAdministrator()) {
        ShowStatus(kNotAdministrator);
        return;
    }
    if (!gdpr.open) {
        const std::uint64_t run = gdpr.exportRun;
        gdpr = GdprState {};
        gdpr.exportRun = run;
        const std::string& name = schoolRecord.details.gdpr.gdprName;
        const size_t bar = name.find('|');
        gdpr.contactName = name.substr(0, bar);
        gdpr.contactPosition = bar == std::string::npos ? std::string() : name.substr(bar + 1);
    }
    gdpr.open = true;
    if (start && !gdpr.exporting)
        Post([this] { GdprExportStart(); });
}

void App::GdprExportStart()
{
    if (gdpr.exporting || gdpr.busy || !IsAdministrator())
        return;
    const std::string path = platform::ChooseSaveFile("GDPR export", GdprSuggestedName(credentials.schoolCode),
        "GDPR export", "gdpr");
    if (path.empty())
        return;
    GdprExportTo(path);
}

void App::GdprExportTo(const std::string& path)
{
    if (gdpr.exporting)
        return;
    gdpr.exportPath = path;
    gdpr.exporting = true;
    gdpr.fullDownload = false;
    gdpr.log.clear();
    gdpr.files.clear();
    gdpr.pending.clear();
    gdpr.message.clear();
    gdpr.failures = 0;
    const std::uint64_t run = ++gdpr.exportRun;
    gdpr.log.push_back("Asking the school server for a full download...");
    if (!client) {
        legacy::Reply none;
        none.noAnswer = true;
        none.error = std::string(legacy::kNoReplyText);
        GdprExportAnswer(none);
        return;
    }
    client->Send("allowbackup", NewRequest().Body(), false, [this, run](const legacy::Reply& reply) {
        if (run == gdpr.exportRun && gdpr.exporting)
            GdprExportAnswer(reply);
    });
}

void App::GdprExportAnswer(const legacy::Reply& reply)
{
    // The server alone decides: the program asks, shows and records, and nothing on this side
    // (an invisible sign-in included) turns its no into a full download.
    const bool allowed = reply.ok && reply.data.GetInt("allow", 0) == 1;
    if (allowed) {
        gdpr.log.push_back("Downloading everything (allowed once every 90 days).");
        gdpr.pending.assign(kTableCommands.begin(), kTableCommands.end());
        gdpr.fullDownload = true;
    } else {
        gdpr.fullDownload = false;
        if (reply.ok) {
            const std::string& backup = schoolRecord.details.gdpr.gdprBackup;
            gdpr.log.push_back("A full download was made on "
                + (legacy::IsRealDate(backup) ? backup.substr(0, 10) : std::string("never"))
                + ": one is allowed every 90 days. This file has the copy on this computer.");
        } else {
            gdpr.log.push_back("The server couldn't be asked (" + reply.error + "): this file has the copy on this computer.");
        }
    }
    GdprExportNext();
}

void App::GdprExportNext()
{
    if (!gdpr.exporting)
        return;
    if (!gdpr.fullDownload) {
        GdprCollectCopy();
        GdprExportFinish();
        return;
    }
    const std::uint64_t run = gdpr.exportRun;
    if (gdpr.pending.empty()) {
        // Every full download is recorded with the school's details.
        const std::string now = GdprDateText(GdprLocalTime(WallSeconds()));
        legacy::Request request = NewRequest();
        request.Add("gdprbackup", now);
        if (!client) {
            GdprExportFinish();
            return;
        }
        client->Send("updatedetails", request.Body(), true, [this, run, now](const legacy::Reply& reply) {
            if (run != gdpr.exportRun || !gdpr.exporting)
                return;
            if (reply.ok) {
                schoolRecord.details.gdpr.gdprBackup = now;
                signInGdpr.gdprBackup = now;
            }
            GdprExportFinish();
        });
        return;
    }

    std::string entry = std::move(gdpr.pending.front());
    gdpr.pending.pop_front();
    const size_t colon = entry.find(':');
    const std::string command = entry.substr(0, colon);
    const std::string id = colon == std::string::npos ? std::string() : entry.substr(colon + 1);
    legacy::Request request = NewRequest();
    std::string name;
    if (command == "getdocuments") {
        request.Add("report", id);
        name = "documents" + id + ".json";
    } else if (command == "getparagraphs") {
        request.Add("report", id);
    } else if (command == "downloadimage") {
        request.Add("image", id);
        name = "image" + id + ".json";
    } else {
        name = entry + ".json";
    }
    gdpr.log.push_back("Downloading " + (colon != std::string::npos ? entry : entry.substr(3)) + "...");
    if (!client) {
        legacy::Reply none;
        none.noAnswer = true;
        none.error = std::string(legacy::kNoReplyText);
        GdprExportReply(command, name, none);
        return;
    }
    client->Send(command, request.Body(), false, [this, run, command, name](const legacy::Reply& reply) {
        if (run == gdpr.exportRun && gdpr.exporting)
            GdprExportReply(command, name, reply);
    });
}

void App::GdprExportReply(const std::string& command, const std::string& name, const legacy::Reply& reply)
{
    if (!reply.ok) {
        gdpr.log.push_back("  not downloaded: " + reply.error);
        ++gdpr.failures;
    } else if (command == "getparagraphs") {
        for (const legacy::Paragraph& paragraph : legacy::ReadParagraphs(reply.data))
            gdpr.files.emplace_back("paragraph" + std::to_string(paragraph.id) + ".txt", legacy::GdprParagraphText(paragraph));
    } else {
        gdpr.files.emplace_back(name, reply.raw);
    }
    if (reply.ok && command == "getreports") {
        for (const legacy::Report& report : legacy::ReadReports(reply.data)) {
            gdpr.pending.push_back("getdocuments:" + std::to_string(report.id));
            gdpr.pending.push_back("getparagraphs:" + std::to_string(report.id));
        }
    } else if (reply.ok && command == "getimages") {
        for (const legacy::Image& image : legacy::ReadImages(reply.data))
            gdpr.pending.push_back("downloadimage:" + std::to_string(image.id));
    }
    GdprExportNext();
}

void App::GdprCollectCopy()
{
    // The loaded report set's texts as the last save left them.
    TakeCopySetTexts();
    for (const char* command : kTableCommands) {
        auto kept = offlineCopy.replies.find(command);
        if (kept == offlineCopy.replies.end())
            continue;
        // The details as the copy on disk keeps them: the school's AI provider lines left out.
        gdpr.files.emplace_back(std::string(command) + ".json",
            std::string_view(command) == "getdetails" ? legacy::DetailsReplyForCopy(kept->second) : kept->second);
    }
    for (const auto& [id, set] : offlineCopy.sets) {
        if (!set.documents.empty())
            gdpr.files.emplace_back("documents" + std::to_string(id) + ".json", set.documents);
        json::Value paragraphs;
        if (!json::Parse(set.paragraphs, paragraphs))
            continue;
        for (const legacy::Paragraph& paragraph : legacy::ReadParagraphs(paragraphs))
            gdpr.files.emplace_back("paragraph" + std::to_string(paragraph.id) + ".txt", legacy::GdprParagraphText(paragraph));
    }
    SignInEntropy entropy(*this);
    for (const legacy::Image& image : schoolRecord.images) {
        std::string blob;
        std::string plain;
        std::string error;
        if (!ReadFile(ImageCachePath(image.id), blob) || !platform::UnprotectData(blob, entropy.text, plain, error))
            continue;
        std::string entry;
        if (GdprPictureEntry(image, plain, entry))
            gdpr.files.emplace_back("image" + std::to_string(image.id) + ".json", std::move(entry));
        WipeText(plain);
    }
}

void App::GdprExportFinish()
{
    if (!gdpr.exporting)
        return;
    std::string error;
    const std::string archive = BuildGdprArchive(gdpr.files, GdprLocalTime(WallSeconds()), error);
    gdpr.exporting = false;
    // Every pupil's data in the clear: readable by its owner alone.
    if (archive.empty() || !WriteFileAtomic(gdpr.exportPath, archive, 0600)) {
        gdpr.message = "The export file couldn't be written there.";
        return;
    }
    gdpr.log.push_back("Completed exporting GDPR data: " + std::to_string(gdpr.files.size()) + " files.");
    gdpr.message = "Saved " + FileNameOf(gdpr.exportPath)
        + (gdpr.failures == 0 ? std::string(".") : " (" + std::to_string(gdpr.failures) + " parts couldn't be downloaded).");
    gdpr.files.clear();
    gdpr.failures = 0;
}

}
