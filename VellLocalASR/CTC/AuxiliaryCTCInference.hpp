#pragma once

// The auxiliary CTC road's acoustic evidence: per-frame log-probabilities of the small CTC
// model over its token vocabulary for a whole recording, from fixed windows of 16 kHz audio
// joined where they overlap. A plain value; copies share the loaded model set.
//
// Running the mel-spectrogram and encoder models of one window belongs to the speech engine
// (`CTCModelSet::predictWindow`); this type pads the window, decodes the raw CTC logits into
// log-softmax rows, trims the padding's rows and joins overlapping windows.

#include "VellCore/Concurrency/Task.hpp"
#include "VellPlatform/SpeechEngine/AcousticEvidence.hpp"
#include "VellPlatform/SpeechEngine/SpeechEngine.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace vell {

using LogProbabilityRows = std::vector<std::vector<float>>;

struct AuxiliaryCTCInferenceResult {
    LogProbabilityRows logProbs;
    double frameDuration = 0;
    std::int64_t totalFrames = 0;
    std::int64_t audioSamplesUsed = 0;
};

struct AuxiliaryCTCInference {
    std::shared_ptr<platform::CTCModelSet> models;
    // The blank follows the last vocabulary token.
    std::int64_t blankID = 0;
    std::int64_t sampleRate = 16000;
    std::int64_t maxModelSamples = 240000;    // one window, 15 s
    std::int64_t chunkOverlapSamples = 32000; // 2 s between windows

    using WindowEvaluation =
        std::function<Task<AuxiliaryCTCInferenceResult>(platform::IndexRange range)>;

    // Windows of `maximum` samples starting every `maximum - overlap`, the last ending at the
    // total; none for a non-positive total or maximum, a negative overlap or one that is not
    // below the maximum.
    static std::vector<platform::IndexRange>
    plannedChunkRanges(std::int64_t total, std::int64_t maximum, std::int64_t overlap);
    // Evaluates the planned windows in order (cancellation checked before each) and joins their
    // rows; the overlapping rows are averaged in the probability domain.
    static Task<AuxiliaryCTCInferenceResult>
    combineChunkedLogProbabilities(std::int64_t total, std::int64_t maximum, std::int64_t overlap,
                                   std::int64_t sampleRate, WindowEvaluation evaluateWindow);
    // Drops the rows that only cover the zero padding of a short window.
    LogProbabilityRows trim(LogProbabilityRows rows, std::int64_t audioSampleCount) const;

    // One window: the first `maxModelSamples` samples, zero-padded. Throws the speech engine's
    // errors unchanged.
    Task<AuxiliaryCTCInferenceResult> logProbabilitiesForWindow(std::vector<float> samples) const;
    // Any length, in overlapping windows joined into one sequence.
    Task<AuxiliaryCTCInferenceResult> logProbabilitiesForChunks(std::vector<float> samples) const;
};

// Conversions between the encoder's raw CTC output and rows of log-probabilities.
namespace AuxiliaryCTCTensorCodec {

struct Layout {
    std::int64_t frameCount = 0;
    std::int64_t vocabularySize = 0;
    std::int64_t frameStride = 0;
    std::int64_t vocabularyStride = 0;
    friend bool operator==(const Layout&, const Layout&) = default;
};

// Rank 3: frames along dimension 1, vocabulary along 2; rank 4: frames along 3, vocabulary
// along 1. Any other rank fails with the speech engine's processing-failure error.
Layout layout(std::span<const std::int64_t> shape, std::span<const std::int64_t> strides);

using ElementType = platform::RawCTCLogits::ElementType;

// Rows read through the raw buffer with the layout's strides, one log-softmax per frame.
LogProbabilityRows makeLogProbabilities(const void* buffer, ElementType type, const Layout& layout,
                                        float temperature, float blankBias, std::int64_t blankID);
std::vector<float> logSoftmax(std::span<const float> row, float temperature);
// log((e^a + e^b) / 2), negative infinity when both are.
float mergeLogProbabilities(float a, float b);

} // namespace AuxiliaryCTCTensorCodec

} // namespace vell
