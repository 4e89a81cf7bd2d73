#include "VellCore/Models/ASRPerformanceProfile.hpp"

#include "VellCore/JSON/JSON.hpp"
#include "VellCore/Models/ValueHashing.hpp"

#include <algorithm>
#include <cmath>

namespace vell {
namespace {

// Clamping comes before rounding, so every result lies in 1…10.
int clampedRating(double raw) {
    const double clamped = raw < 1 ? 1 : std::min(raw, 10.0);
    return static_cast<int>(std::round(clamped));
}

} // namespace

int ASRRatingScale::rating(double throughputRealTimeMultiple) {
    const double x = throughputRealTimeMultiple;
    if (!(x > 0)) {
        return 1;
    }
    return clampedRating(1 + 9 * std::log(x) / std::log(256.0));
}

int ASRRatingScale::rating(const ASRErrorRate& errorRate) {
    const double e = errorRate.percent;
    if (!(e > 0)) {
        return 1;
    }
    const double raw = errorRate.kind == ASRErrorRate::Kind::word
                           ? 1 + 9 * std::log(e / 10) / -std::log(2.0)
                           : 1 + 9 * std::log(e / 12) / -std::log(4.0);
    return clampedRating(raw);
}

void encode(JSONEncoder& encoder, const ASRErrorRate& rate) {
    encoder.enumCase(rate.kind == ASRErrorRate::Kind::word ? "word" : "character")
        .field("percent", rate.percent);
}

void decode(const JSONDecoder& decoder, ASRErrorRate& rate) {
    auto [name, payload] = decoder.enumCase({"word", "character"});
    rate.kind = name == "word" ? ASRErrorRate::Kind::word : ASRErrorRate::Kind::character;
    payload.field("percent", rate.percent);
}

void encode(JSONEncoder& encoder, const ASRPerformanceProfile& profile) {
    encoder.field("throughputRealTimeMultiple", profile.throughputRealTimeMultiple);
    encoder.field("errorRate", profile.errorRate);
    encoder.field("errorRateLanguage", profile.errorRateLanguage);
}

void decode(const JSONDecoder& decoder, ASRPerformanceProfile& profile) {
    decoder.field("throughputRealTimeMultiple", profile.throughputRealTimeMultiple);
    decoder.field("errorRate", profile.errorRate);
    decoder.field("errorRateLanguage", profile.errorRateLanguage);
}

} // namespace vell

std::size_t
std::hash<vell::ASRErrorRate>::operator()(const vell::ASRErrorRate& rate) const noexcept {
    return vell::catalog_detail::hashAll(rate.kind, rate.percent);
}

std::size_t std::hash<vell::ASRPerformanceProfile>::operator()(
    const vell::ASRPerformanceProfile& profile) const noexcept {
    return vell::catalog_detail::hashAll(profile.throughputRealTimeMultiple, profile.errorRate,
                                         profile.errorRateLanguage);
}
