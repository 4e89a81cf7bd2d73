#pragma once

// Recordings in the recognisers' form: mono 32-bit float samples at 16 kHz, positions counted
// at that rate from the file's start. The chunk reader streams a file of any length as
// overlapping chunks cut where the audio is quietest (AudioChunkPlanner); the decoder gives a
// whole file at once. One consumer at a time; decoding runs on the caller's thread and checks
// the calling task for cancellation between blocks.

#include "VellAudio/Speech/SpeechAudioStreamDecoder.hpp"
#include "VellCore/Dictation/AudioChunkPlanner.hpp"

#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

namespace vell {

struct DecodedAudio {
    std::vector<float> samples;
    std::int64_t sampleRate = 16000;

    friend bool operator==(const DecodedAudio&, const DecodedAudio&) = default;
};

struct DecodedSpeechChunk {
    std::vector<float> samples;
    // Position of the first sample in the whole decoded file.
    std::int64_t startSample = 0;
    // Samples at the start that repeat the end of the previous chunk.
    std::int64_t overlapSamples = 0;

    std::int64_t endSample() const {
        return startSample + static_cast<std::int64_t>(samples.size());
    }
    // The first sample no earlier chunk contained.
    std::int64_t contentStartSample() const {
        return std::min(startSample + overlapSamples, endSample());
    }

    friend bool operator==(const DecodedSpeechChunk&, const DecodedSpeechChunk&) = default;
};

class LocalSpeechAudioChunkReader {
public:
    // Throws the decoder's errors (a file without frames: emptyTranscript).
    LocalSpeechAudioChunkReader(const std::filesystem::path& file, AudioChunkPlanner::Policy policy,
                                platform::AudioFiles& files);

    // nullopt once the file is exhausted. Throws decoding errors and CancellationError.
    std::optional<DecodedSpeechChunk> nextChunk();

private:
    DecodedSpeechChunk emit(std::size_t count, bool retainOverlap);

    SpeechAudioStreamDecoder decoder_;
    AudioChunkPlanner::Policy policy_;
    std::vector<float> pendingSamples_;
    std::int64_t pendingStartSample_ = 0;
    std::int64_t pendingOverlapSamples_ = 0;
    bool reachedEnd_ = false;
    bool emittedChunk_ = false;
};

namespace LocalAudioDecoder {
inline constexpr std::int64_t speechSampleRate = 16000;
// The whole file; a file that yields no samples fails with emptyTranscript.
DecodedAudio decodeForSpeech(const std::filesystem::path& file, platform::AudioFiles& files);
} // namespace LocalAudioDecoder

} // namespace vell
