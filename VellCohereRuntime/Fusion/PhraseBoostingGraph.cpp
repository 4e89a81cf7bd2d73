#include "VellCohereRuntime/Fusion/PhraseBoostingGraph.hpp"

#include "VellCore/Text/UTF8.hpp"

#include <algorithm>
#include <cmath>
#include <deque>
#include <set>

namespace vell {

namespace {

using Kind = PhraseBoostingGraphError::Kind;

[[noreturn]] void refuse(Kind kind, const std::string& message) {
    throw PhraseBoostingGraphError(kind, message);
}

bool isBytePieceText(const std::string& text) {
    return text.size() == 6 && text.compare(0, 3, "<0x") == 0 && text[5] == '>';
}

} // namespace

TokenVariantVocabulary::TokenVariantVocabulary(
    const std::map<std::int64_t, std::string>& vocabulary)
    : pieces_(vocabulary) {
    for (const auto& [id, text] : vocabulary) {
        if (!text.empty() && !isBytePieceText(text)) {
            byText_.emplace(text, id);
        }
    }
}

std::optional<TokenVariantVocabulary::Representation>
TokenVariantVocabulary::representation(const std::vector<std::int64_t>& ids) const {
    Representation result{ids, {}};
    std::string text;
    for (const auto id : ids) {
        const auto found = pieces_.find(id);
        if (found == pieces_.end()) {
            return std::nullopt;
        }
        if (isBytePieceText(found->second)) {
            return result; // raw bytes have no other splitting worth boosting
        }
        text += found->second;
    }
    // Scalar boundaries of the text; splittings cut only there.
    std::vector<std::size_t> cuts;
    for (std::size_t at = 0; at < text.size();) {
        cuts.push_back(at);
        at += text::decodeScalar(text, at).length;
    }
    cuts.push_back(text.size());
    // Breadth-first over (cut index, pieces so far): fewest tokens first.
    const std::size_t limit = ids.size() + maximumExtraTokens;
    std::deque<std::pair<std::size_t, std::vector<std::int64_t>>> queue{{0, {}}};
    while (!queue.empty() && result.alternatives.size() < maximumAlternatives) {
        auto [at, sequence] = std::move(queue.front());
        queue.pop_front();
        if (at + 1 == cuts.size()) {
            if (sequence != ids) {
                result.alternatives.push_back(std::move(sequence));
            }
            continue;
        }
        if (sequence.size() >= limit) {
            continue;
        }
        for (std::size_t next = at + 1; next < cuts.size(); ++next) {
            const auto found = byText_.find(text.substr(cuts[at], cuts[next] - cuts[at]));
            if (found == byText_.end()) {
                continue;
            }
            auto longer = sequence;
            longer.push_back(found->second);
            queue.emplace_back(next, std::move(longer));
        }
    }
    return result;
}

PhraseBoostingGraph::PhraseBoostingGraph(const std::vector<PhraseInput>& phrases,
                                         PhraseBoostingSettings settings,
                                         const std::function<bool()>& shouldCancel)
    : settings_(settings) {
    const auto finite = [](float v) { return std::isfinite(v); };
    if (!finite(settings.contextScore) || settings.contextScore <= 0 ||
        !finite(settings.depthScaling) || settings.depthScaling < 0 ||
        !finite(settings.unknownTokenScore) || !finite(settings.variantTemperature) ||
        settings.variantTemperature <= 0) {
        refuse(Kind::invalidConfiguration, "Invalid phrase-boosting settings.");
    }
    if (phrases.empty()) {
        refuse(Kind::invalidConfiguration, "No phrase to boost.");
    }
    nodes_.emplace_back();
    for (const auto& phrase : phrases) {
        if (shouldCancel && shouldCancel()) {
            throw CancellationError();
        }
        if (phrase.ids.empty() ||
            std::any_of(phrase.ids.begin(), phrase.ids.end(), [](auto id) { return id < 0; })) {
            refuse(Kind::invalidConfiguration, "A phrase has no tokens or a negative token.");
        }
        if (!finite(phrase.weight) || phrase.weight <= 0) {
            refuse(Kind::invalidConfiguration, "A phrase weight is not a positive number.");
        }
        insert(phrase.ids, phrase.weight);
        if (!phrase.variants) {
            continue;
        }
        if (phrase.variants->ids != phrase.ids) {
            refuse(Kind::invalidRepresentation, "A variant representation is not its phrase's.");
        }
        for (const auto& alternative : phrase.variants->alternatives) {
            if (alternative.empty() || std::any_of(alternative.begin(), alternative.end(),
                                                   [](auto id) { return id < 0; })) {
                refuse(Kind::invalidRepresentation, "A variant has no tokens or a negative token.");
            }
            float weight = phrase.weight;
            if (settings.subSplitPenalty && alternative.size() > phrase.ids.size()) {
                const auto extra = static_cast<float>(alternative.size() - phrase.ids.size());
                weight *= std::exp(-extra / settings.variantTemperature);
            }
            insert(alternative, weight);
        }
    }
    // Breadth first: scores from parents, failure links from the parents' failure chains.
    std::deque<std::int64_t> queue{0};
    while (!queue.empty()) {
        const auto state = queue.front();
        queue.pop_front();
        const Node parent = nodes_[static_cast<std::size_t>(state)];
        for (const auto& [token, child] : parent.edges) {
            auto& node = nodes_[static_cast<std::size_t>(child)];
            const auto d = static_cast<float>(node.depth);
            const float step =
                std::pow(d, settings.depthScaling) - std::pow(d - 1, settings.depthScaling);
            node.score = parent.score + settings.contextScore * node.weight * step;
            if (!std::isfinite(node.score)) {
                refuse(Kind::invalidConfiguration, "A phrase score is not finite.");
            }
            std::int64_t failure = 0;
            if (state != 0) {
                std::int64_t f = parent.failure;
                while (true) {
                    const auto& candidate = nodes_[static_cast<std::size_t>(f)];
                    if (const auto edge = candidate.edges.find(token);
                        edge != candidate.edges.end()) {
                        failure = edge->second;
                        break;
                    }
                    if (f == 0) {
                        break;
                    }
                    f = candidate.failure;
                }
            }
            node.failure = failure;
            queue.push_back(child);
        }
    }
}

void PhraseBoostingGraph::insert(const std::vector<std::int64_t>& ids, float weight) {
    std::int64_t state = 0;
    for (const auto id : ids) {
        auto& edges = nodes_[static_cast<std::size_t>(state)].edges;
        const auto found = edges.find(id);
        std::int64_t next;
        if (found == edges.end()) {
            next = static_cast<std::int64_t>(nodes_.size());
            edges.emplace(id, next);
            Node node;
            node.depth = nodes_[static_cast<std::size_t>(state)].depth + 1;
            nodes_.push_back(std::move(node));
        } else {
            next = found->second;
        }
        auto& node = nodes_[static_cast<std::size_t>(next)];
        node.weight = std::max(node.weight, weight);
        state = next;
    }
    nodes_[static_cast<std::size_t>(state)].terminal = true;
}

std::pair<std::int64_t, float> PhraseBoostingGraph::transition(std::int64_t state,
                                                               std::int64_t token) const {
    std::int64_t current = state >= 1 && state < stateCount() ? state : 0;
    float score = 0;
    while (current != 0) {
        const auto& node = nodes_[static_cast<std::size_t>(current)];
        if (node.edges.contains(token)) {
            break;
        }
        if (!node.terminal) {
            score += nodes_[static_cast<std::size_t>(node.failure)].score - node.score;
        }
        current = node.failure;
    }
    const auto& node = nodes_[static_cast<std::size_t>(current)];
    if (const auto edge = node.edges.find(token); edge != node.edges.end()) {
        return {edge->second,
                score + nodes_[static_cast<std::size_t>(edge->second)].score - node.score};
    }
    return {0, score + settings_.unknownTokenScore};
}

std::vector<std::int64_t> PhraseBoostingGraph::candidateTokens(std::int64_t state) const {
    std::set<std::int64_t> tokens;
    std::int64_t current = state >= 0 && state < stateCount() ? state : 0;
    while (true) {
        const auto& node = nodes_[static_cast<std::size_t>(current)];
        for (const auto& [token, child] : node.edges) {
            tokens.insert(token);
        }
        if (current == 0) {
            break;
        }
        current = node.failure;
    }
    return {tokens.begin(), tokens.end()};
}

bool PhraseBoostingGraph::isTerminal(std::int64_t state) const {
    return state >= 0 && state < stateCount() && nodes_[static_cast<std::size_t>(state)].terminal;
}

float PhraseBoostingGraph::nodeScore(std::int64_t state) const {
    return nodes_.at(static_cast<std::size_t>(state)).score;
}

std::int64_t PhraseBoostingGraph::failureState(std::int64_t state) const {
    return nodes_.at(static_cast<std::size_t>(state)).failure;
}

} // namespace vell
