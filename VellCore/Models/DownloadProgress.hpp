#pragma once

// The byte and file counters of a running install, carried by the downloading asset state and
// by the install events.

#include "VellCore/JSON/JSONFwd.hpp"

#include <cstdint>
#include <optional>

namespace vell {

struct DownloadProgress {
    std::int64_t completedBytes = 0;
    std::int64_t totalBytes = 0;
    // Current transfer rate; absent when unknown.
    std::optional<double> bytesPerSecond;
    std::int64_t completedFiles = 0;
    std::int64_t totalFiles = 0;

    // completed / total clamped to 0…1; 0 when the total is not positive (or the quotient is
    // NaN or negative).
    double fractionCompleted() const;
    // Remaining bytes (never below 0) over the rate; absent without a positive rate.
    std::optional<double> estimatedSecondsRemaining() const;

    friend bool operator==(const DownloadProgress&, const DownloadProgress&) = default;
};

// "bytesPerSecond" left out when absent; the four counters required.
void encode(JSONEncoder& encoder, const DownloadProgress& progress);
void decode(const JSONDecoder& decoder, DownloadProgress& progress);

} // namespace vell
