#include "VellCore/DictationCleanup/DictationCleanupRequest.hpp"

#include "VellCore/JSON/JSON.hpp"
#include "VellCore/tests/Records/RecordsTestSupport.hpp"

#include <gtest/gtest.h>

namespace vell {
namespace {

TEST(DictationCleanupRequest, ControlsFollowTheStyle) {
    using S = DictationStyling;
    using St = DictationStructure;
    using C = DictationContext;
    struct Case {
        DictationStyle style;
        std::optional<DictationCleanupControls> controls;
        St structure;
        C context;
    };
    const Case cases[] = {
        {DictationStyle::none, std::nullopt, St::prose, C::general},
        {DictationStyle::casual, DictationCleanupControls{S::casual, St::prose, C::general}, St::prose, C::general},
        {DictationStyle::semiCasual, DictationCleanupControls{S::semiCasual, St::prose, C::general}, St::prose, C::general},
        {DictationStyle::semiFormal, DictationCleanupControls{S::semiFormal, St::prose, C::general}, St::prose, C::general},
        {DictationStyle::formal, DictationCleanupControls{S::formal, St::prose, C::general}, St::prose, C::general},
        {DictationStyle::lists, DictationCleanupControls{S::semiFormal, St::lists, C::general}, St::lists, C::general},
        {DictationStyle::email, DictationCleanupControls{S::semiFormal, St::lists, C::email}, St::lists, C::email},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(rawValue(c.style));
        const auto request = DictationCleanupRequest::make("hello", c.style);
        EXPECT_EQ(request.transcript, "hello");
        EXPECT_EQ(request.controls, c.controls);
        EXPECT_EQ(request.structure(), c.structure);
        EXPECT_EQ(request.context(), c.context);
    }
}

TEST(DictationCleanupControls, JSONFormAndFailures) {
    const DictationCleanupControls controls{DictationStyling::semiCasual, DictationStructure::lists,
                                           DictationContext::email};
    EXPECT_EQ(encodeJSON(controls),
              R"({"context":"email","structure":"lists","styling":"semi-casual"})");
    EXPECT_EQ(testing::roundTrip(controls), controls);
    const auto tree = testing::tree(controls);
    for (const char* key : {"styling", "structure", "context"}) {
        SCOPED_TRACE(key);
        EXPECT_TRUE(testing::failsToDecode<DictationCleanupControls>(
            testing::without(tree, key), DecodingError::Kind::keyNotFound));
    }
    EXPECT_TRUE(testing::failsToDecode<DictationCleanupControls>(
        testing::with(tree, "styling", "semiCasual"), DecodingError::Kind::dataCorrupted));
}

} // namespace
} // namespace vell
