#include "VellCore/Models/ModelStoreError.hpp"

#include "VellCore/JSON/JSON.hpp"

#include <cmath>
#include <cstdio>

namespace vell {
namespace {

using E = ModelStoreError;

constexpr std::string_view caseNames[] = {
    "transport",
    "httpStatus",
    "checksumMismatch",
    "sizeMismatch",
    "incompleteInstall",
    "manifestUnavailable",
    "languageUnsupported",
    "modelUnsupported",
    "audioUnusable",
    "coreMLLoad",
    "runtimeLoad",
    "modelNotLoaded",
    "modelStillDownloading",
    "unsupportedOS",
    "unsupportedArchitecture",
    "insufficientDisk",
    "diskFull",
    "cancelled",
};

template <class... F> struct Overloaded : F... { using F::operator()...; };
template <class... F> Overloaded(F...) -> Overloaded<F...>;

std::string describe(const E::Payload& payload) {
    return std::visit(
        Overloaded{
            [](const E::Transport&) -> std::string { return "Waiting for the network."; },
            [](const E::HTTPStatus& p) {
                return "The model server returned " + std::to_string(p.status) + ".";
            },
            [](const E::ChecksumMismatch&) -> std::string { return "The download was damaged."; },
            [](const E::SizeMismatch&) -> std::string { return "The download was damaged."; },
            [](const E::IncompleteInstall&) -> std::string {
                return "The download is incomplete.";
            },
            [](const E::ManifestUnavailable&) -> std::string {
                return "Choose a transcription model.";
            },
            [](const E::LanguageUnsupported& p) {
                return "Choose a model available in " + p.language + ".";
            },
            [](const E::ModelUnsupported& p) { return p.reason; },
            [](const E::AudioUnusable& p) { return p.reason; },
            [](const E::CoreMLLoad&) -> std::string {
                return "Preparing this model failed on this Mac.";
            },
            [](const E::RuntimeLoad&) -> std::string {
                return "Preparing this model failed on this Mac.";
            },
            [](const E::ModelNotLoaded&) -> std::string { return "The model is not ready yet."; },
            [](const E::ModelStillDownloading&) -> std::string {
                return "Still downloading. Try again when the model is ready.";
            },
            [](const E::UnsupportedOS& p) {
                return "This model requires macOS " + std::to_string(p.required) + " or newer.";
            },
            [](const E::UnsupportedArchitecture&) -> std::string {
                return "This model requires Apple silicon.";
            },
            [](const E::InsufficientDisk& p) {
                return "Needs " + formattedFileSize(p.requiredBytes) + ", " +
                       formattedFileSize(p.availableBytes) + " free.";
            },
            [](const E::DiskFull&) -> std::string {
                return "Your Mac ran out of disk space. Free some space, then retry the download.";
            },
            [](const E::Cancelled&) -> std::string { return "The download was cancelled."; },
        },
        payload);
}

// A number with at most `decimals` places, trailing zeros dropped.
std::string trimmedDecimal(double value, int decimals) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
    std::string text(buffer);
    if (text.find('.') != std::string::npos) {
        while (text.back() == '0') {
            text.pop_back();
        }
        if (text.back() == '.') {
            text.pop_back();
        }
    }
    return text;
}

} // namespace

std::string formattedFileSize(std::int64_t bytes) {
    if (bytes == 0) {
        return "Zero KB";
    }
    const double magnitude = std::fabs(static_cast<double>(bytes));
    if (magnitude < 1000) {
        return std::to_string(bytes) + (magnitude == 1 ? " byte" : " bytes");
    }
    static constexpr std::pair<const char*, int> units[] = {{"KB", 0}, {"MB", 1}, {"GB", 2},
                                                            {"TB", 2}, {"PB", 2}, {"EB", 2}};
    double value = static_cast<double>(bytes) / 1000;
    std::size_t unit = 0;
    // Move up a unit when the rounded figure would read 1000 or more.
    while (unit + 1 < std::size(units) &&
           std::fabs(std::round(value * std::pow(10, units[unit].second)) /
                     std::pow(10, units[unit].second)) >= 1000) {
        value /= 1000;
        ++unit;
    }
    return trimmedDecimal(value, units[unit].second) + " " + units[unit].first;
}

ModelStoreError::ModelStoreError(Payload payload)
    : Error(describe(payload)), payload_(std::move(payload)) {}

std::string_view ModelStoreError::classification() const {
    return caseNames[payload_.index()];
}

bool ModelStoreError::isRetryable() const {
    if (const auto* transport = get<Transport>()) {
        return transport->retryable;
    }
    if (const auto* http = get<HTTPStatus>()) {
        return http->status == 429 || (http->status >= 500 && http->status <= 599);
    }
    return get<IncompleteInstall>() || get<ModelNotLoaded>() || get<ModelStillDownloading>();
}

std::optional<std::string> ModelStoreError::corruptFilePath() const {
    if (const auto* checksum = get<ChecksumMismatch>()) {
        return checksum->file;
    }
    if (const auto* size = get<SizeMismatch>()) {
        return size->file;
    }
    return std::nullopt;
}

