#pragma once

// Turns one block of PCM as a capture source delivers it (any channel count, 32-bit float or
// 16/32-bit integer, interleaved or one buffer per channel, stamped on some clock) into a mono
// CapturedPCMFrame on the capture clock. Stateless; any thread. A result of nullopt tells the
// caller to drop the block as lost, never to fail the capture.

#include "VellAudio/Capture/CapturedPCMFrame.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace vell {

enum class PCMSampleFormat { float32, int16, int32, float64, other };

struct PCMStreamFormat {
    double sampleRate = 0;
    // 0 is read as one channel.
    std::uint32_t channelCount = 1;
    PCMSampleFormat sampleFormat = PCMSampleFormat::float32;
    bool interleaved = true;
};

// A block of samples as delivered; the pointers are borrowed for the call only.
struct PCMSampleBuffer {
    bool dataReady = true;
    std::optional<PCMStreamFormat> format;
    std::int64_t frameCount = 0;
    // Interleaved: one buffer; otherwise one per channel. Empty when the block exposes no data.
    std::vector<const void*> channelData;
    // Presentation time of the first sample in seconds of the source's clock; nullopt when the
    // block carries no valid time.
    std::optional<double> presentationSeconds;
};

// Converts a time of a source's own clock to host-clock seconds (nullopt: not convertible).
using SourceClockConversion = std::function<std::optional<double>(double)>;

namespace PCMFrameExtractor {

// Without `sourceClock` the presentation time is taken to be host time already.
std::optional<CapturedPCMFrame> monoFrame(const PCMSampleBuffer& buffer,
                                          const SourceClockConversion* sourceClock = nullptr);

} // namespace PCMFrameExtractor
} // namespace vell
