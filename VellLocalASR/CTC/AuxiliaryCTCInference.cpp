#include "VellLocalASR/CTC/AuxiliaryCTCInference.hpp"

#include "VellCore/Concurrency/Cancellation.hpp"
#include "VellCore/Concurrency/TaskGroup.hpp"
#include "VellCore/Concurrency/ThreadPoolExecutor.hpp"
#include "VellPlatform/SpeechEngine/SpeechEngineErrors.hpp"
#include "VellTensor/Core/Dtype.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <optional>
#include <thread>
#include <variant>

namespace vell {
namespace {

using ElementType = platform::TensorElementType;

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
    Element value;
    std::memcpy(&value, static_cast<const std::byte*>(buffer) + index * sizeof(Element),
                sizeof value);
    if constexpr (std::is_same_v<Element, tensor::float16_t>) {
        return tensor::to_float(value);
    } else {
        return static_cast<float>(value);
    }
}

// Any element type, by element offset.
double readNumber(const platform::MultiArray& array, std::int64_t offset) {
    switch (array.elementType) {
    case ElementType::float16:
        return read<tensor::float16_t>(array.buffer.data(), offset);
    case ElementType::float32:
        return read<float>(array.buffer.data(), offset);
    case ElementType::float64: {
        double value = 0;
        std::memcpy(&value, array.buffer.data() + offset * 8, sizeof value);
        return value;
    }
    case ElementType::int32:
        return read<std::int32_t>(array.buffer.data(), offset);
    }
    return 0;
}

template <class Element>
void write(platform::MultiArray& array, std::int64_t offset, Element value) {
    std::memcpy(array.buffer.data() + offset * static_cast<std::int64_t>(sizeof value), &value,
                sizeof value);
}

// Element by element, as numbers: an integer array takes each sample rounded toward zero,
// saturated, and a sample that is not a number as 0.
void writeNumber(platform::MultiArray& array, std::int64_t offset, float value) {
    switch (array.elementType) {
    case ElementType::float16:
        write(array, offset, tensor::to_float16(value));
        return;
    case ElementType::float32:
        write(array, offset, value);
        return;
    case ElementType::float64:
        write(array, offset, static_cast<double>(value));
        return;
    case ElementType::int32: {
        constexpr double low = std::numeric_limits<std::int32_t>::min();
        constexpr double high = std::numeric_limits<std::int32_t>::max();
        const double number = std::isnan(value) ? 0.0 : std::clamp<double>(value, low, high);
        write(array, offset, static_cast<std::int32_t>(number));
        return;
    }
    }
}

platform::MultiArray int32Scalar(std::int64_t value) {
    platform::MultiArray array = platform::MultiArray::zeros(ElementType::int32, {1});
    write(array, 0, static_cast<std::int32_t>(value));
    return array;
}

// True when every element the shape and strides reach lies inside the buffer.
bool fitsBuffer(const platform::MultiArray& array) {
    if (array.strides.size() != array.shape.size()) {
        return false;
    }
    std::int64_t last = 0;
    for (std::size_t k = 0; k < array.shape.size(); ++k) {
        if (array.shape[k] < 0 || array.strides[k] < 0) {
            return false;
        }
        if (array.shape[k] == 0) {
            return true; // no elements at all
        }
        last += (array.shape[k] - 1) * array.strides[k];
    }
    return last < array.bufferElementCount();
}

// The array among the outputs under `name`; null when it is missing or no array.
const platform::MultiArray* arrayOutput(const platform::FeatureMap& outputs,
                                        const std::string& name) {
    const auto found = outputs.find(name);
    return found == outputs.end() ? nullptr : std::get_if<platform::MultiArray>(&found->second);
}

// The length the mel model reports in element 0 of "mel_length", when it reports one. An empty
// array reports nothing; a value that is no whole number in range is unusable (0).
std::optional<std::int64_t> reportedMelLength(const platform::FeatureMap& outputs) {
    const platform::MultiArray* melLength = arrayOutput(outputs, "mel_length");
    if (melLength == nullptr || melLength->elementCount() < 1 ||
        melLength->bufferElementCount() < 1) {
        return std::nullopt;
    }
    const double value = readNumber(*melLength, 0);
    if (!std::isfinite(value) || std::abs(value) > 1e15) {
        return 0;
    }
    return static_cast<std::int64_t>(value);
}

std::int64_t featureLength(const platform::MultiArray& mel, const platform::FeatureMap& outputs) {
    std::optional<std::int64_t> length;
    if (mel.shape.size() == 4) {
        length = mel.shape[2];
    } else if (const std::optional<std::int64_t> reported = reportedMelLength(outputs)) {
        length = reported;
    } else if (!mel.shape.empty()) {
        length = mel.shape.back();
    }
    if (!length || *length < 1) {
        processingFailed("Invalid mel_length for CTC encoder input");
    }
    return *length;
}

// The bias is taken off the blank's entry only.
void applyBlankBias(std::vector<float>& row, float blankBias, std::int64_t blankID) {
    if (blankBias != 0 && blankID >= 0 && blankID < static_cast<std::int64_t>(row.size())) {
        row[static_cast<std::size_t>(blankID)] -= blankBias;
    }
}

template <class Element>
std::vector<float> rowOf(const void* buffer, const AuxiliaryCTCTensorCodec::Layout& layout,
                         std::int64_t t, float temperature, float blankBias, std::int64_t blankID) {
    std::vector<float> logits(static_cast<std::size_t>(layout.vocabularySize));
    for (std::int64_t v = 0; v < layout.vocabularySize; ++v) {
        logits[static_cast<std::size_t>(v)] =
            read<Element>(buffer, t * layout.frameStride + v * layout.vocabularyStride);
    }
    std::vector<float> row = AuxiliaryCTCTensorCodec::logSoftmax(logits, temperature);
    applyBlankBias(row, blankBias, blankID);
    return row;
}

// Runs body(i) for every i in [0, count) on `executor`, in contiguous blocks, and returns once
// all have run. Iterations must be independent; each block runs exactly as a serial loop would.
Task<void> concurrentPerform(Executor& executor, std::int64_t count,
                             std::function<void(std::int64_t)> body) {
    if (count <= 0) {
        co_return;
    }
    const auto blocks = std::clamp<std::int64_t>(std::thread::hardware_concurrency(), 1, count);
    auto runBlocks = [&](TaskGroup<void>& group) -> Task<void> {
        for (std::int64_t b = 0; b < blocks; ++b) {
            const std::int64_t begin = count * b / blocks;
            const std::int64_t end = count * (b + 1) / blocks;
            group.add([&body, begin, end]() -> Task<void> {
                for (std::int64_t i = begin; i < end; ++i) {
                    body(i);
                }
                co_return;
            });
        }
        // Rethrows a block's failure.
        for (;;) {
            const bool more = co_await group.next();
            if (!more) {
                break;
            }
        }
    };
    co_await withTaskGroup<void>(executor, std::move(runBlocks));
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
    // Copies share the models; this call keeps them for as long as it runs.
    const std::shared_ptr<platform::CTCModelSet> held = models;
    const platform::PredictionOptions options = held->predictionOptions();
    platform::CompiledModel& melModel = held->melSpectrogramModel();

    std::int64_t rank = 1;
    ElementType audioType = ElementType::float32;
    const platform::ModelDescription description = melModel.description();
    if (const platform::FeatureDescription* audio = description.input("audio");
        audio != nullptr && audio->multiArrayConstraint) {
        rank = static_cast<std::int64_t>(audio->multiArrayConstraint->shape.size());
        if (audio->multiArrayConstraint->dataType == ElementType::float16) {
            audioType = ElementType::float16;
        }
    }
    platform::MultiArray audio = platform::MultiArray::zeros(
        audioType, rank == 2 ? std::vector<std::int64_t>{1, maxModelSamples}
                             : std::vector<std::int64_t>{maxModelSamples});
    AuxiliaryCTCTensorCodec::copyAudio(samples, used, maxModelSamples, audio);
    samples = {};

    platform::FeatureMap melInputs;
    melInputs.emplace("audio", std::move(audio));
    melInputs.emplace("audio_length", int32Scalar(used));
    platform::FeatureMap melOutputs = co_await melModel.predict(std::move(melInputs), options);
    const platform::MultiArray* mel = arrayOutput(melOutputs, "melspectrogram_features");
    if (mel == nullptr) {
        processingFailed("Missing melspectrogram_features from CTC MelSpectrogram model");
    }
    const std::int64_t length = featureLength(*mel, melOutputs);

    platform::MultiArray one = platform::MultiArray::zeros(ElementType::float16, {1, 1, 1, 1});
    write(one, 0, tensor::to_float16(1.0F));
    platform::FeatureMap encoderInputs;
    encoderInputs.emplace("melspectrogram_features",
                          std::move(melOutputs.at("melspectrogram_features")));
    encoderInputs.emplace("mel_length", int32Scalar(length));
    encoderInputs.emplace("input_1", std::move(one));
    melOutputs.clear();
    const platform::FeatureMap encoderOutputs =
        co_await held->encoderModel().predict(std::move(encoderInputs), options);
    const platform::MultiArray* logits = arrayOutput(encoderOutputs, "ctc_head_raw_output");
    if (logits == nullptr) {
        processingFailed(
            "Missing raw CTC logits from encoder model (expected ctc_head_raw_output)");
    }

    const AuxiliaryCTCTensorCodec::Layout layout = AuxiliaryCTCTensorCodec::layout(*logits);
    LogProbabilityRows rows;
    if (layout.frameCount >= 1 && layout.vocabularySize >= 1) {
        switch (logits->elementType) {
        case ElementType::float16:
        case ElementType::float32:
        case ElementType::float64: {
            Executor& rowExecutor =
                computeExecutor != nullptr ? *computeExecutor : sharedThreadPool();
            rows = co_await AuxiliaryCTCTensorCodec::makeLogProbabilities(
                *logits, logits->elementType, layout, 1.0F, 0.0F, blankID, rowExecutor);
            break;
        }
        case ElementType::int32:
            rows = AuxiliaryCTCTensorCodec::makeLogProbabilitiesWithBoxedAccess(
                *logits, layout, 1.0F, 0.0F, blankID);
        }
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
    // Named, not a temporary inside the awaited call: the evaluation outlives every window.
    WindowEvaluation evaluate = [self = *this, shared](platform::IndexRange range) {
        std::vector<float> window(shared->begin() + range.lowerBound,
                                  shared->begin() + range.upperBound);
        return self.logProbabilitiesForWindow(std::move(window));
    };
    const auto total = static_cast<std::int64_t>(shared->size());
    AuxiliaryCTCInferenceResult result = co_await combineChunkedLogProbabilities(
        total, maxModelSamples, chunkOverlapSamples, sampleRate, std::move(evaluate));
    co_return result;
}

namespace AuxiliaryCTCTensorCodec {

void copyAudio(std::span<const float> samples, std::int64_t sampleCount,
               std::int64_t maximumSampleCount, platform::MultiArray& into) {
    const std::int64_t limit =
        std::min({into.elementCount(), into.bufferElementCount(), maximumSampleCount});
    const std::int64_t n = std::max<std::int64_t>(
        std::min({static_cast<std::int64_t>(samples.size()), sampleCount, limit}), 0);
    if (into.elementType == ElementType::float32) {
        std::memcpy(into.buffer.data(), samples.data(),
                    static_cast<std::size_t>(n) * sizeof(float));
        std::memset(into.buffer.data() + n * 4, 0,
                    static_cast<std::size_t>(std::max<std::int64_t>(limit - n, 0)) * 4);
        return;
    }
    for (std::int64_t i = 0; i < n; ++i) {
        writeNumber(into, i, samples[static_cast<std::size_t>(i)]);
    }
    for (std::int64_t i = n; i < limit; ++i) {
        writeNumber(into, i, 0.0F);
    }
}

Layout layout(const platform::MultiArray& output) {
    const auto& shape = output.shape;
    const auto& strides = output.strides;
    if (shape.size() == 4 && strides.size() == 4) {
        return {shape[3], shape[1], strides[3], strides[1]};
    }
    if (shape.size() == 3 && strides.size() == 3) {
        return {shape[1], shape[2], strides[1], strides[2]};
    }
    processingFailed("Unexpected CTC output rank: " + describeShape(shape));
}

Task<LogProbabilityRows> makeLogProbabilities(const void* buffer, ElementType type, Layout layout,
                                              float temperature, float blankBias,
                                              std::int64_t blankID, Executor& executor) {
    using Row = std::vector<float> (*)(const void*, const Layout&, std::int64_t, float, float,
                                       std::int64_t);
    Row rowFor = nullptr;
    switch (type) {
    case ElementType::float16:
        rowFor = &rowOf<tensor::float16_t>;
        break;
    case ElementType::float32:
        rowFor = &rowOf<float>;
        break;
    case ElementType::float64:
        rowFor = &rowOf<double>;
        break;
    case ElementType::int32:
        break;
    }
    if (buffer == nullptr || rowFor == nullptr) {
        co_return LogProbabilityRows{};
    }
    // Each frame writes only its own slot.
    LogProbabilityRows rows(static_cast<std::size_t>(std::max<std::int64_t>(layout.frameCount, 0)));
    std::function<void(std::int64_t)> fillRow = [&](std::int64_t t) {
        rows[static_cast<std::size_t>(t)] =
            rowFor(buffer, layout, t, temperature, blankBias, blankID);
    };
    co_await concurrentPerform(executor, layout.frameCount, std::move(fillRow));
    co_return rows;
}

Task<LogProbabilityRows> makeLogProbabilities(const platform::MultiArray& output, ElementType type,
                                              Layout layout, float temperature, float blankBias,
                                              std::int64_t blankID, Executor& executor) {
    // The buffer opens only as its own element type, and only when every element the layout
    // reaches lies inside it.
    bool readable =
        output.elementType == type && layout.frameStride >= 0 && layout.vocabularyStride >= 0;
    if (readable && layout.frameCount > 0 && layout.vocabularySize > 0) {
        readable = (layout.frameCount - 1) * layout.frameStride +
                       (layout.vocabularySize - 1) * layout.vocabularyStride <
                   output.bufferElementCount();
    }
    if (!readable) {
        co_return LogProbabilityRows{};
    }
    co_return co_await makeLogProbabilities(output.buffer.data(), type, layout, temperature,
                                            blankBias, blankID, executor);
}

float element(const platform::MultiArray& array, std::span<const std::int64_t> index) {
    std::int64_t offset = 0;
    for (std::size_t k = 0; k < index.size() && k < array.strides.size(); ++k) {
        offset += index[k] * array.strides[k];
    }
    return static_cast<float>(readNumber(array, offset));
}

LogProbabilityRows makeLogProbabilitiesWithBoxedAccess(const platform::MultiArray& output,
                                                       const Layout& layout, float temperature,
                                                       float blankBias, std::int64_t blankID) {
    if (!fitsBuffer(output)) {
        return {};
    }
    const bool rank3 = output.shape.size() == 3;
    LogProbabilityRows rows;
    rows.reserve(static_cast<std::size_t>(std::max<std::int64_t>(layout.frameCount, 0)));
    std::vector<float> logits(
        static_cast<std::size_t>(std::max<std::int64_t>(layout.vocabularySize, 0)));
    for (std::int64_t t = 0; t < layout.frameCount; ++t) {
        for (std::int64_t v = 0; v < layout.vocabularySize; ++v) {
            const std::array<std::int64_t, 4> index = rank3
                                                          ? std::array<std::int64_t, 4>{0, t, v, 0}
                                                          : std::array<std::int64_t, 4>{0, v, 0, t};
            logits[static_cast<std::size_t>(v)] =
                element(output, std::span(index).first(rank3 ? 3 : 4));
        }
        std::vector<float> row = logSoftmax(logits, temperature);
        applyBlankBias(row, blankBias, blankID);
        rows.push_back(std::move(row));
    }
    return rows;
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
