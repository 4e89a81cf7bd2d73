#include "VellCohereRuntime/Errors/CohereTranscribeError.hpp"
#include "VellCohereRuntime/SentencePiece/SentencePieceEncoder.hpp"
#include "VellCohereRuntime/testing/TrainedTokenizer.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace vell {
namespace {

const testing::TrainedTokenizer& trained(const std::string& name, const std::string& extra) {
    static std::map<std::string, testing::TrainedTokenizer> models;
    auto found = models.find(name);
    if (found == models.end()) {
        found = models.emplace(name, testing::trainTokenizer(testing::scratchFolder(name), extra))
                    .first;
    }
    return found->second;
}

std::vector<std::int64_t> oracle(const testing::TrainedTokenizer& model, const std::string& text) {
    std::vector<int> ids;
    EXPECT_TRUE(model.processor->Encode(text, &ids).ok());
    return {ids.begin(), ids.end()};
}

TEST(CohereSentencePieceEncoder, EncodesLikeTheLibraryForEachNormalisation) {
    const std::pair<const char*, const char*> models[] = {
        {"nfkc", ""},
        {"identity", "--normalization_rule_name=identity"},
        {"suffix", "--treat_whitespace_as_suffix=true"},
        {"keep-spaces", "--remove_extra_whitespaces=false"},
        {"no-dummy", "--add_dummy_prefix=false"},
    };
    const std::string texts[] = {
        "hello world",
        "  the   quick brown fox  ",
        "kubernetes meeting notes",
        "Straße café",
        "ﬁne １２３ ÀÉÎ",
        "naïve dog 🎉 jumps",
        "x",
        "",
        "   ",
        "ab\tcd",
        "ｈｅｌｌｏ",
        "dictationdictation",
    };
    for (const auto& [name, extra] : models) {
        const auto& model = trained(name, extra);
        const CohereSentencePieceEncoder encoder(SentencePieceModel(model.serialized));
        for (const auto& text : texts) {
            EXPECT_EQ(encoder.encode(text), oracle(model, text)) << name << ": \"" << text << "\"";
        }
    }
}

TEST(CohereSentencePieceEncoder, SpellsUncoveredCharactersWithBytePieces) {
    const auto& model = trained("nfkc", "");
    const CohereSentencePieceEncoder encoder(SentencePieceModel(model.serialized));
    const auto ids = encoder.encode("🎉");
    // The word-boundary marker, then the four UTF-8 bytes of the emoji.
    ASSERT_EQ(ids.size(), 5u);
    EXPECT_EQ(encoder.vocabulary().at(ids[1]), "<0xF0>");
    EXPECT_EQ(encoder.vocabulary().at(ids[4]), "<0x89>");
}

TEST(CohereSentencePieceEncoder, RefusesTextHoldingASpecialPiece) {
    const auto& model = trained("nfkc", "");
    const CohereSentencePieceEncoder encoder(SentencePieceModel(model.serialized));
    EXPECT_THROW(encoder.encode("hello <|endoftext|> world"), CohereTranscribeError);
}

TEST(CohereSentencePieceEncoder, MergesTheLeftPairOnEqualScores) {
    // Pieces: the marker-free "a", "b" and "ab" with one score, byte pieces for the rest.
    SentencePieceModel model(testing::trainTokenizer(testing::scratchFolder("ties"),
                                                     "--normalization_rule_name=identity")
                                 .serialized);
    model.normalizerSpec->addDummyPrefix = false;
    model.pieces.clear();
    for (const char* text : {"a", "b", "ab", "ba"}) {
        model.pieces.push_back({text, SentencePieceModel::normalType, -1.0f});
    }
    for (int byte = 0; byte < 256; ++byte) {
        char name[8];
        std::snprintf(name, sizeof name, "<0x%02X>", byte);
        model.pieces.push_back({name, SentencePieceModel::byteType, 0.0f});
    }
    const CohereSentencePieceEncoder encoder(model);
    EXPECT_EQ(encoder.encode("aba"), (std::vector<std::int64_t>{2, 0})); // "ab" + "a"
}

TEST(CohereSentencePieceEncoder, RefusesModelsItCannotEncodeFor) {
    const auto& base = trained("nfkc", "");
    using Edit = std::function<void(SentencePieceModel&)>;
    const std::pair<const char*, Edit> rows[] = {
        {"unigram", [](SentencePieceModel& m) { m.trainerSpec->modelType = 1; }},
        {"no byte fallback", [](SentencePieceModel& m) { m.trainerSpec->byteFallback = false; }},
        {"no trainer block", [](SentencePieceModel& m) { m.trainerSpec.reset(); }},
        {"no normaliser block", [](SentencePieceModel& m) { m.normalizerSpec.reset(); }},
        {"unused piece", [](SentencePieceModel& m) { m.pieces.back().type = 5; }},
        {"255 byte pieces",
         [](SentencePieceModel& m) {
             for (auto& p : m.pieces) {
                 if (p.text == "<0x41>") {
                     p.type = SentencePieceModel::controlType;
                 }
             }
         }},
        {"two pieces for one byte",
         [](SentencePieceModel& m) {
             for (auto& p : m.pieces) {
                 if (p.text == "<0x41>") {
                     p.text = "<0x42>";
                 }
             }
         }},
        {"malformed byte piece",
         [](SentencePieceModel& m) {
             for (auto& p : m.pieces) {
                 if (p.text == "<0x41>") {
                     p.text = "<0xZ1>";
                 }
             }
         }},
        {"duplicate normal piece",
         [](SentencePieceModel& m) {
             m.pieces.push_back({"hello", SentencePieceModel::normalType, 0});
             m.pieces.push_back({"hello", SentencePieceModel::normalType, 0});
         }},
        {"empty map with another name",
         [](SentencePieceModel& m) {
             m.normalizerSpec->precompiledCharsmap.clear();
             m.normalizerSpec->name = "nfkc";
         }},
        {"map of four bytes",
         [](SentencePieceModel& m) {
             m.normalizerSpec->precompiledCharsmap = {4, 0, 0, 0};
         }},
        {"trie size not a multiple of 4",
         [](SentencePieceModel& m) {
             m.normalizerSpec->precompiledCharsmap = {3, 0, 0, 0, 1, 2, 3, 0};
         }},
        {"replacements without a closing NUL",
         [](SentencePieceModel& m) {
             m.normalizerSpec->precompiledCharsmap = {4, 0, 0, 0, 1, 2, 3, 4, 'a'};
         }},
    };
    for (const auto& [name, edit] : rows) {
        SentencePieceModel model(base.serialized);
        edit(model);
        EXPECT_THROW(CohereSentencePieceEncoder{model}, CohereTranscribeError) << name;
    }
    for (const char* name : {"", "identity"}) {
        SentencePieceModel model(base.serialized);
        model.normalizerSpec->precompiledCharsmap.clear();
        model.normalizerSpec->name = name;
        EXPECT_NO_THROW(CohereSentencePieceEncoder{model}) << name;
    }
}

TEST(SentencePieceNormalizer, EscapesSpacesAndPlacesTheDummySpace) {
    SentencePieceModel::NormalizerSpec spec;
    EXPECT_EQ(SentencePieceNormalizer(spec, false).normalize("hello  world "),
              "\xE2\x96\x81hello\xE2\x96\x81world");
    EXPECT_EQ(SentencePieceNormalizer(spec, true).normalize("hello world"),
              "hello\xE2\x96\x81world\xE2\x96\x81");
    EXPECT_EQ(SentencePieceNormalizer(spec, false).normalize("   "), "");
}

} // namespace
} // namespace vell
