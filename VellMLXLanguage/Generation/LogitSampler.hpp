#pragma once

// Chooses one token from the logits of a step under GenerateParameters. Holds its own random
// generator, so one sampler belongs to one generation.

#include "VellMLXLanguage/Generation/GenerateParameters.hpp"

#include <cstdint>
#include <random>
#include <vector>

namespace vell {

class LogitSampler {
public:
    explicit LogitSampler(GenerateParameters parameters);

    // `history`: the tokens of the sequence so far (prompt and generated), for the penalty.
    std::int32_t choose(std::vector<float> logits, const std::vector<std::int32_t>& history);

    // The filtered, renormalised distribution that `choose` samples from at temperature > 0
    // (after the penalty); exposed so that tests can check the filters exactly.
    std::vector<double> distribution(std::vector<float> logits,
                                     const std::vector<std::int32_t>& history) const;

private:
    void penalise(std::vector<float>& logits, const std::vector<std::int32_t>& history) const;

    GenerateParameters parameters_;
    std::mt19937_64 random_;
};

} // namespace vell
