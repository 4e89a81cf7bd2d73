#include "VellCohereRuntime/Fusion/CohereDictionaryFusion.hpp"

#include "VellCohereRuntime/SentencePiece/SentencePieceEncoder.hpp"
#include "VellCohereRuntime/Tokenizer/CohereTranscribeTokenizer.hpp"
#include "VellCore/Foundation/FileWrites.hpp"
#include "VellCore/Text/CaseMapping.hpp"
#include "VellCore/Text/UTF8.hpp"
#include "VellCore/Text/Whitespace.hpp"
#include "VellTensor/Ops/Ops.hpp"

#include <unicode/regex.h>
#include <unicode/unistr.h>

#include <chrono>
#include <cmath>

namespace vell {

namespace ts = vell::tensor;

namespace {

using Kind = PhraseBoostingGraphError::Kind;

[[noreturn]] void invalidConfiguration(const std::string& message) {
    throw PhraseBoostingGraphError(Kind::invalidConfiguration, message);
}
[[noreturn]] void invalidRepresentation(const std::string& message) {
    throw PhraseBoostingGraphError(Kind::invalidRepresentation, message);
}

std::size_t scalarCount(const std::string& text) {
    std::size_t count = 0;
    for (std::size_t at = 0; at < text.size(); at += text::decodeScalar(text, at).length) {
        ++count;
    }
    return count;
}

struct Prepared {
    std::shared_ptr<const PhraseBoostingGraph> graph;
    std::vector<std::string> terms;
    std::int64_t skipped = 0;
    std::int64_t vocabularySize = 0;
    std::int64_t eos = 0;
};

Prepared prepare(const std::filesystem::path& directory, const std::vector<std::string>& terms,
                 const std::optional<std::vector<float>>& weights,
                 const std::function<bool()>& shouldCancel) {
    const auto cancelled = [&] { return shouldCancel && shouldCancel(); };
    if (cancelled()) {
        throw CancellationError();
    }
    if (terms.size() > CoherePreparedDictionary::maximumTerms) {
        invalidConfiguration("Too many dictionary terms.");
    }
    if (weights && weights->size() != terms.size()) {
        invalidConfiguration("Dictionary weights do not match the terms.");
    }
    const SentencePieceModel model(files::readWholeFile(directory / "tokenizer.model"));
    const CohereSentencePieceEncoder encoder(model);
    const CohereTranscribeTokenizer tokenizer(directory);
    const TokenVariantVocabulary variants(encoder.vocabulary());

    Prepared prepared;
    std::vector<PhraseInput> phrases;
    for (std::size_t i = 0; i < terms.size(); ++i) {
        if (cancelled()) {
            throw CancellationError();
        }
        const auto& term = terms[i];
        if (text::trimmingWhitespacesAndNewlines(term).empty() ||
            scalarCount(term) > CoherePreparedDictionary::maximumTermScalars) {
            continue;
        }
        std::vector<std::int64_t> ids;
        try {
            ids = encoder.encode(text::lowercased(term));
        } catch (const std::exception&) {
            continue; // a term the vocabulary cannot spell is left out
        }
        auto representation = variants.representation(ids);
        if (!representation) {
            continue;
        }
        prepared.terms.push_back(term);
        phrases.push_back(
            {std::move(ids), std::move(representation), weights ? (*weights)[i] : 1.0f});
    }
    prepared.skipped = static_cast<std::int64_t>(terms.size() - prepared.terms.size());
    prepared.graph =
        std::make_shared<PhraseBoostingGraph>(phrases, PhraseBoostingSettings{}, shouldCancel);
    prepared.vocabularySize = static_cast<std::int64_t>(model.pieces.size());
    prepared.eos = tokenizer.eosTokenID();
    return prepared;
}

} // namespace

CoherePreparedDictionary::CoherePreparedDictionary(const std::filesystem::path& modelDirectory,
                                                   const std::vector<std::string>& terms,
                                                   const std::optional<std::vector<float>>& weights,
                                                   float alpha,
                                                   const std::function<bool()>& shouldCancel) {
    auto prepared = prepare(modelDirectory, terms, weights, shouldCancel);
    graph_ = std::move(prepared.graph);
    terms_ = std::move(prepared.terms);
    skippedTermCount_ = prepared.skipped;
    vocabularySize_ = prepared.vocabularySize;
    eosTokenID_ = prepared.eos;
    alpha_ = alpha;
    validate();
}

CoherePreparedDictionary::CoherePreparedDictionary(std::shared_ptr<const PhraseBoostingGraph> graph,
                                                   std::vector<std::string> terms,
                                                   std::int64_t skippedTermCount,
                                                   std::int64_t vocabularySize,
                                                   std::int64_t eosTokenID, float alpha)
    : graph_(std::move(graph)), terms_(std::move(terms)), skippedTermCount_(skippedTermCount),
      vocabularySize_(vocabularySize), eosTokenID_(eosTokenID), alpha_(alpha) {
    validate();
}

void CoherePreparedDictionary::validate() const {
    if (!graph_ || vocabularySize_ <= 0 || eosTokenID_ < 0 || eosTokenID_ >= vocabularySize_ ||
        !std::isfinite(alpha_) || alpha_ <= 0 || alpha_ > 2) {
        invalidConfiguration("Invalid dictionary fusion settings.");
    }
}

std::vector<float> CoherePreparedDictionary::scoreRow(std::int64_t state) const {
    if (static_cast<std::uint64_t>(state) >= static_cast<std::uint64_t>(graph_->stateCount())) {
        invalidRepresentation("The fusion state is outside the graph.");
    }
    const float fallback = graph_->transition(state, -1).second;
    std::vector<float> row(static_cast<std::size_t>(vocabularySize_), fallback);
    for (const auto token : graph_->candidateTokens(state)) {
        if (token < 0 || token >= vocabularySize_ || token == eosTokenID_) {
            invalidRepresentation("A boosted token is outside the vocabulary.");
        }
        row[static_cast<std::size_t>(token)] = graph_->transition(state, token).second;
    }
    float best = row.empty() ? 0.0f : row.front();
    for (const float value : row) {
        best = std::isnan(value) || value > best ? value : best;
    }
    const float base = !row.empty() && best >= 0 ? best : 0.0f; // NaN compares false
    const float bonus = state != 0 && graph_->isTerminal(state) ? 1.0f : 0.0f;
    row[static_cast<std::size_t>(eosTokenID_)] = base + bonus;
    for (auto& value : row) {
        if (!std::isfinite(value)) {
            invalidRepresentation("A fusion score is not finite.");
        }
        value *= alpha_;
    }
    return row;
}

std::vector<std::string>
CoherePreparedDictionary::matchedTerms(const std::vector<std::string>& terms,
                                       const std::string& text) {
    std::vector<std::string> matched;
    const icu::UnicodeString haystack = icu::UnicodeString::fromUTF8(text);
    const icu::UnicodeString folded = icu::UnicodeString(haystack).foldCase();
    for (const auto& term : terms) {
        const icu::UnicodeString needle = icu::UnicodeString::fromUTF8(term);
        if (needle.isEmpty() || folded.indexOf(icu::UnicodeString(needle).foldCase()) < 0) {
            continue;
        }
        UErrorCode status = U_ZERO_ERROR;
        icu::UnicodeString pattern("(?<![\\p{L}\\p{N}_])\\Q");
        icu::UnicodeString quoted = needle;
        quoted.findAndReplace("\\E", "\\E\\\\E\\Q");
        pattern += quoted;
        pattern += "\\E(?![\\p{L}\\p{N}_])";
        icu::RegexMatcher matcher(pattern, haystack, UREGEX_CASE_INSENSITIVE, status);
        if (U_SUCCESS(status) && matcher.find(status) && U_SUCCESS(status)) {
            matched.push_back(term);
        }
    }
    return matched;
}

CohereDictionaryFusion::CohereDictionaryFusion(
    std::shared_ptr<const CoherePreparedDictionary> dictionary)
    : dictionary_(std::move(dictionary)) {}

std::int64_t greedyToken(const ts::array& logits) {
    return static_cast<std::int64_t>(ts::argmax(ts::reshape(logits, {-1})).item<std::uint32_t>());
}

std::int64_t CohereDictionaryFusion::select(const ts::array& logits) {
    if (!dictionary_ || failure_) {
        return greedyToken(logits);
    }
    const auto started = std::chrono::steady_clock::now();
    const auto elapsed = [&] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    };
    try {
        if (logits.size() != dictionary_->vocabularySize()) {
            throw PhraseBoostingGraphError(Kind::invalidRepresentation, "Logits of another size.");
        }
        auto found = rows_.find(state_);
        if (found == rows_.end()) {
            const auto row = dictionary_->scoreRow(state_);
            if (order_.size() >= cachedRows) {
                rows_.erase(order_.front());
                order_.pop_front();
            }
            found = rows_.emplace(state_, ts::array(row, {static_cast<std::int64_t>(row.size())}))
                        .first;
            order_.push_back(state_);
        }
        const ts::array fused =
            ts::add(ts::astype(ts::reshape(logits, {-1}), ts::float32), found->second);
        const auto id = greedyToken(fused);
        if (id != dictionary_->eosTokenID()) {
            state_ = dictionary_->graph().transition(state_, id).first;
        }
        used_ = true;
        duration_ += elapsed();
        return id;
    } catch (const std::exception&) {
        failure_ = failureMessage;
        rows_.clear();
        order_.clear();
        duration_ += elapsed();
        return greedyToken(logits);
    }
}

} // namespace vell
