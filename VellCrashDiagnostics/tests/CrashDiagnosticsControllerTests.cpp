#include "VellCrashDiagnostics/Control/CrashDiagnosticsController.hpp"

#include "VellCore/Concurrency/ManualClock.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vell {
namespace {

using State = CrashDiagnosticsController::State;
using F = DiagnosticFailure;
using Reason = DiagnosticCause::Reason;
using Domain = DiagnosticCause::Domain;

// Records every call the controller makes, in one log shared by all clients it creates.
struct Fixture {
    std::vector<std::string> log;
    bool clientDiscardSucceeds = true;
    std::vector<bool> discardResults; // consumed front first; true when empty
    bool prepareSucceeds = true;
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();

    struct Client : CrashDiagnosticsClient {
        Fixture* fixture;
        explicit Client(Fixture* f) : fixture(f) {}
        void start(const CrashDiagnosticsConfiguration& c) override {
            fixture->log.push_back(c.includesErrorReports ? "start errors" : "start crashes");
        }
        void report(const DiagnosticFailure& failure) override {
            fixture->log.push_back("report " + failure.title());
        }
        bool disableAndDiscardPendingReports() override {
            fixture->log.push_back("client discard");
            return fixture->clientDiscardSucceeds;
        }
        void shutdown() override { fixture->log.push_back("client shutdown"); }
    };

    CrashDiagnosticsController make(bool configured = true) {
        std::optional<CrashDiagnosticsConfiguration> configuration;
        if (configured) {
            configuration = CrashDiagnosticsConfiguration{"https://k@h.example.io/1", "r", false};
        }
        return CrashDiagnosticsController(
            configuration, [this] { return std::make_unique<Client>(this); },
            [this] {
                log.push_back("discard");
                if (discardResults.empty()) {
                    return true;
                }
                const bool result = discardResults.front();
                discardResults.erase(discardResults.begin());
                return result;
            },
            [this] {
                log.push_back("prepare");
                return prepareSucceeds;
            },
            clock);
    }
};

F failure(Reason reason, std::optional<std::int64_t> code = std::nullopt,
          Domain domain = Domain::posix) {
    return F(F::Feature::notes, F::Stage::save, DiagnosticCause(reason, domain, code), std::nullopt,
             F::Outcome::textInMemory, F::Track::none);
}

using Log = std::vector<std::string>;

TEST(CrashDiagnosticsController, ConsentStartsStopsAndRestartsTheClient) {
    Fixture f;
    auto controller = f.make();
    EXPECT_EQ(controller.setConsent(DiagnosticsConsent::crashOnly), State::enabled);
    EXPECT_EQ(controller.setConsent(DiagnosticsConsent::crashOnly), State::enabled);
    EXPECT_EQ(controller.setConsent(DiagnosticsConsent::crashesAndErrors), State::enabled);
    EXPECT_EQ(controller.setConsent(DiagnosticsConsent::disabled), State::disabled);
    EXPECT_EQ(controller.setConsent(DiagnosticsConsent::disabled), State::disabled);
    EXPECT_EQ(f.log, (Log{"prepare", "start crashes", "client discard", "prepare", "start errors",
                          "client discard"}));
}

TEST(CrashDiagnosticsController, WithoutConfigurationStaysUnavailable) {
    Fixture f;
    auto controller = f.make(false);
    EXPECT_EQ(controller.state(), State::unavailable);
    EXPECT_EQ(controller.setConsent(DiagnosticsConsent::crashesAndErrors), State::unavailable);
    EXPECT_EQ(controller.setConsent(DiagnosticsConsent::disabled), State::unavailable);
    // Withdrawing consent still removes reports left from an earlier run.
    EXPECT_EQ(f.log, (Log{"discard"}));
}

TEST(CrashDiagnosticsController, FailedPurgeIsRetriedBeforeTheNextOptIn) {
    Fixture f;
    f.discardResults = {false, false, true};
    auto controller = f.make();
    controller.setConsent(DiagnosticsConsent::disabled);
    EXPECT_TRUE(controller.requiresCachePurgeConfirmation());
    EXPECT_EQ(controller.setConsent(DiagnosticsConsent::crashOnly), State::disabled);
    controller.setConsent(DiagnosticsConsent::disabled);
    EXPECT_EQ(controller.setConsent(DiagnosticsConsent::crashOnly), State::enabled);
    EXPECT_EQ(f.log, (Log{"discard", "discard", "discard", "prepare", "start crashes"}));
}

TEST(CrashDiagnosticsController, FailedPreparationKeepsReportingOff) {
    Fixture f;
    f.prepareSucceeds = false;
    auto controller = f.make();
    EXPECT_EQ(controller.setConsent(DiagnosticsConsent::crashesAndErrors), State::disabled);
    EXPECT_TRUE(controller.requiresCachePurgeConfirmation());
    EXPECT_EQ(f.log, (Log{"prepare"}));
}

TEST(CrashDiagnosticsController, ReportsOnlyAdmittedReportableErrors) {
    Fixture f;
    auto crashOnly = f.make();
    crashOnly.setConsent(DiagnosticsConsent::crashOnly);
    crashOnly.report(failure(Reason::storageFull, 28));
    EXPECT_EQ(f.log, (Log{"prepare", "start crashes"}));

    Fixture g;
    auto controller = g.make();
    controller.report(failure(Reason::storageFull, 28)); // not yet enabled
    controller.setConsent(DiagnosticsConsent::crashesAndErrors);
    // Unreportable failures are dropped before the limiter and use none of its allowance.
    for (int i = 0; i < 20; ++i) {
        controller.report(failure(Reason::expectedOutcome, i));
        controller.report(failure(Reason::transport, 42, Domain::url));
    }
    for (int i = 0; i < 11; ++i) {
        controller.report(failure(Reason::storageFull, i));
    }
    EXPECT_EQ(g.log.size(), 2u + 10u);
    g.clock->advance(600);
    controller.report(failure(Reason::storageFull, 0));
    EXPECT_EQ(g.log.size(), 12u);
    g.clock->advance(3000);
    controller.report(failure(Reason::storageFull, 0));
    EXPECT_EQ(g.log.size(), 13u);
    EXPECT_EQ(g.log.back(), "report notes: save / storageFull");

    controller.shutdown();
    EXPECT_EQ(controller.state(), State::disabled);
    EXPECT_EQ(g.log.back(), "client shutdown");
    controller.report(failure(Reason::storageFull, 99));
    EXPECT_EQ(g.log.back(), "client shutdown");
}

} // namespace
} // namespace vell