void encode(JSONEncoder& encoder, const ModelStoreError& error) {
    JSONEncoder p = encoder.enumCase(error.classification());
    std::visit(Overloaded{
                   [&](const E::Transport& v) {
                       p.field("code", v.code);
                       p.field("retryable", v.retryable);
                   },
                   [&](const E::HTTPStatus& v) {
                       p.field("_0", v.status);
                       p.field("retryAfter", v.retryAfter);
                   },
                   [&](const E::ChecksumMismatch& v) {
                       p.field("file", v.file);
                       p.field("expected", v.expected);
                       p.field("actual", v.actual);
                   },
                   [&](const E::SizeMismatch& v) {
                       p.field("file", v.file);
                       p.field("expected", v.expected);
                       p.field("actual", v.actual);
                   },
                   [&](const E::IncompleteInstall& v) { p.field("missing", v.missing); },
                   [&](const E::ManifestUnavailable& v) { p.field("modelID", v.modelID); },
                   [&](const E::LanguageUnsupported& v) {
                       p.field("modelID", v.modelID);
                       p.field("language", v.language);
                   },
                   [&](const E::ModelUnsupported& v) {
                       p.field("modelID", v.modelID);
                       p.field("reason", v.reason);
                   },
                   [&](const E::AudioUnusable& v) { p.field("reason", v.reason); },
                   [&](const E::CoreMLLoad& v) {
                       p.field("underlying", v.underlying);
                       p.field("computeUnits", v.computeUnits);
                       p.field("cause", v.cause);
                   },
                   [&](const E::RuntimeLoad& v) {
                       p.field("runtime", v.runtime);
                       p.field("underlying", v.underlying);
                       p.field("cause", v.cause);
                   },
                   [&](const E::ModelNotLoaded& v) { p.field("modelID", v.modelID); },
                   [&](const E::ModelStillDownloading& v) { p.field("modelID", v.modelID); },
                   [&](const E::UnsupportedOS& v) {
                       p.field("required", v.required);
                       p.field("actual", v.actual);
                   },
                   [&](const E::UnsupportedArchitecture&) {},
                   [&](const E::InsufficientDisk& v) {
                       p.field("requiredBytes", v.requiredBytes);
                       p.field("availableBytes", v.availableBytes);
                   },
                   [&](const E::DiskFull&) {},
                   [&](const E::Cancelled&) {},
               },
               error.payload());
}

void decode(const JSONDecoder& decoder, ModelStoreError& error) {
    const JSONEnumCase found = decoder.enumCase(
        {"transport", "httpStatus", "checksumMismatch", "sizeMismatch", "incompleteInstall",
         "manifestUnavailable", "languageUnsupported", "modelUnsupported", "audioUnusable",
         "coreMLLoad", "runtimeLoad", "modelNotLoaded", "modelStillDownloading", "unsupportedOS",
         "unsupportedArchitecture", "insufficientDisk", "diskFull", "cancelled"});
    // Named rather than bound: clang 14 refuses lambdas that capture structured bindings.
    const std::string_view name = found.name;
    const JSONDecoder& p = found.payload;
    const auto text = [&p](std::string_view key) { return p.field<std::string>(key); };
    const auto integer = [&p](std::string_view key) { return p.field<std::int64_t>(key); };
    E::Payload payload = E::Cancelled{};
    if (name == "transport") {
        payload = E::Transport{integer("code"), p.field<bool>("retryable")};
    } else if (name == "httpStatus") {
        payload = E::HTTPStatus{integer("_0"), p.field<std::optional<double>>("retryAfter")};
    } else if (name == "checksumMismatch") {
        payload = E::ChecksumMismatch{text("file"), text("expected"), text("actual")};
    } else if (name == "sizeMismatch") {
        payload = E::SizeMismatch{text("file"), integer("expected"), integer("actual")};
    } else if (name == "incompleteInstall") {
        payload = E::IncompleteInstall{p.field<std::vector<std::string>>("missing")};
    } else if (name == "manifestUnavailable") {
        payload = E::ManifestUnavailable{text("modelID")};
    } else if (name == "languageUnsupported") {
        payload = E::LanguageUnsupported{text("modelID"), text("language")};
    } else if (name == "modelUnsupported") {
        payload = E::ModelUnsupported{text("modelID"), text("reason")};
    } else if (name == "audioUnusable") {
        payload = E::AudioUnusable{text("reason")};
    } else if (name == "coreMLLoad") {
        payload = E::CoreMLLoad{text("underlying"), text("computeUnits"),
                                p.field<std::optional<DiagnosticCause>>("cause")};
    } else if (name == "runtimeLoad") {
        payload = E::RuntimeLoad{text("runtime"), text("underlying"),
                                 p.field<std::optional<DiagnosticCause>>("cause")};
    } else if (name == "modelNotLoaded") {
        payload = E::ModelNotLoaded{text("modelID")};
    } else if (name == "modelStillDownloading") {
        payload = E::ModelStillDownloading{text("modelID")};
    } else if (name == "unsupportedOS") {
        payload = E::UnsupportedOS{integer("required"), integer("actual")};
    } else if (name == "unsupportedArchitecture") {
        payload = E::UnsupportedArchitecture{};
    } else if (name == "insufficientDisk") {
        payload = E::InsufficientDisk{integer("requiredBytes"), integer("availableBytes")};
    } else if (name == "diskFull") {
        payload = E::DiskFull{};
    }
    error = ModelStoreError(std::move(payload));
}

} // namespace vell
