#pragma once

// The auxiliary CTC road's acoustic evidence: per-frame log-probabilities of the small CTC
// model over its token vocabulary for a whole recording, from fixed windows of 16 kHz audio
// joined where they overlap. A plain value; copies share the loaded model set.
//
// One window runs the set's mel-spectrogram model on the zero-padded samples, then its encoder
// on the features; the raw CTC logits become log-softmax rows, computed frame by frame in
// parallel on the compute executor, and the rows that only cover padding are dropped.

#include "VellCore/Concurrency/Task.hpp"
#include "VellPlatform/SpeechEngine/AcousticEvidence.hpp"
#include "VellPlatform/SpeechEngine/CompiledModel.hpp"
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
    // Runs the per-frame decoding; null: the shared compute pool.
    Executor* computeExecutor = nullptr;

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

    // One window: the first `maxModelSamples` samples, zero-padded. Missing model outputs and
    // an unusable feature length fail with the speech engine's processing-failure error; the
    // runtime's own errors pass unchanged.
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

using ElementType = platform::TensorElementType;

// Writes the first samples (at most `sampleCount` and `maximumSampleCount`, and no more than
// the array holds) into `into` in its element type, and zeros after them up to the maximum.
void copyAudio(std::span<const float> samples, std::int64_t sampleCount,
               std::int64_t maximumSampleCount, platform::MultiArray& into);

// Rank 3: frames along dimension 1, vocabulary along 2; rank 4: frames along 3, vocabulary
// along 1. Any other rank fails with the speech engine's processing-failure error.
Layout layout(const platform::MultiArray& output);

// Rows read through the raw buffer as `type` with the layout's strides, one log-softmax per
// frame, the frames computed in parallel on `executor`. The pointer form's buffer must hold
// every element the layout reaches; the array form gives no rows when its buffer cannot be
// read that way (another element type, or too small for the layout).
Task<LogProbabilityRows> makeLogProbabilities(const void* buffer, ElementType type, Layout layout,
                                              float temperature, float blankBias,
                                              std::int64_t blankID, Executor& executor);
Task<LogProbabilityRows> makeLogProbabilities(const platform::MultiArray& output, ElementType type,
                                              Layout layout, float temperature, float blankBias,
                                              std::int64_t blankID, Executor& executor);
// Frames in order, each entry read by its index ([0, t, v] for rank 3, [0, v, 0, t] for
// rank 4) and converted to Float: the road for element types the typed form does not read.
// No rows when the buffer is too small for the array's shape and strides.
LogProbabilityRows makeLogProbabilitiesWithBoxedAccess(const platform::MultiArray& output,
                                                       const Layout& layout, float temperature,
                                                       float blankBias, std::int64_t blankID);
// The element at a multi-dimensional index within the shape, as a Float.
float element(const platform::MultiArray& array, std::span<const std::int64_t> index);

std::vector<float> logSoftmax(std::span<const float> row, float temperature);
// log((e^a + e^b) / 2), negative infinity when both are.
float mergeLogProbabilities(float a, float b);

} // namespace AuxiliaryCTCTensorCodec

} // namespace vell
