#pragma once

// Tiny recognisers for tests: the tiny audio tower with output width 64 and the tiny text
// decoder (hidden width 64, full vocabulary), plus a small byte-level vocabulary, written as a
// model folder the real loader reads.

#include "VellQwenRuntime/AudioEncoder/Qwen3AudioEncoderConfig.hpp"
#include "VellQwenRuntime/Config/TextDecoderConfig.hpp"
#include "VellQwenRuntime/testing/TinyDecoder.hpp"

#include <cstdint>
#include <filesystem>
#include <vector>

namespace vell::testing {

// Ids of the test vocabulary.
inline constexpr std::int64_t helloTokenId = 100;    // "Hello"
inline constexpr std::int64_t worldTokenId = 101;    // "Ġworld"
inline constexpr std::int64_t languageTokenId = 200; // "language"
inline constexpr std::int64_t spaceEnTokenId = 201;  // "Ġen"

Qwen3AudioEncoderConfig tinyModelEncoderConfig();
TextDecoderConfig tinyModelDecoderConfig();

// Random decoder weights (`tinyDecoderCheckpoint`): an answer of arbitrary tokens.
const TensorMap& randomDecoderCheckpoint();
// Decoder weights whose layers add nothing and whose token table is crafted so that the answer
// is always "Hello" followed by the end-of-turn token: every next token depends on the current
// one alone, "<asr_text>" leads to "Hello" and "Hello" to the end of the turn.
const TensorMap& craftedDecoderCheckpoint();
// Crafted the same way, but "Hello" is followed by "Hello" again, without end.
const TensorMap& repeatingDecoderCheckpoint();
// Crafted like `craftedDecoderCheckpoint`, but its first layer listens to how long the audio is,
// so that recordings of different lengths get different answers. Its attention is uniform, and
// the value it averages is the normalised first component of each position: 8 for a prompt
// token other than "<|im_end|>", 0 for an audio frame (the audio tower's first output is
// silenced). With f that average at the last prompt position, the answer is "world" (then the
// end of the turn) when gain · f exceeds 0.5, and "Hello" (then the end) otherwise. Includes the
// silenced audio tower weights: write it with `writeTinyModelFolder`.
TensorMap listeningDecoderCheckpoint(float gain);

// Writes model.safetensors (the tiny tower under "audio_tower." and `decoder`), vocab.json and
// merges.txt into `folder`.
void writeTinyModelFolder(const std::filesystem::path& folder, const TensorMap& decoder);

// Deterministic speech-like samples (a chirp with noise) of `count` samples at 16 kHz.
std::vector<float> syntheticAudio(std::size_t count, std::uint32_t seed = 1);

} // namespace vell::testing
