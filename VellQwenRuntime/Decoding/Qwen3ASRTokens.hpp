#pragma once

// The special token ids of the published Qwen3-ASR vocabulary, from which the recogniser's and
// the forced aligner's prompts are built and by which their decode loops stop.

#include <cstdint>

namespace vell::Qwen3ASRTokens {

inline constexpr std::int64_t imStartTokenId = 151644;    // "<|im_start|>": opens a chat turn
inline constexpr std::int64_t imEndTokenId = 151645;      // "<|im_end|>": closes a chat turn
inline constexpr std::int64_t eosTokenId = imEndTokenId;  // the stop token of decoding
inline constexpr std::int64_t padTokenId = 151643;        // "<|endoftext|>": padding
inline constexpr std::int64_t systemTokenId = 8948;       // "system"
inline constexpr std::int64_t userTokenId = 872;          // "user"
inline constexpr std::int64_t assistantTokenId = 77091;   // "assistant"
inline constexpr std::int64_t newlineTokenId = 198;       // a line feed, after roles and turn ends
inline constexpr std::int64_t audioStartTokenId = 151669; // "<|audio_start|>"
inline constexpr std::int64_t audioTokenId = 151676;      // "<|audio_pad|>": one per audio frame
inline constexpr std::int64_t audioEndTokenId = 151670;   // "<|audio_end|>"
inline constexpr std::int64_t asrTextTokenId = 151704;    // "<asr_text>": the transcript follows
inline constexpr std::int64_t timestampTokenId = 151705;  // the forced aligner's timestamp slot

} // namespace vell::Qwen3ASRTokens
