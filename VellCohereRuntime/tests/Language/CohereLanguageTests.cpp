#include "VellCohereRuntime/Errors/CohereTranscribeError.hpp"
#include "VellCohereRuntime/Language/CohereLanguage.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace vell {
namespace {

TEST(CohereLanguage, HintsResolveByNameOrLeadingCode) {
    const std::pair<std::string, std::optional<CohereLanguage>> rows[] = {
        {"English", CohereLanguage::english},
        {"ENGLISH", CohereLanguage::english},
        {"  English\n", CohereLanguage::english},
        {"en", CohereLanguage::english},
        {"EN", CohereLanguage::english},
        {"en-US", CohereLanguage::english},
        {"en-GB", CohereLanguage::english},
        {"-en", CohereLanguage::english},
        {"zh-Hans", CohereLanguage::chinese},
        {"pt-BR", CohereLanguage::portuguese},
        {"Japanese", CohereLanguage::japanese},
        {"pt_BR", std::nullopt},
        {"eng", std::nullopt},
        {"Mandarin", std::nullopt},
        {"", std::nullopt},
        {"   ", std::nullopt},
    };
    for (const auto& [hint, expected] : rows) {
        EXPECT_EQ(cohere_language::fromHint(hint), expected) << hint;
    }
}

TEST(CohereLanguage, RawValuesAreExactCodesInDeclarationOrder) {
    EXPECT_EQ(cohere_language::fromRawValue("EN"), std::nullopt);
    EXPECT_EQ(cohere_language::fromRawValue("el"), CohereLanguage::greek);
    std::string codes;
    for (auto language : cohere_language::allCases) {
        codes += std::string(cohere_language::rawValue(language)) + " ";
    }
    EXPECT_EQ(codes, "ar zh nl en fr de el it ja ko pl pt es vi ");
    EXPECT_EQ(cohere_language::displayName(CohereLanguage::vietnamese), "Vietnamese");
}

TEST(CohereTranscribeError, DescriptionsAndEqualityFollowCaseAndPayload) {
    EXPECT_STREQ(CohereTranscribeError::missingFile("model.safetensors").what(),
                 "The installed Cohere model is missing model.safetensors.");
    EXPECT_FALSE(CohereTranscribeError::incompatibleCheckpoint("a") ==
                 CohereTranscribeError::incompatibleCheckpoint("b"));
    EXPECT_EQ(CohereTranscribeError::invalidAudio(), CohereTranscribeError::invalidAudio());
}

} // namespace
} // namespace vell
