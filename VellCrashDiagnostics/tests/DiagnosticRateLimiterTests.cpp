#include "VellCrashDiagnostics/Control/DiagnosticRateLimiter.hpp"

#include <gtest/gtest.h>

namespace vell {
namespace {

using F = DiagnosticFailure;
using Reason = DiagnosticCause::Reason;
using Domain = DiagnosticCause::Domain;

F failure(std::int64_t code) {
    return F(F::Feature::dictation, F::Stage::recognize,
             DiagnosticCause(Reason::asrFailure, Domain::posix, code), std::nullopt,
             F::Outcome::failed, F::Track::none);
}

TEST(DiagnosticRateLimiter, SameFailureOnceInTenMinutes) {
    struct Case {
        double second;
        bool admitted;
    };
    const Case cases[] = {{599, false}, {600, true}};
    for (const Case& c : cases) {
        DiagnosticRateLimiter limiter;
        ASSERT_TRUE(limiter.admit(failure(1), 0));
        EXPECT_EQ(limiter.admit(failure(1), c.second), c.admitted) << c.second;
        // A failure differing only in its code is another failure.
        EXPECT_TRUE(limiter.admit(failure(2), c.second)) << c.second;
    }
}

TEST(DiagnosticRateLimiter, TenPerRollingHourAndRefusalsDoNotCount) {
    DiagnosticRateLimiter limiter;
    for (int i = 0; i < 10; ++i) {
        ASSERT_TRUE(limiter.admit(failure(i), i * 10.0));
    }
    EXPECT_FALSE(limiter.admit(failure(100), 200));
    EXPECT_FALSE(limiter.admit(failure(101), 3599));
    EXPECT_EQ(limiter.history.size(), 10u);
    // The oldest entry (time 0) is an hour old: one slot frees.
    EXPECT_TRUE(limiter.admit(failure(102), 3600));
    EXPECT_FALSE(limiter.admit(failure(103), 3605));
    EXPECT_TRUE(limiter.admit(failure(104), 3610));
}

} // namespace
} // namespace vell
