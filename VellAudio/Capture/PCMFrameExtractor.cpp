#include "VellAudio/Capture/PCMFrameExtractor.hpp"

#include "VellAudio/Capture/CaptureClock.hpp"

#include <cmath>
#include <cstddef>
#include <cstring>

namespace vell::PCMFrameExtractor {
namespace {

// Reads one sample of type `Sample` at `index` (memcpy: the buffer need not be aligned).
template <class Sample> Sample load(const void* base, std::size_t index) {
    Sample value;
    std::memcpy(&value, static_cast<const unsigned char*>(base) + index * sizeof(Sample),
                sizeof(Sample));
    return value;
}

template <class Sample, class Scale>
bool accumulate(const PCMSampleBuffer& buffer, const PCMStreamFormat& format,
                std::uint32_t channels, std::size_t frames, std::vector<float>& out, Scale scale) {
    if (format.interleaved) {
        if (buffer.channelData.empty() || buffer.channelData[0] == nullptr) {
            return false;
        }
        for (std::size_t i = 0; i < frames; ++i) {
            for (std::uint32_t k = 0; k < channels; ++k) {
                out[i] += scale(load<Sample>(buffer.channelData[0], i * channels + k));
            }
        }
        return true;
    }
    if (buffer.channelData.size() < channels) {
        return false;
    }
    for (std::uint32_t k = 0; k < channels; ++k) {
        const void* data = buffer.channelData[k];
        if (data == nullptr) {
            return false;
        }
        for (std::size_t i = 0; i < frames; ++i) {
            out[i] += scale(load<Sample>(data, i));
        }
    }
    return true;
}

} // namespace

std::optional<CapturedPCMFrame> monoFrame(const PCMSampleBuffer& buffer,
                                          const SourceClockConversion* sourceClock) {
    if (!buffer.dataReady || !buffer.format) {
        return std::nullopt;
    }
    const PCMStreamFormat& format = *buffer.format;
    if (buffer.frameCount <= 0) {
        return std::nullopt;
    }
    const auto frames = static_cast<std::size_t>(buffer.frameCount);
    const std::uint32_t channels = format.channelCount <= 1 ? 1 : format.channelCount;
    std::vector<float> out(frames, 0.0f);
    bool read = false;
    switch (format.sampleFormat) {
    case PCMSampleFormat::float32:
        read = accumulate<float>(buffer, format, channels, frames, out, [](float x) { return x; });
        break;
    case PCMSampleFormat::int16:
        // 32767, not 32768: full scale reads 1.0 and −32768 a hair below −1.
        read = accumulate<std::int16_t>(buffer, format, channels, frames, out, [](std::int16_t x) {
            return static_cast<float>(x) / 32767.0f;
        });
        break;
    case PCMSampleFormat::int32:
        read = accumulate<std::int32_t>(buffer, format, channels, frames, out, [](std::int32_t x) {
            return static_cast<float>(static_cast<double>(x) * 0x1p-31);
        });
        break;
    case PCMSampleFormat::float64:
    case PCMSampleFormat::other:
        return std::nullopt;
    }
    if (!read) {
        return std::nullopt;
    }
    if (format.channelCount >= 2) {
        const float scale = 1.0f / static_cast<float>(format.channelCount);
        for (float& sample : out) {
            sample *= scale;
        }
    }
    if (!buffer.presentationSeconds) {
        return std::nullopt;
    }
    std::optional<double> host = buffer.presentationSeconds;
    if (sourceClock != nullptr && *sourceClock) {
        host = (*sourceClock)(*host);
    }
    if (!host || !std::isfinite(*host)) {
        return std::nullopt;
    }
    return CapturedPCMFrame{CaptureClock::date(*host), format.sampleRate, std::move(out)};
}

} // namespace vell::PCMFrameExtractor
