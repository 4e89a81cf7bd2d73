#include "VellQwenASR/WordAlignment/QwenMeetingWordAligner.hpp"

#include "VellAudio/Speech/LocalSpeechAudioChunkReader.hpp"
#include "VellCore/Concurrency/Cancellation.hpp"
#include "VellCore/Concurrency/ThreadPoolExecutor.hpp"
#include "VellCore/Dictation/AudioChunkPlanner.hpp"
#include "VellCore/Models/ModelIDs.hpp"
#include "VellPlatform/Audio/AudioFiles.hpp"

#include <algorithm>
#include <cmath>
#include <unicode/locid.h>
#include <unicode/unistr.h>

namespace vell {

namespace {

std::string lowercased(const std::string& text) {
    std::string result;
    icu::UnicodeString::fromUTF8(text).toLower(icu::Locale::getRoot()).toUTF8String(result);
    return result;
}

} // namespace

const std::vector<std::string>& QwenMeetingWordAligner::supportedLanguages() {
    static const std::vector<std::string> names = {"chinese",    "english", "cantonese", "french",
                                                   "german",     "italian", "japanese",  "korean",
                                                   "portuguese", "russian", "spanish"};
    return names;
}

QwenMeetingWordAligner::QwenMeetingWordAligner(std::filesystem::path directory)
    : modelID_(AlignmentModelIDs::qwen3ForcedAligner), directory_(std::move(directory)),
      ownedFiles_(platform::makeSystemAudioFiles()), coordinator_(MLXRuntimeCoordinator::shared()),
      files_(*ownedFiles_),
      loader_([](const std::filesystem::path& folder) { return QwenForcedAligner::load(folder); }),
      executor_(blockingWorkPool()) {}

QwenMeetingWordAligner::QwenMeetingWordAligner(std::filesystem::path directory,
                                               MLXRuntimeCoordinator& coordinator,
                                               platform::AudioFiles& files, Loader loader)
    : modelID_(AlignmentModelIDs::qwen3ForcedAligner), directory_(std::move(directory)),
      coordinator_(coordinator), files_(files), loader_(std::move(loader)),
      executor_(blockingWorkPool()) {}

QwenMeetingWordAligner::~QwenMeetingWordAligner() = default;

std::string QwenMeetingWordAligner::modelID() const {
    return modelID_;
}

bool QwenMeetingWordAligner::supports(const std::optional<std::string>& language) const {
    if (!language)
        return false;
    const auto& names = supportedLanguages();
    return std::find(names.begin(), names.end(), lowercased(*language)) != names.end();
}

Task<std::vector<TranscriptToken>>
QwenMeetingWordAligner::align(CapturedAudioArtifact audio, std::string text,
                              std::optional<std::string> language) {
    co_await resumeOn(executor_);
    if (!supports(language))
        throw QwenAlignmentError::invalidInput();
    // `!(x <= max)` also refuses a duration that is not a number.
    if (!(audio.duration <= maximumDuration))
        throw QwenAlignmentError::invalidInput();

    const std::vector<TranscriptLexicalUnit> units = TranscriptLexicalUnit::split(text, language);
    if (units.empty())
        throw QwenAlignmentError::invalidInput();
    std::string rebuilt;
    for (const auto& unit : units)
        rebuilt += unit.surface;
    if (rebuilt != text)
        throw QwenAlignmentError::invalidInput();

    // One chunk of at most 20 s with no overlap: a second chunk means the file is too long.
    const auto policy = AudioChunkPlanner::Policy::seconds(maximumDuration, 0, 0, 16000);
    LocalSpeechAudioChunkReader reader(std::filesystem::path(audio.fileURL.path()), policy, files_);
    std::optional<DecodedSpeechChunk> chunk = reader.nextChunk();
    if (!chunk || chunk->samples.empty())
        throw QwenAlignmentError::invalidInput();
    if (reader.nextChunk())
        throw QwenAlignmentError::invalidInput();
    if (static_cast<std::int64_t>(chunk->samples.size()) > maximumSamples)
        throw QwenAlignmentError::invalidInput();

    std::vector<TranscriptToken> tokens = co_await alignUnderLease(chunk->samples, units);
    co_return tokens;
}

Task<std::vector<TranscriptToken>>
QwenMeetingWordAligner::alignUnderLease(const std::vector<float>& samples,
                                        const std::vector<TranscriptLexicalUnit>& units) {
    // Any failure from here on gives the lease back with the cache cleared.
    MLXRuntimeCoordinator::LeaseGuard guard =
        co_await coordinator_.lease(MLXRuntimeCoordinator::Priority::cleanup,
                                    MLXRuntimeCoordinator::CachePolicy::cleanup, true);
    checkCancellation();
    if (!model_)
        model_ = loader_(directory_);

    std::vector<std::string> words;
    words.reserve(units.size());
    for (const auto& unit : units)
        words.push_back(unit.spoken);
    const std::vector<QwenAlignmentPrediction> predictions = model_->align(samples, words);
    checkCancellation();

    const double duration = static_cast<double>(samples.size()) / 16000.0;
    std::vector<TranscriptToken> tokens = validated(predictions, units, duration);
    guard.release(false);
    co_return tokens;
}

Task<void> QwenMeetingWordAligner::releaseResources() {
    co_await resumeOn(executor_);
    if (!model_)
        co_return;
    MLXRuntimeCoordinator::LeaseGuard guard =
        co_await coordinator_.lease(MLXRuntimeCoordinator::Priority::cleanup,
                                    MLXRuntimeCoordinator::CachePolicy::inherit, true);
    model_->unload();
    model_.reset();
    guard.release(true);
}

std::vector<TranscriptToken>
QwenMeetingWordAligner::validated(const std::vector<QwenAlignmentPrediction>& predictions,
                                  const std::vector<TranscriptLexicalUnit>& units,
                                  double duration) {
    if (predictions.size() != units.size() || !std::isfinite(duration) || duration <= 0) {
        throw QwenAlignmentError::invalidInput();
    }
    std::vector<TranscriptToken> tokens;
    tokens.reserve(units.size());
    double previousStart = -1;
    int collapsed = 0;
    for (std::size_t i = 0; i < predictions.size(); ++i) {
        const double s = predictions[i].startTime, e = predictions[i].endTime;
        const bool valid = std::isfinite(s) && s >= 0 && s >= previousStart && std::isfinite(e) &&
                           s <= e && s < duration && e <= duration + minimumTokenLength;
        if (!valid)
            throw QwenAlignmentError::invalidTiming(static_cast<std::int64_t>(i), s, e, duration);
        if (s == previousStart && e == s) {
            if (collapsed == 2)
                throw QwenAlignmentError::invalidInput();
            ++collapsed;
        } else {
            collapsed = 0;
        }
        tokens.push_back(
            {units[i].surface, s, std::min(std::max(e, s + minimumTokenLength), duration), 0.0f});
        previousStart = s;
    }
    return tokens;
}

} // namespace vell
