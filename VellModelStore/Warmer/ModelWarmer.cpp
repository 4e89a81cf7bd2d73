#include "VellModelStore/Warmer/ModelWarmer.hpp"

#include "VellCore/Concurrency/Clock.hpp"
#include "VellCore/Diagnostics/AppFailureClassifier.hpp"
#include "VellCore/Foundation/FileWrites.hpp"
#include "VellCore/JSON/JSON.hpp"
#include "VellCore/Models/HostEnvironment.hpp"
#include "VellModelStore/Files/AtomicFile.hpp"

#include <cmath>
#include <cxxabi.h>
#include <typeinfo>

namespace vell {

namespace fs = std::filesystem;

std::map<std::string, WarmRecord> WarmKeyStore::load() const {
    const auto contents = AtomicFile::read(fileURL);
    if (!contents) {
        return {};
    }
    try {
        return decodeJSON<std::map<std::string, WarmRecord>>(
            *contents, JSONDecodingOptions{.dates = JSONDateDecoding::secondsSinceReferenceDate});
    } catch (const std::exception&) {
        return {};
    }
}

void WarmKeyStore::save(const std::map<std::string, WarmRecord>& records) const {
    try {
        fs::create_directories(fileURL.parent_path());
        files::writeAtomically(fileURL, encodeJSON(records));
    } catch (const std::exception&) {
        // Without the record the model is warmed again at the next launch.
    }
}

ModelWarmer::ModelWarmer(std::shared_ptr<ModelWarming> warmer, ModelStorePaths paths,
                         std::shared_ptr<Clock> clock, Log log, OSBuild osBuild)
    : warmer_(std::move(warmer)), paths_(std::move(paths)), store_(paths_.metadataDirectory()),
      clock_(std::move(clock)), log_(std::move(log)), osBuild_(std::move(osBuild)),
      records_(store_.load()) {
    if (!osBuild_) {
        osBuild_ = [] { return HostEnvironment::current().osBuild; };
    }
}

Task<AsyncStream<WarmEvent>> ModelWarmer::events() {
    co_await resumeOn(executor_);
    auto made = AsyncStream<WarmEvent>::make();
    continuations_.push_back(made.second);
    co_return std::move(made.first);
}

void ModelWarmer::emit(const std::string& modelID, const UUID& correlation, WarmEvent::Kind kind) {
    const WarmEvent event{modelID, correlation, std::move(kind)};
    for (const auto& continuation : continuations_) {
        continuation.yield(event);
    }
}

Task<std::optional<double>> ModelWarmer::observedDuration(std::string modelID) {
    co_await resumeOn(executor_);
    const auto found = records_.find(modelID);
    co_return found == records_.end() ? std::nullopt
                                      : std::optional<double>(found->second.observedDuration);
}

WarmKey ModelWarmer::currentKey(const ModelManifest& manifest) const {
    return {manifest.modelID, manifest.assetRevision, paths_.installedDirectory(manifest).string(),
            osBuild_(), std::string(rawValue(manifest.computeUnitsPolicy))};
}

Task<std::optional<ModelAssetState>> ModelWarmer::state(ModelManifest manifest) {
    co_await resumeOn(executor_);
    const auto found = records_.find(manifest.modelID);
    if (found != records_.end() && found->second.key == currentKey(manifest)) {
        co_return ModelAssetState::warm(found->second.key);
    }
    co_return std::nullopt;
}

Task<WarmDecision> ModelWarmer::decide(ModelManifest manifest, bool isInstalled,
                                       bool launchedByLoginItem) {
    co_await resumeOn(executor_);
    const auto found = records_.find(manifest.modelID);
    const std::optional<WarmRecord> record =
        found == records_.end() ? std::nullopt : std::optional<WarmRecord>(found->second);
    co_return decideWarm(isInstalled, launchedByLoginItem, record, currentKey(manifest));
}

Task<WarmKey> ModelWarmer::warm(ModelManifest manifest, WarmReason reason) {
    co_await resumeOn(executor_);
    const std::string id = manifest.modelID;
    if (auto running = inFlight_.find(id); running != inFlight_.end()) {
        const TaskHandle<WarmKey> shared = running->second;
        co_return co_await shared.value();
    }
    const WarmKey key = currentKey(manifest);
    const auto record = records_.find(id);
    if (record != records_.end() && record->second.key == key &&
        reason != WarmReason::userRequested) {
        emit(id, UUID::random(), WarmEvent::Kind::skipped(WarmReason::alreadyWarm));
        co_return key;
    }
    const bool wasCold = record == records_.end();
    // The warm-up runs on its own: a caller that stops waiting does not cancel it.
    const TaskHandle<WarmKey> work = spawn(
        executor_, warmUp(shared_from_this(), manifest, key, reason, UUID::random(), wasCold));
    inFlight_[id] = work;
    std::exception_ptr failure;
    std::optional<WarmKey> result;
    try {
        result = co_await work.value();
    } catch (...) {
        failure = std::current_exception();
    }
    if (auto entry = inFlight_.find(id); entry != inFlight_.end() && entry->second.isDone()) {
        inFlight_.erase(entry);
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
    co_return *result;
}

Task<WarmKey> ModelWarmer::warmUp(std::shared_ptr<ModelWarmer> self, ModelManifest manifest,
                                  WarmKey key, WarmReason reason, UUID correlation, bool wasCold) {
    co_await resumeOn(self->executor_);
    auto slot = co_await self->warmSlot_.lock();
    const std::string id = manifest.modelID;
    const std::string units(rawValue(manifest.computeUnitsPolicy));
    const double startedAt = self->clock_->now();
    self->emit(id, correlation, WarmEvent::Kind::began(reason, Date(startedAt)));
    self->log_("warm_begin", "warm=" + correlation.uuidString() + " model=" + id +
                                 " units=" + units + " reason=" + std::string(rawValue(reason)));
    std::exception_ptr failure;
    try {
        const URL directory = URL::fileURL(key.absolutePath, true);
        co_await self->warmer_->warm(directory, manifest);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        const ModelStoreError error = classify(failure, manifest);
        self->log_("warm_failed", "warm=" + correlation.uuidString() + " model=" + id + " class=" +
                                      std::string(error.classification()) + " units=" + units);
        self->emit(id, correlation, WarmEvent::Kind::failed(error));
        throw error;
    }
    const double duration = self->clock_->now() - startedAt;
    const Date warmedAt(self->clock_->now());
    self->records_[id] = WarmRecord{key, warmedAt, duration};
    self->store_.save(self->records_);
    const auto milliseconds = static_cast<long long>(std::trunc(duration * 1000.0));
    self->log_("warm_ready", "warm=" + correlation.uuidString() + " model=" + id +
                                 " ms=" + std::to_string(milliseconds) +
                                 " cold=" + (wasCold ? "true" : "false"));
    self->emit(id, correlation, WarmEvent::Kind::ready(key, duration, wasCold));
    co_return key;
}

ModelStoreError ModelWarmer::classify(const std::exception_ptr& error,
                                      const ModelManifest& manifest) {
    try {
        std::rethrow_exception(error);
    } catch (const ModelStoreError& failure) {
        return failure;
    } catch (const CancellationError&) {
        return ModelStoreError(ModelStoreError::Cancelled{});
    } catch (const std::exception& failure) {
        int status = 0;
        char* demangled = abi::__cxa_demangle(typeid(failure).name(), nullptr, nullptr, &status);
        std::string type = status == 0 && demangled ? demangled : typeid(failure).name();
        std::free(demangled);
        return ModelStoreError(ModelStoreError::CoreMLLoad{
            type, std::string(rawValue(manifest.computeUnitsPolicy)),
            AppFailureClassifier::causeAtStage(DiagnosticCause::Reason::coreMLLoadFailed, error)});
    } catch (...) {
        return ModelStoreError(ModelStoreError::CoreMLLoad{
            "unknown", std::string(rawValue(manifest.computeUnitsPolicy)),
            AppFailureClassifier::causeAtStage(DiagnosticCause::Reason::coreMLLoadFailed, error)});
    }
}

Task<void> ModelWarmer::invalidate(std::string modelID) {
    co_await resumeOn(executor_);
    records_.erase(modelID);
    store_.save(records_);
}

} // namespace vell
