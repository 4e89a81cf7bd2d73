#pragma once

// Text to token ids for the model's SentencePiece vocabulary, as the model itself would split
// it: the normaliser applies the model's character map and white-space rules, then byte-pair
// merging over the pieces' scores segments the text, and whatever no piece covers is spelled
// with byte pieces. Only byte-pair models with byte fallback are accepted. Used to turn
// dictionary terms into the ids the decoder produces.
//
// Every failure is CohereTranscribeError::invalidTokenizer. Immutable values; any thread.

#include "VellCohereRuntime/SentencePiece/SentencePieceModel.hpp"

#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace vell {

class SentencePieceNormalizer {
public:
    // Validates the character map (a Darts-clone double-array trie followed by NUL-terminated
    // replacement strings) and splits it.
    SentencePieceNormalizer(SentencePieceModel::NormalizerSpec spec, bool treatWhitespaceAsSuffix);

    std::string normalize(const std::string& text) const;

private:
    // The replacement of the longest rule matching at `start`, or one unchanged character, and
    // the number of input bytes consumed.
    std::pair<std::string, std::size_t> prefix(const std::string& bytes, std::size_t start) const;

    SentencePieceModel::NormalizerSpec spec_;
    bool suffix_;
    std::vector<std::uint32_t> units_;
    std::vector<std::uint8_t> replacements_;
};

class CohereSentencePieceEncoder {
public:
    explicit CohereSentencePieceEncoder(const SentencePieceModel& model);

    std::vector<std::int64_t> encode(const std::string& text) const;

    // id → text of every normal and byte piece.
    const std::map<std::int64_t, std::string>& vocabulary() const { return vocabulary_; }
    const std::vector<std::string>& specialPieces() const { return specialPieces_; }

private:
    std::vector<SentencePieceModel::Piece> pieces_;
    std::map<std::int64_t, std::string> vocabulary_;
    std::unordered_map<std::string, std::int64_t> byText_;
    std::map<std::uint8_t, std::int64_t> byteIDs_;
    std::vector<std::string> specialPieces_;
    SentencePieceNormalizer normalizer_;
};

} // namespace vell
