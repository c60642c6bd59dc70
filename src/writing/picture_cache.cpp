// The picture cache. A picture is asked for by its id (WantImage) whenever a page, preview or
// window is about to show it; the first ask makes its entry and the entry then answers every
// later one at a map lookup:
//
//   WantImage(id)
//     entry there? -> done (a failed one may be asked for again, see below)
//     sealed copy in the school folder with the expected crc -> decoded on the worker
//       -> FinishPictureDecodes -> ready (a copy that doesn't decode: downloaded, below)
//     else no client, or offline and not reconnecting -> failed
//     else "downloadimage" -> PictureDownloaded -> decoded on the worker
//       -> FinishPictureDecodes -> ready, sealed copy written
//
// The decoding runs on the picture decode job's worker (picture_decode_job.h), so that a
// large or hostile picture from the school server or the folder costs the window nothing;
// the entry stays requested until the frame that takes the result. An entry removed or
// asked for afresh meanwhile has another ticket, and the result is dropped.
//
// The cache file is the sealed text: the crc of the picture as it was written, a line feed,
// then the picture file's bytes as the school server sent them. It is written only after the
// bytes decoded, so a file on disk always held a picture this program could read; or, with
// nothing after the line feed, when the server's answer at that crc was no picture this
// program could read (a picture listed without a file), so that it isn't asked for again at
// every sign-in while its crc stays the same.
//
// A picture that couldn't be had for a passing reason (no answer, a refusal, working offline)
// is asked for again once kPictureRetrySeconds have gone by on the steady clock; one whose
// bytes were bad is asked for again only when its crc changes, so a broken picture isn't
// downloaded over and over. Ready pictures are never asked for again until their entry goes.

#include "writing/picture_cache.h"

#include "app/app.h"
#include "foundation/files.h"
#include "foundation/text.h"
#include "output/report_picture_sizes.h"
#include "page/open_class_layout.h"
#include "platform/seal.h"
#include "school/sign_in_entropy.h"
#include "writing/picture_decode.h"
#include "writing/report_pictures.h"

#include <array>
#include <charconv> // to_chars
#include <limits>
#include <system_error>

