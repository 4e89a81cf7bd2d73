#include "VellQwenRuntime/Tokenizer/Qwen3Tokenizer.hpp"

#include "VellQwenRuntime/Errors/QwenFailureClassification.hpp"
#include "VellQwenRuntime/Tokenizer/TokenizerError.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace vell {
namespace {

namespace fs = std::filesystem;
using Ids = std::vector<std::int64_t>;

// A model folder of its own under the system's temporary folder, removed afterwards.
class TokenizerFolder {
public:
    TokenizerFolder() {
        std::random_device random;
        path_ = fs::temp_directory_path() / ("vell-tokenizer-" + std::to_string(random()));
        fs::create_directories(path_);
    }
    ~TokenizerFolder() {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    void write(const std::string& name, const std::string& contents) const {
        std::ofstream(path_ / name, std::ios::binary) << contents;
    }
    fs::path vocab() const { return path_ / "vocab.json"; }

private:
    fs::path path_;
};

// Byte-level spellings: U+0120 is a space, U+010A a line feed; "é" is the bytes C3 A9, which
// read as U+00C3 and U+00A9.
const std::string space = "\u0120";
const std::string lineFeed = "\u010A";

const std::map<std::string, std::int64_t> vocabulary = {
    {"l", 0},
    {"a", 1},
    {"n", 2},
    {"g", 3},
    {"u", 4},
    {"e", 5},
    {space, 6},
    {lineFeed, 7},
    {"la", 8},
    {"lan", 9},
    {"gu", 10},
    {"en", 11},
    {space + "en", 12},
    {"\u00C3", 13},
    {"\u00A9", 14},
    {"<|im_end|>", 151645},
    {"<asr_text>", 151704},
};

std::string vocabJSON() {
    std::string json = "{";
    for (const auto& [token, id] : vocabulary) {
        if (json.size() > 1)
            json += ",";
        json += "\"" + token + "\":" + std::to_string(id);
    }
    return json + "}";
}

const std::string merges = "#version: 0.2\nl a\nla n\ng u\ne n\n" + space + " en\n";

class Qwen3TokenizerTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder.write("vocab.json", vocabJSON());
        folder.write("merges.txt", merges);
        folder.write("tokenizer_config.json",
                     R"({"added_tokens_decoder":{"151643":{"content":"<|endoftext|>"}}})");
        tokenizer.load(folder.vocab());
    }

    TokenizerFolder folder;
    Qwen3Tokenizer tokenizer;
};

TEST_F(Qwen3TokenizerTest, LoadsVocabularyAddedTokensAndMerges) {
    EXPECT_EQ(tokenizer.vocabularySize(), vocabulary.size() + 1);
    EXPECT_EQ(tokenizer.mergeCount(), 5u);
    EXPECT_EQ(tokenizer.getTokenId("lan"), 9);
    EXPECT_EQ(tokenizer.getToken(151643), "<|endoftext|>");
    EXPECT_EQ(tokenizer.getTokenId("missing"), std::nullopt);
    EXPECT_EQ(tokenizer.getToken(42), std::nullopt);
    EXPECT_EQ(tokenizer.eosTokenId, 151643);
    EXPECT_EQ(tokenizer.padTokenId, 151643);
    EXPECT_EQ(tokenizer.bosTokenId, 151644);
}

