#include "VellCrashDiagnostics/Reporting/CrashReportingClient.hpp"

#include "VellCore/Concurrency/SerialExecutor.hpp"
#include "VellCrashDiagnostics/Reporting/CrashDiagnosticsEventScrubber.hpp"
#include "VellPlatform/CrashReporting/CurlNetworkSession.hpp"
#include "VellPlatform/CrashReporting/LinuxCrashReporter.hpp"

#include <future>

namespace vell {
namespace fs = std::filesystem;

namespace {

bool isScopeEdge(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

bool makeTombstone(const fs::path& tombstone, ReportFileManager& files) {
    try {
        if (files.fileExists(tombstone)) {
            return true;
        }
        files.createDirectory(tombstone.parent_path());
        files.writeAtomically(tombstone, std::string(CrashReportingClient::tombstoneContent));
        return files.fileExists(tombstone);
    } catch (...) {
        return false;
    }
}

// Succeeds exactly when nothing is left at `path`, whatever the removal said.
bool purge(const fs::path& path, ReportFileManager& files) {
    try {
        if (!files.fileExists(path)) {
            return true;
        }
        try {
            files.removeItem(path);
        } catch (...) {
        }
        return !files.fileExists(path);
    } catch (...) {
        return false;
    }
}

CrashReportEvent errorReport(const DiagnosticFailure& failure) {
    CrashReportEvent event;
    event.level = CrashReportEvent::Level::error;
    CrashReportEvent::Context fields;
    for (const auto& [key, value] : failure.fields()) {
        fields.emplace(key, value);
    }
    event.contexts = std::map<std::string, CrashReportEvent::Context>{
        {std::string(CrashDiagnosticsEventScrubber::failureContext), fields}};
    return event;
}

} // namespace

CrashReportingClient::CrashReportingClient(fs::path cacheDirectoryURL,
                                           std::optional<fs::path> purgeRequiredTombstoneURL,
                                           std::shared_ptr<ReportFileManager> fileManager,
                                           Runtime runtime)
    : cacheDirectoryURL_(std::move(cacheDirectoryURL)),
      tombstoneURL_(purgeRequiredTombstoneURL ? *purgeRequiredTombstoneURL
                                              : defaultPurgeRequiredTombstoneURL()),
      fileManager_(fileManager ? std::move(fileManager) : ReportFileManager::defaultManager()),
      consentGate_(std::make_shared<CrashDiagnosticsConsentGate>()), runtime_(std::move(runtime)) {
    if (!runtime_.reporter) {
        runtime_.reporter = platform::LinuxCrashReporter::shared();
    }
    if (!runtime_.reportsQueue) {
        runtime_.reportsQueue = sharedReportsQueue();
    }
    if (!runtime_.makeSession) {
        runtime_.makeSession = [](const platform::NetworkSessionConfiguration& configuration) {
            return std::make_shared<platform::CurlNetworkSession>(configuration);
        };
    }
}

CrashReportingClient::~CrashReportingClient() = default;

std::string CrashReportingClient::scopeName(const std::optional<std::string>& bundleID) {
    if (!bundleID || bundleID->empty() || !isScopeEdge(bundleID->front()) ||
        !isScopeEdge(bundleID->back())) {
        return "unidentified";
    }
    for (char c : *bundleID) {
        if (!isScopeEdge(c) && c != '.' && c != '-') {
            return "unidentified";
        }
    }
    return *bundleID;
}

fs::path CrashReportingClient::scopedCacheDirectoryURL(const std::optional<std::string>& bundleID,
                                                       const ReportFileManager& fileManager) {
    const auto caches = fileManager.cachesDirectories();
    const fs::path base = caches.empty() ? fileManager.temporaryDirectory() : caches.front();
    return base / "Vell One" / "CrashDiagnostics" / scopeName(bundleID) / "ReportCache";
}

fs::path
CrashReportingClient::scopedPurgeRequiredTombstoneURL(const std::optional<std::string>& bundleID,
                                                      const ReportFileManager& fileManager) {
    const auto support = fileManager.applicationSupportDirectories();
    // Without a home folder the fallback would be a relative path, and the tombstone would land
    // in whatever folder the process runs in: the temporary folder serves instead.
    const fs::path home = fileManager.homeDirectory();
    const fs::path base = !support.empty()     ? support.front()
                          : home.is_absolute() ? home / ".local" / "share"
                                               : fileManager.temporaryDirectory();
    return base / "Vell One" / "CrashDiagnostics" / scopeName(bundleID) / ".report-purge-required";
}

const fs::path& CrashReportingClient::defaultCacheDirectoryURL() {
    static const fs::path url =
        scopedCacheDirectoryURL(std::string(CrashDiagnosticsConfiguration::bundleIdentifier),
                                *ReportFileManager::defaultManager());
    return url;
}

const fs::path& CrashReportingClient::defaultPurgeRequiredTombstoneURL() {
    static const fs::path url = scopedPurgeRequiredTombstoneURL(
        std::string(CrashDiagnosticsConfiguration::bundleIdentifier),
        *ReportFileManager::defaultManager());
    return url;
}

std::shared_ptr<Executor> CrashReportingClient::sharedReportsQueue() {
    // "com.korvane.vell.error-reports": one job at a time, on the background pool.
    static const std::shared_ptr<Executor> queue = std::make_shared<SerialExecutor>();
    return queue;
}

bool CrashReportingClient::discardPendingReports(const fs::path& cacheDirectoryURL,
                                                 const std::optional<fs::path>& tombstoneURL,
                                                 ReportFileManager& fileManager) {
    const fs::path tombstone = tombstoneURL ? *tombstoneURL : defaultPurgeRequiredTombstoneURL();
    return makeTombstone(tombstone, fileManager) && purge(cacheDirectoryURL, fileManager) &&
           purge(tombstone, fileManager);
}

bool CrashReportingClient::prepareForOptIn(const fs::path& cacheDirectoryURL,
                                           const std::optional<fs::path>& tombstoneURL,
                                           ReportFileManager& fileManager) {
    const fs::path tombstone = tombstoneURL ? *tombstoneURL : defaultPurgeRequiredTombstoneURL();
    if (!fileManager.fileExists(tombstone)) {
        return true;
    }
    return purge(cacheDirectoryURL, fileManager) && purge(tombstone, fileManager);
}

void CrashReportingClient::runOnReportsQueueAndWait(const std::function<void()>& job) {
    if (runtime_.reportsQueue->isCurrent()) {
        job();
        return;
    }
    std::promise<void> done;
    runtime_.reportsQueue->schedule([&] {
        job();
        done.set_value();
    });
    done.get_future().wait();
}

void CrashReportingClient::start(const CrashDiagnosticsConfiguration& configuration) {
    if (isStarted_) {
        return;
    }
    consentGate_ = std::make_shared<CrashDiagnosticsConsentGate>();
    consentGate_->setConsent(true);
    includesErrorReports_ = configuration.includesErrorReports;

    platform::NetworkSessionConfiguration sessionConfiguration;
    sessionConfiguration.ephemeral = true;
    sessionConfiguration.acceptsCookies = false;
    sessionConfiguration.usesResponseCache = false;
    if (configureSession) {
        configureSession(sessionConfiguration);
    }
    urlSession_ =
        std::make_shared<RetiringDiagnosticsSession>(runtime_.makeSession(sessionConfiguration));

    auto options = std::make_shared<platform::CrashReportingOptions>();
    options->dsn = configuration.dsn;
    options->releaseName = configuration.releaseName;
    options->cacheDirectoryPath = cacheDirectoryURL_;
    options->networkSession = urlSession_;
    options->debug = false;
    options->shutdownTimeInterval = 0;
    options->sendDefaultPii = false;
    options->enableCrashHandler = true;
    options->enableUncaughtExceptionReporting = false;
    options->enableSigtermReporting = false;
    options->enableMemoryIntrospection = false;
    options->sampleRate = 1;
    options->maxBreadcrumbs = 0;
    options->maxCacheItems = 50;
    options->attachStacktrace = false;
    options->attachAllThreads = false;
    options->tracesSampleRate = 0;
    // The hook reads consent at the moment each event passes, from the gate of this start.
    options->beforeSend = [gate = consentGate_, includes = includesErrorReports_](
                              CrashReportEvent event) -> std::optional<CrashReportEvent> {
        return CrashDiagnosticsEventScrubber::scrub(std::move(event), gate->hasConsent(), includes);
    };
    options_ = options;

    auto reporter = runtime_.reporter;
    runOnReportsQueueAndWait([reporter, options] { reporter->start(options); });
    isStarted_ = true;
}

void CrashReportingClient::report(const DiagnosticFailure& failure) {
    if (!isStarted_ || !includesErrorReports_ || !failure.cause().isReportable()) {
        return;
    }
    if (!consentGate_->beginWork()) {
        return;
    }
    runtime_.reportsQueue->schedule([gate = consentGate_, reporter = runtime_.reporter, failure] {
        if (gate->hasConsent()) {
            reporter->capture(errorReport(failure));
        }
        gate->endWork();
    });
}

bool CrashReportingClient::disableAndDiscardPendingReports() {
    consentGate_->setConsent(false);
    if (options_) {
        options_->enabled = false;
    }
    if (urlSession_) {
        urlSession_->invalidateAndCancel();
    }
    const bool tombstoneMade = makeTombstone(tombstoneURL_, *fileManager_);
    if (tombstoneMade) {
        purge(cacheDirectoryURL_, *fileManager_);
    }
    if (isStarted_) {
        auto reporter = runtime_.reporter;
        runOnReportsQueueAndWait([reporter] { reporter->close(); });
        isStarted_ = false;
    }
    options_.reset();
    urlSession_.reset();
    // The second pass catches what the client wrote while it was closing.
    return tombstoneMade && purge(cacheDirectoryURL_, *fileManager_) &&
           purge(tombstoneURL_, *fileManager_);
}

void CrashReportingClient::shutdown() {
    if (!isStarted_) {
        return;
    }
    consentGate_->setConsent(false);
    if (urlSession_) {
        urlSession_->finishTasksAndInvalidate();
    }
    auto reporter = runtime_.reporter;
    runOnReportsQueueAndWait([reporter] { reporter->close(); });
    options_.reset();
    urlSession_.reset();
    isStarted_ = false;
}

} // namespace vell
