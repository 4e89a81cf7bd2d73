#include "VellCore/Records/AudioMeterState.hpp"

#include <gtest/gtest.h>
#include <vector>

namespace vell {
namespace {

TEST(AudioMeterStateTests, UpdatesReachSubscribersUntilTheyLeave) {
    AudioMeterState meter(0.1f);
    EXPECT_EQ(meter.level(), 0.1f);
    std::vector<float> seen;
    {
        const Subscription subscription =
            meter.subscribe([&](const float& l) { seen.push_back(l); });
        meter.update(0.4f);
        meter.update(0.4f);
        EXPECT_EQ(meter.level(), 0.4f);
    }
    meter.update(0.0f);
    EXPECT_EQ(seen, (std::vector<float>{0.4f, 0.4f}));
    EXPECT_EQ(meter.level(), 0.0f);
}

} // namespace
} // namespace vell
