#include "foundation/wave.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>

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
    if (format.tag == 1 && bytesPerSample == 2 && format.channels == 1) {
        // The common clip, in whole numbers: s x 32767 / 32768 rounded half away from zero is
        // s while its magnitude is at most 16384, and one step nearer zero above that.
        for (size_t f = 0; f < frames; ++f, p += 2) {
            const auto sample = std::int16_t(U16(p));
            wave.samples[f] = std::int16_t(sample - (sample > 16384) + (sample < -16384));
        }
        return true;
    }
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

// The values of one period of a resampling: the samples each output reads (`first` and
// `second`, at base[offset] and the next), first x weight + second x next weight over the new
// rate rounded half away from zero, and which of them lie so near a half that the estimate
// can't decide; true when any do.
[[gnu::always_inline]] inline bool RoundPeriodSteps(const std::int16_t* base, const std::int32_t* offset,
    double* first, double* second, const double* weight, const double* nextWeight, double perRate, std::int32_t* value,
    unsigned char* near, std::int64_t period)
{
    for (std::int64_t j = 0; j < period; ++j) {
        first[j] = double(base[offset[j]]);
        second[j] = double(base[offset[j] + 1]);
    }
    unsigned char any = 0;
    for (std::int64_t j = 0; j < period; ++j) {
        const double estimate = (first[j] * weight[j] + second[j] * nextWeight[j]) * perRate;
        const auto truncated = std::int32_t(estimate); // towards zero; it fits, lying between two samples
        const double fraction = estimate - double(truncated);
        value[j] = truncated + std::int32_t(fraction >= 0.5) - std::int32_t(fraction <= -0.5);
        near[j] = std::fabs(std::fabs(fraction) - 0.5) < 1e-6;
        any |= near[j];
    }
    return any != 0;
}

bool RoundPeriodPlain(const std::int16_t* base, const std::int32_t* offset, double* first, double* second,
    const double* weight, const double* nextWeight, double perRate, std::int32_t* value, unsigned char* near,
    std::int64_t period)
{
    return RoundPeriodSteps(base, offset, first, second, weight, nextWeight, perRate, value, near, period);
}

// The same made for processors with AVX2, which do it several samples at a time. (Chosen when
// called, not by the loader: a sanitizer's run-time isn't ready while the loader resolves.)
[[gnu::target("avx2")]] bool RoundPeriodAvx2(const std::int16_t* base, const std::int32_t* offset, double* first,
    double* second, const double* weight, const double* nextWeight, double perRate, std::int32_t* value,
    unsigned char* near, std::int64_t period)
{
    return RoundPeriodSteps(base, offset, first, second, weight, nextWeight, perRate, value, near, period);
}

