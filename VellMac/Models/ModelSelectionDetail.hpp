#pragma once

// Small helpers shared by the model-selection members' sources.

#include "VellCore/Models/DownloadProgress.hpp"
#include "VellCore/Models/ModelPreparationProgress.hpp"
#include "VellCore/Models/ModelStoreError.hpp"

#include <exception>
#include <optional>
#include <string>
#include <string_view>

namespace vell::modelselection {

// A progress value without fraction.
inline ModelPreparationProgress step(ModelPreparationPhase phase, std::string_view message) {
    return {std::nullopt, phase, std::string(message)};
}

// Completed over total bytes, clamped to 0…1; no fraction while the total is below 1.
inline ModelPreparationProgress downloading(const DownloadProgress& download,
                                            std::string_view message) {
    std::optional<double> fraction;
    if (download.totalBytes >= 1) {
        const double share =
            static_cast<double>(download.completedBytes) / static_cast<double>(download.totalBytes);
        fraction = share < 0 ? 0.0 : (share > 1 ? 1.0 : share);
    }
    return {fraction, ModelPreparationPhase::downloading, std::string(message)};
}

// The store error's sentence, or its class word when it has none.
inline std::string storeErrorText(const ModelStoreError& error) {
    const std::string& description = error.errorDescription();
    return description.empty() ? std::string(error.classification()) : description;
}

// The error's text for the user.
inline std::string describe(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& caught) {
        return caught.what();
    } catch (...) {
        return "Unknown error";
    }
}

} // namespace vell::modelselection
