#include "VellCore/testing/TemporaryFolder.hpp"
#include "VellMLXLanguage/Template/ChatTemplate.hpp"
#include "VellMLXLanguage/Tokenizer/LanguageTokenizer.hpp"
#include "VellMLXLanguage/Tokenizer/LocalLanguageTokenizerLoader.hpp"
#include "VellMLXLanguage/Tokenizer/TokenizerLoadError.hpp"
#include "VellQwenRuntime/Tokenizer/ByteLevelAlphabet.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>

namespace vell {
namespace {

using json = nlohmann::json;
using Ids = std::vector<std::int32_t>;

// Byte-level BPE in the Qwen manner: every byte is its own id, then "he", "Ġt", "Ġthe".
json byteLevelTokenizer() {
    json vocab = json::object();
    const auto& alphabet = ByteLevelAlphabet::shared();
    for (int byte = 0; byte < 256; ++byte) {
        vocab[alphabet.byteToUnicode[static_cast<std::size_t>(byte)]] = byte;
    }
    vocab["he"] = 256;
    vocab["\u0120t"] = 257;
    vocab["\u0120the"] = 258;
    return {
        {"normalizer", {{"type", "NFC"}}},
        {"pre_tokenizer",
         {{"type", "Sequence"},
          {"pretokenizers",
           {{{"type", "Split"},
             {"pattern",
              {{"Regex", "(?i:'s|'t|'re|'ve|'m|'ll|'d)|[^\\r\\n\\p{L}\\p{N}]?\\p{L}+|\\p{N}| "
                         "?[^\\s\\p{L}\\p{N}]+[\\r\\n]*|\\s*[\\r\\n]+|\\s+(?!\\S)|\\s+"}}},
             {"behavior", "Isolated"},
             {"invert", false}},
            {{"type", "ByteLevel"}, {"add_prefix_space", false}, {"use_regex", false}}}}}},
        {"model",
         {{"type", "BPE"}, {"vocab", vocab}, {"merges", {"h e", "\u0120 t", "\u0120t he"}}}},
        {"added_tokens",
         {{{"id", 300}, {"content", "<|im_start|>"}, {"special", true}},
          {{"id", 301}, {"content", "<|im_end|>"}, {"special", true}},
          {{"id", 302}, {"content", "<think>"}, {"special", false}}}},
        {"post_processor", {{"type", "ByteLevel"}}},
        {"decoder", {{"type", "ByteLevel"}}},
    };
}

// Metaspace BPE with byte fallback in the Llama manner: <s> first, bytes at 3 + value.
json metaspaceTokenizer() {
    json vocab = {{"<unk>", 0}, {"<s>", 1}, {"</s>", 2}};
    for (int byte = 0; byte < 256; ++byte) {
        char name[7];
        std::snprintf(name, sizeof name, "<0x%02X>", byte);
        vocab[name] = 3 + byte;
    }
    vocab["\u2581"] = 259;
    vocab["h"] = 260;
    vocab["i"] = 261;
    vocab["\u2581h"] = 262;
    vocab["\u2581hi"] = 263;
    return {
        {"normalizer", nullptr},
        {"pre_tokenizer",
         {{"type", "Metaspace"},
          {"replacement", "\u2581"},
          {"prepend_scheme", "first"},
          {"split", false}}},
        {"model",
         {{"type", "BPE"},
          {"vocab", vocab},
          // Pairs as lists, the newer spelling.
          {"merges", json::array({json::array({"\u2581", "h"}), json::array({"\u2581h", "i"})})},
          {"byte_fallback", true},
          {"unk_token", "<unk>"}}},
        {"added_tokens",
         {{{"id", 0}, {"content", "<unk>"}, {"special", true}},
          {{"id", 1}, {"content", "<s>"}, {"special", true}},
          {{"id", 2}, {"content", "</s>"}, {"special", true}}}},
        {"post_processor",
         {{"type", "TemplateProcessing"},
          {"single",
           {{{"SpecialToken", {{"id", "<s>"}, {"type_id", 0}}}},
            {{"Sequence", {{"id", "A"}, {"type_id", 0}}}}}},
          {"special_tokens", {{"<s>", {{"id", "<s>"}, {"ids", {1}}, {"tokens", {"<s>"}}}}}}}},
        {"decoder",
         {{"type", "Sequence"},
          {"decoders",
           {{{"type", "Replace"}, {"pattern", {{"String", "\u2581"}}}, {"content", " "}},
            {{"type", "ByteFallback"}},
            {{"type", "Fuse"}},
            {{"type", "Strip"}, {"content", " "}, {"start", 1}, {"stop", 0}}}}}},
    };
}

Ids bytes(std::string_view text) {
    Ids ids;
    for (const char c : text) {
        ids.push_back(static_cast<unsigned char>(c));
    }
    return ids;
}

Ids concat(std::initializer_list<Ids> parts) {
    Ids all;
    for (const auto& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

TEST(LanguageTokenizer, ByteLevelTable) {
    const auto tokenizer = LanguageTokenizer::fromJSON(byteLevelTokenizer());
    const struct {
        std::string text;
        Ids ids;
    } cases[] = {
        {" the", {258}},
        {"the", concat({bytes("t"), {256}})},
        {"the the", concat({bytes("t"), {256}, {258}})},
        {"<|im_start|>user\nhi<|im_end|>", concat({{300}, bytes("user\nhi"), {301}})},
        {"<think>\n</think>", concat({{302}, bytes("\n</think>")})},
        {"caf\u00e9 42", bytes("caf\u00e9 42")},
        {"e\u0301", bytes("\u00e9")}, // NFC first
        {"", {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(tokenizer.encode(c.text), c.ids) << c.text;
        if (c.text != "e\u0301") {
            EXPECT_EQ(tokenizer.decode(c.ids), c.text);
        }
    }
    EXPECT_EQ(tokenizer.decode({300, 258, 301}, true), " the");
    EXPECT_EQ(tokenizer.decode({302, 258}, true), "<think> the");
    // A cut multi-byte character: raw bytes for streaming, repaired text otherwise.
    EXPECT_EQ(tokenizer.decodeBytes({0xC3}), "\xC3");
    EXPECT_EQ(tokenizer.decode({0xC3}), "\uFFFD");
    EXPECT_EQ(tokenizer.tokenToId("<|im_end|>"), 301);
    EXPECT_EQ(tokenizer.idToToken(258), "\u0120the");
    EXPECT_TRUE(tokenizer.isSpecial(300));
    EXPECT_FALSE(tokenizer.isSpecial(302));
}

TEST(LanguageTokenizer, MetaspaceWithByteFallbackTable) {
    const auto tokenizer = LanguageTokenizer::fromJSON(metaspaceTokenizer());
    const struct {
        std::string text;
        Ids ids;
    } cases[] = {
        {"hi hi", {1, 263, 263}},
        {"h\u00e9", {1, 262, 3 + 0xC3, 3 + 0xA9}},
        {"i", {1, 259, 261}},
        {"<s>hi", {1, 1, 260, 261}}, // no prefix after an added token ("first")
    };
    for (const auto& c : cases) {
        EXPECT_EQ(tokenizer.encode(c.text), c.ids) << c.text;
    }
    EXPECT_EQ(tokenizer.encode("hi", false), (Ids{263}));
    EXPECT_EQ(tokenizer.decode({1, 263, 263}, true), "hi hi");
    EXPECT_EQ(tokenizer.decode({1, 262, 3 + 0xC3, 3 + 0xA9}, true), "h\u00e9");
}

// "a--b-" split on "-": merges exist for "a-", "-b" and "--", so the pieces show in the ids.
TEST(LanguageTokenizer, SplitBehaviours) {
    const std::int32_t a = 'a', b = 'b', dash = '-', aDash = 259, dashB = 260, dashDash = 261;
    const struct {
        const char* behavior;
        bool invert;
        Ids ids;
    } cases[] = {
        {"Removed", false, {a, b}},
        {"Isolated", false, {a, dash, dash, b, dash}},
        {"MergedWithPrevious", false, {aDash, dash, b, dash}},
        {"MergedWithNext", false, {a, dash, dashB, dash}},
        {"Contiguous", false, {a, dashDash, b, dash}},
        {"Removed", true, {dash, dash, dash}}, // each match is its own piece
    };
    for (const auto& c : cases) {
        json spec = byteLevelTokenizer();
        spec["pre_tokenizer"] = {{"type", "Split"},
                                 {"pattern", {{"String", "-"}}},
                                 {"behavior", c.behavior},
                                 {"invert", c.invert}};
        spec["model"]["vocab"]["a-"] = aDash;
        spec["model"]["vocab"]["-b"] = dashB;
        spec["model"]["vocab"]["--"] = dashDash;
        spec["model"]["merges"] = {"a -", "- b", "- -"};
        EXPECT_EQ(LanguageTokenizer::fromJSON(spec).encode("a--b-"), c.ids)
            << c.behavior << (c.invert ? " inverted" : "");
    }
}

TEST(LanguageTokenizer, UnsupportedComponentsAreRefusedByName) {
    const struct {
        const char* key;
        json value;
        std::string message;
    } cases[] = {
        {"pre_tokenizer", {{"type", "Punctuation"}}, "\"Punctuation\""},
        {"normalizer", {{"type", "Precompiled"}}, "\"Precompiled\""},
        {"decoder", {{"type", "WordPiece"}}, "\"WordPiece\""},
        {"model", {{"type", "Unigram"}, {"vocab", json::array()}}, "\"Unigram\""},
        {"pre_tokenizer",
         {{"type", "Split"}, {"pattern", {{"Regex", "(unclosed"}}}, {"behavior", "Isolated"}},
         "(unclosed"},
    };
    for (const auto& c : cases) {
        json spec = byteLevelTokenizer();
        spec[c.key] = c.value;
        try {
            LanguageTokenizer::fromJSON(spec);
            ADD_FAILURE() << c.message;
        } catch (const TokenizerLoadError& error) {
            EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
        }
    }
}

TEST(LanguageTokenizer, LoadsTheFolderFiles) {
    testing::TemporaryFolder folder;
    EXPECT_THROW(LanguageTokenizer::load(folder.path()), TokenizerLoadError);
    std::ofstream(folder / "tokenizer.json") << byteLevelTokenizer().dump();
    std::ofstream(folder / "tokenizer_config.json") << json{
        {"eos_token", {{"content", "<|im_end|>"}}},
        {"bos_token", nullptr},
        {"chat_template", "{{ messages }}"}}.dump();
    auto tokenizer = LanguageTokenizer::load(folder.path());
    EXPECT_EQ(tokenizer.eosTokenId(), 301);
    EXPECT_EQ(tokenizer.bosToken(), std::nullopt);
    EXPECT_EQ(tokenizer.chatTemplate(), "{{ messages }}");
    std::ofstream(folder / "chat_template.jinja") << "{{ bos_token }}";
    EXPECT_EQ(LanguageTokenizer::load(folder.path()).chatTemplate(), "{{ bos_token }}");
}

} // namespace
} // namespace vell

namespace vell {
namespace {

TEST(LocalLanguageTokenizerLoader, BridgesTheFolderTokenizerAndItsTemplate) {
    testing::TemporaryFolder folder;
    std::ofstream(folder / "tokenizer.json") << byteLevelTokenizer().dump();
    const auto bare = LocalLanguageTokenizerLoader().load(folder.path());
    EXPECT_EQ(bare.encode("<|im_start|> the", true),
              LanguageTokenizer::load(folder.path()).encode("<|im_start|> the", true));
    EXPECT_EQ(bare.decode({300, 258}, false), "<|im_start|> the");
    EXPECT_THROW(bare.applyChatTemplate(json::array({{{"role", "user"}, {"content", "hi"}}}), {},
                                        json::object()),
                 MissingChatTemplateError);

    std::ofstream(folder / "tokenizer_config.json") << json{
        {"eos_token", "<|im_end|>"},
        {"chat_template",
         "{% for m in messages %}<|im_start|>{{ m.content }}<|im_end|>"
         "{% endfor %}{% if tools %}{{ tools | length }}{% endif %}"
         "{% if add_generation_prompt %} the{% endif %}"}}.dump();
    const auto bridge = LocalLanguageTokenizerLoader().load(folder.path());
    EXPECT_EQ(bridge.applyChatTemplate(json::array({{{"role", "user"}, {"content", "he"}}}),
                                       {json::object()}, {{"add_generation_prompt", true}}),
              (Ids{300, 256, 301, '1', 258}));
    EXPECT_EQ(bridge.eosTokenId(), 301);

    std::ofstream(folder / "chat_template.jinja") << "{% filter upper %}x{% endfilter %}";
    EXPECT_THROW(LocalLanguageTokenizerLoader().load(folder.path()), ChatTemplateError);
}

} // namespace
} // namespace vell
