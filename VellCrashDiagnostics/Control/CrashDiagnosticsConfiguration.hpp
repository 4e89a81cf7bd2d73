#pragma once

// Whether crash reporting can exist in this build at all, and where reports go. Resolved from
// the build's information values; a debug build, another product identifier, a non-production
// environment or an endpoint that is not a well-formed hosted endpoint gives none.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace vell {

// The build's information values by key; a value may be text, a number or a flag.
using BuildInfoValue = std::variant<std::string, double, bool>;
using BuildInfo = std::map<std::string, BuildInfoValue>;

// The host suffix of the hosted crash-reporting service (set by the build).
#ifndef VELL_CRASH_REPORT_DOMAIN_SUFFIX
#define VELL_CRASH_REPORT_DOMAIN_SUFFIX ".ingest.sentry.io"
#endif
inline constexpr std::string_view crashReportDomainSuffix = VELL_CRASH_REPORT_DOMAIN_SUFFIX;

struct CrashDiagnosticsConfiguration {
    static constexpr std::string_view bundleIdentifier = "com.korvane.vell.mac";

    std::string dsn;
    std::string releaseName;
    bool includesErrorReports = false;

    // This build's information values: the product identifier, and, when the build defines
    // them, VELL_SHORT_VERSION, VELL_BUILD_NUMBER, VELL_CRASH_DIAGNOSTICS_ENVIRONMENT and
    // VELL_CRASH_REPORT_ENDPOINT.
    static BuildInfo buildInformation();
    // `resolve` of this build's information, a debug build (no NDEBUG) giving none.
    static std::optional<CrashDiagnosticsConfiguration> current();

    static std::optional<CrashDiagnosticsConfiguration>
    resolve(const std::optional<BuildInfo>& info, bool debugBuild,
            std::string_view domainSuffix = crashReportDomainSuffix);

    // "https://<public key>@<host ending in the suffix>/<project number>", nothing more.
    static bool isValidEndpoint(std::string_view endpoint,
                                std::string_view domainSuffix = crashReportDomainSuffix);

    friend bool operator==(const CrashDiagnosticsConfiguration&,
                           const CrashDiagnosticsConfiguration&) = default;
};

} // namespace vell
