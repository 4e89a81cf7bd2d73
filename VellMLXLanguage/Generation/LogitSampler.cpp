#include "VellMLXLanguage/Generation/LogitSampler.hpp"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <set>

namespace vell {

LogitSampler::LogitSampler(GenerateParameters parameters)
    : parameters_(parameters), random_(parameters.seed) {}

void LogitSampler::penalise(std::vector<float>& logits,
                            const std::vector<std::int32_t>& history) const {
    if (!parameters_.repetitionPenalty || *parameters_.repetitionPenalty <= 1.0f ||
        parameters_.repetitionContextSize <= 0) {
        return;
    }
    const float penalty = *parameters_.repetitionPenalty;
    const std::size_t context = static_cast<std::size_t>(parameters_.repetitionContextSize);
    const std::size_t from = history.size() > context ? history.size() - context : 0;
    const std::set<std::int32_t> recent(history.begin() + static_cast<std::ptrdiff_t>(from),
                                        history.end());
    for (const std::int32_t id : recent) {
        if (id < 0 || static_cast<std::size_t>(id) >= logits.size()) {
            continue;
        }
        float& logit = logits[static_cast<std::size_t>(id)];
        logit = logit > 0 ? logit / penalty : logit * penalty;
    }
}

std::vector<double> LogitSampler::distribution(std::vector<float> logits,
                                               const std::vector<std::int32_t>& history) const {
    penalise(logits, history);
    const std::size_t n = logits.size();
    const double temperature = std::max(parameters_.temperature, 1e-6f);
    const float largest = *std::max_element(logits.begin(), logits.end());
    std::vector<double> p(n);
    double sum = 0;
    for (std::size_t i = 0; i < n; ++i) {
        p[i] = std::exp((double(logits[i]) - largest) / temperature);
        sum += p[i];
    }
    for (double& value : p) {
        value /= sum;
    }
    std::vector<std::size_t> order(n);
    std::iota(order.begin(), order.end(), 0);
    // Most probable first; ties by id so that the filters are deterministic.
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return p[a] > p[b]; });
    std::size_t keep = n;
    if (parameters_.topK > 0) {
        keep = std::min(keep, static_cast<std::size_t>(parameters_.topK));
    }
    if (parameters_.topP > 0 && parameters_.topP < 1) {
        double cumulative = 0;
        for (std::size_t i = 0; i < keep; ++i) {
            cumulative += p[order[i]];
            if (cumulative >= parameters_.topP) {
                keep = i + 1;
                break;
            }
        }
    }
    if (parameters_.minP > 0) {
        const double floor = parameters_.minP * p[order[0]];
        std::size_t i = 1;
        while (i < keep && p[order[i]] >= floor) {
            ++i;
        }
        keep = i;
    }
    std::vector<double> filtered(n, 0.0);
    double kept = 0;
    for (std::size_t i = 0; i < keep; ++i) {
        filtered[order[i]] = p[order[i]];
        kept += p[order[i]];
    }
    for (double& value : filtered) {
        value /= kept;
    }
    return filtered;
}

std::int32_t LogitSampler::choose(std::vector<float> logits,
                                  const std::vector<std::int32_t>& history) {
    if (logits.empty()) {
        return 0;
    }
    if (parameters_.temperature <= 0) {
        penalise(logits, history);
        return static_cast<std::int32_t>(std::max_element(logits.begin(), logits.end()) -
                                         logits.begin());
    }
    const std::vector<double> p = distribution(std::move(logits), history);
    std::discrete_distribution<std::int32_t> draw(p.begin(), p.end());
    return draw(random_);
}

} // namespace vell
