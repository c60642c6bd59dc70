// The MP4 writer on FFmpeg.
//
//   Open        load libavutil, libavcodec, libavformat (once); the "mp4" muxer on "file:"
//               + path; libx264 (High, BT.709 tags, limited range, NV12 in); FFmpeg's AAC
//               (float planar, 48 kHz mono, 128 kbit/s); the header
//   WriteFrame  ToNv12 into the one NV12 frame, pts = frame number in 1/fps, encode, mux
//   WriteSound  resample to 48 kHz, floats in frames of the encoder's size (1024), pts = the
//               first sample's number in 1/48000, encode, mux
//   Finish      drain both encoders, the trailer (the movie box, at the end), close
//
// Times are whole numbers in each stream's own time base, so frame k is at exactly k / fps
// and the sound's samples at exactly their number / 48000; the muxer keeps them so. The
// movie box is written last (no faststart), which AddMp4ChaptersToFile relies on.

#include "voice/mp4_writer.h"
#include "platform/shared_library.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <system_error>

namespace qm::platform {

namespace {

constexpr int kSoundRate = 48000;
constexpr int64_t kSoundBitRate = 128000;

#define QM_AV_NAME(base, major) base AV_STRINGIFY(major)

// The functions of FFmpeg the writer calls, taken from the libraries when first needed.
struct Ffmpeg {
    // libavutil
    decltype(&::av_frame_alloc) frameAlloc = nullptr;
    decltype(&::av_frame_free) frameFree = nullptr;
    decltype(&::av_frame_get_buffer) frameGetBuffer = nullptr;
    decltype(&::av_frame_make_writable) frameMakeWritable = nullptr;
    decltype(&::av_opt_set) optSet = nullptr;
    decltype(&::av_channel_layout_default) channelLayoutDefault = nullptr;
    decltype(&::av_channel_layout_copy) channelLayoutCopy = nullptr;
    decltype(&::av_log_set_level) logSetLevel = nullptr;
    // libavcodec
    decltype(&::avcodec_find_encoder_by_name) findEncoder = nullptr;
    decltype(&::avcodec_alloc_context3) allocContext = nullptr;
    decltype(&::avcodec_open2) openCodec = nullptr;
    decltype(&::avcodec_free_context) freeContext = nullptr;
    decltype(&::avcodec_parameters_from_context) parametersFromContext = nullptr;
    decltype(&::avcodec_send_frame) sendFrame = nullptr;
    decltype(&::avcodec_receive_packet) receivePacket = nullptr;
    decltype(&::av_packet_alloc) packetAlloc = nullptr;
    decltype(&::av_packet_free) packetFree = nullptr;
    decltype(&::av_packet_rescale_ts) packetRescaleTs = nullptr;
    decltype(&::av_packet_unref) packetUnref = nullptr;
    // libavformat
    decltype(&::avformat_alloc_output_context2) allocOutput = nullptr;
    decltype(&::avformat_new_stream) newStream = nullptr;
    decltype(&::avio_open) ioOpen = nullptr;
    decltype(&::avio_closep) ioClose = nullptr;
    decltype(&::avformat_write_header) writeHeader = nullptr;
    decltype(&::av_write_frame) writeFrame = nullptr;
    decltype(&::av_write_trailer) writeTrailer = nullptr;
    decltype(&::avformat_free_context) freeFormat = nullptr;
};

// FFmpeg's functions, or null when its libraries (of the version built against) aren't there.
const Ffmpeg* TheFfmpeg()
{
    static SharedLibrary util(QM_AV_NAME("libavutil.so.", LIBAVUTIL_VERSION_MAJOR));
    static SharedLibrary codec(QM_AV_NAME("libavcodec.so.", LIBAVCODEC_VERSION_MAJOR));
    static SharedLibrary format(QM_AV_NAME("libavformat.so.", LIBAVFORMAT_VERSION_MAJOR));
    static Ffmpeg av;
    const bool loaded = util.Load([](const SharedLibrary& lib) {
        return lib.Take(av.frameAlloc, "av_frame_alloc") && lib.Take(av.frameFree, "av_frame_free")
            && lib.Take(av.frameGetBuffer, "av_frame_get_buffer")
            && lib.Take(av.frameMakeWritable, "av_frame_make_writable") && lib.Take(av.optSet, "av_opt_set")
            && lib.Take(av.channelLayoutDefault, "av_channel_layout_default")
            && lib.Take(av.channelLayoutCopy, "av_channel_layout_copy")
            && lib.Take(av.logSetLevel, "av_log_set_level");
    }) && codec.Load([](const SharedLibrary& lib) {
        return lib.Take(av.findEncoder, "avcodec_find_encoder_by_name")
            && lib.Take(av.allocContext, "avcodec_alloc_context3") && lib.Take(av.openCodec, "avcodec_open2")
            && lib.Take(av.freeContext, "avcodec_free_context")
            && lib.Take(av.parametersFromContext, "avcodec_parameters_from_context")
            && lib.Take(av.sendFrame, "avcodec_send_frame") && lib.Take(av.receivePacket, "avcodec_receive_packet")
            && lib.Take(av.packetAlloc, "av_packet_alloc") && lib.Take(av.packetFree, "av_packet_free")
            && lib.Take(av.packetRescaleTs, "av_packet_rescale_ts") && lib.Take(av.packetUnref, "av_packet_unref");
    }) && format.Load([](const SharedLibrary& lib) {
        const bool taken = lib.Take(av.allocOutput, "avformat_alloc_output_context2")
            && lib.Take(av.newStream, "avformat_new_stream") && lib.Take(av.ioOpen, "avio_open")
            && lib.Take(av.ioClose, "avio_closep") && lib.Take(av.writeHeader, "avformat_write_header")
            && lib.Take(av.writeFrame, "av_write_frame") && lib.Take(av.writeTrailer, "av_write_trailer")
            && lib.Take(av.freeFormat, "avformat_free_context");
        // Failures come back as results and the program's own texts; the encoders' notes
        // (x264's statistics at every close) would only fill the terminal.
        if (taken)
            av.logSetLevel(AV_LOG_ERROR);
        return taken;
    });
    return loaded ? &av : nullptr;
}

}

struct Mp4Writer::State {
    const Ffmpeg* av = nullptr;
    AVFormatContext* format = nullptr;
    bool fileOpen = false;      // format->pb is open
    AVCodecContext* video = nullptr;
    AVStream* videoStream = nullptr;
    AVFrame* picture = nullptr; // the one NV12 frame, refilled for every picture
    int64_t picturesSent = 0;   // pictures the encoder took: the next one's time
    AVCodecContext* sound = nullptr;
    AVStream* soundStream = nullptr;
    AVFrame* samples = nullptr; // one frame of the AAC encoder's size
    bool soundWritten = false;
    AVPacket* packet = nullptr;

