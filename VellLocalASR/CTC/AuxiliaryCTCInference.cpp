#include "VellLocalASR/CTC/AuxiliaryCTCInference.hpp"

#include "VellCore/Concurrency/Cancellation.hpp"
#include "VellPlatform/SpeechEngine/SpeechEngineErrors.hpp"
#include "VellTensor/Core/Dtype.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vell {
namespace {

constexpr float ln2 = 0.6931472F;

[[noreturn]] void processingFailed(const std::string& message) {
    throw SpeechRecognizerError(SpeechRecognizerFailure::processingFailed,
                                "ASR processing failed: " + message);
}

std::string describeShape(std::span<const std::int64_t> shape) {
    std::string text = "[";
    for (std::size_t i = 0; i < shape.size(); ++i) {
        text += (i > 0 ? ", " : "") + std::to_string(shape[i]);
    }
    return text + "]";
}

template <class Element> float read(const void* buffer, std::int64_t index) {
    const Element value = static_cast<const Element*>(buffer)[index];
    if constexpr (std::is_same_v<Element, tensor::float16_t>) {
        return tensor::to_float(value);
    } else {
        return static_cast<float>(value);
    }
}

template <class Element>
LogProbabilityRows rowsOf(const void* buffer, const AuxiliaryCTCTensorCodec::Layout& layout,
                          float temperature, float blankBias, std::int64_t blankID) {
    LogProbabilityRows rows(static_cast<std::size_t>(layout.frameCount));
    std::vector<float> logits(static_cast<std::size_t>(layout.vocabularySize));
    for (std::int64_t t = 0; t < layout.frameCount; ++t) {
        for (std::int64_t v = 0; v < layout.vocabularySize; ++v) {
            logits[static_cast<std::size_t>(v)] =
                read<Element>(buffer, t * layout.frameStride + v * layout.vocabularyStride);
        }
        std::vector<float> row = AuxiliaryCTCTensorCodec::logSoftmax(logits, temperature);
        if (blankBias != 0 && blankID < static_cast<std::int64_t>(row.size())) {
            row[static_cast<std::size_t>(blankID)] -= blankBias;
        }
        rows[static_cast<std::size_t>(t)] = std::move(row);
    }
    return rows;
}

} // namespace

std::vector<platform::IndexRange> AuxiliaryCTCInference::plannedChunkRanges(std::int64_t total,
                                                                            std::int64_t maximum,
                                                                            std::int64_t overlap) {
    std::vector<platform::IndexRange> ranges;
    if (total <= 0 || maximum <= 0 || overlap < 0 || overlap >= maximum) {
        return ranges;
    }
    for (std::int64_t start = 0;;) {
        ranges.push_back({start, std::min(start + maximum, total)});
        if (start + maximum >= total) {
            break;
        }
        const std::int64_t next = start + maximum - overlap;
        if (next >= total) {
            break;
        }
        start = next;
    }
    return ranges;
}

Task<AuxiliaryCTCInferenceResult>
AuxiliaryCTCInference::combineChunkedLogProbabilities(std::int64_t total, std::int64_t maximum,
                                                      std::int64_t overlap, std::int64_t sampleRate,
                                                      WindowEvaluation evaluateWindow) {
    const std::vector<platform::IndexRange> ranges = plannedChunkRanges(total, maximum, overlap);
    if (ranges.empty()) {
        co_return AuxiliaryCTCInferenceResult{};
    }
    checkCancellation();
    const AuxiliaryCTCInferenceResult first = co_await evaluateWindow(ranges.front());
    if (first.frameDuration <= 0 || sampleRate <= 0) {
        co_return AuxiliaryCTCInferenceResult{};
    }
    LogProbabilityRows combined = first.logProbs;
    combined.reserve(ranges.size() *
                     static_cast<std::size_t>(std::max<std::int64_t>(first.totalFrames, 0)));
    for (std::size_t r = 1; r < ranges.size(); ++r) {
        checkCancellation();
        const AuxiliaryCTCInferenceResult window = co_await evaluateWindow(ranges[r]);
        const LogProbabilityRows& next = window.logProbs;
        if (next.empty()) {
            continue;
        }
        const auto overlapFrames = static_cast<std::int64_t>(
            static_cast<double>(overlap) / static_cast<double>(sampleRate) / first.frameDuration);
        const std::size_t k =
            std::min({static_cast<std::size_t>(std::max<std::int64_t>(overlapFrames, 0)),
                      combined.size(), next.size()});
        for (std::size_t i = 0; i < k; ++i) {
            std::vector<float>& mine = combined[combined.size() - k + i];
            const std::vector<float>& theirs = next[i];
            const std::size_t n = std::min(mine.size(), theirs.size());
            for (std::size_t v = 0; v < n; ++v) {
                mine[v] = AuxiliaryCTCTensorCodec::mergeLogProbabilities(mine[v], theirs[v]);
            }
        }
        combined.insert(combined.end(), next.begin() + static_cast<std::ptrdiff_t>(k), next.end());
    }
    AuxiliaryCTCInferenceResult result;
    result.totalFrames = static_cast<std::int64_t>(combined.size());
    result.logProbs = std::move(combined);
    result.audioSamplesUsed = total;
    result.frameDuration = first.frameDuration;
    co_return result;
}