bool RoundPeriod(const std::int16_t* base, const std::int32_t* offset, double* first, double* second,
    const double* weight, const double* nextWeight, double perRate, std::int32_t* value, unsigned char* near,
    std::int64_t period)
{
    static const bool avx2 = __builtin_cpu_supports("avx2");
    return (avx2 ? RoundPeriodAvx2 : RoundPeriodPlain)(
        base, offset, first, second, weight, nextWeight, perRate, value, near, period);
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
    // The source position i x old / new is kept exactly, as a whole part k and a remainder r
    // of the new rate, so the value s[k] x (1 - f) + s[k2] x f with f = r / new is the whole
    // number s[k] x (new - r) + s[k2] x r divided by the new rate: it is rounded half away
    // from zero exactly, and nothing is divided per sample but where it lies near a half.
    // (Signed, since an unsigned 64-bit number is slow to turn into a double.)
    const auto oldRate = std::int64_t(wave.rate);
    const auto rate = std::int64_t(newRate);
    const double perRate = 1.0 / double(newRate);
    const auto lastIndex = std::int64_t(last);
    const std::int16_t* in = wave.samples.data();
    std::int16_t* to = out.samples.data();
    // The numerator is a whole number below 2 to the 48th, so it is exact as a double too.
    const auto rounded = [rate, perRate](double numerator) {
        const double estimate = numerator * perRate;
        const auto truncated = std::int32_t(estimate); // towards zero; it fits, lying between two samples
        const double fraction = estimate - double(truncated);
        const std::int32_t result = truncated + (fraction >= 0.5) - (fraction <= -0.5);
        if (std::fabs(std::fabs(fraction) - 0.5) >= 1e-6)
            return std::int16_t(result);
        // Near a half the estimate may be a hair off: the exact quotient decides.
        const auto whole = std::int64_t(numerator);
        const std::int64_t magnitude = (2 * (whole < 0 ? -whole : whole) + rate) / (2 * rate);
        return std::int16_t(whole < 0 ? -magnitude : magnitude);
    };

    // The positions repeat every `period` outputs, `advance` inputs further on: their whole
    // parts and remainders are worked out once for a period, and whole periods that stay
    // inside the wave are made from that table.
    const std::int64_t common = std::gcd(oldRate, rate);
    const std::int64_t period = rate / common;
    const std::int64_t advance = oldRate / common;
    size_t i = 0;
    if (period <= 65536) {
        std::vector<std::int32_t> offsets(static_cast<size_t>(period));
        std::vector<double> nextWeights(static_cast<size_t>(period)); // r
        std::vector<double> weights(static_cast<size_t>(period));     // new - r
        for (std::int64_t j = 0; j < period; ++j) {
            offsets[size_t(j)] = std::int32_t(j * oldRate / rate);
            nextWeights[size_t(j)] = double(j * oldRate % rate);
            weights[size_t(j)] = double(rate - j * oldRate % rate);
        }
        const std::int64_t reach = offsets[size_t(period - 1)] + 1; // the furthest input a period reads
        const std::int32_t* offset = offsets.data();
        const double* weight = weights.data();
        const double* nextWeight = nextWeights.data();
        // Each period in three passes, so that the middle one, the arithmetic, runs on several
        // samples at once: the two samples each output reads, the values rounded (and which
        // lie near a half), and those near a half made again exactly.
        std::vector<double> firsts(static_cast<size_t>(period));
        std::vector<double> seconds(static_cast<size_t>(period));
        std::vector<std::int32_t> values(static_cast<size_t>(period));
        std::vector<unsigned char> nearHalf(static_cast<size_t>(period));
        double* first = firsts.data();
        double* second = seconds.data();
        std::int32_t* value = values.data();
        unsigned char* near = nearHalf.data();
        for (std::int64_t start = 0; start + reach <= lastIndex && i + size_t(period) <= length;
             start += advance, i += size_t(period)) {
            const std::int16_t* base = in + start;
            std::int16_t* block = to + i;
            const bool anyNearHalf
                = RoundPeriod(base, offset, first, second, weight, nextWeight, perRate, value, near, period);
            for (std::int64_t j = 0; j < period; ++j)
                block[j] = std::int16_t(value[j]);
            if (anyNearHalf) {
                for (std::int64_t j = 0; j < period; ++j)
                    if (near[j])
                        block[j] = rounded(first[j] * weight[j] + second[j] * nextWeight[j]);
            }
        }
    }

    // The rest one by one. Past the last sample k and k2 are both the last, so its value is
    // the last sample's.
    std::int64_t whole = std::int64_t(i) / period * advance;
    std::int64_t remainder = 0;
    const std::int64_t wholeStep = oldRate / rate;
    const std::int64_t remainderStep = oldRate % rate;
    for (; i < length; ++i) {
        if (whole >= lastIndex)
            to[i] = in[last];
        else
            to[i] = rounded(double(in[whole]) * double(rate - remainder) + double(in[whole + 1]) * double(remainder));
        whole += wholeStep;
        remainder += remainderStep;
        const std::int64_t carry = remainder >= rate;
        remainder -= carry * rate;
        whole += carry;
    }
    return out;
}

}