TEST(Qwen3TokenizerSplitTest, CutsOnlyBeforeSpacesLineFeedsAndTabs) {
    struct Case {
        std::string text;
        std::vector<std::string> pieces;
    } cases[] = {
        {"", {}},
        {"language en", {"language", space + "en"}},
        {"a  b\n", {"a", space, space + "b", lineFeed}},
        {"x,1.5\ty", {"x,1.5", "\u0109y"}},
        // A carriage return and line feed is one character and not a separator.
        {"x\r\ny", {"x\u010D\u010Ay"}},
        {"\u00E9", {"\u00C3\u00A9"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Qwen3Tokenizer::preTokenize(c.text), c.pieces) << c.text;
    }
}

TEST_F(Qwen3TokenizerTest, EncodesByRankedMerges) {
    struct Case {
        std::string text;
        Ids ids;
    } cases[] = {
        {"", {}},
        {" ", {6}},
        {"language en", {9, 10, 1, 3, 5, 12}},
        {"lan\n", {9, 7}},
        {"la x", {8, 6}}, // "x" is not in the vocabulary and is dropped
        {"\u00E9", {13, 14}},
        {"<|im_end|>", {11}}, // added tokens get no protection: only its "en" is found
    };
    for (const auto& c : cases) {
        EXPECT_EQ(tokenizer.encode(c.text), c.ids) << c.text;
    }
}

TEST_F(Qwen3TokenizerTest, DecodesBytesDropsControlTokensAndTrimsSpaces) {
    struct Case {
        Ids ids;
        std::string text;
    } cases[] = {
        {{}, ""},
        {{151645, 151643}, ""},
        {{151704, 6, 8}, "<asr_text> la"},
        {{6, 8, 6, 9}, "la lan"},
        {{8, 7}, "la\n"},
        {{13, 14}, "\u00E9"},
        {{13}, "\uFFFD"},
        {{8, 999999, 2}, "lan"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(tokenizer.decode(c.ids), c.text);
    }
}

TEST(Qwen3TokenizerMergesTest, RankComesFromTheLastUsableLine) {
    struct Case {
        const char* name;
        std::string merges;
        std::size_t rules;
        std::vector<std::string> symbols;
    } cases[] = {
        {"file order", "a b\nb c\n", 2, {"ab", "c"}},
        {"duplicate takes the later line", "a b\nb c\na b\n", 2 + 1, {"a", "bc"}},
        {"three parts and the version header add nothing",
         "#version: 0.2\na b c\nb c\n",
         1,
         {"a", "bc"}},
        {"a header past the first line is a rule", "b c\n#version: 0.2\n", 2, {"a", "bc"}},
        {"double or trailing space adds nothing", "a  b\na b \nb c", 1, {"a", "bc"}},
        {"carriage returns and other breaks cut lines", "b c\r\na b\u2028c x", 3, {"a", "bc"}},
        {"no rule applies", "x y\n", 1, {"a", "b", "c"}},
    };
    for (const auto& c : cases) {
        TokenizerFolder folder;
        folder.write("vocab.json", R"({"a":0})");
        folder.write("merges.txt", c.merges);
        Qwen3Tokenizer tokenizer;
        tokenizer.load(folder.vocab());
        EXPECT_EQ(tokenizer.mergeCount(), c.rules) << c.name;
        EXPECT_EQ(tokenizer.bpe("abc"), c.symbols) << c.name;
    }
}

// Real merge lists hold rules of "#" symbols ("# #", "## ##", "# include"): text with "#" must
// merge as the model was trained.
TEST(Qwen3TokenizerMergesTest, RulesOfHashSymbolsAreRules) {
    TokenizerFolder folder;
    folder.write("vocab.json", R"({"#":0,"##":1,"####":2,"i":3,"n":4,"#i":5,"#in":6})");
    folder.write("merges.txt", "#version: 0.2\n# #\n## ##\n# i\n#i n\n");
    Qwen3Tokenizer tokenizer;
    tokenizer.load(folder.vocab());
    EXPECT_EQ(tokenizer.mergeCount(), 4u);
    EXPECT_EQ(tokenizer.encode("####"), (Ids{2}));
    EXPECT_EQ(tokenizer.encode("###"), (Ids{1, 0}));
    EXPECT_EQ(tokenizer.encode("#in"), (Ids{6}));
}

TEST(Qwen3TokenizerMergesTest, WithoutMergesLooksUpRawCharacters) {
    TokenizerFolder folder;
    folder.write("vocab.json", R"({"l":0,"a":1,"la":2," ":3,"é":4})");
    Qwen3Tokenizer tokenizer;
    tokenizer.load(folder.vocab());
    EXPECT_EQ(tokenizer.mergeCount(), 0u);
    EXPECT_EQ(tokenizer.encode("la"), (Ids{0, 1}));
    EXPECT_EQ(tokenizer.encode("l a?é"), (Ids{0, 3, 1, 4}));
}

TEST(Qwen3TokenizerAddedTokensTest, ReadsDecimalKeysWithContentOnly) {
    struct Case {
        const char* name;
        std::string config;
        std::map<std::int64_t, std::string> present;
        std::vector<std::int64_t> absent;
    } cases[] = {
        {"keys and entries",
         R"({"added_tokens_decoder":{"151643":{"content":"<|endoftext|>"},"abc":{"content":"x"},
             "7":{"special":true},"+8":{"content":"plus"},"-9":{"content":"minus"},
             "":{"content":"empty"},"99999999999999999999":{"content":"huge"}}})",
         {{151643, "<|endoftext|>"}, {8, "plus"}, {-9, "minus"}},
         {7}},
        {"overrides the vocabulary",
         R"({"added_tokens_decoder":{"0":{"content":"A"}}})",
         {{0, "A"}},
         {}},
        {"not an object of objects",
         R"({"added_tokens_decoder":{"5":{"content":"x"},"6":"y"}})",
         {{0, "a"}},
         {5, 6}},
        {"no decoder", R"({"model_max_length": 10})", {{0, "a"}}, {}},
        {"top level is a list", R"([1, 2])", {{0, "a"}}, {}},
    };
    for (const auto& c : cases) {
        TokenizerFolder folder;
        folder.write("vocab.json", R"({"a":0})");
        folder.write("tokenizer_config.json", c.config);
        Qwen3Tokenizer tokenizer;
        tokenizer.load(folder.vocab());
        for (const auto& [id, content] : c.present) {
            EXPECT_EQ(tokenizer.getToken(id), content) << c.name;
            EXPECT_EQ(tokenizer.getTokenId(content), id) << c.name;
        }
        for (const auto id : c.absent) {
            EXPECT_EQ(tokenizer.getToken(id), std::nullopt) << c.name << " " << id;
        }
    }
}

