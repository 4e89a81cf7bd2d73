#pragma once

// Reads an audio file in blocks, mixes its channels down to mono at the file's own rate and
// converts the rate to 16 kHz, keeping the converter's state from block to block so the joins
// are seamless. One owner, driven sequentially; the file stays open for its lifetime.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

struct soxr;

namespace vell {

namespace platform {
class AudioFiles;
class AudioFileReader;
} // namespace platform

class SpeechAudioStreamDecoder {
public:
    static constexpr double speechSampleRate = 16000;
    static constexpr std::size_t blockFrames = 16384;

    // Throws "Unable to open this recording." or, for a file without frames, emptyTranscript.
    SpeechAudioStreamDecoder(const std::filesystem::path& file, platform::AudioFiles& files);
    ~SpeechAudioStreamDecoder();

    bool hasInput() const { return framesRemaining_ > 0; }
    bool isFinished() const { return converterFinished_; }
    // The next block's samples at 16 kHz (possibly none).
    std::vector<float> convertNextInputBlock();
    // Drains the converter once the input is read; nullopt once it has nothing more.
    std::optional<std::vector<float>> finishConversion();

private:
    std::unique_ptr<platform::AudioFileReader> file_;
    soxr* converter_ = nullptr;
    std::vector<float> input_;
    std::vector<float> monoInput_;
    double ratio_ = 1;
    std::int64_t framesRemaining_ = 0;
    bool converterFinished_ = false;
};

} // namespace vell
