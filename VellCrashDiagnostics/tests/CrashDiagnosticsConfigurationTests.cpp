#include "VellCrashDiagnostics/Control/ApplicationCrashDiagnostics.hpp"
#include "VellCrashDiagnostics/Control/CrashDiagnosticsConfiguration.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace vell {
namespace {

constexpr const char* goodEndpoint = "https://abc123@o1.ingest.example.io/4501";

BuildInfo goodInfo() {
    return BuildInfo{
        {"CFBundleIdentifier", std::string("com.korvane.vell.mac")},
        {"VellCrashDiagnosticsEnvironment", std::string("production")},
        {"CFBundleShortVersionString", std::string("2.0")},
        {"CFBundleVersion", std::string("57")},
        {"VellCrashReportEndpoint", std::string(goodEndpoint)},
    };
}

TEST(CrashDiagnosticsConfiguration, ResolvesOnlyAProductionBuildWithAnEndpoint) {
    const auto resolved = CrashDiagnosticsConfiguration::resolve(goodInfo(), false, ".example.io");
    ASSERT_TRUE(resolved);
    EXPECT_EQ(resolved->dsn, goodEndpoint);
    EXPECT_EQ(resolved->releaseName, "com.korvane.vell.mac@2.0+57");
    EXPECT_FALSE(resolved->includesErrorReports);

    struct Case {
        const char* name;
        std::function<void(BuildInfo&)> change;
    };
    const Case cases[] = {
        {"other product", [](BuildInfo& i) { i["CFBundleIdentifier"] = std::string("com.other"); }},
        {"environment case",
         [](BuildInfo& i) { i["VellCrashDiagnosticsEnvironment"] = std::string("Production"); }},
        {"missing version", [](BuildInfo& i) { i.erase("CFBundleShortVersionString"); }},
        {"empty build", [](BuildInfo& i) { i["CFBundleVersion"] = std::string(); }},
        {"numeric build", [](BuildInfo& i) { i["CFBundleVersion"] = 57.0; }},
        {"endpoint number", [](BuildInfo& i) { i["VellCrashReportEndpoint"] = 1.0; }},
        {"bad endpoint",
         [](BuildInfo& i) {
             i["VellCrashReportEndpoint"] = std::string("http://k@o.example.io/1");
         }},
    };
    for (const Case& c : cases) {
        BuildInfo info = goodInfo();
        c.change(info);
        EXPECT_FALSE(CrashDiagnosticsConfiguration::resolve(info, false, ".example.io")) << c.name;
    }
    EXPECT_FALSE(CrashDiagnosticsConfiguration::resolve(goodInfo(), true, ".example.io"));
    EXPECT_FALSE(CrashDiagnosticsConfiguration::resolve(BuildInfo{}, false, ".example.io"));
    EXPECT_FALSE(CrashDiagnosticsConfiguration::resolve(std::nullopt, false, ".example.io"));
}

TEST(CrashDiagnosticsConfiguration, EndpointMustBeExactlyKeyHostAndProject) {
    struct Case {
        const char* endpoint;
        bool valid;
    };
    const Case cases[] = {
        {"https://key@o1.ingest.example.io/42", true},
        {"https://key@O1.INGEST.EXAMPLE.IO/42", true},
        {"HTTPS://key@o1.ingest.example.io/42", false},
        {"http://key@o1.ingest.example.io/42", false},
        {"https://key@o1.ingest.example.io:443/42", false},
        {"https://key:secret@o1.ingest.example.io/42", false},
        {"https://key@o1.elsewhere.io/42", false},
        {"https://key@example.io.evil.com/42", false},
        {"https://@o1.ingest.example.io/42", false},
        {"https://o1.ingest.example.io/42", false},
        {"https://key@o1.ingest.example.io/42?x=1", false},
        {"https://key@o1.ingest.example.io/42#f", false},
        {"https://key@o1.ingest.example.io/", false},
        {"https://key@o1.ingest.example.io", false},
        {"https://key@o1.ingest.example.io/abc", false},
        {"https://key@o1.ingest.example.io/42/", false},
        {"https://key@o1.ingest.example.io/4/2", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CrashDiagnosticsConfiguration::isValidEndpoint(c.endpoint, ".example.io"),
                  c.valid)
            << c.endpoint;
    }
}

TEST(CrashDiagnosticsConfiguration, ABuildWithoutAnEndpointCannotReport) {
    // Test builds define no report endpoint: reporting cannot exist, whatever the consent.
    const BuildInfo info = CrashDiagnosticsConfiguration::buildInformation();
    EXPECT_EQ(std::get<std::string>(info.at("CFBundleIdentifier")), "com.korvane.vell.mac");
    EXPECT_FALSE(info.contains("VellCrashReportEndpoint"));
    EXPECT_EQ(CrashDiagnosticsConfiguration::current(), std::nullopt);
    auto controller = makeApplicationCrashDiagnosticsController();
    EXPECT_EQ(controller->state(), CrashDiagnosticsController::State::unavailable);
    EXPECT_EQ(controller->setConsent(DiagnosticsConsent::crashesAndErrors),
              CrashDiagnosticsController::State::unavailable);
}

} // namespace
} // namespace vell
