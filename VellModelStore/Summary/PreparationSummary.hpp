#pragma once

// The one line of readiness text shown while models are downloaded, checked or warmed (or
// have failed), computed from the availability map, and the small progress texts the models
// page and refusal messages reuse. Pure functions; any thread.

#include "VellCore/Foundation/RawValueEnum.hpp"
#include "VellCore/Models/DownloadProgress.hpp"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace vell {

struct ModelAvailabilityMap;

struct PreparationSummary {
    enum class Kind { downloading, verifying, warming, failed };

    Kind kind = Kind::downloading;
    std::string modelID;
    std::string headline;
    // Progress of a download, or the error's message of a failure.
    std::optional<std::string> detail;
    // Download progress in 0…1; downloads only.
    std::optional<double> fractionCompleted;
    // The line is about the model selected for dictation.
    bool blocksDictation = false;

    using DisplayName = std::function<std::string(const std::string& modelID)>;

    // The primary model's line when it is being prepared or failed; otherwise the first
    // (by identifier) download, else check, else warm-up, else failure; none when nothing is
    // being prepared.
    static std::optional<PreparationSummary>
    summarize(const ModelAvailabilityMap& map, const std::optional<std::string>& primaryModelID,
              const DisplayName& displayName);
    // "Download queued", "Waiting for download…", "Downloading…" or "About <duration> left".
    static std::string downloadDetail(const DownloadProgress& progress);
    // "<completed> of <total> (<percent>)"; none before the first byte.
    static std::optional<std::string> downloadAmount(const DownloadProgress& progress);
    // "a minute", "<n> minutes", "an hour" or "<n> hours".
    static std::string approximateDuration(double seconds);

    friend bool operator==(const PreparationSummary&, const PreparationSummary&) = default;
};

template <> struct RawValues<PreparationSummary::Kind> {
    using Kind = PreparationSummary::Kind;
    static constexpr std::pair<Kind, std::string_view> table[] = {
        {Kind::downloading, "downloading"},
        {Kind::verifying, "verifying"},
        {Kind::warming, "warming"},
        {Kind::failed, "failed"}};
};

} // namespace vell
