#pragma once

// The byte-level BPE tokenizer of the Qwen3 vocabulary. It reads "vocab.json", and from the same
// folder "tokenizer_config.json" (added tokens) and "merges.txt" when they are there; it turns
// prompt texts into ids and generated ids back into text.
//
// A text is cut only before spaces, line feeds and tabs (digits, punctuation and other scripts
// stay inside their piece); each piece is mapped byte by byte onto the printable byte-level
// alphabet and merged by the ranked merge list. Added tokens get no protection when encoding:
// "<|im_start|>" in a text is split and merged like any other text.
//
// Threading: filled by `load` before it is handed out, then only read; reads take no locks and
// may run on any thread.

#include "VellQwenRuntime/Tokenizer/TokenizerProtocol.hpp"

#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace vell {

class Qwen3Tokenizer : public TokenizerProtocol {
public:
    // Not changed by loading.
    std::int64_t eosTokenId = 151643;
    std::int64_t padTokenId = 151643;
    std::int64_t bosTokenId = 151644;

    Qwen3Tokenizer() = default;

    // Loads the vocabulary from `vocabFile` ("vocab.json"), then the added tokens and the merges
    // from the same folder when present. Throws `std::filesystem::filesystem_error` when a file
    // cannot be read, the JSON parser's error when a file is not JSON, and `TokenizerError`
    // ("Expected {token: id} dictionary") when the vocabulary is not an object of integers or
    // "merges.txt" is not UTF-8. What was read before a failure stays; the caller discards the
    // tokenizer.
    virtual void load(const std::filesystem::path& vocabFile);

    std::string decode(const std::vector<std::int64_t>& tokens) const override;
    std::vector<std::int64_t> encode(std::string_view text) const override;

    virtual std::optional<std::int64_t> getTokenId(std::string_view token) const;
    virtual std::optional<std::string> getToken(std::int64_t id) const;

    // Writes a fixed list of probe tokens and their ids ("NOT FOUND" when absent).
    virtual void debugTokenMappings(std::ostream& out) const;

    std::size_t vocabularySize() const { return idToToken_.size(); }
    std::size_t mergeCount() const { return bpeMerges_.size(); }

    // The byte-level pieces of `text`, before merging: cut before every space, line feed and tab
    // (each separator starts the next piece), then each byte mapped onto its printable form.
    static std::vector<std::string> preTokenize(std::string_view text);
    // The symbols one byte-level piece merges into, lowest-ranked pair first.
    std::vector<std::string> bpe(std::string_view piece) const;

private:
    // The number of added tokens entered.
    std::size_t loadAddedTokens(const std::filesystem::path& file);
    void loadMerges(const std::filesystem::path& file);
    void enter(std::int64_t id, const std::string& token);

    std::unordered_map<std::int64_t, std::string> idToToken_;
    std::unordered_map<std::string, std::int64_t> tokenToId_;
    std::vector<std::pair<std::string, std::string>> bpeMerges_;
    // "first second" → line index in merges.txt (lower merges first).
    std::unordered_map<std::string, std::int64_t> bpeMergeRanks_;
};

} // namespace vell
