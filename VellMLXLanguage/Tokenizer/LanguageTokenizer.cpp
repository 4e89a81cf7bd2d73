#include "VellMLXLanguage/Tokenizer/LanguageTokenizer.hpp"

#include "VellCore/Text/CaseMapping.hpp"
#include "VellCore/Text/Normalization.hpp"
#include "VellCore/Text/UTF8.hpp"
#include "VellMLXLanguage/Tokenizer/TokenizerLoadError.hpp"
#include "VellQwenRuntime/Tokenizer/ByteLevelAlphabet.hpp"

#include <nlohmann/json.hpp>
#include <unicode/regex.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <unordered_map>

namespace vell {

namespace {

using json = nlohmann::json;
using Pieces = std::vector<std::string>;

[[noreturn]] void refuse(const std::string& message) {
    throw TokenizerLoadError(message);
}

std::string stringOr(const json& object, const char* key, std::string fallback) {
    const auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : fallback;
}

bool boolOr(const json& object, const char* key, bool fallback) {
    const auto it = object.find(key);
    return it != object.end() && it->is_boolean() ? it->get<bool>() : fallback;
}

// The scalars of `text` as UTF-8 strings.
Pieces characters(std::string_view text) {
    Pieces out;
    for (std::size_t i = 0; i < text.size();) {
        const auto scalar = text::decodeScalar(text, i);
        out.emplace_back(text.substr(i, scalar.length));
        i += scalar.length;
    }
    return out;
}

void replaceAll(std::string& text, std::string_view from, std::string_view to) {
    if (from.empty()) {
        return;
    }
    for (std::size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
}

// ---- patterns --------------------------------------------------------------------------------

// A Split or Replace pattern: a literal string or an ICU regular expression.
class Pattern {
public:
    explicit Pattern(const json& pattern) {
        if (pattern.contains("String") && pattern["String"].is_string()) {
            literal_ = pattern["String"].get<std::string>();
            return;
        }
        if (!pattern.contains("Regex") || !pattern["Regex"].is_string()) {
            refuse("Unsupported tokenizer pattern " + pattern.dump());
        }
        UErrorCode status = U_ZERO_ERROR;
        UParseError where{};
        regex_.reset(icu::RegexPattern::compile(
            icu::UnicodeString::fromUTF8(pattern["Regex"].get<std::string>()), 0, where, status));
        if (U_FAILURE(status)) {
            refuse("The tokenizer pattern " + pattern["Regex"].get<std::string>() +
                   " is not a valid regular expression");
        }
    }

    // Byte ranges [start, end) of every non-empty match in `text`, in order.
    std::vector<std::pair<std::size_t, std::size_t>> matches(std::string_view text) const {
        std::vector<std::pair<std::size_t, std::size_t>> found;
        if (!regex_) {
            if (literal_.empty()) {
                return found;
            }
            for (std::size_t at = text.find(literal_); at != std::string_view::npos;
                 at = text.find(literal_, at + literal_.size())) {
                found.emplace_back(at, at + literal_.size());
            }
            return found;
        }
        const std::u16string utf16 = text::toUTF16(text);
        const icu::UnicodeString subject(false, utf16.data(), static_cast<int32_t>(utf16.size()));
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::RegexMatcher> matcher(regex_->matcher(subject, status));
        while (U_SUCCESS(status) && matcher->find(status) && U_SUCCESS(status)) {
            const auto start = static_cast<std::size_t>(matcher->start(status));
            const auto end = static_cast<std::size_t>(matcher->end(status));
            if (end > start) {
                found.emplace_back(*text::utf8Offset(text, start), *text::utf8Offset(text, end));
            }
        }
        return found;
    }

private:
    std::string literal_;
    std::shared_ptr<icu::RegexPattern> regex_;
};

// ---- normalisers -----------------------------------------------------------------------------

using Normalizer = std::function<std::string(std::string)>;

Normalizer makeNormalizer(const json& spec) {
    if (spec.is_null()) {
        return [](std::string text) { return text; };
    }
    const std::string type = stringOr(spec, "type", "");
    if (type == "Sequence") {
        std::vector<Normalizer> steps;
        for (const auto& step : spec.at("normalizers")) {
            steps.push_back(makeNormalizer(step));
        }
        return [steps](std::string text) {
            for (const auto& step : steps) {
                text = step(std::move(text));
            }
            return text;
        };
    }
    if (type == "NFC") {
        return [](std::string text) { return text::toNFC(text); };
    }
    if (type == "NFD") {
        return [](std::string text) { return text::toNFD(text); };
    }
    if (type == "NFKC") {
        return [](std::string text) { return text::toNFKC(text); };
    }
    if (type == "Lowercase") {
        return [](std::string text) { return text::lowercased(text); };
    }
    if (type == "Prepend") {
        const std::string prefix = stringOr(spec, "prepend", "");
        return [prefix](std::string text) { return text.empty() ? text : prefix + text; };
    }
    if (type == "Replace") {
        const auto pattern = std::make_shared<Pattern>(spec.at("pattern"));
        const std::string content = stringOr(spec, "content", "");
        return [pattern, content](std::string text) {
            std::string out;
            std::size_t from = 0;
            for (const auto& [start, end] : pattern->matches(text)) {
                out.append(text, from, start - from);
                out += content;
                from = end;
            }
            out.append(text, from, std::string::npos);
            return out;
        };
    }
    refuse("Unsupported tokenizer normalizer \"" + type + "\"");
}

// ---- pre-tokenizers --------------------------------------------------------------------------

// Splits every piece further; `first` tells whether a piece starts the whole text.
using PreTokenizer = std::function<Pieces(const Pieces&, bool first)>;

enum class Behavior { removed, isolated, mergedWithPrevious, mergedWithNext, contiguous };

Behavior behavior(const std::string& name) {
    static const std::map<std::string, Behavior> names = {
        {"Removed", Behavior::removed},
        {"Isolated", Behavior::isolated},
        {"MergedWithPrevious", Behavior::mergedWithPrevious},
        {"MergedWithNext", Behavior::mergedWithNext},
        {"Contiguous", Behavior::contiguous}};
    const auto it = names.find(name);
    if (it == names.end()) {
        refuse("Unsupported split behavior \"" + name + "\"");
    }
    return it->second;
}

// Cuts `text` into (span, isMatch) runs around the pattern's matches, then joins them as the
// behaviour says.
Pieces splitBy(const std::string& text, const Pattern& pattern, Behavior how, bool invert) {
    std::vector<std::pair<std::string, bool>> runs;
    std::size_t from = 0;
    for (const auto& [start, end] : pattern.matches(text)) {
        if (start > from) {
            runs.emplace_back(text.substr(from, start - from), invert);
        }
        runs.emplace_back(text.substr(start, end - start), !invert);
        from = end;
    }
    if (from < text.size()) {
        runs.emplace_back(text.substr(from), invert);
    }
    Pieces out;
    bool pendingNext = false;
    for (auto& [span, delimiter] : runs) {
        switch (how) {
        case Behavior::removed:
            if (!delimiter) {
                out.push_back(span);
            }
            break;
        case Behavior::isolated:
            out.push_back(span);
            break;
        case Behavior::contiguous:
            if (delimiter && !out.empty() && pendingNext) {
                out.back() += span;
            } else {
                out.push_back(span);
            }
            pendingNext = delimiter;
            break;
        case Behavior::mergedWithPrevious:
            if (delimiter && !out.empty() && !pendingNext) {
                out.back() += span;
            } else {
                out.push_back(span);
            }
            pendingNext = delimiter;
            break;
        case Behavior::mergedWithNext:
            if (pendingNext && !out.empty()) {
                out.back() += span;
            } else {
                out.push_back(span);
            }
            pendingNext = delimiter;
            break;
        }
    }
    return out;
}

PreTokenizer eachPiece(std::function<Pieces(const std::string&, bool first)> split) {
    return [split](const Pieces& pieces, bool first) {
        Pieces out;
        for (std::size_t i = 0; i < pieces.size(); ++i) {
            for (auto& piece : split(pieces[i], first && i == 0)) {
                if (!piece.empty()) {
                    out.push_back(std::move(piece));
                }
            }
        }
        return out;
    };
}

constexpr const char* gpt2Pattern =
    "'s|'t|'re|'ve|'m|'ll|'d| ?\\p{L}+| ?\\p{N}+| ?[^\\s\\p{L}\\p{N}]+|\\s+(?!\\S)|\\s+";

PreTokenizer makePreTokenizer(const json& spec) {
    if (spec.is_null()) {
        return [](const Pieces& pieces, bool) { return pieces; };
    }
    const std::string type = stringOr(spec, "type", "");
    if (type == "Sequence") {
        std::vector<PreTokenizer> steps;
        for (const auto& step : spec.at("pretokenizers")) {
            steps.push_back(makePreTokenizer(step));
        }
        return [steps](Pieces pieces, bool first) {
            for (const auto& step : steps) {
                pieces = step(pieces, first);
            }
            return pieces;
        };
    }
    if (type == "Split") {
        const auto pattern = std::make_shared<Pattern>(spec.at("pattern"));
        const Behavior how = behavior(stringOr(spec, "behavior", "Isolated"));
        const bool invert = boolOr(spec, "invert", false);
        return eachPiece(
            [=](const std::string& piece, bool) { return splitBy(piece, *pattern, how, invert); });
    }
    if (type == "ByteLevel") {
        const bool prefixSpace = boolOr(spec, "add_prefix_space", false);
        std::shared_ptr<Pattern> pattern;
        if (boolOr(spec, "use_regex", true)) {
            pattern = std::make_shared<Pattern>(json{{"Regex", gpt2Pattern}});
        }
        return eachPiece([=](const std::string& piece, bool first) {
            const std::string text =
                prefixSpace && first && !piece.starts_with(' ') ? " " + piece : piece;
            Pieces split =
                pattern ? splitBy(text, *pattern, Behavior::isolated, false) : Pieces{text};
            const auto& alphabet = ByteLevelAlphabet::shared();
            for (auto& part : split) {
                std::string mapped;
                for (const char byte : part) {
                    mapped += alphabet.byteToUnicode[static_cast<unsigned char>(byte)];
                }
                part = std::move(mapped);
            }
            return split;
        });
    }
    if (type == "Metaspace") {
        const std::string replacement = stringOr(spec, "replacement", "\u2581");
        const std::string scheme = boolOr(spec, "add_prefix_space", true)
                                       ? stringOr(spec, "prepend_scheme", "always")
                                       : "never";
        const bool split = boolOr(spec, "split", true);
        const auto pattern = std::make_shared<Pattern>(json{{"String", replacement}});
        return eachPiece([=](const std::string& piece, bool first) {
            std::string text = piece;
            replaceAll(text, " ", replacement);
            if ((scheme == "always" || (scheme == "first" && first)) &&
                !text.starts_with(replacement)) {
                text = replacement + text;
            }
            return split ? splitBy(text, *pattern, Behavior::mergedWithNext, false) : Pieces{text};
        });
    }
    if (type == "Digits") {
        const bool individual = boolOr(spec, "individual_digits", false);
        const auto pattern = std::make_shared<Pattern>(json{{"Regex", "\\p{Nd}"}});
        return eachPiece([=](const std::string& piece, bool) {
            return splitBy(piece, *pattern, individual ? Behavior::isolated : Behavior::contiguous,
                           false);
        });
    }
    if (type == "Whitespace") {
        const auto pattern = std::make_shared<Pattern>(json{{"Regex", "\\w+|[^\\w\\s]+"}});
        return eachPiece([=](const std::string& piece, bool) {
            return splitBy(piece, *pattern, Behavior::removed, true);
        });
    }
    refuse("Unsupported tokenizer pre-tokenizer \"" + type + "\"");
}

// ---- decoders --------------------------------------------------------------------------------

using Decoder = std::function<Pieces(Pieces)>;

std::optional<std::uint8_t> fallbackByte(const std::string& token) {
    if (token.size() != 6 || !token.starts_with("<0x") || token.back() != '>') {
        return std::nullopt;
    }
    unsigned value = 0;
    for (std::size_t i = 3; i < 5; ++i) {
        const char c = token[i];
        const int digit = c >= '0' && c <= '9'   ? c - '0'
                          : c >= 'A' && c <= 'F' ? c - 'A' + 10
                          : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                                 : -1;
        if (digit < 0) {
            return std::nullopt;
        }
        value = value * 16 + static_cast<unsigned>(digit);
    }
    return static_cast<std::uint8_t>(value);
}

Decoder makeDecoder(const json& spec) {
    if (spec.is_null()) {
        return [](Pieces tokens) { return tokens; };
    }
    const std::string type = stringOr(spec, "type", "");
    if (type == "Sequence") {
        std::vector<Decoder> steps;
        for (const auto& step : spec.at("decoders")) {
            steps.push_back(makeDecoder(step));
        }
        return [steps](Pieces tokens) {
            for (const auto& step : steps) {
                tokens = step(std::move(tokens));
            }
            return tokens;
        };
    }
    if (type == "ByteLevel") {
        return [](Pieces tokens) {
            const auto& alphabet = ByteLevelAlphabet::shared();
            std::string bytes;
            for (const auto& token : tokens) {
                for (std::size_t i = 0; i < token.size();) {
                    const auto scalar = text::decodeScalar(token, i);
                    const auto byte = alphabet.unicodeToByte.find(scalar.scalar);
                    if (byte != alphabet.unicodeToByte.end() && scalar.wellFormed) {
                        bytes.push_back(static_cast<char>(byte->second));
                    } else {
                        bytes.append(token, i, scalar.length);
                    }
                    i += scalar.length;
                }
            }
            return Pieces{bytes};
        };
    }
    if (type == "Metaspace") {
        const std::string replacement = stringOr(spec, "replacement", "\u2581");
        const std::string scheme = boolOr(spec, "add_prefix_space", true)
                                       ? stringOr(spec, "prepend_scheme", "always")
                                       : "never";
        return [=](Pieces tokens) {
            for (std::size_t i = 0; i < tokens.size(); ++i) {
                replaceAll(tokens[i], replacement, " ");
                if (i == 0 && scheme != "never" && tokens[i].starts_with(' ')) {
                    tokens[i].erase(0, 1);
                }
            }
            return tokens;
        };
    }
    if (type == "ByteFallback") {
        return [](Pieces tokens) {
            Pieces out;
            std::string bytes;
            bool inBytes = false;
            for (auto& token : tokens) {
                if (const auto byte = fallbackByte(token)) {
                    bytes.push_back(static_cast<char>(*byte));
                    inBytes = true;
                    continue;
                }
                if (inBytes) {
                    out.push_back(std::move(bytes));
                    bytes.clear();
                    inBytes = false;
                }
                out.push_back(std::move(token));
            }
            if (inBytes) {
                out.push_back(std::move(bytes));
            }
            return out;
        };
    }
    if (type == "Fuse") {
        return [](Pieces tokens) {
            std::string joined;
            for (const auto& token : tokens) {
                joined += token;
            }
            return Pieces{joined};
        };
    }
    if (type == "Replace") {
        const auto pattern = std::make_shared<Pattern>(spec.at("pattern"));
        const std::string content = stringOr(spec, "content", "");
        return [pattern, content](Pieces tokens) {
            for (auto& token : tokens) {
                std::string out;
                std::size_t from = 0;
                for (const auto& [start, end] : pattern->matches(token)) {
                    out.append(token, from, start - from);
                    out += content;
                    from = end;
                }
                out.append(token, from, std::string::npos);
                token = std::move(out);
            }
            return tokens;
        };
    }
    if (type == "Strip") {
        const std::string content = stringOr(spec, "content", " ");
        const auto start = spec.value("start", 0);
        const auto stop = spec.value("stop", 0);
        return [=](Pieces tokens) {
            for (auto& token : tokens) {
                for (int i = 0; i < start && token.starts_with(content); ++i) {
                    token.erase(0, content.size());
                }
                for (int i = 0; i < stop && token.ends_with(content); ++i) {
                    token.erase(token.size() - content.size());
                }
            }
            return tokens;
        };
    }
    refuse("Unsupported tokenizer decoder \"" + type + "\"");
}

struct AddedToken {
    std::int32_t id = 0;
    std::string content;
    bool special = false;
    bool lstrip = false;
    bool rstrip = false;
};

// The named special token of tokenizer_config.json: a string or {"content": ...}.
std::optional<std::string> namedToken(const json* config, const char* key) {
    if (config == nullptr || !config->contains(key)) {
        return std::nullopt;
    }
    const json& value = (*config)[key];
    if (value.is_string()) {
        return value.get<std::string>();
    }
    if (value.is_object() && value.contains("content") && value["content"].is_string()) {
        return value["content"].get<std::string>();
    }
    return std::nullopt;
}

std::optional<std::string> chatTemplateOf(const json* config) {
    if (config == nullptr || !config->contains("chat_template")) {
        return std::nullopt;
    }
    const json& value = (*config)["chat_template"];
    if (value.is_string()) {
        return value.get<std::string>();
    }
    if (value.is_array()) {
        for (const auto& entry : value) {
            if (entry.value("name", "") == "default" && entry.contains("template")) {
                return entry["template"].get<std::string>();
            }
        }
    }
    return std::nullopt;
}

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

} // namespace

struct LanguageTokenizer::Tables {
    std::unordered_map<std::string, std::int32_t> vocab;
    std::unordered_map<std::int32_t, std::string> tokens;
    std::unordered_map<std::string, std::int32_t> mergeRanks; // "a b" -> rank
    bool byteFallback = false;
    bool ignoreMerges = false;
    bool fuseUnknown = false;
    std::optional<std::int32_t> unknownId;
    std::vector<AddedToken> added; // longest content first
    std::unordered_map<std::int32_t, bool> specialIds;
    Normalizer normalizer;
    PreTokenizer preTokenizer;
    Decoder decoder;
    std::vector<std::int32_t> prefixIds, suffixIds; // the post-processor's single template
    std::optional<std::string> bos, eos, unknown, chatTemplate;
    mutable std::mutex cacheLock;
    mutable std::unordered_map<std::string, std::vector<std::int32_t>> cache;

