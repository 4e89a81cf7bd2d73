// Several recordings in one call: with plain options every recording gets its own prompt pass,
// then all advance one greedy token per step.

#include "VellQwenRuntime/Decoding/Qwen3ASRTokens.hpp"
#include "VellQwenRuntime/Transcription/DecodingSteps.hpp"
#include "VellQwenRuntime/Transcription/Qwen3ASRModel.hpp"
#include "VellQwenRuntime/Transcription/Qwen3ASRRecognitionError.hpp"
#include "VellTensor/Ops/Ops.hpp"

#include <cstdlib>
#include <cstring>
#include <map>

namespace vell {

using tensor::array;

namespace {

constexpr std::int32_t eos = static_cast<std::int32_t>(Qwen3ASRTokens::eosTokenId);

using DecodingSteps::greedyTokens;
using DecodingSteps::lastPositionLogits;

struct Rows {
    std::vector<std::vector<std::int32_t>> tokens;
    std::vector<bool> finished;

    explicit Rows(std::size_t count) : tokens(count), finished(count, false) {}
    // Appends the current tokens of the rows still running; true when every row has finished.
    bool take(const std::vector<std::int32_t>& current) {
        bool all = true;
        for (std::size_t row = 0; row < tokens.size(); ++row) {
            if (!finished[row]) {
                tokens[row].push_back(current[row]);
                if (current[row] == eos)
                    finished[row] = true;
            }
            all = all && finished[row];
        }
        return all;
    }
};

} // namespace

bool Qwen3ASRModel::isExperimentalBatchedDecodeEnabled() {
    const char* value = std::getenv("QWEN3_ASR_EXPERIMENTAL_BATCH_DECODE");
    return value && std::strcmp(value, "1") == 0;
}

std::vector<std::vector<std::size_t>>
Qwen3ASRModel::makeSeqLenBatches(const std::vector<std::int64_t>& seqLens,
                                 std::int64_t maxBatchSize) {
    const std::size_t largest = maxBatchSize < 2 ? 1 : static_cast<std::size_t>(maxBatchSize);
    std::vector<std::int64_t> order; // lengths by first occurrence
    std::map<std::int64_t, std::vector<std::vector<std::size_t>>> groups; // length -> its batches
    for (std::size_t index = 0; index < seqLens.size(); ++index) {
        auto [group, inserted] = groups.try_emplace(seqLens[index]);
        if (inserted)
            order.push_back(seqLens[index]);
        auto& batches = group->second;
        if (batches.empty() || batches.back().size() >= largest)
            batches.emplace_back();
        batches.back().push_back(index);
    }
    std::vector<std::vector<std::size_t>> result;
    for (const std::int64_t length : order) {
        for (auto& batch : groups[length])
            result.push_back(std::move(batch));
    }
    return result;
}

std::vector<std::string> Qwen3ASRModel::transcribeBatch(
    const std::vector<std::vector<float>>& audios, std::int64_t sampleRate,
    const std::optional<std::string>& language, const std::optional<std::int64_t>& maxTokens,
    const std::optional<std::string>& context, const Qwen3DecodingOptions& options) {
    if (audios.empty())
        return {};
    Qwen3DecodingOptions merged = options;
    if (language)
        merged.language = language;
    if (context)
        merged.context = context;
    if (maxTokens)
        merged.maxTokens = *maxTokens;
    requireUsable(sampleRate);

    std::vector<std::string> results(audios.size());
    // Recordings too short for one feature frame have nothing to encode: their text stays empty.
    std::vector<std::size_t> encodable;
    std::vector<BatchItem> items;
    for (std::size_t index = 0; index < audios.size(); ++index) {
        if (WhisperFeatureExtractor::frameCount(static_cast<std::int64_t>(audios[index].size())) ==
            0)
            continue;
        const array embeds = encode(audios[index]);
        if (!textDecoder) {
            results[index] = notLoadedText(embeds);
        } else if (!isPlain(merged)) {
            const double seconds =
                static_cast<double>(audios[index].size()) / static_cast<double>(requiredSampleRate);
            const Qwen3DecodingOptions effective = appliedToRecording(merged, seconds);
            results[index] = generateText(embeds, *textDecoder, merged.language, merged.maxTokens,
                                          merged.context, effective);
        } else {
            encodable.push_back(index);
            items.push_back({embeds, embeds.shape(1)});
        }
    }
    if (items.empty())
        return results;

    if (isExperimentalBatchedDecodeEnabled()) {
        std::vector<std::int64_t> seqLens;
        for (const auto& item : items)
            seqLens.push_back(item.seqLen);
        for (const auto& batch :
             makeSeqLenBatches(seqLens, static_cast<std::int64_t>(items.size()))) {
            if (batch.size() == 1) {
                const std::size_t at = batch.front();
                results[encodable[at]] =
                    generateText(items[at].embeds, *textDecoder, merged.language, merged.maxTokens,
                                 merged.context, merged);
                continue;
            }
            std::vector<BatchItem> group;
            for (const std::size_t at : batch)
                group.push_back(items[at]);
            auto texts = generateTextBatched(group, *textDecoder, merged.language, merged.maxTokens,
                                             merged.context);
            for (std::size_t k = 0; k < batch.size(); ++k)
                results[encodable[batch[k]]] = std::move(texts[k]);
        }
        return results;
    }
    auto texts = generateTextBatchedBulkSync(items, *textDecoder, merged.language, merged.maxTokens,
                                             merged.context);
    for (std::size_t k = 0; k < items.size(); ++k)
        results[encodable[k]] = std::move(texts[k]);
    return results;
}

Qwen3ASRModel::PromptPasses
Qwen3ASRModel::promptPasses(const std::vector<BatchItem>& items, const QuantizedTextModel& decoder,
                            const std::optional<std::string>& language,
                            const std::optional<std::string>& context) const {
    PromptPasses passes;
    for (const auto& item : items) {
        auto [hidden, cache] =
            decoder(std::nullopt, splicedPrompt(item.embeds, decoder, language, context));
        passes.firstTokens.push_back(greedyTokens(lastPositionLogits(decoder, hidden)));
        passes.caches.push_back(std::move(cache));
    }
    return passes;
}

std::vector<std::string> Qwen3ASRModel::generateTextBatched(
    const std::vector<BatchItem>& audioEmbedsBatch, const QuantizedTextModel& decoder,
    const std::optional<std::string>& language, std::int64_t maxTokens,
    const std::optional<std::string>& context) const {
    if (audioEmbedsBatch.empty())
        return {};
    if (maxTokens < 1)
        return std::vector<std::string>(audioEmbedsBatch.size());
    for (const auto& item : audioEmbedsBatch) {
        if (item.seqLen != audioEmbedsBatch.front().seqLen)
            throw Qwen3ASRRecognitionError::unequalBatchLengths();
    }
    auto [firstTokens, caches] = promptPasses(audioEmbedsBatch, decoder, language, context);
    array current = tensor::concatenate(firstTokens, 0);
    KVCache cache;
    for (std::size_t layer = 0; layer < caches.front().size(); ++layer) {
        std::vector<array> keys, values;
        for (const auto& itemCache : caches) {
            keys.push_back(itemCache[layer].first);
            values.push_back(itemCache[layer].second);
        }
        cache.emplace_back(tensor::concatenate(keys, 0), tensor::concatenate(values, 0));
    }
    const auto batch = static_cast<std::int64_t>(audioEmbedsBatch.size());
    Rows rows(audioEmbedsBatch.size());
    for (std::int64_t u = 0; u < maxTokens; ++u) {
        // Evaluation is eager, so the current tokens are read before the next step is computed.
        if (rows.take(current.to_vector<std::int32_t>()) || u + 1 >= maxTokens)
            break;
        auto [hidden, next] =
            decoder(tensor::reshape(current, {batch, 1}), std::nullopt, std::nullopt, cache);
        current = greedyTokens(lastPositionLogits(decoder, hidden));
        cache = std::move(next);
    }
    return decodeTokenBatch(rows.tokens, tokenizer.get());
}

std::vector<std::string> Qwen3ASRModel::generateTextBatchedBulkSync(
    const std::vector<BatchItem>& audioEmbedsBatch, const QuantizedTextModel& decoder,
    const std::optional<std::string>& language, std::int64_t maxTokens,
    const std::optional<std::string>& context) const {
    if (audioEmbedsBatch.empty())
        return {};
    if (maxTokens < 1)
        return std::vector<std::string>(audioEmbedsBatch.size());
    auto [firstTokens, caches] = promptPasses(audioEmbedsBatch, decoder, language, context);
    std::vector<std::int32_t> current;
    for (const auto& token : firstTokens)
        current.push_back(token.item<std::int32_t>());
    Rows rows(audioEmbedsBatch.size());
    for (std::int64_t u = 0; u < maxTokens; ++u) {
        if (rows.take(current) || u + 1 >= maxTokens)
            break;
        for (std::size_t row = 0; row < current.size(); ++row) {
            if (rows.finished[row])
                continue;
            auto [hidden, next] =
                decoder(array::from_vector(std::vector<std::int32_t>{current[row]}, {1, 1}),
                        std::nullopt, std::nullopt, caches[row]);
            current[row] = greedyTokens(lastPositionLogits(decoder, hidden)).item<std::int32_t>();
            caches[row] = std::move(next);
        }
    }
    return decodeTokenBatch(rows.tokens, tokenizer.get());
}

} // namespace vell
