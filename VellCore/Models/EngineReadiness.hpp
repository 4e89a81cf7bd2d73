#pragma once

// An engine's readiness: the answer of `readiness()` and what the app model publishes per
// model. Equatable; no JSON form.

#include "VellCore/Models/ModelPreparationProgress.hpp"

#include <string>
#include <utility>
#include <variant>

namespace vell {

class EngineReadiness {
public:
    enum class Case { notPrepared, preparing, ready, failed };

    EngineReadiness() : kind_(Case::notPrepared) {}

    // The engine has not loaded its model, or has released it.
    static EngineReadiness notPrepared() { return EngineReadiness(Case::notPrepared, {}); }
    // Loading; the latest progress.
    static EngineReadiness preparing(ModelPreparationProgress progress) {
        return EngineReadiness(Case::preparing, std::move(progress));
    }
    // Loaded and usable at once.
    static EngineReadiness ready() { return EngineReadiness(Case::ready, {}); }
    // The last preparation failed; the failure's message for the user.
    static EngineReadiness failed(std::string message) {
        return EngineReadiness(Case::failed, std::move(message));
    }

    Case kind() const { return kind_; }
    // The payload of `preparing`; nullptr otherwise.
    const ModelPreparationProgress* progress() const {
        return std::get_if<ModelPreparationProgress>(&payload_);
    }
    // The payload of `failed`; nullptr otherwise.
    const std::string* failureMessage() const { return std::get_if<std::string>(&payload_); }

    friend bool operator==(const EngineReadiness&, const EngineReadiness&) = default;

private:
    using Payload = std::variant<std::monostate, ModelPreparationProgress, std::string>;
    EngineReadiness(Case kind, Payload payload) : kind_(kind), payload_(std::move(payload)) {}

    Case kind_;
    Payload payload_;
};

} // namespace vell
