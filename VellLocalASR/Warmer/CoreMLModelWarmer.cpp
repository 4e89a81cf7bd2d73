#include "VellLocalASR/Warmer/CoreMLModelWarmer.hpp"

#include "VellCore/Concurrency/Cancellation.hpp"
#include "VellCore/Diagnostics/DiagnosticClassification.hpp"
#include "VellCore/Diagnostics/PlatformError.hpp"
#include "VellCore/Models/ModelStoreError.hpp"
#include "VellLocalASR/Warmer/CoreMLComputeUnits.hpp"

#include <cmath>
#include <filesystem>

namespace vell {
namespace {

// The bundle's location, or absent when the manifest's path would leave the install folder.
std::optional<std::filesystem::path> bundleLocation(const std::filesystem::path& directory,
                                                    const std::string& path) {
    const std::filesystem::path relative = std::filesystem::path(path).lexically_normal();
    if (relative.empty() || relative.is_absolute() || *relative.begin() == "..") {
        return std::nullopt;
    }
    return directory / relative;
}

std::string errorDomain(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        if (auto view = platformErrorView(e)) {
            return view->domain;
        }
    } catch (...) {
    }
    return std::string(PlatformError::neuralRuntimeDomain);
}

} // namespace

CoreMLModelWarmer::CoreMLModelWarmer(Log log, platform::SpeechEngine& speech, const Clock& clock)
    : log_(std::move(log)), speech_(speech), clock_(clock) {}

Task<void> CoreMLModelWarmer::warm(URL directory, ModelManifest manifest) {
    const std::filesystem::path folder(directory.path());
    for (const WarmableModel& entry : manifest.warmableModels) {
        checkCancellation();
        const std::optional<std::filesystem::path> bundle = bundleLocation(folder, entry.path);
        std::error_code ignored;
        if (!bundle || !std::filesystem::exists(*bundle, ignored)) {
            throw ModelStoreError(ModelStoreError::IncompleteInstall{{entry.path}});
        }
        const std::string units(rawValue(entry.computeUnits));
        const std::string described =
            "model=" + manifest.modelID + " bundle=" + entry.path + " units=" + units;
        const double started = clock_.now();
        std::exception_ptr failure;
        try {
            co_await speech_.loadCompiledModel(
                *bundle, CoreMLComputeUnits::mlComputeUnits(entry.computeUnits));
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure) {
            if (isCancellation(failure)) {
                std::rethrow_exception(failure);
            }
            if (log_) {
                log_("warm_model_failed", described + " class=coreMLLoad");
            }
            throw ModelStoreError(ModelStoreError::CoreMLLoad{
                errorDomain(failure), units,
                causeAtStage(DiagnosticCause::Reason::coreMLLoadFailed, failure)});
        }
        const auto elapsed = static_cast<std::int64_t>(std::trunc((clock_.now() - started) * 1000));
        if (log_) {
            log_("warm_model_ready", described + " ms=" + std::to_string(elapsed));
        }
    }
}

} // namespace vell
