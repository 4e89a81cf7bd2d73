#include "VellCohereRuntime/Tokenizer/CohereTranscribeTokenizer.hpp"

#include "VellCohereRuntime/Errors/CohereTranscribeError.hpp"
#include "VellCore/Foundation/FileWrites.hpp"
#include "VellCore/JSON/JSON.hpp"
#include "VellCore/Text/UTF8.hpp"
#include "VellCore/Text/Whitespace.hpp"

#include <charconv>
#include <set>

namespace vell {

namespace {

[[noreturn]] void damaged() {
    throw CohereTranscribeError::invalidTokenizer();
}

struct AddedToken {
    std::string content;
};

void decode(const JSONDecoder& d, AddedToken& v) {
    d.field("content", v.content);
}

struct TokenizerConfig {
    std::map<std::string, AddedToken> addedTokensDecoder;
};

void decode(const JSONDecoder& d, TokenizerConfig& v) {
    d.field("added_tokens_decoder", v.addedTokensDecoder);
}

std::map<std::string, std::int64_t> specialTokensOf(const std::filesystem::path& directory) {
    const auto config =
        decodeJSON<TokenizerConfig>(files::readWholeFile(directory / "tokenizer_config.json"));
    std::map<std::string, std::int64_t> tokens;
    for (const auto& [key, token] : config.addedTokensDecoder) {
        if (const auto id = CohereTranscribeTokenizer::parseTokenKey(key)) {
            tokens[token.content] = *id;
        }
    }
    return tokens;
}

} // namespace

std::optional<std::int64_t> CohereTranscribeTokenizer::parseTokenKey(std::string_view key) {
    std::string_view digits = key;
    if (!digits.empty() && digits.front() == '+') {
        digits.remove_prefix(1);
        if (!digits.empty() && (digits.front() == '-' || digits.front() == '+')) {
            return std::nullopt;
        }
    }
    if (digits.empty()) {
        return std::nullopt;
    }
    std::int64_t value = 0;
    const auto* end = digits.data() + digits.size();
    const auto result = std::from_chars(digits.data(), end, value, 10);
    if (result.ec != std::errc{} || result.ptr != end) {
        return std::nullopt;
    }
    // from_chars takes a leading '-' but no digits-free text; make sure digits follow it.
    if (digits.front() == '-' && digits.size() == 1) {
        return std::nullopt;
    }
    return value;
}

CohereTranscribeTokenizer::CohereTranscribeTokenizer(const std::filesystem::path& modelDirectory)
    : CohereTranscribeTokenizer(
          SentencePieceModel(files::readWholeFile(modelDirectory / "tokenizer.model")).pieces,
          specialTokensOf(modelDirectory)) {}

CohereTranscribeTokenizer::CohereTranscribeTokenizer(
    std::vector<SentencePieceModel::Piece> pieces,
    std::map<std::string, std::int64_t> specialTokens)
    : pieces_(std::move(pieces)), specialTokens_(std::move(specialTokens)) {
    const auto count = static_cast<std::int64_t>(pieces_.size());
    if (specialTokens_.empty()) {
        damaged();
    }
    const auto eos = specialTokens_.find("<|endoftext|>");
    if (eos == specialTokens_.end() || eos->second < 0 || eos->second >= count) {
        damaged();
    }
    for (const auto& [text, id] : specialTokens_) {
        if (id < 0 || id >= count) {
            damaged();
        }
    }
    eosTokenID_ = eos->second;
}

std::vector<std::int64_t> CohereTranscribeTokenizer::prompt(CohereLanguage language) const {
    const std::string languageToken =
        "<|" + std::string(cohere_language::rawValue(language)) + "|>";
    const std::string texts[] = {"<|startofcontext|>", "<|startoftranscript|>", "<|emo:undefined|>",
                                 languageToken,        languageToken,           "<|pnc|>",
                                 "<|noitn|>",          "<|notimestamp|>",       "<|nodiarize|>"};
    std::vector<std::int64_t> ids;
    for (const auto& text : texts) {
        const auto found = specialTokens_.find(text);
        if (found == specialTokens_.end()) {
            damaged();
        }
        ids.push_back(found->second);
    }
    return ids;
}

std::string CohereTranscribeTokenizer::decode(const std::vector<std::int64_t>& ids) const {
    std::set<std::int64_t> special;
    for (const auto& [text, id] : specialTokens_) {
        special.insert(id);
    }
    std::string bytes;
    for (const auto id : ids) {
        if (id < 0 || id >= static_cast<std::int64_t>(pieces_.size())) {
            damaged();
        }
        if (special.contains(id)) {
            continue;
        }
        const auto& piece = pieces_[static_cast<std::size_t>(id)];
        if (piece.type == SentencePieceModel::normalType ||
            piece.type == SentencePieceModel::userDefinedType) {
            bytes += piece.text;
        } else if (piece.type == SentencePieceModel::byteType) {
            const auto byte = bytePieceValue(piece.text);
            if (!byte) {
                damaged();
            }
            bytes += static_cast<char>(*byte);
        }
    }
    std::string text = text::repairUTF8(bytes);
    std::string spaced;
    for (std::size_t at = 0; at < text.size();) {
        if (text.compare(at, 3, "\xE2\x96\x81") == 0) {
            spaced += ' ';
            at += 3;
        } else {
            spaced += text[at++];
        }
    }
    return std::string(text::trimmingWhiteSpace(spaced));
}

} // namespace vell