    std::vector<std::string> merge(const std::string& word) const {
        Pieces symbols = characters(word);
        while (symbols.size() > 1) {
            std::size_t best = symbols.size();
            std::int32_t bestRank = 0;
            for (std::size_t i = 0; i + 1 < symbols.size(); ++i) {
                const auto it = mergeRanks.find(symbols[i] + " " + symbols[i + 1]);
                if (it != mergeRanks.end() && (best == symbols.size() || it->second < bestRank)) {
                    best = i;
                    bestRank = it->second;
                }
            }
            if (best == symbols.size()) {
                break;
            }
            symbols[best] += symbols[best + 1];
            symbols.erase(symbols.begin() + static_cast<std::ptrdiff_t>(best) + 1);
        }
        return symbols;
    }

    std::vector<std::int32_t> wordIds(const std::string& word) const {
        {
            std::lock_guard lock(cacheLock);
            if (const auto it = cache.find(word); it != cache.end()) {
                return it->second;
            }
        }
        std::vector<std::int32_t> ids;
        if (const auto whole = vocab.find(word); ignoreMerges && whole != vocab.end()) {
            ids.push_back(whole->second);
        } else {
            bool lastUnknown = false;
            for (const auto& symbol : merge(word)) {
                if (const auto it = vocab.find(symbol); it != vocab.end()) {
                    ids.push_back(it->second);
                    lastUnknown = false;
                    continue;
                }
                if (byteFallback) {
                    bool all = true;
                    std::vector<std::int32_t> bytes;
                    for (const char byte : symbol) {
                        char name[7];
                        std::snprintf(name, sizeof name, "<0x%02X>",
                                      static_cast<unsigned>(static_cast<unsigned char>(byte)));
                        const auto id = vocab.find(name);
                        all = all && id != vocab.end();
                        if (all) {
                            bytes.push_back(id->second);
                        }
                    }
                    if (all) {
                        ids.insert(ids.end(), bytes.begin(), bytes.end());
                        lastUnknown = false;
                        continue;
                    }
                }
                if (unknownId && !(fuseUnknown && lastUnknown)) {
                    ids.push_back(*unknownId);
                }
                lastUnknown = true;
            }
        }
        std::lock_guard lock(cacheLock);
        if (cache.size() < 65536) {
            cache.emplace(word, ids);
        }
        return ids;
    }

