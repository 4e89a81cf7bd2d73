#include "VellQwenRuntime/Tokenizer/Qwen3Tokenizer.hpp"

#include "VellCore/Diagnostics/DiagnosticsCenter.hpp"
#include "VellCore/Text/Graphemes.hpp"
#include "VellCore/Text/UTF8.hpp"
#include "VellQwenRuntime/Tokenizer/ByteLevelAlphabet.hpp"
#include "VellQwenRuntime/Tokenizer/TokenizerError.hpp"

#include <nlohmann/json.hpp>
#include <unicode/uchar.h>

#include <array>
#include <cerrno>
#include <charconv>
#include <fstream>
#include <iterator>
#include <limits>
#include <ostream>
#include <system_error>

namespace vell {
namespace {

std::string readFile(const std::filesystem::path& file) {
    std::ifstream stream(file, std::ios::binary);
    if (!stream) {
        const int code = errno != 0 ? errno : ENOENT;
        throw std::filesystem::filesystem_error("cannot read tokenizer file", file,
                                                std::error_code(code, std::generic_category()));
    }
    std::string bytes{std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
    if (stream.bad()) {
        throw std::filesystem::filesystem_error("cannot read tokenizer file", file,
                                                std::make_error_code(std::errc::io_error));
    }
    return bytes;
}

// A decimal integer with an optional sign, digits only, within 64 bits.
std::optional<std::int64_t> decimalInteger(std::string_view text) {
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    const bool negative = !text.empty() && text.front() == '-';
    const std::string_view digits = negative ? text.substr(1) : text;
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) {
        return std::nullopt;
    }
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

bool isLineBreak(char32_t scalar) {
    return (scalar >= 0x0A && scalar <= 0x0D) || scalar == 0x85 || scalar == 0x2028 ||
           scalar == 0x2029;
}

// The tab and the space separators (Zs); line breaks are not trimmed.
bool isTrimmedSpace(char32_t scalar) {
    return scalar == U'\t' || u_charType(static_cast<UChar32>(scalar)) == U_SPACE_SEPARATOR;
}

std::string_view trimSpaces(std::string_view text) {
    std::optional<std::size_t> first;
    std::size_t last = 0;
    const text::ScalarView scalars(text);
    for (auto it = scalars.begin(); it != scalars.end(); ++it) {
        if (isTrimmedSpace(*it))
            continue;
        if (!first)
            first = it.offset();
        last = std::next(it).offset();
    }
    return first ? text.substr(*first, last - *first) : std::string_view();
}

std::string mergeKey(std::string_view first, std::string_view second) {
    std::string key;
    key.reserve(first.size() + second.size() + 1);
    key.append(first).append(" ").append(second);
    return key;
}

} // namespace

void Qwen3Tokenizer::enter(std::int64_t id, const std::string& token) {
    idToToken_[id] = token;
    tokenToId_[token] = id;
}

void Qwen3Tokenizer::load(const std::filesystem::path& vocabFile) {
    const nlohmann::json vocabulary = nlohmann::json::parse(readFile(vocabFile));
    const auto isId = [](const nlohmann::json& value) {
        return value.is_number_integer() &&
               (!value.is_number_unsigned() ||
                value.get<std::uint64_t>() <=
                    static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()));
    };
    bool wellFormed = vocabulary.is_object();
    for (auto it = vocabulary.begin(); wellFormed && it != vocabulary.end(); ++it) {
        wellFormed = isId(*it);
    }
    if (!wellFormed) {
        throw TokenizerError::invalidFormat("Expected {token: id} dictionary");
    }
    for (const auto& [token, id] : vocabulary.items()) {
        enter(id.get<std::int64_t>(), token);
    }

