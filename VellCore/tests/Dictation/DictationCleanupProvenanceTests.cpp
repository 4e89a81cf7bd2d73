#include "../Records/RecordsTestSupport.hpp"
#include "VellCore/Dictation/DictationCleanupProvenance.hpp"

#include <gtest/gtest.h>

namespace vell {
namespace {

using testing::failsToDecode;
using testing::tree;
using K = DecodingError::Kind;

const DictationCleanupProvenance sample{DictationStyle::semiFormal,
                                        DictationStructure::lists,
                                        DictationContext::email,
                                        "qwen3-1.7b",
                                        "r2",
                                        "VellCleanup@4",
                                        DictationCleanupOutcome::outputRejected,
                                        0};

TEST(DictationCleanupProvenanceTests, WritesEveryKeyAndReadsItBack) {
    EXPECT_EQ(encodeJSON(sample),
              R"({"adapterVersion":"VellCleanup@4","context":"email","modelID":"qwen3-1.7b",)"
              R"("modelRevision":"r2","outcome":"outputRejected","processingDuration":0,)"
              R"("structure":"lists","style":"semi-formal"})");
    EXPECT_EQ(testing::roundTrip(sample), sample);
    EXPECT_TRUE(usedOriginalTranscript(sample.outcome));
    EXPECT_FALSE(usedOriginalTranscript(DictationCleanupOutcome::applied));
    for (const auto style : allDictationStyles) {
        EXPECT_EQ(fromRawValue<DictationStyle>(rawValue(style)), style);
    }
    EXPECT_EQ(fromRawValue<DictationStyle>("semiFormal"), std::nullopt);
}

TEST(DictationCleanupProvenanceTests, EveryKeyIsRequiredAndEveryEnumerationClosed) {
    for (const char* key : {"style", "structure", "context", "modelID", "modelRevision",
                            "adapterVersion", "outcome", "processingDuration"}) {
        EXPECT_TRUE(failsToDecode<DictationCleanupProvenance>(testing::without(tree(sample), key),
                                                              K::keyNotFound))
            << key;
    }
    const std::pair<const char*, const char*> unknown[] = {
        {"style", "semiFormal"}, {"structure", "bullets"}, {"context", "chat"}, {"outcome", "ok"}};
    for (const auto& [key, value] : unknown) {
        EXPECT_TRUE(failsToDecode<DictationCleanupProvenance>(
            testing::with(tree(sample), key, value), K::dataCorrupted))
            << key;
    }
}

} // namespace
} // namespace vell
