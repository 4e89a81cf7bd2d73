#include "VellCore/Diagnostics/DiagnosticFailure.hpp"

#include "VellCore/Foundation/RecordValues.hpp"
#include "VellCore/JSON/JSON.hpp"

#include <charconv>
#include <set>

namespace vell {

using Model = DiagnosticFailure::Model;

DiagnosticFailure::DiagnosticFailure(Feature feature, Stage stage, DiagnosticCause cause,
                                     const std::optional<std::string>& modelID, Outcome outcome,
                                     Track track)
    : feature_(feature), stage_(stage), cause_(cause), model_(modelFor(modelID)), outcome_(outcome),
      track_(track) {}

Model DiagnosticFailure::modelFor(const std::optional<std::string>& modelID) {
    if (!modelID) {
        return Model::none;
    }
    return fromRawValue<Model>(*modelID).value_or(Model::unknown);
}

std::string_view DiagnosticFailure::runtime(Model model) {
    switch (model) {
    case Model::none:
        return "none";
    case Model::unknown:
        return "unknown";
    case Model::cohere:
    case Model::qwenSmall:
    case Model::qwenLarge:
    case Model::aligner:
    case Model::cleanup:
    case Model::miniCPM:
    case Model::lfm:
        return "mlx";
    default:
        return "coreML";
    }
}

std::string_view DiagnosticFailure::runtime() const {
    return runtime(model_);
}

std::string DiagnosticFailure::title() const {
    std::string title(rawValue(feature_));
    title += ": ";
    title += rawValue(stage_);
    title += " / ";
    title += rawValue(cause_.reason());
    return title;
}

std::map<std::string, std::string> DiagnosticFailure::fields() const {
    std::map<std::string, std::string> fields{
        {"schema", "1"},
        {"feature", std::string(rawValue(feature_))},
        {"stage", std::string(rawValue(stage_))},
        {"reason", std::string(rawValue(cause_.reason()))},
        {"domain", std::string(rawValue(cause_.domain()))},
        {"model", std::string(rawValue(model_))},
        {"outcome", std::string(rawValue(outcome_))},
        {"track", std::string(rawValue(track_))},
        {"runtime", std::string(runtime())},
    };
    if (cause_.code()) {
        fields.emplace("code", std::to_string(*cause_.code()));
    }
    return fields;
}

namespace {

// A base-10 integer written exactly as `std::to_string` writes it: no plus sign, no leading
// zeros, no negative zero.
std::optional<std::int64_t> canonicalInteger(const std::string& text) {
    std::int64_t value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (text.empty() || error != std::errc() || stop != end || std::to_string(value) != text) {
        return std::nullopt;
    }
    return value;
}

} // namespace

std::optional<DiagnosticFailure>
DiagnosticFailure::fromFields(const std::map<std::string, std::string>& fields) {
    static const std::set<std::string> required{"schema", "feature", "stage", "reason", "domain",
                                                "model",  "outcome", "track", "runtime"};
    const bool hasCode = fields.count("code") == 1;
    if (fields.size() != required.size() + (hasCode ? 1 : 0)) {
        return std::nullopt;
    }
    for (const std::string& key : required) {
        if (fields.count(key) == 0) {
            return std::nullopt;
        }
    }
    if (fields.at("schema") != "1") {
        return std::nullopt;
    }
    const auto feature = fromRawValue<Feature>(fields.at("feature"));
    const auto stage = fromRawValue<Stage>(fields.at("stage"));
    const auto reason = fromRawValue<DiagnosticCause::Reason>(fields.at("reason"));
    const auto domain = fromRawValue<DiagnosticCause::Domain>(fields.at("domain"));
    const auto model = fromRawValue<Model>(fields.at("model"));
    const auto outcome = fromRawValue<Outcome>(fields.at("outcome"));
    const auto track = fromRawValue<Track>(fields.at("track"));
    if (!feature || !stage || !reason || !domain || !model || !outcome || !track) {
        return std::nullopt;
    }
    std::optional<std::int64_t> code;
    if (hasCode) {
        code = canonicalInteger(fields.at("code"));
        if (!code || !DiagnosticCause::validCode(*code, *domain)) {
            return std::nullopt;
        }
    }
    if (fields.at("runtime") != runtime(*model)) {
        return std::nullopt;
    }
    return DiagnosticFailure(*feature, *stage, DiagnosticCause(*reason, *domain, code),
                             fields.at("model"), *outcome, *track);
}

DiagnosticsConsent deriveDiagnosticsConsent(std::optional<bool> shareCrashDiagnostics,
                                            std::optional<std::int64_t> consentVersion) {
    if (!shareCrashDiagnostics.value_or(false)) {
        return DiagnosticsConsent::disabled;
    }
    return consentVersion == 2 ? DiagnosticsConsent::crashesAndErrors
                               : DiagnosticsConsent::crashOnly;
}

void encode(JSONEncoder& encoder, const DiagnosticFailure& failure) {
    encoder.field("feature", failure.feature());
    encoder.field("stage", failure.stage());
    encoder.field("cause", failure.cause());
    encoder.field("model", failure.model());
    encoder.field("outcome", failure.outcome());
    encoder.field("track", failure.track());
}

} // namespace vell

std::size_t
std::hash<vell::DiagnosticFailure>::operator()(const vell::DiagnosticFailure& f) const noexcept {
    return vell::hashValues(f.feature(), f.stage(), f.cause(), f.model(), f.outcome(), f.track());
}
