#include "VellCore/Models/DownloadProgress.hpp"

#include "VellCore/JSON/JSON.hpp"

namespace vell {

double DownloadProgress::fractionCompleted() const {
    if (totalBytes <= 0) {
        return 0;
    }
    const double fraction = static_cast<double>(completedBytes) / static_cast<double>(totalBytes);
    if (!(fraction > 0)) {
        return 0;
    }
    return fraction >= 1 ? 1 : fraction;
}

std::optional<double> DownloadProgress::estimatedSecondsRemaining() const {
    if (!bytesPerSecond || !(*bytesPerSecond > 0)) {
        return std::nullopt;
    }
    // Remaining bytes in integers first; a negative difference (more fetched than planned)
    // counts as nothing left. Saturate rather than overflow on absurd counters.
    std::int64_t remaining = 0;
    if (__builtin_sub_overflow(totalBytes, completedBytes, &remaining)) {
        remaining = totalBytes > completedBytes ? INT64_MAX : 0;
    }
    if (remaining < 0) {
        remaining = 0;
    }
    return static_cast<double>(remaining) / *bytesPerSecond;
}

void encode(JSONEncoder& encoder, const DownloadProgress& p) {
    encoder.field("completedBytes", p.completedBytes);
    encoder.field("totalBytes", p.totalBytes);
    encoder.field("bytesPerSecond", p.bytesPerSecond);
    encoder.field("completedFiles", p.completedFiles);
    encoder.field("totalFiles", p.totalFiles);
}

void decode(const JSONDecoder& decoder, DownloadProgress& p) {
    decoder.field("completedBytes", p.completedBytes);
    decoder.field("totalBytes", p.totalBytes);
    decoder.field("bytesPerSecond", p.bytesPerSecond);
    decoder.field("completedFiles", p.completedFiles);
    decoder.field("totalFiles", p.totalFiles);
}

} // namespace vell
