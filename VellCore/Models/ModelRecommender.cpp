#include "VellCore/Models/ModelRecommender.hpp"

#include "VellCore/Text/CaseMapping.hpp"
#include "VellCore/Text/Locale.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <unicode/locid.h>
#include <unicode/unistr.h>

namespace vell {

std::string ModelRecommendation::Ineligibility::summary() const {
    switch (kind_) {
    case Case::languageUnsupported:
        return "Not available in " + std::get<std::string>(payload_);
    case Case::requiresNewerMacOS:
        return "Needs macOS " + std::to_string(std::get<std::int64_t>(payload_));
    case Case::unsupported:
        return std::get<std::string>(payload_);
    }
    return {};
}

namespace {

constexpr double gigabyte = 1'000'000'000.0;
constexpr double gibibyte = 1'073'741'824.0;

bool equalIgnoringCase(std::string_view a, std::string_view b) {
    return text::caseFolded(a) == text::caseFolded(b);
}

const std::vector<std::string>& effectiveLanguages(const ASRModelDescriptor& descriptor) {
    return descriptor.supportedLanguages ? *descriptor.supportedLanguages : descriptor.languages;
}

// The download size or recommended memory against the machine's memory.
double memoryPenalty(const ASRModelDescriptor& descriptor, double memory) {
    if (descriptor.recommendedMemoryBytes) {
        const double ratio = static_cast<double>(*descriptor.recommendedMemoryBytes) / memory;
        return ratio > 1 ? 3 : ratio > 0.75 ? 1 : 0;
    }
    const double ratio = static_cast<double>(descriptor.approximateDownloadBytes) / memory;
    return ratio > 0.2 ? 3 : ratio > 0.1 ? 1 : 0;
}

double score(const ASRModelDescriptor& descriptor, const ModelRecommendationInput& input,
             double memory) {
    const bool meetings = input.primaryTask == PrimaryCaptureTask::longMeetings;
    const double speedWeight = meetings ? 1.5 : 2.0;
    const double accuracyWeight = meetings ? 2.5 : 2.0;
    const auto& profile = descriptor.performanceProfile;
    const double speed = profile ? profile->speedRating() * 0.5 : 2.5;
    const double accuracy = profile && equalIgnoringCase(profile->errorRateLanguage, input.language)
                                ? profile->accuracyRating()
                                : 5;
    double value = speedWeight * speed + accuracyWeight * accuracy / 2 -
                   1.5 * static_cast<double>(descriptor.approximateDownloadBytes) / gigabyte;
    if (descriptor.isRecommended.value_or(false)) {
        value += 4;
    }
    value -= memoryPenalty(descriptor, memory);
    return std::round(value * 100) / 100; // std::round rounds halves away from zero
}

std::optional<ModelRecommendation::Ineligibility>
ineligibility(const ASRModelDescriptor& descriptor, const ModelRecommendationInput& input) {
    using I = ModelRecommendation::Ineligibility;
    if (descriptor.unavailableReason) {
        return I::unsupported(*descriptor.unavailableReason);
    }
    const auto& languages = effectiveLanguages(descriptor);
    if (std::none_of(languages.begin(), languages.end(), [&](const std::string& language) {
            return equalIgnoringCase(language, input.language);
        })) {
        return I::languageUnsupported(input.language);
    }
    if (descriptor.minimumMacOSMajorVersion &&
        input.hostMacOSMajorVersion < *descriptor.minimumMacOSMajorVersion) {
        return I::requiresNewerMacOS(*descriptor.minimumMacOSMajorVersion);
    }
    return std::nullopt;
}

std::optional<std::string> advisory(const ASRModelDescriptor& descriptor,
                                    const ModelRecommendationInput& input, double memory) {
    if (descriptor.recommendedMemoryBytes) {
        if (input.physicalMemoryBytes >= *descriptor.recommendedMemoryBytes) {
            return std::nullopt;
        }
        const auto wanted = static_cast<std::int64_t>(
            std::ceil(static_cast<double>(*descriptor.recommendedMemoryBytes) / gibibyte));
        return "Works best with " + std::to_string(wanted) + " GB of memory";
    }
    const auto download = static_cast<double>(descriptor.approximateDownloadBytes);
    if (download / memory <= 0.2) {
        return std::nullopt;
    }
    char size[64];
    std::snprintf(size, sizeof size, "%.1f", download / gigabyte);
    return std::string("Large download (") + size + " GB) for this Mac's memory";
}

// The English name of a locale identifier's language, when it has both.
std::optional<std::string> englishLanguageName(const std::string& identifier) {
    const std::string code = text::Locale(identifier).language();
    if (code.empty()) {
        return std::nullopt;
    }
    icu::UnicodeString name;
    icu::Locale(code.c_str()).getDisplayLanguage(icu::Locale("en_US"), name);
    std::string utf8;
    name.toUTF8String(utf8);
    // ICU echoes the code back when it knows no name for it.
    if (utf8.empty() || utf8 == code) {
        return std::nullopt;
    }
    return utf8;
}

} // namespace

namespace ModelRecommender {

std::vector<ModelRecommendation> rank(const std::vector<ASRModelDescriptor>& descriptors,
                                      const ModelRecommendationInput& input) {
    const double memory =
        input.physicalMemoryBytes > 1 ? static_cast<double>(input.physicalMemoryBytes) : 1.0;
    std::vector<ModelRecommendation> ranked;
    for (const ASRModelDescriptor& descriptor : descriptors) {
        if (descriptor.isStreaming) {
            continue;
        }
        ranked.push_back(ModelRecommendation{
            .descriptor = descriptor,
            .score = score(descriptor, input, memory),
            .ineligibility = ineligibility(descriptor, input),
            .advisory = advisory(descriptor, input, memory),
        });
    }
    std::stable_sort(ranked.begin(), ranked.end(),
                     [](const ModelRecommendation& a, const ModelRecommendation& b) {
                         if (a.isEligible() != b.isEligible()) {
                             return a.isEligible();
                         }
                         if (a.score != b.score) {
                             return a.score > b.score;
                         }
                         return a.descriptor.displayName < b.descriptor.displayName;
                     });
    return ranked;
}

std::optional<ModelRecommendation> recommended(const std::vector<ASRModelDescriptor>& descriptors,
                                               const ModelRecommendationInput& input) {
    for (ModelRecommendation& recommendation : rank(descriptors, input)) {
        if (recommendation.isEligible()) {
            return std::move(recommendation);
        }
    }
    return std::nullopt;
}

std::string preferredLanguage(const std::vector<std::string>& preferredLocaleIdentifiers,
                              const std::vector<std::string>& availableLanguages) {
    for (const std::string& identifier : preferredLocaleIdentifiers) {
        const std::optional<std::string> name = englishLanguageName(identifier);
        if (!name) {
            continue;
        }
        for (const std::string& language : availableLanguages) {
            if (equalIgnoringCase(language, *name)) {
                return language;
            }
        }
    }
    if (availableLanguages.empty()) {
        return "English";
    }
    for (const std::string& language : availableLanguages) {
        if (equalIgnoringCase(language, "English")) {
            return language;
        }
    }
    return availableLanguages.front();
}

} // namespace ModelRecommender

} // namespace vell
