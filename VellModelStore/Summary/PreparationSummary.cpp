#include "VellModelStore/Summary/PreparationSummary.hpp"

#include "VellCore/Models/ModelAvailability.hpp"
#include "VellCore/Models/ModelStoreError.hpp"

#include <algorithm>
#include <cmath>
#include <memory>
#include <unicode/locid.h>
#include <unicode/numfmt.h>
#include <unicode/unistr.h>

namespace vell {

namespace {

using Kind = PreparationSummary::Kind;

std::optional<PreparationSummary> lineFor(const std::string& modelID, const ModelAssetState& state,
                                          const PreparationSummary::DisplayName& displayName,
                                          bool blocksDictation) {
    const std::string name = displayName(modelID);
    switch (state.kind()) {
    case ModelAssetState::Case::downloading: {
        const DownloadProgress progress = state.progress().value_or(DownloadProgress{});
        std::optional<double> fraction;
        if (progress.totalBytes >= 1) {
            fraction = std::clamp(static_cast<double>(progress.completedBytes) /
                                      static_cast<double>(progress.totalBytes),
                                  0.0, 1.0);
        }
        return PreparationSummary{Kind::downloading,
                                  modelID,
                                  "Getting " + name + " ready",
                                  PreparationSummary::downloadDetail(progress),
                                  fraction,
                                  blocksDictation};
    }
    case ModelAssetState::Case::warming:
        return PreparationSummary{Kind::warming, modelID,      "Getting " + name + " ready",
                                  std::nullopt,  std::nullopt, blocksDictation};
    case ModelAssetState::Case::staged:
        return PreparationSummary{Kind::verifying, modelID,      "Checking " + name,
                                  std::nullopt,    std::nullopt, blocksDictation};
    case ModelAssetState::Case::failed: {
        std::optional<std::string> detail;
        if (const auto error = state.error(); error && !error->errorDescription().empty()) {
            detail = error->errorDescription();
        }
        return PreparationSummary{Kind::failed, modelID,      name + " needs attention",
                                  detail,       std::nullopt, blocksDictation};
    }
    case ModelAssetState::Case::warm:
    case ModelAssetState::Case::cold:
    case ModelAssetState::Case::absent:
        break;
    }
    return std::nullopt;
}

// Halves away from zero, as the durations are spoken.
double roundedHalfAway(double value) {
    return std::round(value);
}

std::string percentText(double fraction) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::NumberFormat> format(
        icu::NumberFormat::createPercentInstance(icu::Locale::getDefault(), status));
    if (U_FAILURE(status) || !format) {
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, "%.1f%%", fraction * 100.0);
        return buffer;
    }
    format->setMinimumFractionDigits(1);
    format->setMaximumFractionDigits(1);
    icu::UnicodeString text;
    format->format(fraction, text);
    std::string result;
    text.toUTF8String(result);
    return result;
}

} // namespace

std::optional<PreparationSummary>
PreparationSummary::summarize(const ModelAvailabilityMap& map,
                              const std::optional<std::string>& primaryModelID,
                              const DisplayName& displayName) {
    if (primaryModelID) {
        if (auto line = lineFor(*primaryModelID, map.state(*primaryModelID), displayName, true)) {
            return line;
        }
    }
    std::optional<std::string> downloading, staged, warming, failed;
    for (const auto& [modelID, availability] : map.entries) {
        switch (availability.state.kind()) {
        case ModelAssetState::Case::downloading:
            if (!downloading)
                downloading = modelID;
            break;
        case ModelAssetState::Case::staged:
            if (!staged)
                staged = modelID;
            break;
        case ModelAssetState::Case::warming:
            if (!warming)
                warming = modelID;
            break;
        case ModelAssetState::Case::failed:
            if (!failed)
                failed = modelID;
            break;
        default:
            break;
        }
    }
    for (const auto* candidate : {&downloading, &staged, &warming, &failed}) {
        if (*candidate) {
            return lineFor(**candidate, map.state(**candidate), displayName, false);
        }
    }
    return std::nullopt;
}

std::string PreparationSummary::downloadDetail(const DownloadProgress& progress) {
    if (progress.totalBytes < 1) {
        return "Download queued";
    }
    if (progress.completedBytes < 1) {
        return "Waiting for download\u2026";
    }
    const double fraction =
        static_cast<double>(progress.completedBytes) / static_cast<double>(progress.totalBytes);
    if (fraction < 0.01 || !progress.bytesPerSecond || *progress.bytesPerSecond <= 0) {
        return "Downloading\u2026";
    }
    const double remaining = static_cast<double>(
        std::max<std::int64_t>(progress.totalBytes - progress.completedBytes, 0));
    return "About " + approximateDuration(remaining / *progress.bytesPerSecond) + " left";
}

std::optional<std::string> PreparationSummary::downloadAmount(const DownloadProgress& progress) {
    if (progress.totalBytes < 1 || progress.completedBytes < 1) {
        return std::nullopt;
    }
    const double fraction = std::clamp(static_cast<double>(progress.completedBytes) /
                                           static_cast<double>(progress.totalBytes),
                                       0.0, 1.0);
    return formattedFileSize(progress.completedBytes) + " of " +
           formattedFileSize(progress.totalBytes) + " (" + percentText(fraction) + ")";
}

std::string PreparationSummary::approximateDuration(double seconds) {
    if (!(seconds >= 45)) {
        return "a minute";
    }
    const double minutes = roundedHalfAway(seconds / 60.0);
    if (minutes <= 1) {
        return "a minute";
    }
    if (minutes > 59) {
        const double hours = roundedHalfAway(minutes / 60.0);
        if (hours == 1) {
            return "an hour";
        }
        return std::to_string(static_cast<long long>(hours)) + " hours";
    }
    return std::to_string(static_cast<long long>(minutes)) + " minutes";
}

} // namespace vell