    const std::filesystem::path folder = vocabFile.parent_path();
    std::error_code ignored;
    std::size_t added = 0;
    if (std::filesystem::exists(folder / "tokenizer_config.json", ignored)) {
        added = loadAddedTokens(folder / "tokenizer_config.json");
    }
    if (std::filesystem::exists(folder / "merges.txt", ignored)) {
        loadMerges(folder / "merges.txt");
    }
    // The event log, not the standard streams: a helper process's output carries its protocol.
    DiagnosticsCenter::shared().record("qwen_tokenizer_loaded",
                                       std::to_string(idToToken_.size()) + " tokens (" +
                                           std::to_string(added) + " added), " +
                                           std::to_string(bpeMerges_.size()) + " merges");
}

std::size_t Qwen3Tokenizer::loadAddedTokens(const std::filesystem::path& file) {
    const nlohmann::json config = nlohmann::json::parse(readFile(file));
    if (!config.is_object())
        return 0;
    const auto decoder = config.find("added_tokens_decoder");
    if (decoder == config.end() || !decoder->is_object())
        return 0;
    for (const auto& entry : *decoder) {
        if (!entry.is_object())
            return 0;
    }
    std::size_t count = 0;
    for (const auto& [key, entry] : decoder->items()) {
        const auto id = decimalInteger(key);
        const auto content = entry.find("content");
        if (!id || content == entry.end() || !content->is_string())
            continue;
        enter(*id, content->get<std::string>());
        ++count;
    }
    return count;
}

void Qwen3Tokenizer::loadMerges(const std::filesystem::path& file) {
    const std::string contents = readFile(file);
    if (!text::isValidUTF8(contents)) {
        throw TokenizerError::invalidFormat("merges.txt is not UTF-8 text");
    }
    std::int64_t index = 0;
    std::size_t lineStart = 0;
    const auto takeLine = [&](std::string_view line) {
        const std::int64_t rank = index++;
        // Only a version header on the first line is not a rule: real merge lists hold rules
        // whose symbols start with "#" ("# #", "## ##", "# include").
        if (line.empty() || (rank == 0 && line.starts_with("#version")))
            return;
        const std::size_t space = line.find(' ');
        if (space == std::string_view::npos ||
            line.find(' ', space + 1) != std::string_view::npos) {
            return;
        }
        const std::string_view first = line.substr(0, space);
        const std::string_view second = line.substr(space + 1);
        bpeMerges_.emplace_back(std::string(first), std::string(second));
        bpeMergeRanks_[mergeKey(first, second)] = rank;
    };
    const std::string_view all(contents);
    text::ScalarView scalars(all);
    for (auto it = scalars.begin(); it != scalars.end(); ++it) {
        if (isLineBreak(*it)) {
            takeLine(all.substr(lineStart, it.offset() - lineStart));
            lineStart = std::next(it).offset();
        }
    }
    takeLine(all.substr(lineStart));
}

std::vector<std::string> Qwen3Tokenizer::preTokenize(std::string_view text) {
    std::vector<std::string> pieces;
    std::string current;
    text::forEachGrapheme(text, [&](std::string_view character) {
        if (character == " " || character == "\n" || character == "\t") {
            std::string next(character);
            if (!current.empty())
                pieces.push_back(std::move(current));
            current = std::move(next);
        } else {
            current.append(character);
        }
        return true;
    });
    if (!current.empty())
        pieces.push_back(std::move(current));

    const auto& tables = ByteLevelAlphabet::shared();
    for (auto& piece : pieces) {
        std::string byteLevel;
        for (const char byte : piece)
            byteLevel += tables.byteToUnicode[static_cast<unsigned char>(byte)];
        piece = std::move(byteLevel);
    }
    return pieces;
}

std::vector<std::string> Qwen3Tokenizer::bpe(std::string_view piece) const {
    std::vector<std::string> symbols;
    text::forEachGrapheme(piece, [&](std::string_view character) {
        symbols.emplace_back(character);
        return true;
    });
    while (symbols.size() >= 2) {
        std::optional<std::int64_t> bestRank;
        std::size_t best = 0;
        for (std::size_t i = 0; i + 1 < symbols.size(); ++i) {
            const auto found = bpeMergeRanks_.find(mergeKey(symbols[i], symbols[i + 1]));
            if (found != bpeMergeRanks_.end() && (!bestRank || found->second < *bestRank)) {
                bestRank = found->second;
                best = i;
            }
        }
        if (!bestRank)
            break;
        const std::string first = symbols[best];
        const std::string second = symbols[best + 1];
        std::vector<std::string> merged;
        merged.reserve(symbols.size());
        for (std::size_t i = 0; i < symbols.size(); ++i) {
            if (i + 1 < symbols.size() && symbols[i] == first && symbols[i + 1] == second) {
                merged.push_back(first + second);
                ++i;
            } else {
                merged.push_back(std::move(symbols[i]));
            }
        }
        symbols = std::move(merged);
    }
    return symbols;
}

std::vector<std::int64_t> Qwen3Tokenizer::encode(std::string_view text) const {
    std::vector<std::int64_t> ids;
    const auto append = [&](const std::string& symbol) {
        if (const auto found = tokenToId_.find(symbol); found != tokenToId_.end()) {
            ids.push_back(found->second);
        }
    };
    if (bpeMerges_.empty()) {
        text::forEachGrapheme(text, [&](std::string_view character) {
            append(std::string(character));
            return true;
        });
        return ids;
    }
    for (const auto& piece : preTokenize(text)) {
        for (const auto& symbol : bpe(piece))
            append(symbol);
    }
    return ids;
}

std::string Qwen3Tokenizer::decode(const std::vector<std::int64_t>& tokens) const {
    const auto& tables = ByteLevelAlphabet::shared();
    std::string bytes;
    for (const std::int64_t id : tokens) {
        const auto found = idToToken_.find(id);
        if (found == idToToken_.end())
            continue;
        const std::string& token = found->second;
        if (token.starts_with("<|") && token.ends_with("|>"))
            continue;
        if (token.starts_with("<") && token.ends_with(">") &&
            token.find('|') == std::string::npos) {
            bytes += token;
            continue;
        }
        text::forEachGrapheme(token, [&](std::string_view character) {
            const auto decoded = text::decodeScalar(character, 0);
            const auto byte = decoded.length == character.size()
                                  ? tables.unicodeToByte.find(decoded.scalar)
                                  : tables.unicodeToByte.end();
            if (byte != tables.unicodeToByte.end() && decoded.wellFormed) {
                bytes += static_cast<char>(byte->second);
            } else {
                bytes.append(character);
            }
            return true;
        });
    }
    return std::string(trimSpaces(text::repairUTF8(bytes)));
}

std::optional<std::int64_t> Qwen3Tokenizer::getTokenId(std::string_view token) const {
    const auto found = tokenToId_.find(std::string(token));
    if (found == tokenToId_.end())
        return std::nullopt;
    return found->second;
}

std::optional<std::string> Qwen3Tokenizer::getToken(std::int64_t id) const {
    const auto found = idToToken_.find(id);
    if (found == idToToken_.end())
        return std::nullopt;
    return found->second;
}

void Qwen3Tokenizer::debugTokenMappings(std::ostream& out) const {
    static const char* const probes[] = {
        "<|im_start|>",  "<|im_end|>", "<|audio_start|>", "<|audio_end|>",
        "<|audio_pad|>", "<asr_text>", "<|endoftext|>",   "system",
        "user",          "assistant",  "language",        "English",
        "\u0120system",  "\u0120user", "\u0120assistant", "\u0120language",
        "\u0120English", "\n",         "\u010A"};
    out << "Token ID mappings:\n";
    for (const char* probe : probes) {
        out << "  '" << probe;
        if (const auto id = getTokenId(probe)) {
            out << "' -> " << *id << '\n';
        } else {
            out << "' -> NOT FOUND\n";
        }
    }
}

} // namespace vell