namespace qm {

namespace {

constexpr double kNever = std::numeric_limits<double>::infinity();

std::string IdText(std::int32_t id)
{
    char digits[16];
    auto result = std::to_chars(digits, digits + sizeof digits, id);
    return std::string(digits, result.ptr);
}

// The picture's place of a pupil's report for each of the keys every report may use.
constexpr std::array<const char*, 6> kReportKeys = { "logo", "portrait", "signature:head", "signature:deputy",
    "signature:teacher", "classphoto" };

}

std::filesystem::path App::ImageCachePath(std::int32_t id) const
{
    // The school and user folders' names are made safe from the code and login (school_files.h);
    // the file's own name is digits and perhaps a minus sign.
    return SchoolFolder() / "images" / (IdText(id) + ".dat");
}

std::string App::ExpectedPictureCrc(std::int32_t id) const
{
    auto details = openClass.pictures.find(id);
    if (details != openClass.pictures.end() && !details->second.crc.empty())
        return details->second.crc;
    std::string crc;
    for (const legacy::Image& record : schoolRecord.images) {
        if (record.id == id)
            crc = record.crc; // the last record with the id
    }
    return crc;
}

void App::WantImage(std::int32_t id)
{
    if (id <= 0)
        return;
    auto found = pictureCache.find(id);
    if (found != pictureCache.end()) {
        const CachedPicture& entry = found->second;
        if (entry.state != 2)
            return;
        // A failed picture is asked for again once its wait is over or its crc has changed.
        if (SteadySeconds() < entry.retryAt && ExpectedPictureCrc(id) == entry.failedCrc)
            return;
    }
    CachedPicture& entry = pictureCache[id];
    entry.state = 0;
    entry.retryAt = 0.0;
    entry.failedCrc.clear();
    entry.ticket = ++pictureTickets;
    const std::string crc = ExpectedPictureCrc(id);

    // The sealed copy on this computer, when it holds the picture as it is now: decoded on
    // the worker, the entry staying requested meanwhile (FinishPictureDecodes).
    if (!credentials.schoolCode.empty()) {
        std::string blob;
        if (ReadFile(ImageCachePath(id), blob)) {
            std::string plain;
            std::string error;
            SignInEntropy entropy(*this);
            if (platform::UnprotectData(blob, entropy.text, plain, error)) {
                const size_t lineEnd = plain.find('\n');
                const bool matches = lineEnd != std::string::npos && std::string_view(plain).substr(0, lineEnd) == crc;
                // The server had no picture this program could read at this crc when it was
                // last asked: it is asked again only once the crc changes.
                if (matches && lineEnd + 1 == plain.size()) {
                    WipeText(plain);
                    entry.state = 2;
                    entry.retryAt = kNever;
                    entry.failedCrc = crc;
                    return;
                }
                if (matches) {
                    PictureDecodeJob::Work work { id, entry.ticket, crc, false, plain.substr(lineEnd + 1) };
                    WipeText(plain);
                    DecodePictureOffThread(std::move(work));
                    return;
                }
                WipeText(plain);
            }
        }
    }
    DownloadPicture(id, crc);
}

void App::DownloadPicture(std::int32_t id, const std::string& crc)
{
    CachedPicture& asked = pictureCache[id];
    if (!client || (offline && !reconnecting)) {
        asked.state = 2;
        asked.retryAt = SteadySeconds() + kPictureRetrySeconds;
        asked.failedCrc = crc;
        return;
    }
    legacy::Request request = NewRequest();
    request.Add("image", IdText(id));
    client->Send("downloadimage", request.Body(), false,
        [this, id, crc, ticket = asked.ticket](const legacy::Reply& reply) { PictureDownloaded(id, ticket, crc, reply); });
}

void App::DecodePictureOffThread(PictureDecodeJob::Work work)
{
    Host* wakeHost = host;
    pictureDecodes.Start(std::move(work), [wakeHost] {
        if (wakeHost)
            wakeHost->Wake();
    });
}

void App::PictureDownloaded(std::int32_t id, std::uint64_t ticket, const std::string& crc, const legacy::Reply& reply)
{
    // The entry was removed, or asked for afresh, while this download was on its way.
    auto found = pictureCache.find(id);
    if (found == pictureCache.end() || found->second.state != 0 || found->second.ticket != ticket)
        return;
    CachedPicture& entry = found->second;
    if (!reply.ok) {
        entry.state = 2;
        entry.retryAt = SteadySeconds() + kPictureRetrySeconds;
        entry.failedCrc = crc;
        return;
    }
    std::string bytes;
    if (!legacy::ReadImageBytes(reply.data, crc, bytes)) {
        // Bytes that don't check out: asked for again only once the picture has changed on
        // the server, in this session or a later one.
        entry.state = 2;
        entry.retryAt = kNever;
        entry.failedCrc = crc;
        KeepPictureCopy(id, crc, std::string());
        return;
    }
    DecodePictureOffThread(PictureDecodeJob::Work { id, ticket, crc, true, std::move(bytes) });
}

void App::FinishPictureDecodes()
{
    for (PictureDecodeJob::Result& result : pictureDecodes.Take()) {
        PictureDecodeJob::Work& work = result.work;
        // The entry was removed, or asked for afresh, while its picture was decoding.
        auto found = pictureCache.find(work.id);
        if (found == pictureCache.end() || found->second.state != 0 || found->second.ticket != work.ticket)
            continue;
        CachedPicture& entry = found->second;
        if (!result.image) {
            if (!work.downloaded) {
                // A sealed copy that doesn't decode is treated as absent: the picture is fetched.
                DownloadPicture(work.id, work.crc);
                continue;
            }
            // Bytes that don't decode: asked for again only once the picture has changed, in
            // this session or a later one.
            entry.state = 2;
            entry.retryAt = kNever;
            entry.failedCrc = work.crc;
            KeepPictureCopy(work.id, work.crc, std::string());
            continue;
        }
        // The old picture goes with its last holder; the texture is made at the next draw.
        entry.image = std::move(result.image);
        entry.state = 1;
        if (work.downloaded)
            KeepPictureCopy(work.id, work.crc, work.bytes);
    }
}

void App::KeepPictureCopy(std::int32_t id, const std::string& crc, const std::string& bytes)
{
    // The sealed copy, written only now that the bytes are known to decode (or, empty, that
    // there is no picture at this crc). A failure to seal or write leaves the picture as it is
    // in memory and is otherwise silent.
    std::string plain;
    plain.reserve(crc.size() + 1 + bytes.size());
    plain += crc;
    plain += '\n';
    plain += bytes;
    std::string sealed;
    bool isSealed = false;
    {
        SignInEntropy entropy(*this);
        isSealed = platform::ProtectData(plain, entropy.text, sealed);
    }
    WipeText(plain);
    if (!isSealed)
        return;
    const std::filesystem::path path = ImageCachePath(id);
    std::error_code error;
    std::filesystem::create_directories(path.parent_path(), error);
    (void)WriteFileAtomic(path, sealed);
}

bool App::CachePicture(std::int32_t id, std::string_view bytes)
{
    CachedPicture& entry = pictureCache[id];
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;
    if (!DecodeImageBytes(bytes, width, height, pixels)) {
        entry.state = 2;
        entry.retryAt = kNever;
        entry.failedCrc = ExpectedPictureCrc(id);
        return false;
    }
    // One allocation for the picture and its count; the old picture goes with its last holder.
    entry.image = std::make_shared<const render::Image>(render::Image { width, height, std::move(pixels) });
    entry.state = 1;
    return true;
}

void App::PrepareImages(render::FontLibrary& fonts, int pupil)
{
    if (pupil < 0 || pupil >= openClass.PupilCount())
        pupil = -1;
    const Pupil* record = pupil >= 0 ? &openClass.pupils[size_t(pupil)] : nullptr;

    // The keys every report may use, resolved for this pupil. The references are kept from
    // one call to the next so that a frame with every picture cached allocates nothing; the
    // named pictures aren't needed for these keys.
    static ReportPictures references;
    references.logo = openClass.logo;
    references.headSignature = openClass.headSignature;
    references.deputySignature = openClass.deputySignature;
    references.classPhoto = openClass.classPhoto;
    references.teacherSignatures.assign(openClass.teacherSignatures.begin(), openClass.teacherSignatures.end());
    for (const char* key : kReportKeys)
        WantImage(render::PictureIndex(references, key, record));
    for (std::int32_t id : openClass.teacherSignatures)
        WantImage(id);
    // Pupils of other classes (the all-classes view) bring their own.
    for (const Pupil& other : openClass.pupils) {
        if (!other.hasOwnClass)
            continue;
        for (std::int32_t id : other.teacherSignatures)
            WantImage(id);
        if (other.classPhoto != 0)
            WantImage(other.classPhoto);
    }
    // Named pictures and logos; named signatures and portraits are asked for where they show.
    for (const auto& [name, id] : openClass.pictureIds) {
        auto details = openClass.pictures.find(id);
        if (details == openClass.pictures.end())
            continue;
        if (details->second.imageType == int(PictureKind::Picture) || details->second.imageType == int(PictureKind::Logo))
            WantImage(id);
    }

    // Only ready pictures are registered; the others are laid out on a later frame.
    CollectReportPictures(fonts, openClass, pupil, [this](std::int32_t id) -> const render::Image* {
        auto found = pictureCache.find(id);
        if (found == pictureCache.end() || found->second.state != 1 || !found->second.image)
            return nullptr;
        return found->second.image.get();
    });
}

void App::ClearPictures()
{
    for (auto& [id, entry] : pictureCache) {
        if (entry.texture && host)
            host->ReleaseTexture(entry.texture);
        entry.texture = nullptr;
    }
    pictureCache.clear();
}

void App::RemoveCachedPicture(std::int32_t id)
{
    auto found = pictureCache.find(id);
    if (found != pictureCache.end()) {
        if (found->second.texture && host)
            host->ReleaseTexture(found->second.texture);
        pictureCache.erase(found);
    }
    if (credentials.schoolCode.empty())
        return;
    std::error_code error;
    std::filesystem::remove(ImageCachePath(id), error);
}

}