    // Normalise, split and merge one stretch of text between added tokens.
    void encodeSection(const std::string& section, bool first,
                       std::vector<std::int32_t>& out) const {
        if (section.empty()) {
            return;
        }
        for (const auto& piece : preTokenizer({normalizer(section)}, first)) {
            const auto ids = wordIds(piece);
            out.insert(out.end(), ids.begin(), ids.end());
        }
    }
};

LanguageTokenizer::LanguageTokenizer(std::shared_ptr<const Tables> tables)
    : tables_(std::move(tables)) {}

LanguageTokenizer LanguageTokenizer::fromJSON(const json& tokenizer, const json* config) {
    auto tables = std::make_shared<Tables>();
    try {
        const json& model = tokenizer.at("model");
        const std::string type = stringOr(model, "type", "BPE");
        if (type != "BPE") {
            refuse("Unsupported tokenizer model \"" + type + "\"");
        }
        for (const auto& [token, id] : model.at("vocab").items()) {
            tables->vocab[token] = id.get<std::int32_t>();
            tables->tokens[id.get<std::int32_t>()] = token;
        }
        std::int32_t rank = 0;
        for (const auto& merge : model.value("merges", json::array())) {
            const std::string pair = merge.is_array() ? merge.at(0).get<std::string>() + " " +
                                                            merge.at(1).get<std::string>()
                                                      : merge.get<std::string>();
            tables->mergeRanks.emplace(pair, rank++);
        }
        tables->byteFallback = boolOr(model, "byte_fallback", false);
        tables->ignoreMerges = boolOr(model, "ignore_merges", false);
        tables->fuseUnknown = boolOr(model, "fuse_unk", false);
        if (const auto unk = model.find("unk_token"); unk != model.end() && unk->is_string()) {
            if (const auto id = tables->vocab.find(unk->get<std::string>());
                id != tables->vocab.end()) {
                tables->unknownId = id->second;
            }
        }
        for (const auto& entry : tokenizer.value("added_tokens", json::array())) {
            AddedToken token{entry.at("id").get<std::int32_t>(),
                             entry.at("content").get<std::string>(),
                             boolOr(entry, "special", false), boolOr(entry, "lstrip", false),
                             boolOr(entry, "rstrip", false)};
            tables->vocab[token.content] = token.id;
            tables->tokens[token.id] = token.content;
            tables->specialIds[token.id] = token.special;
            tables->added.push_back(std::move(token));
        }
        std::stable_sort(
            tables->added.begin(), tables->added.end(),
            [](const auto& a, const auto& b) { return a.content.size() > b.content.size(); });
        tables->normalizer = makeNormalizer(tokenizer.value("normalizer", json()));
        tables->preTokenizer = makePreTokenizer(tokenizer.value("pre_tokenizer", json()));
        tables->decoder = makeDecoder(tokenizer.value("decoder", json()));

        const json post = tokenizer.value("post_processor", json());
        std::vector<json> processors;
        if (!post.is_null() && post.value("type", "") == "Sequence") {
            processors.assign(post.at("processors").begin(), post.at("processors").end());
        } else if (!post.is_null()) {
            processors.push_back(post);
        }
        for (const auto& processor : processors) {
            const std::string kind = stringOr(processor, "type", "");
            if (kind == "ByteLevel") {
                continue;
            }
            if (kind != "TemplateProcessing") {
                refuse("Unsupported tokenizer post-processor \"" + kind + "\"");
            }
            bool afterSequence = false;
            for (const auto& item : processor.at("single")) {
                if (item.contains("Sequence")) {
                    afterSequence = true;
                    continue;
                }
                const std::string name = item.at("SpecialToken").at("id").get<std::string>();
                for (const auto& id : processor.at("special_tokens").at(name).at("ids")) {
                    (afterSequence ? tables->suffixIds : tables->prefixIds)
                        .push_back(id.get<std::int32_t>());
                }
            }
        }
    } catch (const json::exception& error) {
        refuse(std::string("tokenizer.json is not a tokenizer description: ") + error.what());
    }
    tables->bos = namedToken(config, "bos_token");
    tables->eos = namedToken(config, "eos_token");
    tables->unknown = namedToken(config, "unk_token");
    tables->chatTemplate = chatTemplateOf(config);
    return LanguageTokenizer(std::move(tables));
}

LanguageTokenizer LanguageTokenizer::load(const std::filesystem::path& folder) {
    const auto read = [](const std::filesystem::path& file) -> std::optional<json> {
        std::ifstream in(file, std::ios::binary);
        if (!in) {
            return std::nullopt;
        }
        try {
            return json::parse(in);
        } catch (const json::exception& error) {
            refuse(file.filename().string() + " is not valid JSON: " + error.what());
        }
    };
    const auto tokenizer = read(folder / "tokenizer.json");
    if (!tokenizer) {
        refuse("The model folder has no readable tokenizer.json: " + folder.string());
    }
    auto config = read(folder / "tokenizer_config.json");
    if (std::ifstream in(folder / "chat_template.jinja", std::ios::binary); in) {
        if (!config) {
            config = json::object();
        }
        (*config)["chat_template"] = std::string(std::istreambuf_iterator<char>(in), {});
    }
    return fromJSON(*tokenizer, config ? &*config : nullptr);
}

std::vector<std::int32_t> LanguageTokenizer::encode(std::string_view text,
                                                    bool addSpecialTokens) const {
    const Tables& t = *tables_;
    std::vector<std::int32_t> ids;
    if (addSpecialTokens) {
        ids = t.prefixIds;
    }
    std::string section;
    bool first = true;
    std::size_t i = 0;
    while (i < text.size()) {
        const AddedToken* match = nullptr;
        for (const auto& token : t.added) {
            if (!token.content.empty() && text.substr(i).starts_with(token.content)) {
                match = &token;
                break;
            }
        }
        if (match == nullptr) {
            section += text[i++];
            continue;
        }
        if (match->lstrip) {
            while (!section.empty() && isSpace(section.back())) {
                section.pop_back();
            }
        }
        t.encodeSection(section, first, ids);
        section.clear();
        first = false;
        ids.push_back(match->id);
        i += match->content.size();
        if (match->rstrip) {
            while (i < text.size() && isSpace(text[i])) {
                ++i;
            }
        }
    }
    t.encodeSection(section, first, ids);
    if (addSpecialTokens) {
        ids.insert(ids.end(), t.suffixIds.begin(), t.suffixIds.end());
    }
    return ids;
}

std::string LanguageTokenizer::decodeBytes(const std::vector<std::int32_t>& ids,
                                           bool skipSpecialTokens) const {
    const Tables& t = *tables_;
    std::string out;
    Pieces run;
    const auto flush = [&] {
        for (const auto& piece : t.decoder(std::move(run))) {
            out += piece;
        }
        run.clear();
    };
    for (const auto id : ids) {
        const auto token = t.tokens.find(id);
        if (token == t.tokens.end()) {
            continue;
        }
        const auto special = t.specialIds.find(id);
        if (special != t.specialIds.end()) {
            // Added tokens are written as they are, outside the decoders.
            if (skipSpecialTokens && special->second) {
                continue;
            }
            flush();
            out += token->second;
            continue;
        }
        run.push_back(token->second);
    }
    flush();
    return out;
}

std::string LanguageTokenizer::decode(const std::vector<std::int32_t>& ids,
                                      bool skipSpecialTokens) const {
    return text::repairUTF8(decodeBytes(ids, skipSpecialTokens));
}

std::optional<std::int32_t> LanguageTokenizer::tokenToId(std::string_view token) const {
    const auto it = tables_->vocab.find(std::string(token));
    return it == tables_->vocab.end() ? std::nullopt : std::optional(it->second);
}

std::optional<std::string> LanguageTokenizer::idToToken(std::int32_t id) const {
    const auto it = tables_->tokens.find(id);
    return it == tables_->tokens.end() ? std::nullopt : std::optional(it->second);
}

bool LanguageTokenizer::isSpecial(std::int32_t id) const {
    const auto it = tables_->specialIds.find(id);
    return it != tables_->specialIds.end() && it->second;
}

const std::optional<std::string>& LanguageTokenizer::bosToken() const {
    return tables_->bos;
}
const std::optional<std::string>& LanguageTokenizer::eosToken() const {
    return tables_->eos;
}
const std::optional<std::string>& LanguageTokenizer::unknownToken() const {
    return tables_->unknown;
}
const std::optional<std::string>& LanguageTokenizer::chatTemplate() const {
    return tables_->chatTemplate;
}

std::optional<std::int32_t> LanguageTokenizer::eosTokenId() const {
    return tables_->eos ? tokenToId(*tables_->eos) : std::nullopt;
}

} // namespace vell
