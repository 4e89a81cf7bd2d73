#pragma once

// Warming loads an installed model into its engine once ahead of use, and the warmer
// remembers per model the key (model, revision, folder, system build, compute units) of the
// last success in "warm-keys.json", so a warm-up is repeated only when one of them changed.
// One warm-up runs at a time across all models; callers of the same model share one.
//
// Threading: an actor; create it with std::make_shared. Every member hops onto its executor;
// the warming operation runs while the actor serves other calls.

#include "VellModelStore/Paths/ModelStorePaths.hpp"

#include "VellCore/Concurrency/AsyncMutex.hpp"
#include "VellCore/Concurrency/AsyncStream.hpp"
#include "VellCore/Concurrency/SerialExecutor.hpp"
#include "VellCore/Concurrency/TaskHandle.hpp"
#include "VellCore/Models/ModelAssetState.hpp"
#include "VellCore/Models/ModelManifest.hpp"
#include "VellCore/Models/WarmDecision.hpp"
#include "VellCore/Models/WarmEvent.hpp"
#include "VellCore/Protocols/ModelWarming.hpp"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vell {

class Clock;

// "warm-keys.json": one object of warm records by model identifier, sorted keys, compact,
// dates as seconds since 2001. Reading failures give no records; writing failures are
// swallowed (the model is then warmed again at the next launch).
struct WarmKeyStore {
    static constexpr const char* fileName = "warm-keys.json";
    std::filesystem::path fileURL;

    explicit WarmKeyStore(const std::filesystem::path& directory) : fileURL(directory / fileName) {}
    std::map<std::string, WarmRecord> load() const;
    void save(const std::map<std::string, WarmRecord>& records) const;
};

class ModelWarmer : public std::enable_shared_from_this<ModelWarmer> {
public:
    using Log = std::function<void(std::string_view kind, std::string_view detail)>;
    using OSBuild = std::function<std::string()>;

    // Loads the records of the metadata folder's "warm-keys.json". `osBuild` absent reads this
    // machine's system build.
    ModelWarmer(std::shared_ptr<ModelWarming> warmer, ModelStorePaths paths,
                std::shared_ptr<Clock> clock, Log log, OSBuild osBuild = {});

    // A stream of every warm event from now on.
    Task<AsyncStream<WarmEvent>> events();
    Task<std::optional<double>> observedDuration(std::string modelID);
    WarmKey currentKey(const ModelManifest& manifest) const;
    // `warm` with the stored key when the record matches the current key.
    Task<std::optional<ModelAssetState>> state(ModelManifest manifest);
    Task<WarmDecision> decide(ModelManifest manifest, bool isInstalled, bool launchedByLoginItem);
    // The key under which the model is warm: at once (a `skipped` event) when it already is and
    // the user did not ask; otherwise after a warm-up shared with any running for the model.
    // Throws the classified ModelStoreError of a failed warm-up.
    Task<WarmKey> warm(ModelManifest manifest, WarmReason reason);
    // Forgets the model's record and rewrites the file.
    Task<void> invalidate(std::string modelID);

private:
    static Task<WarmKey> warmUp(std::shared_ptr<ModelWarmer> self, ModelManifest manifest,
                                WarmKey key, WarmReason reason, UUID correlation, bool wasCold);
    static ModelStoreError classify(const std::exception_ptr& error, const ModelManifest& manifest);
    void emit(const std::string& modelID, const UUID& correlation, WarmEvent::Kind kind);

    std::shared_ptr<ModelWarming> warmer_;
    ModelStorePaths paths_;
    WarmKeyStore store_;
    std::shared_ptr<Clock> clock_;
    Log log_;
    OSBuild osBuild_;
    SerialExecutor executor_;
    AsyncMutex warmSlot_;
    // Isolated to the actor.
    std::map<std::string, WarmRecord> records_;
    std::map<std::string, TaskHandle<WarmKey>> inFlight_;
    std::vector<AsyncStream<WarmEvent>::Continuation> continuations_;
};

} // namespace vell
