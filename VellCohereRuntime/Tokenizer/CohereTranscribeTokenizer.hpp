#pragma once

// The recognition road's link between token ids and text: the fixed nine-token decoder prompt of
// a language, the end-of-text id, and generated ids back to text. Built from "tokenizer.model"
// (the piece table) and "tokenizer_config.json" (the special tokens by id). It never turns text
// into ids; CohereSentencePieceEncoder does that for dictionary terms.
//
// Immutable value; any thread.

#include "VellCohereRuntime/Language/CohereLanguage.hpp"
#include "VellCohereRuntime/SentencePiece/SentencePieceModel.hpp"

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vell {

class CohereTranscribeTokenizer {
public:
    // Reads both files; file and JSON errors pass through unchanged.
    explicit CohereTranscribeTokenizer(const std::filesystem::path& modelDirectory);
    // Validates: a non-empty special map holding "<|endoftext|>", every id inside the table.
    CohereTranscribeTokenizer(std::vector<SentencePieceModel::Piece> pieces,
                              std::map<std::string, std::int64_t> specialTokens);

    // startofcontext, startoftranscript, emo:undefined, the language token twice, pnc, noitn,
    // notimestamp, nodiarize.
    std::vector<std::int64_t> prompt(CohereLanguage language) const;
    std::string decode(const std::vector<std::int64_t>& ids) const;

    const std::vector<SentencePieceModel::Piece>& pieces() const { return pieces_; }
    const std::map<std::string, std::int64_t>& specialTokens() const { return specialTokens_; }
    std::int64_t eosTokenID() const { return eosTokenID_; }

    // A key of "added_tokens_decoder": an optional sign and decimal digits, nothing else.
    static std::optional<std::int64_t> parseTokenKey(std::string_view key);

private:
    std::vector<SentencePieceModel::Piece> pieces_;
    std::map<std::string, std::int64_t> specialTokens_;
    std::int64_t eosTokenID_ = 0;
};

} // namespace vell
