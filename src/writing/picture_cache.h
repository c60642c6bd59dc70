#pragma once
// The picture cache: the school's pictures decoded for this session, by picture id, each with
// the texture made from it the first time it is drawn on screen, and the sealed copy of each
// picture file in the school folder on this computer, so that a picture is downloaded again
// only when it changed. UI thread only.

#include "app/host.h"
#include "writing/decoded_image.h"

#include <cstdint>
#include <memory>
#include <string>

namespace qm {

/// What a school picture is for (the wire field "imagetype" of a picture record).
enum class PictureKind : int {
    Picture = 0,
    Logo = 1,
    Signature = 2,
    Portrait = 3,
};

/// One picture of the cache.
struct CachedPicture {
    int state = 0;                               // 0 requested, 1 ready, 2 failed
    std::shared_ptr<const render::Image> image;  // set when ready
    TextureHandle texture = nullptr;             // made on first draw; null until then
    std::uint64_t ticket = 0;                    // the download under way; a reply with
                                                 //   another ticket is for an earlier entry
    double retryAt = 0.0;                        // failed: when (SteadySeconds) it may be asked
                                                 //   for again; infinity for never
    std::string failedCrc;                       // failed: the crc it failed with; a picture
                                                 //   whose crc changed since is asked for again
};

/// How long a picture that couldn't be had (no answer, a refusal, working offline) waits
/// before it is asked for again, in seconds of the program's steady clock.
inline constexpr double kPictureRetrySeconds = 60.0;

}
