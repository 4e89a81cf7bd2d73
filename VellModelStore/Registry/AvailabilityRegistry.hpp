#pragma once

// The one owner of the availability map: every install, warm, load-failure and removal event,
// and its own observations of the install folders, are folded into the map by the pure
// reducer, and every change is published, whole, to each subscriber.
//
// Threading: an actor; create it with std::make_shared (ended subscriptions are removed by a
// task that holds it weakly). Every member hops onto its executor and runs without suspending.

#include "VellModelStore/Paths/ModelStorePaths.hpp"

#include "VellCore/Concurrency/AsyncStream.hpp"
#include "VellCore/Concurrency/SerialExecutor.hpp"
#include "VellCore/Foundation/UUID.hpp"
#include "VellCore/Models/ModelAvailability.hpp"
#include "VellCore/Models/ModelManifest.hpp"
#include "VellCore/Models/WarmDecision.hpp"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vell {

class Clock;

class AvailabilityRegistry : public std::enable_shared_from_this<AvailabilityRegistry> {
public:
    // The system build a warm-up is valid for; absent reads this machine's.
    using OSBuild = std::function<std::string()>;

    AvailabilityRegistry(ModelStorePaths paths, std::shared_ptr<Clock> clock, OSBuild osBuild = {});

    // Stores the manifests by identifier, a later one replacing an earlier; publishes nothing.
    Task<void> registerManifests(std::vector<ModelManifest> manifests);
    Task<std::optional<ModelManifest>> manifest(std::string modelID);
    Task<ModelAvailabilityMap> snapshot();
    // A stream whose first element is the current map, then every published map in order.
    Task<AsyncStream<ModelAvailabilityMap>> updates();
    // Folds the event in; publishes only when the map changed.
    Task<void> apply(ModelAvailabilityEvent event);
    // Marks warm each installed model whose record matches the machine and the install now;
    // always publishes.
    Task<void> applyWarmed(std::map<std::string, WarmRecord> records);
    // Observes the install folders of the given models (all registered ones when absent) at
    // one clock reading; always publishes; returns the new map.
    Task<ModelAvailabilityMap> refreshFromDisk(std::optional<std::vector<std::string>> modelIDs);

private:
    void publish();

    ModelStorePaths paths_;
    std::shared_ptr<Clock> clock_;
    OSBuild osBuild_;
    SerialExecutor executor_;
    // Isolated to the actor.
    ModelAvailabilityMap map_;
    std::map<std::string, ModelManifest> manifests_;
    std::map<UUID, AsyncStream<ModelAvailabilityMap>::Continuation> continuations_;
};

// Turns any error of a deferred transcription job into the store's error.
namespace DeferredFailureClassifier {
ModelStoreError classify(const std::exception_ptr& error);
}

} // namespace vell
