#pragma once

// The availability map: where every model the store has heard of stands, and the pure logic
// that folds store events into it and decides whether a capture may start with a model. The
// registry applies events one at a time and publishes only changed maps; the main-thread
// center keeps the published copy. Pure values and functions: any thread.

#include "VellCore/Foundation/Date.hpp"
#include "VellCore/Models/InstallEvent.hpp"
#include "VellCore/Models/ModelAssetState.hpp"
#include "VellCore/Models/ModelStoreError.hpp"
#include "VellCore/Models/WarmEvent.hpp"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace vell {

struct ModelAvailability {
    std::string modelID;
    ModelAssetState state;
    // When the model's files were last observed on disk; set by every observation, never
    // cleared.
    std::optional<Date> lastVerifiedAt;
    // Seconds the last successful warm-up took; cleared when the model is removed.
    std::optional<double> observedWarmDuration;

    friend bool operator==(const ModelAvailability&, const ModelAvailability&) = default;
};

struct ModelAvailabilityMap {
    // Keyed by model identifier, compared exactly.
    std::map<std::string, ModelAvailability> entries;

    // The entry, or the default record (absent, no dates) of a model without one.
    ModelAvailability operator[](const std::string& modelID) const;
    // Stores `record` under `modelID`, replacing any entry; never removes one.
    void set(const std::string& modelID, ModelAvailability record);
    // Reads the record (the default one when missing), lets `change` edit it and stores it back.
    template <class F> void modify(const std::string& modelID, F&& change) {
        ModelAvailability record = (*this)[modelID];
        change(record);
        set(modelID, std::move(record));
    }

    ModelAssetState state(const std::string& modelID) const;
    // Entries downloading, warming or staged, in ascending identifier order.
    std::vector<std::string> busyModelIDs() const;

    friend bool operator==(const ModelAvailabilityMap&, const ModelAvailabilityMap&) = default;
};

// Everything that can change one model's record.
class ModelAvailabilityEvent {
public:
    struct Observed {
        std::string modelID;
        // `absent`, `staged` or `cold` as the registry sees the install folder.
        ModelAssetState state;
        Date at;
        friend bool operator==(const Observed&, const Observed&) = default;
    };
    struct LoadFailed {
        std::string modelID;
        ModelStoreError error;
        friend bool operator==(const LoadFailed&, const LoadFailed&) = default;
    };
    struct Removed {
        std::string modelID;
        friend bool operator==(const Removed&, const Removed&) = default;
    };
    using Payload = std::variant<InstallEvent, WarmEvent, Observed, LoadFailed, Removed>;
    enum class Case { install, warm, observed, loadFailed, removed };

    static ModelAvailabilityEvent install(InstallEvent event) { return {std::move(event)}; }
    static ModelAvailabilityEvent warm(WarmEvent event) { return {std::move(event)}; }
    static ModelAvailabilityEvent observed(std::string modelID, ModelAssetState state, Date at) {
        return {Observed{std::move(modelID), std::move(state), at}};
    }
    static ModelAvailabilityEvent loadFailed(std::string modelID, ModelStoreError error) {
        return {LoadFailed{std::move(modelID), std::move(error)}};
    }
    static ModelAvailabilityEvent removed(std::string modelID) {
        return {Removed{std::move(modelID)}};
    }

    Case kind() const { return static_cast<Case>(payload_.index()); }
    const Payload& payload() const { return payload_; }
    // The identifier of the model the event is about.
    const std::string& modelID() const;

    friend bool operator==(const ModelAvailabilityEvent&, const ModelAvailabilityEvent&) = default;

private:
    ModelAvailabilityEvent(Payload payload) : payload_(std::move(payload)) {}
    Payload payload_;
};

// The capture gate's answer.
class CaptureVerdict {
public:
    static CaptureVerdict proceed() { return CaptureVerdict(std::nullopt); }
    static CaptureVerdict refuse(ModelStoreError error) { return CaptureVerdict(std::move(error)); }

    bool allowsRecording() const { return !error_; }
    // The reason of a refusal.
    const std::optional<ModelStoreError>& refusal() const { return error_; }

    friend bool operator==(const CaptureVerdict&, const CaptureVerdict&) = default;

private:
    explicit CaptureVerdict(std::optional<ModelStoreError> error) : error_(std::move(error)) {}
    std::optional<ModelStoreError> error_;
};

namespace ModelAvailabilityReducer {

// The map with `event` folded in; `map` is not changed. Every event stores the model's record,
// so an event about an unknown model adds it.
ModelAvailabilityMap reduce(const ModelAvailabilityMap& map, const ModelAvailabilityEvent& event);

struct VerdictQuery {
    std::string modelID;
    bool descriptorExists = false;
    // The descriptor's reason the model may not be used here.
    std::optional<std::string> unavailableReason;
    std::optional<std::int64_t> minimumMacOSMajorVersion;
    std::int64_t hostMacOSMajorVersion = 0;
    // The requested language and whether the caller found the model to support it.
    std::string language;
    bool supportsLanguage = false;
};

// Whether a capture may start with the model: the descriptor, platform and language checks
// first, then the model's state in `map`.
CaptureVerdict verdict(const VerdictQuery& query, const ModelAvailabilityMap& map);

} // namespace ModelAvailabilityReducer

} // namespace vell
