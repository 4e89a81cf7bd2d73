#pragma once

// Word timings for meeting transcripts: the text recognised in up to 20 s of recorded audio is
// cut into lexical units and timed by the Qwen3 forced aligner. The aligner model is loaded on
// the first alignment and kept until `releaseResources()`; every piece of tensor work runs
// under the process-wide tensor-runtime lease, asked for with the clean-up priority so that it
// waits behind speech.
//
// Threading: an actor. `modelID()` and `supports()` are pure and may be called from any thread;
// `align` and `releaseResources` run on the aligner's own serial executor, one at a time.

#include "VellCore/Concurrency/SerialExecutor.hpp"
#include "VellCore/Dictation/TranscriptLexicalUnit.hpp"
#include "VellCore/Protocols/MeetingWordAligning.hpp"
#include "VellMLXRuntime/Coordinator/MLXRuntimeCoordinator.hpp"
#include "VellQwenRuntime/ForcedAligner/QwenForcedAligner.hpp"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vell {

namespace platform {
class AudioFiles;
}

class QwenMeetingWordAligner final : public MeetingWordAligning {
public:
    static constexpr double maximumDuration = 20;          // seconds, by the recorded duration
    static constexpr std::int64_t maximumSamples = 320000; // decoded at 16 kHz
    static constexpr double minimumTokenLength = 0.08;     // seconds, unless the audio ends first

    // Loads a forced aligner from the model folder (the real one: QwenForcedAligner::load).
    using Loader = std::function<std::unique_ptr<QwenForcedAligner>(const std::filesystem::path&)>;

    // Stores the folder; reads nothing and loads nothing. Uses the process-wide lease and the
    // system's audio files.
    explicit QwenMeetingWordAligner(std::filesystem::path directory);
    // The same with the lease, the audio files and the loader given; they must outlive it.
    QwenMeetingWordAligner(std::filesystem::path directory, MLXRuntimeCoordinator& coordinator,
                           platform::AudioFiles& files, Loader loader);
    ~QwenMeetingWordAligner() override;

    Executor& executor() override { return executor_; }
    std::string modelID() const override;
    // True only for a present language whose lower-case form is one of the eleven names.
    bool supports(const std::optional<std::string>& language) const override;
    // One token per lexical unit of `text`, timed in seconds from the file's start. Throws
    // QwenAlignmentError (invalidInput, invalidTiming, unencodableText), the audio reader's and
    // the loader's errors, and CancellationError. A failure returns no tokens.
    Task<std::vector<TranscriptToken>> align(CapturedAudioArtifact audio, std::string text,
                                             std::optional<std::string> language) override;
    // Unloads the aligner when one is loaded; returns at once (no lease) otherwise.
    Task<void> releaseResources() override;

    // The predictions checked against the units and the decoded duration, turned into tokens.
    // invalidInput for a count mismatch, a duration that is not a positive finite number or a
    // third collapsed word in a row; invalidTiming for a prediction out of order or range.
    static std::vector<TranscriptToken>
    validated(const std::vector<QwenAlignmentPrediction>& predictions,
              const std::vector<TranscriptLexicalUnit>& units, double duration);

    // The languages, in the order they are listed.
    static const std::vector<std::string>& supportedLanguages();

private:
    Task<std::vector<TranscriptToken>>
    alignUnderLease(const std::vector<float>& samples,
                    const std::vector<TranscriptLexicalUnit>& units);

    const std::string modelID_;
    const std::filesystem::path directory_;
    std::unique_ptr<platform::AudioFiles> ownedFiles_;
    MLXRuntimeCoordinator& coordinator_;
    platform::AudioFiles& files_;
    Loader loader_;
    std::unique_ptr<QwenForcedAligner> model_;
    // On the blocking-work pool: an alignment pass holds its thread for the whole pass.
    SerialExecutor executor_;
};

} // namespace vell
