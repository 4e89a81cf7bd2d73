#pragma once

// Ranks the offered recognition models for one user: their transcription language, operating
// system version, physical memory and what they mainly record. First-run setup shows the
// ranking; the app model falls back to the best eligible model when the chosen language is not
// covered. Pure functions over values: any thread.

#include "VellCore/Foundation/RawValueEnum.hpp"
#include "VellCore/Models/ASRModelDescriptor.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace vell {

// What the user mainly records; sets the weights of speed and accuracy.
enum class PrimaryCaptureTask { shortDictation, longMeetings };

template <> struct RawValues<PrimaryCaptureTask> {
    static constexpr std::pair<PrimaryCaptureTask, std::string_view> table[] = {
        {PrimaryCaptureTask::shortDictation, "shortDictation"},
        {PrimaryCaptureTask::longMeetings, "longMeetings"},
    };
};

struct ModelRecommendationInput {
    // An English language name ("Japanese"), compared ignoring case.
    std::string language;
    std::int64_t hostMacOSMajorVersion = 0;
    std::int64_t physicalMemoryBytes = 0;
    PrimaryCaptureTask primaryTask = PrimaryCaptureTask::shortDictation;

    friend bool operator==(const ModelRecommendationInput&,
                           const ModelRecommendationInput&) = default;
};

struct ModelRecommendation {
    // Why a model may not be chosen.
    class Ineligibility {
    public:
        enum class Case { languageUnsupported, requiresNewerMacOS, unsupported };

        static Ineligibility languageUnsupported(std::string language) {
            return Ineligibility(Case::languageUnsupported, std::move(language));
        }
        static Ineligibility requiresNewerMacOS(std::int64_t version) {
            return Ineligibility(Case::requiresNewerMacOS, version);
        }
        // The descriptor's unavailable reason.
        static Ineligibility unsupported(std::string reason) {
            return Ineligibility(Case::unsupported, std::move(reason));
        }

        Case kind() const { return kind_; }
        // "Not available in Korean", "Needs macOS 26", or the reason itself.
        std::string summary() const;

        friend bool operator==(const Ineligibility&, const Ineligibility&) = default;

    private:
        using Payload = std::variant<std::string, std::int64_t>;
        Ineligibility(Case kind, Payload payload) : kind_(kind), payload_(std::move(payload)) {}
        Case kind_;
        Payload payload_;
    };

    ASRModelDescriptor descriptor;
    // Two decimals; higher is better.
    double score = 0;
    // Absent for an eligible model.
    std::optional<Ineligibility> ineligibility;
    // A short warning about memory or download size.
    std::optional<std::string> advisory;

    const std::string& id() const { return descriptor.id; }
    bool isEligible() const { return !ineligibility; }

    friend bool operator==(const ModelRecommendation&, const ModelRecommendation&) = default;
};

namespace ModelRecommender {

// The non-streaming descriptors, eligible first, then by score (higher first), then by display
// name; otherwise in the given order.
std::vector<ModelRecommendation> rank(const std::vector<ASRModelDescriptor>& descriptors,
                                      const ModelRecommendationInput& input);
// The best eligible recommendation, if any.
std::optional<ModelRecommendation> recommended(const std::vector<ASRModelDescriptor>& descriptors,
                                               const ModelRecommendationInput& input);
// The first of `availableLanguages` naming (ignoring case) the language of one of the
// preferred locale identifiers, tried in order; else "English" from the list, else the list's
// first entry, else "English".
std::string preferredLanguage(const std::vector<std::string>& preferredLocaleIdentifiers,
                              const std::vector<std::string>& availableLanguages);

} // namespace ModelRecommender

} // namespace vell
