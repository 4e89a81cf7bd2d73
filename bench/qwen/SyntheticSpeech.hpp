#pragma once

// Speech-like input for the recogniser's benchmark: spoken English from espeak-ng, resampled by
// sox to a 16 kHz mono WAV of the exact length, or a generated chirp with noise when either tool
// is missing.

#include <filesystem>
#include <string>
#include <vector>

namespace vell::bench {

struct SyntheticSpeech {
    std::vector<float> samples; // mono, 16 kHz, exactly the requested length
    std::string source;         // "espeak-ng + sox" or "chirp"
};

// `seconds` of speech; the WAV is written into `folder`.
SyntheticSpeech syntheticSpeech(double seconds, const std::filesystem::path& folder);

} // namespace vell::bench
