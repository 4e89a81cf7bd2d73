#pragma once

// Dictionary fusion: the decoder prefers the user's dictionary terms. A phrase-boosting graph
// over the model's own token ids holds the terms; at every step the graph's scores for the
// current match state, scaled by alpha, are added to the raw logits before the greedy choice,
// and the chosen token moves the match state along the graph:
//     next id = argmax over v of (z_v + alpha · row_s[v])
// where row_s[v] is the score change of T(s, v) for the state's candidate tokens, the take-back
// of an unfinished match for every other token, and for the end-of-text token the best value of
// the row (at least 0), plus 1 after a completed term.
//
// CoherePreparedDictionary is immutable and shared by any number of windows (any thread);
// CohereDictionaryFusion belongs to one window's decoding.

#include "VellCohereRuntime/Fusion/PhraseBoostingGraph.hpp"
#include "VellTensor/Core/Array.hpp"

#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vell {

class CoherePreparedDictionary {
public:
    static constexpr std::size_t maximumTerms = 10000;
    static constexpr std::size_t maximumTermScalars = 256;

    // Reads "tokenizer.model" and "tokenizer_config.json" of the folder and encodes every term
    // (lower-cased) into the model's ids. Blank terms, terms over 256 scalars and terms that
    // cannot be encoded or represented are skipped and counted. Throws CancellationError,
    // PhraseBoostingGraphError (more than 10000 terms, weights not one per term, no term kept,
    // alpha outside (0, 2]), and the tokenizer's and file errors.
    CoherePreparedDictionary(const std::filesystem::path& modelDirectory,
                             const std::vector<std::string>& terms,
                             const std::optional<std::vector<float>>& weights, float alpha,
                             const std::function<bool()>& shouldCancel);
    // A dictionary from parts already built (tests and tools). Checks vocabulary size, end id
    // and alpha as the folder constructor does.
    CoherePreparedDictionary(std::shared_ptr<const PhraseBoostingGraph> graph,
                             std::vector<std::string> terms, std::int64_t skippedTermCount,
                             std::int64_t vocabularySize, std::int64_t eosTokenID, float alpha);

    // Alpha-scaled score of every token from `state`. Throws PhraseBoostingGraphError
    // (invalidRepresentation) for a state outside the graph, a candidate token outside the
    // vocabulary or equal to the end id, or a score that is not finite.
    std::vector<float> scoreRow(std::int64_t state) const;

    // The terms that occur in `text` as whole words, ignoring case, in input order.
    static std::vector<std::string> matchedTerms(const std::vector<std::string>& terms,
                                                 const std::string& text);

    const PhraseBoostingGraph& graph() const { return *graph_; }
    const std::vector<std::string>& terms() const { return terms_; }
    std::int64_t skippedTermCount() const { return skippedTermCount_; }
    std::int64_t vocabularySize() const { return vocabularySize_; }
    std::int64_t eosTokenID() const { return eosTokenID_; }
    float alpha() const { return alpha_; }

private:
    void validate() const;

    std::shared_ptr<const PhraseBoostingGraph> graph_;
    std::vector<std::string> terms_;
    std::int64_t skippedTermCount_ = 0;
    std::int64_t vocabularySize_ = 0;
    std::int64_t eosTokenID_ = 0;
    float alpha_ = 1;
};

class CohereDictionaryFusion {
public:
    static constexpr std::size_t cachedRows = 16;
    static constexpr const char* failureMessage =
        "Dictionary assistance stopped; transcription continued from the current decoder state.";

    explicit CohereDictionaryFusion(std::shared_ptr<const CoherePreparedDictionary> dictionary);

    // The next token for one step's logits (vocabulary-sized). Never throws for fusion faults:
    // they set `failure()` and every later choice of the window is plain greedy.
    std::int64_t select(const tensor::array& logits);

    std::int64_t state() const { return state_; }
    bool used() const { return used_; }
    const std::optional<std::string>& failure() const { return failure_; }
    double duration() const { return duration_; }
    // The states whose score rows are cached, oldest first.
    const std::deque<std::int64_t>& cachedStates() const { return order_; }

private:
    std::shared_ptr<const CoherePreparedDictionary> dictionary_;
    std::int64_t state_ = 0;
    bool used_ = false;
    std::optional<std::string> failure_;
    double duration_ = 0;
    std::map<std::int64_t, tensor::array> rows_;
    std::deque<std::int64_t> order_;
};

// Index of the largest value of a vector-shaped array, the first on ties.
std::int64_t greedyToken(const tensor::array& logits);

} // namespace vell
