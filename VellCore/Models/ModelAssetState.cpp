#include "VellCore/Models/ModelAssetState.hpp"

#include "VellCore/JSON/JSON.hpp"

namespace vell {
namespace {
using C = ModelAssetState::Case;
constexpr std::string_view caseNames[] = {"absent",  "downloading", "staged", "cold",
                                          "warming", "warm",        "failed"};
} // namespace

bool ModelAssetState::isBusy() const {
    return kind_ == C::downloading || kind_ == C::warming || kind_ == C::staged;
}

bool ModelAssetState::isInstalled() const {
    return kind_ == C::cold || kind_ == C::warming || kind_ == C::warm;
}

std::optional<DownloadProgress> ModelAssetState::progress() const {
    if (const auto* value = std::get_if<DownloadProgress>(&payload_)) {
        return *value;
    }
    return std::nullopt;
}

std::optional<ModelStoreError> ModelAssetState::error() const {
    if (const auto* value = std::get_if<ModelStoreError>(&payload_)) {
        return *value;
    }
    return std::nullopt;
}

std::optional<Date> ModelAssetState::warmingStartedAt() const {
    if (const auto* value = std::get_if<Date>(&payload_)) {
        return *value;
    }
    return std::nullopt;
}

std::optional<WarmKey> ModelAssetState::warmKey() const {
    if (const auto* value = std::get_if<WarmKey>(&payload_)) {
        return *value;
    }
    return std::nullopt;
}

void encode(JSONEncoder& encoder, const ModelAssetState& state) {
    JSONEncoder payload = encoder.enumCase(caseNames[static_cast<int>(state.kind())]);
    if (auto progress = state.progress()) {
        payload.field("_0", *progress);
    } else if (auto startedAt = state.warmingStartedAt()) {
        payload.field("startedAt", *startedAt);
    } else if (auto key = state.warmKey()) {
        payload.field("_0", *key);
    } else if (auto error = state.error()) {
        payload.field("_0", *error);
    }
}

void decode(const JSONDecoder& decoder, ModelAssetState& state) {
    auto [name, payload] =
        decoder.enumCase({"absent", "downloading", "staged", "cold", "warming", "warm", "failed"});
    if (name == "downloading") {
        state = ModelAssetState::downloading(payload.field<DownloadProgress>("_0"));
    } else if (name == "staged") {
        state = ModelAssetState::staged();
    } else if (name == "cold") {
        state = ModelAssetState::cold();
    } else if (name == "warming") {
        state = ModelAssetState::warming(payload.field<Date>("startedAt"));
    } else if (name == "warm") {
        state = ModelAssetState::warm(payload.field<WarmKey>("_0"));
    } else if (name == "failed") {
        state = ModelAssetState::failed(payload.field<ModelStoreError>("_0"));
    } else {
        state = ModelAssetState::absent();
    }
}

} // namespace vell
