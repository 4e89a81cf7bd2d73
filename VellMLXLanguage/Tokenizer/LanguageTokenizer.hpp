#pragma once

// The tokenizer of a local language model, built from the folder's "tokenizer.json" (and
// "tokenizer_config.json" for the named special tokens and the chat template): BPE over
// byte-level or metaspace pieces, with byte fallback, added and special tokens, the
// normalisers, pre-tokenizers (Split patterns are ICU regular expressions), post-processor and
// decoders that file declares. A component this tokenizer does not know refuses the file with
// an error naming it.
//
// Threading: immutable once built; copies share the tables; any thread may encode and decode.

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vell {

class LanguageTokenizer {
public:
    // `config`: the "tokenizer_config.json" object, when there is one.
    static LanguageTokenizer fromJSON(const nlohmann::json& tokenizer,
                                      const nlohmann::json* config = nullptr);
    // Reads "tokenizer.json", and "tokenizer_config.json" and "chat_template.jinja" when
    // present. Throws TokenizerLoadError.
    static LanguageTokenizer load(const std::filesystem::path& folder);

    // Added tokens in the text become their ids; the rest is normalised, split and merged.
    // `addSpecialTokens` applies the post-processor's template (a leading <s>, say).
    std::vector<std::int32_t> encode(std::string_view text, bool addSpecialTokens = true) const;
    // Valid UTF-8 (an incomplete byte sequence reads as U+FFFD).
    std::string decode(const std::vector<std::int32_t>& ids, bool skipSpecialTokens = false) const;
    // The decoders' bytes, without repairing a sequence cut at the end (for streaming).
    std::string decodeBytes(const std::vector<std::int32_t>& ids,
                            bool skipSpecialTokens = false) const;

    std::optional<std::int32_t> tokenToId(std::string_view token) const;
    std::optional<std::string> idToToken(std::int32_t id) const;
    bool isSpecial(std::int32_t id) const;

    const std::optional<std::string>& bosToken() const;
    const std::optional<std::string>& eosToken() const;
    const std::optional<std::string>& unknownToken() const;
    // The end-of-sequence token's id, when it names a token.
    std::optional<std::int32_t> eosTokenId() const;
    // The chat template's source, when the folder ships one.
    const std::optional<std::string>& chatTemplate() const;

    struct Tables;

private:
    explicit LanguageTokenizer(std::shared_ptr<const Tables> tables);
    std::shared_ptr<const Tables> tables_;
};

} // namespace vell
