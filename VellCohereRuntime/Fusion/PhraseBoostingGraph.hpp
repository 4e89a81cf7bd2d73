#pragma once

// A phrase-boosting graph over token ids: the phrases (token sequences of dictionary terms) form
// a prefix trie from the root, state 0, with Aho–Corasick failure links, so a decoder can follow
// its own output through the graph one token at a time and be told how much each next token
// would add to the phrases it is in the middle of.
//
// Scoring. Every state s has a node score S(s), the boost accumulated along its path:
//     S(root) = 0,  S(child) = S(parent) + contextScore · w(child) · (d^depthScaling − (d −
//     1)^depthScaling)
// where d is the child's depth (tokens from the root) and w(child) the largest weight of the
// phrases whose path passes through the child. With depth scaling 1 each matched token adds
// contextScore · w; larger scalings reward long matches more. A transition T(s, v) returns the
// next state and the score change:
//     while the current state is not the root and has no edge v: unless the current state is
//     terminal, add S(fail) − S(current) (the boost of an unfinished match is taken back; a
//     finished phrase keeps its boost); move to its failure state;
//     an edge v to w: return (w, score + S(w) − S(current));
//     the root without edge v: return (root, score + unknownTokenScore).
// States outside 1 ..< stateCount start from the root.
//
// Variants. A phrase may carry a token-variant representation: other splittings of its text
// into vocabulary pieces. Each becomes a path of its own, weighted w · exp(−extra / temperature)
// with the sub-split penalty on (extra = how many more tokens the variant has than the phrase),
// or w with it off; its last state is terminal too.
//
// Immutable after construction; any thread.

#include "VellCore/Foundation/Error.hpp"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vell {

class PhraseBoostingGraphError : public Error {
public:
    enum class Kind { invalidConfiguration, invalidRepresentation };
    PhraseBoostingGraphError(Kind kind, std::string message)
        : Error(std::move(message)), kind_(kind) {}
    Kind kind() const { return kind_; }

private:
    Kind kind_;
};

// Id → piece text, segmented by Unicode scalars; gives a token sequence's other splittings.
class TokenVariantVocabulary {
public:
    struct Representation {
        std::vector<std::int64_t> ids; // the sequence itself
        std::vector<std::vector<std::int64_t>>
            alternatives; // other splittings, fewest tokens first
    };

    static constexpr std::size_t maximumAlternatives = 3;
    static constexpr std::size_t maximumExtraTokens = 2;

    explicit TokenVariantVocabulary(const std::map<std::int64_t, std::string>& vocabulary);

    // nullopt when an id is not in the vocabulary.
    std::optional<Representation> representation(const std::vector<std::int64_t>& ids) const;

private:
    std::map<std::int64_t, std::string> pieces_;
    std::map<std::string, std::int64_t> byText_; // whole pieces that can take part in a splitting
};

struct PhraseBoostingSettings {
    float contextScore = 1.0f;
    float depthScaling = 1.0f;
    float unknownTokenScore = 0.0f;
    float variantTemperature = 10.0f;
    bool subSplitPenalty = true;
};

struct PhraseInput {
    std::vector<std::int64_t> ids;
    std::optional<TokenVariantVocabulary::Representation> variants;
    float weight = 1.0f;
};

class PhraseBoostingGraph {
public:
    // Polls `shouldCancel` per phrase (CancellationError). Throws PhraseBoostingGraphError for
    // invalid settings, no phrase, a phrase without tokens or with a negative id, a representation
    // that is not the phrase's own, a weight that is not positive and finite, or a node score
    // that is not finite.
    PhraseBoostingGraph(const std::vector<PhraseInput>& phrases, PhraseBoostingSettings settings,
                        const std::function<bool()>& shouldCancel);

    std::int64_t stateCount() const { return static_cast<std::int64_t>(nodes_.size()); }
    std::pair<std::int64_t, float> transition(std::int64_t state, std::int64_t token) const;
    // Labels of the edges of `state` and of every state on its failure chain, ascending.
    std::vector<std::int64_t> candidateTokens(std::int64_t state) const;
    bool isTerminal(std::int64_t state) const;
    float nodeScore(std::int64_t state) const;
    std::int64_t failureState(std::int64_t state) const;

private:
    struct Node {
        std::map<std::int64_t, std::int64_t> edges;
        std::int64_t failure = 0;
        std::int64_t depth = 0;
        float weight = 0;
        float score = 0;
        bool terminal = false;
    };
    void insert(const std::vector<std::int64_t>& ids, float weight);

    PhraseBoostingSettings settings_;
    std::vector<Node> nodes_;
};

} // namespace vell
