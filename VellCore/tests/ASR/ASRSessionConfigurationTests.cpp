#include "VellCore/ASR/ASRSessionConfiguration.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace vell {
namespace {

const DictionarySnapshot& dictionary() {
    static const DictionarySnapshot snapshot{
        "r7", {DictionaryTerm{UUID::random(), "Vell", Date(1), Date(1)}}};
    return snapshot;
}

TEST(ASRSessionConfiguration, FromADictionaryHasOnlySavedTerms) {
    const ASRSessionConfiguration configuration(dictionary(), VocabularyPolicy::automatic,
                                                DictionaryStrength(70), "English");
    EXPECT_EQ(configuration.dictionary(), dictionary());
    EXPECT_TRUE(configuration.vocabularyInput().screenTerms().empty());
    EXPECT_TRUE(configuration.vocabularyInput().applicationTerms().empty());
    EXPECT_EQ(configuration.vocabularyInput().screenContextState(), ScreenContextState::disabled);
    EXPECT_EQ(configuration.requestedVocabularyMechanism(), std::nullopt);
    EXPECT_EQ(configuration.screenTermScaleOverride(), std::nullopt);
    EXPECT_EQ(configuration.dictionaryStrength(), DictionaryStrength(70));
    EXPECT_EQ(configuration.language(), std::optional<std::string>("English"));
}

TEST(ASRSessionConfiguration, KeepsSessionTermsAndChecksTheScreenOverride) {
    const VocabularyInputSnapshot input(dictionary(), {EphemeralVocabularyTerm{"Kubernetes", 0}},
                                        ScreenContextState::ready,
                                        {EphemeralVocabularyTerm{"Figma", 0}});
    const ASRSessionConfiguration plain(input, VocabularyPolicy::automatic, DictionaryStrength{},
                                        std::nullopt);
    EXPECT_EQ(plain.vocabularyInput().screenTerms().size(), 1u);
    EXPECT_EQ(plain.vocabularyInput().applicationTerms().size(), 1u);
    EXPECT_EQ(plain.dictionaryStrength().value(), 50);

    const ASRSessionConfiguration steered(input, VocabularyPolicy::automatic, DictionaryStrength{},
                                          std::nullopt, VocabularyMechanism::promptBiasing, 1.0f);
    EXPECT_EQ(steered.screenTermScaleOverride(), 1.0f);
    EXPECT_EQ(steered.requestedVocabularyMechanism(), VocabularyMechanism::promptBiasing);

    for (float bad : {0.0f, -0.5f, 1.01f, std::numeric_limits<float>::infinity(),
                      std::numeric_limits<float>::quiet_NaN()}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(ASRSessionConfiguration(input, VocabularyPolicy::automatic,
                                             DictionaryStrength{}, std::nullopt, std::nullopt, bad),
                     std::invalid_argument);
    }
}

} // namespace
} // namespace vell
