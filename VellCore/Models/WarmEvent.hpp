#pragma once

// What the model store's warmer reports when it starts a warm-up, when the load succeeds or
// fails, or when it skips one. In memory only (no JSON form).

#include "VellCore/Foundation/Date.hpp"
#include "VellCore/Foundation/UUID.hpp"
#include "VellCore/Models/ModelStoreError.hpp"
#include "VellCore/Models/WarmKey.hpp"
#include "VellCore/Models/WarmReason.hpp"

#include <optional>
#include <string>
#include <variant>

namespace vell {

struct WarmEvent {
    class Kind {
    public:
        enum class Case { began, ready, failed, skipped };

        struct Began {
            WarmReason reason = WarmReason::neverWarmed;
            Date startedAt;
            friend bool operator==(const Began&, const Began&) = default;
        };
        struct Ready {
            WarmKey key;
            // Seconds the warm-up took.
            double duration = 0;
            // Reported with the result; the availability reducer does not read it.
            bool wasCold = false;
            friend bool operator==(const Ready&, const Ready&) = default;
        };

        static Kind began(WarmReason reason, Date startedAt) {
            return Kind(Began{reason, startedAt});
        }
        static Kind ready(WarmKey key, double duration, bool wasCold) {
            return Kind(Ready{std::move(key), duration, wasCold});
        }
        static Kind failed(ModelStoreError error) { return Kind(std::move(error)); }
        static Kind skipped(WarmReason reason) { return Kind(reason); }

        Kind() : Kind(WarmReason::notInstalled) {}
        Case kind() const { return static_cast<Case>(payload_.index()); }
        const Began* beganValue() const { return std::get_if<Began>(&payload_); }
        const Ready* readyValue() const { return std::get_if<Ready>(&payload_); }
        const ModelStoreError* failedValue() const {
            return std::get_if<ModelStoreError>(&payload_);
        }
        // The reason of `skipped`.
        const WarmReason* skippedReason() const { return std::get_if<WarmReason>(&payload_); }

        friend bool operator==(const Kind&, const Kind&) = default;

    private:
        using Payload = std::variant<Began, Ready, ModelStoreError, WarmReason>;
        explicit Kind(Payload payload) : payload_(std::move(payload)) {}
        Payload payload_;
    };

    std::string modelID;
    // Ties the events of one warm-up together.
    UUID correlationID;
    Kind kind;

    friend bool operator==(const WarmEvent&, const WarmEvent&) = default;
};

} // namespace vell
