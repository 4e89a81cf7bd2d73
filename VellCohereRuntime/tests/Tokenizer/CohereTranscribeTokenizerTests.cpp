#include "VellCohereRuntime/Errors/CohereTranscribeError.hpp"
#include "VellCohereRuntime/Tokenizer/CohereTranscribeTokenizer.hpp"
#include "VellCohereRuntime/testing/TrainedTokenizer.hpp"

#include <gtest/gtest.h>

#include <fstream>

namespace vell {
namespace {

using Piece = SentencePieceModel::Piece;
constexpr auto normal = SentencePieceModel::normalType;
constexpr auto byte = SentencePieceModel::byteType;

// Ids: 0 eos (control), 1 "▁Hello", 2 "▁world", 3 <0xE2>, 4 <0x82>, 5 <0xAC>, 6 unknown,
// 7 control, 8 user-defined "@", 9 malformed byte piece.
CohereTranscribeTokenizer sample() {
    std::vector<Piece> pieces = {
        {"<|endoftext|>", 3, 0},
        {"\xE2\x96\x81Hello", normal, 0},
        {"\xE2\x96\x81world", normal, 0},
        {"<0xE2>", byte, 0},
        {"<0x82>", byte, 0},
        {"<0xac>", byte, 0},
        {"<unk>", 2, 0},
        {"<ctl>", 3, 0},
        {"@", 4, 0},
        {"<0xG1>", byte, 0},
    };
    return {pieces, {{"<|endoftext|>", 0}}};
}

TEST(CohereTranscribeTokenizer, DecodesPiecesBytesAndSkipsSpecials) {
    const auto tokenizer = sample();
    const std::pair<std::vector<std::int64_t>, std::string> rows[] = {
        {{}, ""},         {{0, 0}, ""},          {{1, 2, 0}, "Hello world"},
        {{3, 4, 5}, "€"}, {{3}, "\xEF\xBF\xBD"}, {{1, 6, 7, 8, 2}, "Hello@ world"},
    };
    for (const auto& [ids, text] : rows) {
        EXPECT_EQ(tokenizer.decode(ids), text);
    }
    for (const std::vector<std::int64_t> bad :
         {std::vector<std::int64_t>{-1}, std::vector<std::int64_t>{10},
          std::vector<std::int64_t>{1, 9}}) {
        EXPECT_THROW(tokenizer.decode(bad), CohereTranscribeError);
    }
}

TEST(CohereTranscribeTokenizer, ValidatesTheSpecialTokens) {
    const std::vector<Piece> pieces(3, Piece{"x", normal, 0});
    const std::map<std::string, std::int64_t> rows[] = {
        {},
        {{"<|pnc|>", 1}},
        {{"<|endoftext|>", 3}},
        {{"<|endoftext|>", 1}, {"<|pnc|>", -1}},
    };
    for (const auto& tokens : rows) {
        EXPECT_THROW(CohereTranscribeTokenizer(pieces, tokens), CohereTranscribeError);
    }
}

TEST(CohereTranscribeTokenizer, ReadsTheFolderAndBuildsThePrompt) {
    const auto trained = testing::trainTokenizer(testing::scratchFolder("tokenizer"));
    // A key that is not a decimal id is ignored.
    std::string json;
    {
        std::ifstream in(trained.directory / "tokenizer_config.json");
        json.assign(std::istreambuf_iterator<char>(in), {});
    }
    json.replace(json.find("{\"added_tokens_decoder\": {") + 26, 0,
                 "\"12a\": {\"content\": \"<|stray|>\"},");
    std::ofstream(trained.directory / "tokenizer_config.json") << json;

    const CohereTranscribeTokenizer tokenizer(trained.directory);
    EXPECT_FALSE(tokenizer.specialTokens().contains("<|stray|>"));
    EXPECT_EQ(tokenizer.eosTokenID(), trained.specialIDs.at("<|endoftext|>"));
    const auto prompt = tokenizer.prompt(CohereLanguage::english);
    const auto& ids = trained.specialIDs;
    EXPECT_EQ(prompt, (std::vector<std::int64_t>{
                          ids.at("<|startofcontext|>"), ids.at("<|startoftranscript|>"),
                          ids.at("<|emo:undefined|>"), ids.at("<|en|>"), ids.at("<|en|>"),
                          ids.at("<|pnc|>"), ids.at("<|noitn|>"), ids.at("<|notimestamp|>"),
                          ids.at("<|nodiarize|>")}));
    // Round trip through the oracle's ids.
    std::vector<int> encoded;
    ASSERT_TRUE(trained.processor->Encode("hello kubernetes world", &encoded).ok());
    EXPECT_EQ(tokenizer.decode({encoded.begin(), encoded.end()}), "hello kubernetes world");

    auto withoutGerman = tokenizer.specialTokens();
    withoutGerman.erase("<|de|>");
    const CohereTranscribeTokenizer partial(tokenizer.pieces(), withoutGerman);
    EXPECT_THROW(partial.prompt(CohereLanguage::german), CohereTranscribeError);
    EXPECT_NO_THROW(partial.prompt(CohereLanguage::french));
}

TEST(CohereTranscribeTokenizer, TokenKeysAreSignedDecimalIntegers) {
    const std::pair<const char*, std::optional<std::int64_t>> rows[] = {
        {"12", 12},
        {"+7", 7},
        {"-3", -3},
        {"12a", std::nullopt},
        {"", std::nullopt},
        {" 1", std::nullopt},
        {"+", std::nullopt},
        {"-", std::nullopt},
        {"+-1", std::nullopt},
        {"99999999999999999999", std::nullopt},
    };
    for (const auto& [key, expected] : rows) {
        EXPECT_EQ(CohereTranscribeTokenizer::parseTokenKey(key), expected) << key;
    }
}

} // namespace
} // namespace vell
