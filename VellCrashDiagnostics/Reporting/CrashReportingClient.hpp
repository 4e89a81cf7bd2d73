#pragma once

// The application's crash-reporting client behind the reporting gate. It decides everything
// the platform client may do: its options, its cache folder, the one network session it may
// send through (retired when consent goes), the hook every event passes (the scrubber), and how
// pending reports are destroyed when consent is withdrawn, in a way that survives a crash in
// the middle: a tombstone file outside the cache folder marks an unfinished purge, and the next
// opt-in finishes it before anything starts.
//
// Main thread only. Starting and closing the platform client run on the reports queue while
// the caller waits; error reports are handed to that queue without waiting. File errors are
// never thrown or logged: they show only in the purge results.

#include "VellCore/Concurrency/Executor.hpp"
#include "VellCrashDiagnostics/Control/CrashDiagnosticsClient.hpp"
#include "VellCrashDiagnostics/Reporting/CrashDiagnosticsConsentGate.hpp"
#include "VellCrashDiagnostics/Reporting/ReportFileManager.hpp"
#include "VellCrashDiagnostics/Reporting/RetiringDiagnosticsSession.hpp"
#include "VellPlatform/CrashReporting/CrashReporter.hpp"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace vell {

class CrashReportingClient final : public CrashDiagnosticsClient {
public:
    using ConfigureSession = std::function<void(platform::NetworkSessionConfiguration&)>;
    using MakeSession = std::function<std::shared_ptr<platform::NetworkSession>(
        const platform::NetworkSessionConfiguration&)>;

    // What the client runs on besides its files; the defaults are the process's own.
    struct Runtime {
        // The platform client (the process-wide Linux client when null).
        std::shared_ptr<platform::CrashReporter> reporter;
        // The reports queue (the shared "com.korvane.vell.error-reports" queue when null).
        std::shared_ptr<Executor> reportsQueue;
        // Makes the real network session (libcurl when null).
        MakeSession makeSession;
    };

    // Creates nothing on disk. The tombstone defaults to `defaultPurgeRequiredTombstoneURL`.
    CrashReportingClient(std::filesystem::path cacheDirectoryURL,
                         std::optional<std::filesystem::path> purgeRequiredTombstoneURL,
                         std::shared_ptr<ReportFileManager> fileManager, Runtime runtime = {});
    ~CrashReportingClient() override;

    void start(const CrashDiagnosticsConfiguration& configuration) override;
    void report(const DiagnosticFailure& failure) override;
    bool disableAndDiscardPendingReports() override;
    void shutdown() override;

    // May adjust the session configuration before the session is made; absent in the app.
    ConfigureSession configureSession;

    const std::shared_ptr<CrashDiagnosticsConsentGate>& consentGate() const { return consentGate_; }
    const std::shared_ptr<platform::CrashReportingOptions>& options() const { return options_; }
    const std::shared_ptr<RetiringDiagnosticsSession>& urlSession() const { return urlSession_; }
    bool isStarted() const { return isStarted_; }
    const std::filesystem::path& cacheDirectoryURL() const { return cacheDirectoryURL_; }
    const std::filesystem::path& purgeRequiredTombstoneURL() const { return tombstoneURL_; }

    // "<caches>/Vell One/CrashDiagnostics/<scope>/ReportCache".
    static std::filesystem::path scopedCacheDirectoryURL(const std::optional<std::string>& bundleID,
                                                         const ReportFileManager& fileManager);
    // "<application support>/Vell One/CrashDiagnostics/<scope>/.report-purge-required".
    static std::filesystem::path
    scopedPurgeRequiredTombstoneURL(const std::optional<std::string>& bundleID,
                                    const ReportFileManager& fileManager);
    // The bundle identifier when it is letters, digits, dots and hyphens, beginning and ending
    // with a letter or digit; "unidentified" otherwise.
    static std::string scopeName(const std::optional<std::string>& bundleID);
    // For this application's identifier and the default file manager; computed once.
    static const std::filesystem::path& defaultCacheDirectoryURL();
    static const std::filesystem::path& defaultPurgeRequiredTombstoneURL();
    static std::shared_ptr<Executor> sharedReportsQueue();

    // Without an instance: tombstone, cache folder, tombstone away; true when all went.
    static bool discardPendingReports(const std::filesystem::path& cacheDirectoryURL,
                                      const std::optional<std::filesystem::path>& tombstoneURL,
                                      ReportFileManager& fileManager);
    // Finishes a purge a tombstone says was interrupted; true when starting is safe.
    static bool prepareForOptIn(const std::filesystem::path& cacheDirectoryURL,
                                const std::optional<std::filesystem::path>& tombstoneURL,
                                ReportFileManager& fileManager);

    static constexpr std::string_view tombstoneContent = "purge-required";

private:
    void runOnReportsQueueAndWait(const std::function<void()>& job);

    std::filesystem::path cacheDirectoryURL_;
    std::filesystem::path tombstoneURL_;
    std::shared_ptr<ReportFileManager> fileManager_;
    std::shared_ptr<CrashDiagnosticsConsentGate> consentGate_;
    bool includesErrorReports_ = false;
    std::shared_ptr<platform::CrashReportingOptions> options_;
    std::shared_ptr<RetiringDiagnosticsSession> urlSession_;
    bool isStarted_ = false;
    Runtime runtime_;
};

} // namespace vell
