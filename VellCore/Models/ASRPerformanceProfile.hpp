#pragma once

// The measured speed and error rate of a recognition model, and the two 1–10 ratings derived
// from them on fixed logarithmic scales (shown beside models and used by the recommender).

#include "VellCore/JSON/JSONFwd.hpp"

#include <cstddef>
#include <functional>
#include <string>

namespace vell {

// A word or character error rate in percent (6.5 means 6.5 %). JSON: a one-key object,
// {"word":{"percent":6.5}} or {"character":{"percent":4.2}}.
struct ASRErrorRate {
    enum class Kind { word, character };
    Kind kind = Kind::word;
    double percent = 0;

    static ASRErrorRate word(double percent) { return {Kind::word, percent}; }
    static ASRErrorRate character(double percent) { return {Kind::character, percent}; }
    friend bool operator==(const ASRErrorRate&, const ASRErrorRate&) = default;
};

void encode(JSONEncoder& encoder, const ASRErrorRate& rate);
void decode(const JSONDecoder& decoder, ASRErrorRate& rate);

namespace ASRRatingScale {
// Speed: 1 + 9·ln(x)/ln 256, clamped to 1…10, rounded half away from zero; x ≤ 0 or NaN
// rates 1. 256 times real time and faster rate 10.
int rating(double throughputRealTimeMultiple);
// Accuracy: word 1 + 9·ln(e/10)/(−ln 2); character 1 + 9·ln(e/12)/(−ln 4); clamped, rounded
// the same way; a rate ≤ 0 (or NaN) rates 1.
int rating(const ASRErrorRate& errorRate);
} // namespace ASRRatingScale

struct ASRPerformanceProfile {
    // Seconds of audio transcribed per second of processing.
    double throughputRealTimeMultiple = 0;
    ASRErrorRate errorRate;
    // The language the error rate was measured in ("English").
    std::string errorRateLanguage;

    int speedRating() const { return ASRRatingScale::rating(throughputRealTimeMultiple); }
    int accuracyRating() const { return ASRRatingScale::rating(errorRate); }

    friend bool operator==(const ASRPerformanceProfile&, const ASRPerformanceProfile&) = default;
};

// All three keys required; unknown keys ignored.
void encode(JSONEncoder& encoder, const ASRPerformanceProfile& profile);
void decode(const JSONDecoder& decoder, ASRPerformanceProfile& profile);

} // namespace vell

template <> struct std::hash<vell::ASRErrorRate> {
    std::size_t operator()(const vell::ASRErrorRate& rate) const noexcept;
};
template <> struct std::hash<vell::ASRPerformanceProfile> {
    std::size_t operator()(const vell::ASRPerformanceProfile& profile) const noexcept;
};
