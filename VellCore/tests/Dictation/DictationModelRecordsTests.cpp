#include "../Records/RecordsTestSupport.hpp"
#include "VellCore/Dictation/ASRSessionConfiguration.hpp"
#include "VellCore/Dictation/DictationCleanupError.hpp"
#include "VellCore/Dictation/DictationCleanupRequest.hpp"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <stdexcept>

namespace vell {
namespace {

using K = DecodingError::Kind;

TEST(DictationModelRecordsTests, StylesHandTheirControlsToRequests) {
    using S = DictationStyling;
    using St = DictationStructure;
    using C = DictationContext;
    const struct {
        DictationStyle style;
        std::optional<DictationCleanupControls> controls;
        St structure;
        C context;
    } cases[] = {
        {DictationStyle::none, std::nullopt, St::prose, C::general},
        {DictationStyle::casual, DictationCleanupControls{S::casual, St::prose, C::general},
         St::prose, C::general},
        {DictationStyle::semiCasual, DictationCleanupControls{S::semiCasual, St::prose, C::general},
         St::prose, C::general},
        {DictationStyle::formal, DictationCleanupControls{S::formal, St::prose, C::general},
         St::prose, C::general},
        {DictationStyle::lists, DictationCleanupControls{S::semiFormal, St::lists, C::general},
         St::lists, C::general},
        {DictationStyle::email, DictationCleanupControls{S::semiFormal, St::lists, C::email},
         St::lists, C::email},
    };
    for (const auto& c : cases) {
        const auto request = DictationCleanupRequest::of("text", c.style);
        EXPECT_EQ(request.controls, c.controls) << rawValue(c.style);
        EXPECT_EQ(request.structure(), c.structure) << rawValue(c.style);
        EXPECT_EQ(request.context(), c.context) << rawValue(c.style);
    }
}

TEST(DictationModelRecordsTests, ControlsFormRequiresEveryKey) {
    const DictationCleanupControls controls{DictationStyling::semiCasual, DictationStructure::lists,
                                            DictationContext::email};
    EXPECT_EQ(encodeJSON(controls),
              R"({"context":"email","structure":"lists","styling":"semi-casual"})");
    EXPECT_EQ(testing::roundTrip(controls), controls);
    EXPECT_TRUE(testing::failsToDecode<DictationCleanupControls>(
        testing::without(testing::tree(controls), "styling"), K::keyNotFound));
}

TEST(DictationModelRecordsTests, CleanupErrorsCarryTheirReasonAndMessage) {
    using R = DictationCleanupFailureReason;
    const std::pair<R, const char*> cases[] = {
        {R::modelUnavailable, "The cleanup model could not produce a safe result."},
        {R::preparationFailed, "The cleanup model could not produce a safe result."},
        {R::emptyOutput, "The cleanup model returned no text."},
        {R::oversizedInputToken,
         "The transcript contains a token that is too large to process safely."},
    };
    for (const auto& [reason, text] : cases) {
        const auto error = DictationCleanupError::rejectedOutput(reason);
        EXPECT_STREQ(error.what(), text);
        EXPECT_EQ(error.failureReason(), reason);
        EXPECT_EQ(fromRawValue<R>(rawValue(reason)), reason);
    }
}

TEST(DictationModelRecordsTests, SessionConfigurationDefaultsAndScalePrecondition) {
    const DictionarySnapshot dictionary{"r1", {}};
    const auto fromDictionary = ASRSessionConfiguration::fromDictionary(
        dictionary, VocabularyPolicy::automatic, DictionaryStrength(80), "English");
    EXPECT_EQ(fromDictionary.dictionary(), dictionary);
    EXPECT_EQ(fromDictionary.vocabularyInput.screenContextState(), ScreenContextState::disabled);
    EXPECT_FALSE(fromDictionary.requestedVocabularyMechanism ||
                 fromDictionary.screenTermScaleOverride);
    EXPECT_EQ(fromDictionary.dictionaryStrength, DictionaryStrength(80));
    const auto withMechanism = ASRSessionConfiguration::fromDictionary(
        dictionary, VocabularyPolicy::automatic, "English", VocabularyMechanism::promptBiasing);
    EXPECT_EQ(withMechanism.dictionaryStrength, DictionaryStrength::balanced());
    EXPECT_EQ(withMechanism.requestedVocabularyMechanism, VocabularyMechanism::promptBiasing);
    EXPECT_FALSE(withMechanism.screenTermScaleOverride.has_value());

    const VocabularyInputSnapshot input(dictionary, {{"Grafana", 1}}, ScreenContextState::ready,
                                        {{"Safari", 1}});
    EXPECT_EQ(ASRSessionConfiguration(input, VocabularyPolicy::automatic).dictionaryStrength,
              DictionaryStrength::balanced());
    EXPECT_EQ(ASRSessionConfiguration(input, VocabularyPolicy::automatic)
                  .vocabularyInput.screenTerms()
                  .size(),
              1u);

    const auto withScale = [&](float scale) {
        return ASRSessionConfiguration(input, VocabularyPolicy::automatic,
                                       DictionaryStrength::balanced(), std::nullopt, std::nullopt,
                                       scale);
    };
    EXPECT_EQ(withScale(1.0f).screenTermScaleOverride, 1.0f);
    for (const float bad : {0.0f, -0.5f, 1.01f, std::numeric_limits<float>::infinity(),
                            std::numeric_limits<float>::quiet_NaN()}) {
        EXPECT_THROW(withScale(bad), std::invalid_argument) << bad;
    }
}

} // namespace
} // namespace vell
