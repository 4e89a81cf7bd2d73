#include "VellAudio/Speech/LocalSpeechAudioChunkReader.hpp"

#include "VellCore/Concurrency/Cancellation.hpp"
#include "VellCore/Diagnostics/VellError.hpp"

namespace vell {

LocalSpeechAudioChunkReader::LocalSpeechAudioChunkReader(const std::filesystem::path& file,
                                                         AudioChunkPlanner::Policy policy,
                                                         platform::AudioFiles& files)
    : decoder_(file, files), policy_(policy) {
    pendingSamples_.reserve(static_cast<std::size_t>(policy_.maximumSamples()) + 16384);
}

DecodedSpeechChunk LocalSpeechAudioChunkReader::emit(std::size_t count, bool retainOverlap) {
    count = std::min(count, pendingSamples_.size());
    DecodedSpeechChunk chunk{
        std::vector<float>(pendingSamples_.begin(),
                           pendingSamples_.begin() + static_cast<std::ptrdiff_t>(count)),
        pendingStartSample_, pendingOverlapSamples_};
    emittedChunk_ = true;
    if (retainOverlap) {
        const auto dropped = static_cast<std::size_t>(
            std::max<std::int64_t>(static_cast<std::int64_t>(count) - policy_.overlapSamples(), 1));
        pendingSamples_.erase(pendingSamples_.begin(),
                              pendingSamples_.begin() + static_cast<std::ptrdiff_t>(dropped));
        pendingStartSample_ += static_cast<std::int64_t>(dropped);
        pendingOverlapSamples_ = static_cast<std::int64_t>(count - dropped);
    } else {
        pendingSamples_.clear();
        pendingStartSample_ += static_cast<std::int64_t>(count);
        pendingOverlapSamples_ = 0;
    }
    return chunk;
}

std::optional<DecodedSpeechChunk> LocalSpeechAudioChunkReader::nextChunk() {
    for (;;) {
        checkCancellation();
        if (static_cast<std::int64_t>(pendingSamples_.size()) > policy_.maximumSamples()) {
            const auto chunks = AudioChunkPlanner::plan(pendingSamples_, policy_);
            return emit(static_cast<std::size_t>(chunks.front().endSample), true);
        }
        if (reachedEnd_) {
            if (pendingSamples_.empty() ||
                (emittedChunk_ &&
                 pendingOverlapSamples_ >= static_cast<std::int64_t>(pendingSamples_.size()))) {
                pendingSamples_.clear();
                return std::nullopt;
            }
            return emit(pendingSamples_.size(), false);
        }
        checkCancellation();
        if (decoder_.hasInput()) {
            const auto block = decoder_.convertNextInputBlock();
            pendingSamples_.insert(pendingSamples_.end(), block.begin(), block.end());
        } else if (decoder_.isFinished()) {
            reachedEnd_ = true;
        } else if (auto tail = decoder_.finishConversion()) {
            pendingSamples_.insert(pendingSamples_.end(), tail->begin(), tail->end());
        } else {
            reachedEnd_ = true;
        }
    }
}

namespace LocalAudioDecoder {

DecodedAudio decodeForSpeech(const std::filesystem::path& file, platform::AudioFiles& files) {
    SpeechAudioStreamDecoder decoder(file, files);
    DecodedAudio audio;
    for (;;) {
        checkCancellation();
        if (decoder.hasInput()) {
            const auto block = decoder.convertNextInputBlock();
            audio.samples.insert(audio.samples.end(), block.begin(), block.end());
        } else if (decoder.isFinished()) {
            break;
        } else if (auto tail = decoder.finishConversion()) {
            audio.samples.insert(audio.samples.end(), tail->begin(), tail->end());
        } else {
            break;
        }
    }
    if (audio.samples.empty()) {
        throw VellError::emptyTranscript();
    }
    return audio;
}

} // namespace LocalAudioDecoder
} // namespace vell
