#pragma once

// Where one model stands on this machine right now: the value of each entry of the
// availability map that the screens, the capture gate and engine preparation read.
// JSON: a one-key object naming the case with its payload object, {"cold":{}},
// {"downloading":{"_0":{...}}}, {"warming":{"startedAt":757382400}}.

#include "VellCore/Foundation/Date.hpp"
#include "VellCore/JSON/JSONFwd.hpp"
#include "VellCore/Models/DownloadProgress.hpp"
#include "VellCore/Models/ModelStoreError.hpp"
#include "VellCore/Models/WarmKey.hpp"

#include <optional>
#include <variant>

namespace vell {

class ModelAssetState {
public:
    enum class Case { absent, downloading, staged, cold, warming, warm, failed };

    ModelAssetState() : ModelAssetState(Case::absent, std::monostate{}) {}
    // No usable install on the machine.
    static ModelAssetState absent() { return {Case::absent, std::monostate{}}; }
    // An install is queued or fetching files.
    static ModelAssetState downloading(DownloadProgress progress) {
        return {Case::downloading, std::move(progress)};
    }
    // Files on disk that are not yet a verified live install.
    static ModelAssetState staged() { return {Case::staged, std::monostate{}}; }
    // Installed and verified, not loaded.
    static ModelAssetState cold() { return {Case::cold, std::monostate{}}; }
    // Being loaded since `startedAt`.
    static ModelAssetState warming(Date startedAt) { return {Case::warming, startedAt}; }
    // Loaded; the key of that load.
    static ModelAssetState warm(WarmKey key) { return {Case::warm, std::move(key)}; }
    // The last install or load failed.
    static ModelAssetState failed(ModelStoreError error) {
        return {Case::failed, std::move(error)};
    }

    Case kind() const { return kind_; }
    // downloading, warming and staged.
    bool isBusy() const;
    // cold, warming and warm.
    bool isInstalled() const;
    // The progress of `downloading`.
    std::optional<DownloadProgress> progress() const;
    // The error of `failed`.
    std::optional<ModelStoreError> error() const;
    // The start of `warming`; the key of `warm`.
    std::optional<Date> warmingStartedAt() const;
    std::optional<WarmKey> warmKey() const;

    friend bool operator==(const ModelAssetState&, const ModelAssetState&) = default;

private:
    using Payload = std::variant<std::monostate, DownloadProgress, Date, WarmKey, ModelStoreError>;
    ModelAssetState(Case kind, Payload payload) : kind_(kind), payload_(std::move(payload)) {}

    friend void decode(const JSONDecoder& decoder, ModelAssetState& state);
    Case kind_;
    Payload payload_;
};

// Reading counts only keys that name a case: not exactly one is a typeMismatch "Invalid
// number of keys found, expected one."; a case without payload still needs an object.
void encode(JSONEncoder& encoder, const ModelAssetState& state);
void decode(const JSONDecoder& decoder, ModelAssetState& state);

} // namespace vell