TEST(Qwen3TokenizerLoadTest, DamagedFilesFailTheLoad) {
    enum class Expect { invalidFormat, fileError, parseError };
    struct Case {
        const char* name;
        std::map<std::string, std::string> files;
        Expect expect;
    } cases[] = {
        {"vocabulary is a list", {{"vocab.json", R"(["a", "b"])"}}, Expect::invalidFormat},
        {"vocabulary with a text id",
         {{"vocab.json", R"({"a":0,"b":"1"})"}},
         Expect::invalidFormat},
        {"vocabulary with a fractional id",
         {{"vocab.json", R"({"a":0.5})"}},
         Expect::invalidFormat},
        {"no vocabulary", {{"merges.txt", "a b\n"}}, Expect::fileError},
        {"vocabulary is not JSON", {{"vocab.json", "{\"a\":"}}, Expect::parseError},
        {"config is not JSON",
         {{"vocab.json", R"({"a":0})"}, {"tokenizer_config.json", "{"}},
         Expect::parseError},
        {"merges are not UTF-8",
         {{"vocab.json", R"({"a":0})"}, {"merges.txt", "a \xFF\n"}},
         Expect::invalidFormat},
    };
    for (const auto& c : cases) {
        TokenizerFolder folder;
        for (const auto& [name, contents] : c.files)
            folder.write(name, contents);
        Qwen3Tokenizer tokenizer;
        try {
            tokenizer.load(folder.vocab());
            ADD_FAILURE() << c.name << ": loaded";
        } catch (const TokenizerError& error) {
            EXPECT_EQ(c.expect, Expect::invalidFormat) << c.name;
            EXPECT_EQ(error.kind(), TokenizerError::Kind::invalidFormat);
            EXPECT_EQ(std::string(error.what()), "Invalid tokenizer format: " + error.detail());
            const auto cause = QwenFailureClassification::cause(error);
            ASSERT_TRUE(cause.has_value());
            EXPECT_EQ(cause->reason(), DiagnosticCause::Reason::modelTokenizerInvalid);
        } catch (const fs::filesystem_error&) {
            EXPECT_EQ(c.expect, Expect::fileError) << c.name;
        } catch (const std::exception& error) {
            EXPECT_EQ(c.expect, Expect::parseError) << c.name << ": " << error.what();
        }
    }
    TokenizerFolder folder;
    folder.write("vocab.json", "[]");
    try {
        Qwen3Tokenizer().load(folder.vocab());
    } catch (const TokenizerError& error) {
        EXPECT_STREQ(error.what(), "Invalid tokenizer format: Expected {token: id} dictionary");
    }
}

TEST_F(Qwen3TokenizerTest, DebugMappingsListTheProbes) {
    std::ostringstream out;
    tokenizer.debugTokenMappings(out);
    const std::string text = out.str();
    EXPECT_TRUE(text.starts_with("Token ID mappings:\n  '<|im_start|>' -> NOT FOUND\n"));
    EXPECT_NE(text.find("  '<|im_end|>' -> 151645\n"), std::string::npos);
    EXPECT_NE(text.find("  '" + lineFeed + "' -> 7\n"), std::string::npos);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'),
              21); // the line-feed probe prints its own line break
}

} // namespace
} // namespace vell