LogProbabilityRows AuxiliaryCTCInference::trim(LogProbabilityRows rows,
                                               std::int64_t audioSampleCount) const {
    const auto frames = static_cast<std::int64_t>(rows.size());
    if (frames > 0 && audioSampleCount < maxModelSamples) {
        const double samplesPerFrame =
            static_cast<double>(maxModelSamples) / static_cast<double>(frames);
        const auto keep =
            std::clamp<std::int64_t>(static_cast<std::int64_t>(std::ceil(
                                         static_cast<double>(audioSampleCount) / samplesPerFrame)),
                                     1, frames);
        rows.resize(static_cast<std::size_t>(keep));
    }
    return rows;
}

Task<AuxiliaryCTCInferenceResult>
AuxiliaryCTCInference::logProbabilitiesForWindow(std::vector<float> samples) const {
    const std::int64_t used = std::min(static_cast<std::int64_t>(samples.size()), maxModelSamples);
    samples.resize(static_cast<std::size_t>(used));
    samples.resize(static_cast<std::size_t>(maxModelSamples), 0.0F);
    const std::shared_ptr<platform::CTCModelSet> held = models;
    const platform::RawCTCLogits logits = co_await held->predictWindow(std::move(samples), used);
    const AuxiliaryCTCTensorCodec::Layout layout =
        AuxiliaryCTCTensorCodec::layout(logits.shape, logits.strides);
    LogProbabilityRows rows;
    if (layout.frameCount >= 1 && layout.vocabularySize >= 1) {
        rows = AuxiliaryCTCTensorCodec::makeLogProbabilities(
            logits.buffer.data(), logits.elementType, layout, 1.0F, 0.0F, blankID);
    }
    rows = trim(std::move(rows), used);
    AuxiliaryCTCInferenceResult result;
    result.totalFrames = static_cast<std::int64_t>(rows.size());
    result.logProbs = std::move(rows);
    result.audioSamplesUsed = used;
    if (result.totalFrames > 0) {
        result.frameDuration = static_cast<double>(used) / static_cast<double>(result.totalFrames) /
                               static_cast<double>(sampleRate);
    }
    co_return result;
}

Task<AuxiliaryCTCInferenceResult>
AuxiliaryCTCInference::logProbabilitiesForChunks(std::vector<float> samples) const {
    const auto shared = std::make_shared<const std::vector<float>>(std::move(samples));
    const AuxiliaryCTCInference self = *this;
    AuxiliaryCTCInferenceResult result = co_await combineChunkedLogProbabilities(
        static_cast<std::int64_t>(shared->size()), maxModelSamples, chunkOverlapSamples, sampleRate,
        [self, shared](platform::IndexRange range) {
            std::vector<float> window(shared->begin() + range.lowerBound,
                                      shared->begin() + range.upperBound);
            return self.logProbabilitiesForWindow(std::move(window));
        });
    co_return result;
}

namespace AuxiliaryCTCTensorCodec {

Layout layout(std::span<const std::int64_t> shape, std::span<const std::int64_t> strides) {
    if (shape.size() == 4 && strides.size() == 4) {
        return {shape[3], shape[1], strides[3], strides[1]};
    }
    if (shape.size() == 3 && strides.size() == 3) {
        return {shape[1], shape[2], strides[1], strides[2]};
    }
    processingFailed("Unexpected CTC output rank: " + describeShape(shape));
}

LogProbabilityRows makeLogProbabilities(const void* buffer, ElementType type, const Layout& layout,
                                        float temperature, float blankBias, std::int64_t blankID) {
    if (buffer == nullptr) {
        return {};
    }
    switch (type) {
    case ElementType::float16:
        return rowsOf<tensor::float16_t>(buffer, layout, temperature, blankBias, blankID);
    case ElementType::float32:
        return rowsOf<float>(buffer, layout, temperature, blankBias, blankID);
    case ElementType::float64:
        return rowsOf<double>(buffer, layout, temperature, blankBias, blankID);
    }
    return {};
}

std::vector<float> logSoftmax(std::span<const float> row, float temperature) {
    std::vector<float> x(row.begin(), row.end());
    if (temperature != 1.0F) {
        for (float& value : x) {
            value /= temperature;
        }
    }
    float m = 0;
    if (!x.empty()) {
        m = *std::max_element(x.begin(), x.end());
    }
    float sum = 0;
    for (float value : x) {
        sum += std::exp(value - m);
    }
    const float logSum = std::log(sum);
    for (float& value : x) {
        value = value - m - logSum;
    }
    return x;
}

float mergeLogProbabilities(float a, float b) {
    const float m = std::max(a, b);
    if (m == -std::numeric_limits<float>::infinity()) {
        return m;
    }
    return m + std::log(std::exp(a - m) + std::exp(b - m)) - ln2;
}

} // namespace AuxiliaryCTCTensorCodec

} // namespace vell