    ~State()
    {
        if (!av)
            return;
        av->frameFree(&picture);
        av->frameFree(&samples);
        av->packetFree(&packet);
        av->freeContext(&video);
        av->freeContext(&sound);
        if (format) {
            if (fileOpen)
                av->ioClose(&format->pb);
            av->freeFormat(format);
        }
    }
};

Mp4Writer::~Mp4Writer()
{
    // A file that was never finished stays as the encoder left it.
    delete state;
}

int64_t Mp4Writer::BitRate(int width, int height, int framesPerSecond)
{
    const double rate = double(width) * double(height) * double(framesPerSecond) * 0.12;
    return int64_t(std::clamp(rate, 4000000.0, 60000000.0));
}

void Mp4Writer::ToNv12(const unsigned char* pixels, int rowPitch, int width, int height, unsigned char* luma,
    int lumaStride, unsigned char* chroma, int chromaStride)
{
    // Two rows at a time: each 2 x 2 block gives four luma samples and one U, V pair, and
    // every source pixel is read once, as one 32-bit word (blue in its low byte).
    // The arithmetic is unsigned: the luma terms are all positive, and the chroma sums get
    // 128 << 10 added before the shift instead of 128 after it, which keeps them positive
    // (the negative terms come to at most 113 x 1020) and gives the same result as the
    // arithmetic shift of the signed sum, rounding towards minus infinity.
    static_assert(std::endian::native == std::endian::little, "a pixel's bytes are read as one little-endian word");
    const auto pixel = [](const unsigned char* at) {
        uint32_t word;
        std::memcpy(&word, at, 4);
        return word;
    };
    const auto lumaOf = [](uint32_t p) {
        return (unsigned char)(((47u * ((p >> 16) & 255) + 157u * ((p >> 8) & 255) + 16u * (p & 255) + 128u) >> 8) + 16u);
    };
    constexpr uint32_t kBias = (128u << 10) + 512u;
    for (int y = 0; y + 1 < height; y += 2) {
        const unsigned char* top = pixels + ptrdiff_t(y) * rowPitch;
        const unsigned char* bottom = top + rowPitch;
        unsigned char* lumaTop = luma + ptrdiff_t(y) * lumaStride;
        unsigned char* lumaBottom = lumaTop + lumaStride;
        unsigned char* uv = chroma + ptrdiff_t(y / 2) * chromaStride;
        for (int x = 0; x + 1 < width; x += 2) {
            const uint32_t p0 = pixel(top + 4 * x);
            const uint32_t p1 = pixel(top + 4 * x + 4);
            const uint32_t p2 = pixel(bottom + 4 * x);
            const uint32_t p3 = pixel(bottom + 4 * x + 4);
            lumaTop[x] = lumaOf(p0);
            lumaTop[x + 1] = lumaOf(p1);
            lumaBottom[x] = lumaOf(p2);
            lumaBottom[x + 1] = lumaOf(p3);
            const uint32_t sb = (p0 & 255) + (p1 & 255) + (p2 & 255) + (p3 & 255);
            const uint32_t sg = ((p0 >> 8) & 255) + ((p1 >> 8) & 255) + ((p2 >> 8) & 255) + ((p3 >> 8) & 255);
            const uint32_t sr = ((p0 >> 16) & 255) + ((p1 >> 16) & 255) + ((p2 >> 16) & 255) + ((p3 >> 16) & 255);
            const uint32_t u = (112u * sb + kBias - 87u * sg - 26u * sr) >> 10;
            const uint32_t v = (112u * sr + kBias - 102u * sg - 10u * sb) >> 10;
            uv[x] = (unsigned char)std::min(u, 255u);
            uv[x + 1] = (unsigned char)std::min(v, 255u);
        }
    }
}

bool Mp4Writer::Fail(std::string& error, const char* text, int code)
{
    char line[256];
    std::snprintf(line, sizeof line, "%s (%d)", text, code);
    error = line;
    return false;
}

bool Mp4Writer::Open(const std::filesystem::path& path, int width, int height, int framesPerSecond, bool withSound,
    std::string& error)
{
    if (OpenSteps(path, width, height, framesPerSecond, withSound, error))
        return true;
    // Nothing stays open, and no frame can go to a writer that didn't open.
    delete state;
    state = nullptr;
    soundReady = false;
    return false;
}

bool Mp4Writer::OpenSteps(const std::filesystem::path& path, int width, int height, int framesPerSecond,
    bool withSound, std::string& error)
{
    this->width = width;
    this->height = height;
    this->framesPerSecond = framesPerSecond;
    const Ffmpeg* av = TheFfmpeg();
    if (!av)
        return Fail(error, "FFmpeg couldn't start", AVERROR(ENOENT));
    delete state;
    state = new State;
    state->av = av;

    // The file: "file:" in front, so that no part of the name can choose another of FFmpeg's
    // protocols (a name with a colon in it, "pipe:", "http:").
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
    const std::string url = "file:" + std::filesystem::absolute(path, ignored).string();
    int code = av->allocOutput(&state->format, nullptr, "mp4", nullptr);
    if (code < 0 || !state->format)
        return Fail(error, "the video file couldn't be made", code < 0 ? code : AVERROR(ENOMEM));
    code = av->ioOpen(&state->format->pb, url.c_str(), AVIO_FLAG_WRITE);
    if (code < 0)
        return Fail(error, "the video file couldn't be made", code);
    state->fileOpen = true;
    const bool globalHeader = (state->format->oformat->flags & AVFMT_GLOBALHEADER) != 0;

    // The H.264 stream.
    const AVCodec* h264 = av->findEncoder("libx264");
    if (!h264)
        return Fail(error, "this computer's H.264 encoder isn't available", AVERROR_ENCODER_NOT_FOUND);
    AVCodecContext* video = state->video = av->allocContext(h264);
    if (!video)
        return Fail(error, "this computer's H.264 encoder isn't available", AVERROR(ENOMEM));
    video->width = width;
    video->height = height;
    video->time_base = AVRational { 1, framesPerSecond };
    video->framerate = AVRational { framesPerSecond, 1 };
    video->sample_aspect_ratio = AVRational { 1, 1 };
    video->pix_fmt = AV_PIX_FMT_NV12;
    video->bit_rate = BitRate(width, height, framesPerSecond);
    video->profile = FF_PROFILE_H264_HIGH;
    video->field_order = AV_FIELD_PROGRESSIVE;
    video->color_primaries = AVCOL_PRI_BT709;
    video->color_trc = AVCOL_TRC_BT709;
    video->colorspace = AVCOL_SPC_BT709;
    video->color_range = AVCOL_RANGE_MPEG;
    if (globalHeader)
        video->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    av->optSet(video->priv_data, "profile", "high", 0);
    // The encoder's own default effort ("medium") took more of a video's making than drawing
    // its frames. The program's frames are flat colours and text at a generous bit rate, and
    // "veryfast" keeps every tool of the High profile (CABAC, 8x8 transforms) at a fraction of
    // the processor time.
    av->optSet(video->priv_data, "preset", "veryfast", 0);
    if (width <= 0 || height <= 0 || width % 2 || height % 2 || framesPerSecond <= 0)
        return Fail(error, "the encoder won't take the program's frames", AVERROR(EINVAL));
    code = av->openCodec(video, h264, nullptr);
    if (code < 0)
        return Fail(error, "this computer's H.264 encoder isn't available", code);
    state->videoStream = av->newStream(state->format, nullptr);
    if (!state->videoStream)
        return Fail(error, "this computer's H.264 encoder isn't available", AVERROR(ENOMEM));
    state->videoStream->time_base = video->time_base;
    state->videoStream->avg_frame_rate = video->framerate;
    state->videoStream->sample_aspect_ratio = video->sample_aspect_ratio;
    code = av->parametersFromContext(state->videoStream->codecpar, video);
    if (code < 0)
        return Fail(error, "this computer's H.264 encoder isn't available", code);

    // The program's frames go in as NV12.
    state->picture = av->frameAlloc();
    state->packet = av->packetAlloc();
    if (!state->picture || !state->packet)
        return Fail(error, "the encoder won't take the program's frames", AVERROR(ENOMEM));
    state->picture->format = AV_PIX_FMT_NV12;
    state->picture->width = width;
    state->picture->height = height;
    state->picture->color_primaries = AVCOL_PRI_BT709;
    state->picture->color_trc = AVCOL_TRC_BT709;
    state->picture->colorspace = AVCOL_SPC_BT709;
    state->picture->color_range = AVCOL_RANGE_MPEG;
    code = av->frameGetBuffer(state->picture, 0);
    if (code < 0)
        return Fail(error, "the encoder won't take the program's frames", code);

    // The sound: FFmpeg's own AAC encoder takes float planar samples.
    if (withSound) {
        const AVCodec* aac = av->findEncoder("aac");
        if (!aac)
            return Fail(error, "this computer's AAC encoder isn't available", AVERROR_ENCODER_NOT_FOUND);
        AVCodecContext* sound = state->sound = av->allocContext(aac);
        if (!sound)
            return Fail(error, "this computer's AAC encoder isn't available", AVERROR(ENOMEM));
        sound->sample_fmt = AV_SAMPLE_FMT_FLTP;
        sound->sample_rate = kSoundRate;
        av->channelLayoutDefault(&sound->ch_layout, 1);
        sound->bit_rate = kSoundBitRate;
        sound->time_base = AVRational { 1, kSoundRate };
        if (globalHeader)
            sound->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        code = av->openCodec(sound, aac, nullptr);
        if (code < 0)
            return Fail(error, "this computer's AAC encoder isn't available", code);
        state->soundStream = av->newStream(state->format, nullptr);
        if (!state->soundStream)
            return Fail(error, "this computer's AAC encoder isn't available", AVERROR(ENOMEM));
        state->soundStream->time_base = sound->time_base;
        code = av->parametersFromContext(state->soundStream->codecpar, sound);
        if (code < 0)
            return Fail(error, "this computer's AAC encoder isn't available", code);
        AVFrame* samples = state->samples = av->frameAlloc();
        if (!samples)
            return Fail(error, "the AAC encoder won't take the sound", AVERROR(ENOMEM));
        samples->format = AV_SAMPLE_FMT_FLTP;
        samples->sample_rate = kSoundRate;
        samples->nb_samples = sound->frame_size > 0 ? sound->frame_size : 1024;
        code = av->channelLayoutCopy(&samples->ch_layout, &sound->ch_layout);
        if (code >= 0)
            code = av->frameGetBuffer(samples, 0);
        if (code < 0)
            return Fail(error, "the AAC encoder won't take the sound", code);
        soundReady = true;
    }

    code = av->writeHeader(state->format, nullptr);
    if (code < 0)
        return Fail(error, "the video couldn't start", code);
    return true;
}

// Hands every packet the encoder has ready to the muxer, in the stream's time base.
static int Drain(Mp4Writer::State& state, AVCodecContext* codec, AVStream* stream)
{
    const Ffmpeg& av = *state.av;
    for (;;) {
        int code = av.receivePacket(codec, state.packet);
        if (code == AVERROR(EAGAIN) || code == AVERROR_EOF)
            return 0;
        if (code < 0)
            return code;
        av.packetRescaleTs(state.packet, codec->time_base, stream->time_base);
        state.packet->stream_index = stream->index;
        // Each stream's packets come in time order; the muxer needs no interleaving of its own.
        code = av.writeFrame(state.format, state.packet);
        av.packetUnref(state.packet);
        if (code < 0)
            return code;
    }
}

bool Mp4Writer::WriteFrame(const unsigned char* pixels, int rowPitch)
{
    if (!state || !pixels)
        return false;
    const Ffmpeg& av = *state->av;
    AVFrame* picture = state->picture;
    // The encoder may still hold the last picture; then this one gets a buffer of its own.
    if (av.frameMakeWritable(picture) < 0)
        return false;
    ToNv12(pixels, rowPitch, width, height, picture->data[0], picture->linesize[0], picture->data[1],
        picture->linesize[1]);
    picture->pts = state->picturesSent;
    if (av.sendFrame(state->video, picture) < 0)
        return false;
    // Taken by the encoder: the next picture's time follows it even if muxing fails below.
    ++state->picturesSent;
    if (Drain(*state, state->video, state->videoStream) < 0)
        return false;
    ++framesWritten;
    return true;
}

bool Mp4Writer::WriteSound(const audio::Wave& sound)
{
    if (!state || !soundReady || state->soundWritten || sound.rate <= 0)
        return false;
    state->soundWritten = true;
    const Ffmpeg& av = *state->av;
    const audio::Wave wave = audio::Resample(sound, kSoundRate);
    AVFrame* samples = state->samples;
    const size_t frameSize = size_t(state->sound->frame_size > 0 ? state->sound->frame_size : 1024);
    for (size_t first = 0; first < wave.samples.size(); first += frameSize) {
        if (av.frameMakeWritable(samples) < 0)
            return false;
        // The last frame may be shorter; the encoder takes a short last frame.
        const size_t count = std::min(frameSize, wave.samples.size() - first);
        auto* to = reinterpret_cast<float*>(samples->data[0]);
        for (size_t i = 0; i < count; ++i)
            to[i] = float(wave.samples[first + i]) / 32768.0f;
        samples->nb_samples = int(count);
        samples->pts = int64_t(first);
        if (av.sendFrame(state->sound, samples) < 0)
            return false;
        if (Drain(*state, state->sound, state->soundStream) < 0)
            return false;
    }
    samples->nb_samples = int(frameSize);
    return true;
}

bool Mp4Writer::Finish(std::string& error)
{
    if (!state)
        return false;
    const Ffmpeg& av = *state->av;
    // Both encoders give up what they hold, then the trailer writes the movie box.
    int code = av.sendFrame(state->video, nullptr);
    if (code >= 0)
        code = Drain(*state, state->video, state->videoStream);
    if (code >= 0 && state->sound) {
        code = av.sendFrame(state->sound, nullptr);
        if (code >= 0)
            code = Drain(*state, state->sound, state->soundStream);
    }
    if (code >= 0)
        code = av.writeTrailer(state->format);
    if (state->fileOpen) {
        const int closed = av.ioClose(&state->format->pb);
        state->fileOpen = false;
        if (code >= 0 && closed < 0)
            code = closed;
    }
    delete state;
    state = nullptr;
    if (code < 0)
        return Fail(error, "the video couldn't be finished", code);
    return true;
}

}
