// The sharing switch and the reporting gate kept in step: what the gate receives at launch and
// on each change, and the switch taken back when the gate cannot turn reporting on.

#include "VellMac/Launch/CrashDiagnosticsConsentBinding.hpp"
#include "VellMac/Settings/AppSettings.hpp"
#include "VellMac/Settings/InMemorySettingsStore.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace vell {
namespace {

using State = CrashDiagnosticsController::State;
using Values = std::map<std::string, SettingsValue, std::less<>>;

struct Fixture {
    explicit Fixture(Values values) : store(std::move(values)), settings(store) {}
    CrashDiagnosticsConsentBinding::ApplyConsent recorder() {
        return [this](DiagnosticsConsent consent) {
            received.push_back(consent);
            return consent == DiagnosticsConsent::disabled ? State::disabled : answer;
        };
    }
    InMemorySettingsStore store;
    AppSettings settings;
    std::vector<DiagnosticsConsent> received;
    State answer = State::enabled;
};

struct LaunchCase {
    const char* name;
    Values stored;
    DiagnosticsConsent expected;
};

class ConsentAtLaunch : public ::testing::TestWithParam<LaunchCase> {};

TEST_P(ConsentAtLaunch, isAppliedDuringConstruction) {
    Fixture f(GetParam().stored);
    CrashDiagnosticsConsentBinding binding(f.settings, f.recorder());
    EXPECT_EQ(f.received, std::vector<DiagnosticsConsent>{GetParam().expected});
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ConsentAtLaunch,
    ::testing::Values(LaunchCase{"sharingOff", {}, DiagnosticsConsent::disabled},
                      LaunchCase{"sharingOnVersion2",
                                 {{"shareCrashDiagnostics", true},
                                  {"diagnosticsConsentVersion", std::int64_t{2}}},
                                 DiagnosticsConsent::crashesAndErrors},
                      LaunchCase{"sharingOnVersion1",
                                 {{"shareCrashDiagnostics", true},
                                  {"diagnosticsConsentVersion", std::int64_t{1}}},
                                 DiagnosticsConsent::crashOnly},
                      LaunchCase{"sharingOnNoVersion",
                                 {{"shareCrashDiagnostics", true}},
                                 DiagnosticsConsent::crashOnly}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CrashDiagnosticsConsentBinding, aRefusingGateTakesTheSwitchBackAndThenHearsDisabled) {
    Fixture f({});
    f.answer = State::disabled;
    CrashDiagnosticsConsentBinding binding(f.settings, f.recorder());
    f.settings.setShareCrashDiagnostics(true);
    EXPECT_FALSE(f.settings.shareCrashDiagnostics());
    EXPECT_EQ(f.received, (std::vector{DiagnosticsConsent::disabled, DiagnosticsConsent::crashOnly,
                                       DiagnosticsConsent::disabled}));
}

TEST(CrashDiagnosticsConsentBinding, anUnavailableGateLeavesTheUsersChoice) {
    Fixture f({});
    f.answer = State::unavailable;
    CrashDiagnosticsConsentBinding binding(f.settings, f.recorder());
    f.settings.setShareCrashDiagnostics(true);
    EXPECT_TRUE(f.settings.shareCrashDiagnostics());
}

TEST(CrashDiagnosticsConsentBinding, theRealGateRefusingOptInTurnsSharingOff) {
    Fixture f({});
    int prepared = 0;
    CrashDiagnosticsController controller(
        CrashDiagnosticsConfiguration{"https://key@reports.invalid/1", "vell@1.0", false},
        [] { return std::unique_ptr<CrashDiagnosticsClient>(); }, [] { return true; },
        [&] {
            ++prepared;
            return false; // an interrupted purge could not be finished
        });
    CrashDiagnosticsConsentBinding binding(f.settings, controller);
    f.settings.setShareCrashDiagnostics(true);
    EXPECT_EQ(prepared, 1);
    EXPECT_FALSE(f.settings.shareCrashDiagnostics());
    EXPECT_EQ(controller.state(), State::disabled);
}

TEST(CrashDiagnosticsConsentBinding, anEqualConsentTwiceInARowReachesTheGateOnce) {
    Fixture f({{"shareCrashDiagnostics", true}});
    CrashDiagnosticsConsentBinding binding(f.settings, f.recorder());
    f.settings.recordDiagnosticsChoice(true);
    f.settings.recordDiagnosticsChoice(true); // publishes "crashes and errors" again
    EXPECT_EQ(f.received,
              (std::vector{DiagnosticsConsent::crashOnly, DiagnosticsConsent::crashesAndErrors}));
}

TEST(CrashDiagnosticsConsentBinding, aValueTheSettingsAlreadyLeftIsNotApplied) {
    Fixture f({});
    // Another subscriber, told first, turns sharing off again while "crash only" is on its way.
    Subscription first = f.settings.subscribeDiagnosticsConsent([&](const DiagnosticsConsent& c) {
        if (c == DiagnosticsConsent::crashOnly) {
            f.settings.setShareCrashDiagnostics(false);
        }
    });
    CrashDiagnosticsConsentBinding binding(f.settings, f.recorder());
    f.settings.setShareCrashDiagnostics(true);
    EXPECT_EQ(f.received,
              (std::vector{DiagnosticsConsent::disabled, DiagnosticsConsent::disabled}));
}

TEST(CrashDiagnosticsConsentBinding, afterCancelChangesNoLongerReachTheGate) {
    Fixture f({});
    CrashDiagnosticsConsentBinding binding(f.settings, f.recorder());
    binding.cancel();
    f.settings.setShareCrashDiagnostics(true);
    EXPECT_FALSE(binding.isActive());
    EXPECT_EQ(f.received, std::vector{DiagnosticsConsent::disabled});
}

} // namespace
} // namespace vell
