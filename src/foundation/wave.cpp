#include "foundation/wave.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace qm::audio {

namespace {

void PutU16(std::string& out, std::uint32_t value)
{
    out.push_back(char(value & 0xFF));
    out.push_back(char((value >> 8) & 0xFF));
}

void PutU32(std::string& out, std::uint32_t value)
{
    PutU16(out, value & 0xFFFF);
    PutU16(out, value >> 16);
}

std::uint32_t U16(const unsigned char* p)
{
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8;
}

std::uint32_t U32(const unsigned char* p)
{
    return U16(p) | U16(p + 2) << 16;
}

std::int16_t ToSample(double value)
{
    // Scaled, rounded half away from zero (std::round), and clamped.
    if (std::isnan(value))
        return 0;
    return std::int16_t(std::clamp(std::round(value * 32767.0), -32768.0, 32767.0));
}

struct Format {
    std::uint32_t tag = 0;
    std::uint32_t channels = 0;
    std::uint32_t rate = 0;
    std::uint32_t bits = 0;
};

bool Decode(const unsigned char* data, size_t size, const Format& format, Wave& wave, std::string& error)
{
    if (format.channels < 1 || format.rate == 0 || (format.tag != 1 && format.tag != 3)) {
        error = "a kind of WAV this program can't read";
        return false;
    }
    // A sample is stored in whole bytes, with its sound in the top bits (a 12-bit sample fills
    // two bytes, a 20-bit one three), so the bytes a sample takes are its bits rounded up to
    // whole bytes, and its value is read as that many bytes' worth of bits: the unused low
    // bits are zero in a well-made file.
    const std::uint32_t bytesPerSample = (format.bits + 7) / 8;
    if (bytesPerSample < 1 || bytesPerSample > 4 || (format.tag == 3 && format.bits != 32)) {
        error = "a sample size this program can't read";
        return false;
    }
    // A sample rate above what an int holds is no sound this program can keep.
    if (format.rate > 0x7FFFFFFFu) {
        error = "a kind of WAV this program can't read";
        return false;
    }
    const size_t frameBytes = size_t(bytesPerSample) * format.channels;
    const size_t frames = size / frameBytes;
    wave.rate = int(format.rate);
    wave.samples.resize(frames);
    const unsigned char* p = data;
    const int shift = int(32 - 8 * bytesPerSample);
    for (size_t f = 0; f < frames; ++f) {
        double sum = 0;
        for (std::uint32_t c = 0; c < format.channels; ++c, p += bytesPerSample) {
            if (format.tag == 3) {
                float value;
                const std::uint32_t raw = U32(p);
                std::memcpy(&value, &raw, 4);
                sum += double(value);
            } else if (bytesPerSample == 1) {
                sum += (double(*p) - 128.0) / 128.0;
            } else {
                std::uint32_t raw = 0;
                for (std::uint32_t b = 0; b < bytesPerSample; ++b)
                    raw |= std::uint32_t(p[b]) << (8 * b);
                const auto value = std::int32_t(raw << shift);
                sum += double(value) / 2147483648.0;
            }
        }
        wave.samples[f] = ToSample(sum / double(format.channels));
    }
    return true;
}

}

std::string WriteWav(const Wave& wave)
{
    const auto dataSize = std::uint32_t(wave.samples.size() * 2);
    const auto rate = std::uint32_t(wave.rate);
    std::string out;
    out.reserve(44 + size_t(dataSize));
    out += "RIFF";
    PutU32(out, 36 + dataSize);
    out += "WAVEfmt ";
    PutU32(out, 16);
    PutU16(out, 1);
    PutU16(out, 1);
    PutU32(out, rate);
    PutU32(out, rate * 2);
    PutU16(out, 2);
    PutU16(out, 16);
    out += "data";
    PutU32(out, dataSize);
    for (std::int16_t sample : wave.samples)
        PutU16(out, std::uint16_t(sample));
    return out;
}

bool ReadWav(std::string_view bytes, Wave& wave, std::string& error)
{
    wave = Wave {};
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    const size_t size = bytes.size();
    if (size < 12 || bytes.substr(0, 4) != "RIFF" || bytes.substr(8, 4) != "WAVE") {
        error = "not a WAV file";
        return false;
    }
    Format format;
    size_t at = 12;
    while (size - at >= 8) {
        const std::string_view id = bytes.substr(at, 4);
        const size_t usable = std::min<size_t>(U32(data + at + 4), size - at - 8);
        const unsigned char* body = data + at + 8;
        if (id == "fmt " && usable >= 16) {
            format.tag = U16(body);
            format.channels = U16(body + 2);
            format.rate = U32(body + 4);
            format.bits = U16(body + 14);
            if (format.tag == 0xFFFE && usable >= 26)
                format.tag = U16(body + 24);
        } else if (id == "data") {
            if (Decode(body, usable, format, wave, error))
                return true;
            wave = Wave {};
            return false;
        }
        // The pad byte of an odd chunk may be missing at the end of the file.
        const size_t step = 8 + usable + (usable % 2);
        if (step > size - at)
            break;
        at += step;
    }
    error = "the WAV file has no sound in it";
    return false;
}

Wave Resample(const Wave& wave, int newRate)
{
    if (wave.rate == newRate || wave.samples.empty() || wave.rate <= 0 || newRate <= 0) {
        Wave copy = wave;
        if (copy.rate <= 0)
            copy.rate = newRate;
        return copy;
    }
    const size_t count = wave.samples.size();
    Wave out;
    out.rate = newRate;
    const auto length = size_t(std::llround(double(count) * double(newRate) / double(wave.rate)));
    out.samples.resize(length);
    const size_t last = count - 1;
    const double step = double(wave.rate) / double(newRate);
    for (size_t i = 0; i < length; ++i) {
        const double p = double(i) * step;
        const size_t k = std::min(size_t(p), last);
        const size_t k2 = std::min(k + 1, last);
        const double f = p - double(k);
        const double value = double(wave.samples[k]) * (1 - f) + double(wave.samples[k2]) * f;
        out.samples[i] = std::int16_t(std::clamp(std::round(value), -32768.0, 32767.0));
    }
    return out;
}

}
