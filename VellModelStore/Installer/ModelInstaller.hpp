#pragma once

// The installer of the model store: it keeps the staging area of downloads useful and bounded
// (seeding from unchanged live files, pruning obsolete and abandoned folders) and knows the
// byte counts and the disk-full test the install steps rely on.
//
// Threading: an actor. Members that read installer state run on its executor (`executor()`);
// the static members and `stagedByteCount` / `fileAt` are safe from any thread.

#include "VellModelStore/Paths/ModelStorePaths.hpp"

#include "VellCore/Concurrency/SerialExecutor.hpp"
#include "VellCore/Foundation/URL.hpp"
#include "VellCore/Models/HostEnvironment.hpp"
#include "VellCore/Models/ModelStoreError.hpp"

#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vell {

class Clock;
class ModelByteStreaming;
struct ManifestFile;
struct ModelManifest;

class ModelInstaller {
public:
    // How often and how patiently one file is fetched again after a failure.
    struct RetryPolicy {
        // Attempts per file, the first included; at least 1.
        int maximumAttempts = 1;
        // Seconds before the second attempt; doubled for each later one.
        double baseDelay = 0;
        // Upper bound of the doubled delay, in seconds.
        double maximumDelay = 0;

        RetryPolicy(int maximumAttempts, double baseDelay, double maximumDelay);
        // One attempt, no waiting.
        static RetryPolicy none();
        // What the application uses: 5 attempts, 1 s doubling up to 60 s.
        static RetryPolicy live();

        friend bool operator==(const RetryPolicy&, const RetryPolicy&) = default;
    };

    // An event of the log: its kind ("install_…") and blank-separated key=value details.
    using Log = std::function<void(std::string_view kind, std::string_view detail)>;
    using URLBuilder = std::function<std::optional<URL>(const ManifestFile&, const ModelManifest&)>;
    using AvailableBytes = std::function<std::int64_t()>;
    using ManifestsByID = std::map<std::string, ModelManifest, std::less<>>;

    struct Configuration {
        // The store's folders.
        ModelStorePaths paths;
        // Where downloaded bytes come from.
        std::shared_ptr<ModelByteStreaming> streamer;
        // `now` for elapsed times and rates; sleeps between attempts.
        std::shared_ptr<Clock> clock;
        RetryPolicy retryPolicy = RetryPolicy::live();
        // Files of one model downloaded at once; raised to 1.
        int maximumParallelFiles = 4;
        // Free bytes on the model volume; absent asks `paths.availableBytes()`.
        AvailableBytes availableBytes;
        // The download address of a file; absent uses the model hub.
        URLBuilder urlBuilder;
        // The event log; absent logs nothing.
        Log log;
        // The machine the checks read; absent reads this one.
        std::optional<HostEnvironment> host;
    };

    explicit ModelInstaller(Configuration configuration);
    ~ModelInstaller();
    ModelInstaller(const ModelInstaller&) = delete;
    ModelInstaller& operator=(const ModelInstaller&) = delete;

    const ModelStorePaths& paths() const { return paths_; }
    const RetryPolicy& retryPolicy() const { return retryPolicy_; }
    int maximumParallelFiles() const { return maximumParallelFiles_; }
    std::int64_t availableBytes() const;
    std::optional<URL> url(const ManifestFile& file, const ModelManifest& manifest) const;
    SerialExecutor& executor() { return executor_; }
    const HostEnvironment& host() const { return host_; }

    // ---- Install preconditions ---------------------------------------------------------------

    // The processor and system check of `manifest` against `host()`.
    std::optional<ModelStoreError> platformFailure(const ModelManifest& manifest) const;
    // The platform check, then room for what is still to be downloaded (less what is staged,
    // in full or as ".part", and what the live install can lend) plus the specialisation
    // budget: `insufficientDisk` with both byte counts when `availableBytes()` is short.
    std::optional<ModelStoreError> preconditionFailure(const ModelManifest& manifest) const;

    // ---- Staging reuse, pruning and disk space ----------------------------------------------

    // When the live install holds the same assets (same model and revisions) but its marker
    // lists other counts, hard-links each of its files that the staging folder lacks and that
    // has the manifest's size into `staging`. Returns the linked bytes; failures skip a file.
    std::int64_t seedStagingFromMatchingInstall(const ModelManifest& manifest,
                                                const std::filesystem::path& staging) const;
    // The bytes seeding would link, without linking.
    std::int64_t reusableInstalledByteCount(const ModelManifest& manifest,
                                            const std::filesystem::path& staging) const;
    // The size of the item at `path`; 0 when it is missing or unreadable.
    static std::int64_t stagedByteCount(const std::filesystem::path& path);
    static bool fileAt(const std::filesystem::path& path, std::int64_t size);
    // Bytes the regular files below `path` occupy on disk (allocated blocks, so holes of sparse
    // files do not count); links are not followed. 0 for a missing path.
    static std::int64_t allocatedSize(const std::filesystem::path& path);
    // True when `error`, or one of the errors nested in it (eight in all), is "no space left on
    // device" or "disk quota exceeded".
    static bool isDiskFull(const std::exception_ptr& error);

    // Removes the staging folders of queued manifests whose model, revision or category is no
    // longer current. A folder that would lie outside the staging root is refused and logged.
    void discardObsoleteStaging(const std::vector<ModelManifest>& queued,
                                const ManifestsByID& currentManifests) const;
    // Removes everything under the staging root that none of `preserving` uses, and model
    // folders left empty. Nothing outside the staging root is touched.
    void discardAbandonedStaging(const std::vector<ModelManifest>& preserving) const;

private:
    std::optional<std::filesystem::path> matchingInstallFolder(const ModelManifest& manifest) const;
    void log(std::string_view kind, const std::string& detail) const;

    ModelStorePaths paths_;
    std::shared_ptr<ModelByteStreaming> streamer_;
    std::shared_ptr<Clock> clock_;
    RetryPolicy retryPolicy_;
    int maximumParallelFiles_;
    AvailableBytes availableBytes_;
    URLBuilder urlBuilder_;
    Log log_;
    HostEnvironment host_;
    SerialExecutor executor_;
};

} // namespace vell
