#include "VellCore/JSON/JSON.hpp"
#include "VellCore/Recognition/LiveRecognitionProfile.hpp"

#include <cmath>
#include <gtest/gtest.h>

namespace vell {
namespace {

const SpeechChunkingConfiguration standardChunking{.minimumContentDuration = 4,
                                                   .pauseConfirmationDuration = 0.75,
                                                   .longPauseDuration = 1.5,
                                                   .boundarySearchDuration = 3,
                                                   .speechPadding = 0.1};

LiveRecognitionProfile profile(double maximum, double limit,
                               SpeechChunkingConfiguration chunking = standardChunking) {
    return {.enabledForDictation = true,
            .enabledForMeetings = false,
            .maximumRequestDuration = maximum,
            .runtimeRequestLimit = limit,
            .chunking = chunking};
}

SpeechChunkingConfiguration chunking(double m, double p, double l, double b, double s) {
    return {m, p, l, b, s};
}

TEST(SpeechChunkingConfiguration, ValidityRule) {
    const struct {
        const char* name;
        SpeechChunkingConfiguration chunking;
        bool valid;
    } cases[] = {
        {"standard", standardChunking, true},
        {"zero minimum content", chunking(0, 0.75, 1.5, 3, 0.1), true},
        {"negative zero padding", chunking(4, 0.75, 1.5, 3, -0.0), true},
        {"zero pause confirmation", chunking(4, 0, 1.5, 3, 0), false},
        {"confirmation above long pause", chunking(4, 2, 1.5, 3, 0.1), false},
        {"confirmation above 14 s", chunking(4, 14.5, 20, 3, 0.1), false},
        {"confirmation below twice the padding", chunking(4, 0.19, 1.5, 3, 0.1), false},
        {"padding above 0.15 s", chunking(4, 0.75, 1.5, 3, 0.16), false},
        {"NaN boundary search", chunking(4, 0.75, 1.5, std::nan(""), 0.1), false},
        {"infinite minimum", chunking(INFINITY, 0.75, 1.5, 3, 0.1), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.chunking.isValid(), c.valid) << c.name;
    }
}

TEST(SpeechChunkingConfiguration, ShouldClose) {
    const struct {
        double content, silence;
        bool closes;
    } cases[] = {{4, 0.75, true}, {3.9, 0.75, false},       {3.9, 1.5, true},        {0, 2, false},
                 {4, 0.7, false}, {std::nan(""), 2, false}, {4, std::nan(""), false}};
    for (const auto& c : cases) {
        EXPECT_EQ(standardChunking.shouldClose(c.content, c.silence), c.closes)
            << c.content << " s of speech, " << c.silence << " s of silence";
    }
}

TEST(LiveRecognitionProfile, ValidityRule) {
    const struct {
        const char* name;
        LiveRecognitionProfile profile;
        bool valid;
    } cases[] = {
        {"built-in shape", profile(14, 35), true},
        {"equal limits", profile(14, 14), true},
        {"maximum above limit", profile(15, 14), false},
        {"limit above 60 s", profile(14, 61), false},
        {"maximum below 1 s", profile(0.5, 14), false},
        {"maximum not above content and padding", profile(4.2, 14), false},
        {"boundary search not below maximum", profile(5, 14, chunking(1, 0.75, 1.5, 5, 0.1)),
         false},
        {"invalid chunking", profile(14, 14, chunking(4, 0, 1.5, 3, 0.1)), false},
        {"NaN limit", profile(14, std::nan("")), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.profile.isValid(), c.valid) << c.name;
    }
}

TEST(LiveRecognitionProfile, JSONRequiresEveryKey) {
    const auto value = profile(14, 35);
    const std::string text = encodeJSON(value);
    EXPECT_EQ(text, R"({"chunking":{"boundarySearchDuration":3,"longPauseDuration":1.5,)"
                    R"("minimumContentDuration":4,"pauseConfirmationDuration":0.75,)"
                    R"("speechPadding":0.1},"enabledForDictation":true,"enabledForMeetings":false,)"
                    R"("maximumRequestDuration":14,"runtimeRequestLimit":35})");
    EXPECT_EQ(decodeJSON<LiveRecognitionProfile>(text), value);
    EXPECT_THROW(decodeJSON<LiveRecognitionProfile>(
                     R"({"chunking":{"boundarySearchDuration":3,"longPauseDuration":1.5,)"
                     R"("minimumContentDuration":4,"pauseConfirmationDuration":0.75},)"
                     R"("enabledForDictation":true,"enabledForMeetings":false,)"
                     R"("maximumRequestDuration":14,"runtimeRequestLimit":35})"),
                 DecodingError);
    EXPECT_THROW(
        decodeJSON<LiveRecognitionProfile>(
            R"({"chunking":{"boundarySearchDuration":3,"longPauseDuration":1.5,)"
            R"("minimumContentDuration":4,"pauseConfirmationDuration":0.75,)"
            R"("speechPadding":0.1},"enabledForDictation":"yes","enabledForMeetings":false,)"
            R"("maximumRequestDuration":14,"runtimeRequestLimit":35})"),
        DecodingError);
}

} // namespace
} // namespace vell
