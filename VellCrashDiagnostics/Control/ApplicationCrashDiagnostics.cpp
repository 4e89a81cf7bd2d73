#include "VellCrashDiagnostics/Control/ApplicationCrashDiagnostics.hpp"

#include "VellCrashDiagnostics/Reporting/CrashReportingClient.hpp"

namespace vell {

BuildInfo CrashDiagnosticsConfiguration::buildInformation() {
    BuildInfo info;
    info["CFBundleIdentifier"] = std::string(bundleIdentifier);
#ifdef VELL_SHORT_VERSION
    info["CFBundleShortVersionString"] = std::string(VELL_SHORT_VERSION);
#endif
#ifdef VELL_BUILD_NUMBER
    info["CFBundleVersion"] = std::string(VELL_BUILD_NUMBER);
#endif
#ifdef VELL_CRASH_DIAGNOSTICS_ENVIRONMENT
    info["VellCrashDiagnosticsEnvironment"] = std::string(VELL_CRASH_DIAGNOSTICS_ENVIRONMENT);
#endif
#ifdef VELL_CRASH_REPORT_ENDPOINT
    info["VellCrashReportEndpoint"] = std::string(VELL_CRASH_REPORT_ENDPOINT);
#endif
    return info;
}

std::optional<CrashDiagnosticsConfiguration> CrashDiagnosticsConfiguration::current() {
#ifdef NDEBUG
    constexpr bool debugBuild = false;
#else
    constexpr bool debugBuild = true;
#endif
    return resolve(buildInformation(), debugBuild);
}

std::unique_ptr<CrashDiagnosticsController> makeApplicationCrashDiagnosticsController() {
    return std::make_unique<CrashDiagnosticsController>(
        CrashDiagnosticsConfiguration::current(),
        []() -> std::unique_ptr<CrashDiagnosticsClient> {
            return std::make_unique<CrashReportingClient>(
                CrashReportingClient::defaultCacheDirectoryURL(), std::nullopt,
                ReportFileManager::defaultManager());
        },
        [] {
            return CrashReportingClient::discardPendingReports(
                CrashReportingClient::defaultCacheDirectoryURL(), std::nullopt,
                *ReportFileManager::defaultManager());
        },
        [] {
            return CrashReportingClient::prepareForOptIn(
                CrashReportingClient::defaultCacheDirectoryURL(), std::nullopt,
                *ReportFileManager::defaultManager());
        });
}

} // namespace vell
