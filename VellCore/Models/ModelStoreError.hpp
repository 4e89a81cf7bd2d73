#pragma once

// The one error of everything between choosing a model and running it: downloading,
// verifying, finding a manifest, checking the machine, loading into a runtime, matching the
// language, using the audio, and cancellation. Persisted inside queued transcription jobs, so
// its JSON form is a stored format. `what()` is the sentence for the user.

#include "VellCore/Diagnostics/DiagnosticCause.hpp"
#include "VellCore/Foundation/Error.hpp"
#include "VellCore/JSON/JSONFwd.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace vell {

class ModelStoreError : public Error {
public:
    // A download failed below HTTP: the URL-loading error code, and whether a retry may help.
    struct Transport {
        std::int64_t code = 0;
        bool retryable = false;
        friend bool operator==(const Transport&, const Transport&) = default;
    };
    // The model server answered with `status` (JSON "_0"), asking to wait `retryAfter`.
    struct HTTPStatus {
        std::int64_t status = 0;
        std::optional<double> retryAfter;
        friend bool operator==(const HTTPStatus&, const HTTPStatus&) = default;
    };
    struct ChecksumMismatch {
        std::string file, expected, actual;
        friend bool operator==(const ChecksumMismatch&, const ChecksumMismatch&) = default;
    };
    struct SizeMismatch {
        std::string file;
        std::int64_t expected = 0, actual = 0;
        friend bool operator==(const SizeMismatch&, const SizeMismatch&) = default;
    };
    // The missing paths, or the model identifier alone when the whole model is absent.
    struct IncompleteInstall {
        std::vector<std::string> missing;
        friend bool operator==(const IncompleteInstall&, const IncompleteInstall&) = default;
    };
    struct ManifestUnavailable {
        std::string modelID;
        friend bool operator==(const ManifestUnavailable&, const ManifestUnavailable&) = default;
    };
    struct LanguageUnsupported {
        std::string modelID, language;
        friend bool operator==(const LanguageUnsupported&, const LanguageUnsupported&) = default;
    };
    // `reason` is the sentence shown (the descriptor's unavailable reason).
    struct ModelUnsupported {
        std::string modelID, reason;
        friend bool operator==(const ModelUnsupported&, const ModelUnsupported&) = default;
    };
    struct AudioUnusable {
        std::string reason;
        friend bool operator==(const AudioUnusable&, const AudioUnusable&) = default;
    };
    // `computeUnits` is the raw value of the attempt's compute-unit policy.
    struct CoreMLLoad {
        std::string underlying, computeUnits;
        std::optional<DiagnosticCause> cause;
        friend bool operator==(const CoreMLLoad&, const CoreMLLoad&) = default;
    };
    struct RuntimeLoad {
        std::string runtime, underlying;
        std::optional<DiagnosticCause> cause;
        friend bool operator==(const RuntimeLoad&, const RuntimeLoad&) = default;
    };
    struct ModelNotLoaded {
        std::string modelID;
        friend bool operator==(const ModelNotLoaded&, const ModelNotLoaded&) = default;
    };
    struct ModelStillDownloading {
        std::string modelID;
        friend bool operator==(const ModelStillDownloading&,
                               const ModelStillDownloading&) = default;
    };
    struct UnsupportedOS {
        std::int64_t required = 0, actual = 0;
        friend bool operator==(const UnsupportedOS&, const UnsupportedOS&) = default;
    };
    struct UnsupportedArchitecture {
        friend bool operator==(const UnsupportedArchitecture&,
                               const UnsupportedArchitecture&) = default;
    };
    struct InsufficientDisk {
        std::int64_t requiredBytes = 0, availableBytes = 0;
        friend bool operator==(const InsufficientDisk&, const InsufficientDisk&) = default;
    };
    struct DiskFull {
        friend bool operator==(const DiskFull&, const DiskFull&) = default;
    };
    struct Cancelled {
        friend bool operator==(const Cancelled&, const Cancelled&) = default;
    };

    // In declaration order; `Case` follows it.
    using Payload =
        std::variant<Transport, HTTPStatus, ChecksumMismatch, SizeMismatch, IncompleteInstall,
                     ManifestUnavailable, LanguageUnsupported, ModelUnsupported, AudioUnusable,
                     CoreMLLoad, RuntimeLoad, ModelNotLoaded, ModelStillDownloading, UnsupportedOS,
                     UnsupportedArchitecture, InsufficientDisk, DiskFull, Cancelled>;
    enum class Case {
        transport,
        httpStatus,
        checksumMismatch,
        sizeMismatch,
        incompleteInstall,
        manifestUnavailable,
        languageUnsupported,
        modelUnsupported,
        audioUnusable,
        coreMLLoad,
        runtimeLoad,
        modelNotLoaded,
        modelStillDownloading,
        unsupportedOS,
        unsupportedArchitecture,
        insufficientDisk,
        diskFull,
        cancelled,
    };

    ModelStoreError() : ModelStoreError(Cancelled{}) {}
    ModelStoreError(Payload payload);
    // From one case's payload: `ModelStoreError(ModelStoreError::DiskFull{})`.
    template <class T>
    requires(!std::is_same_v<std::decay_t<T>, ModelStoreError> &&
             !std::is_same_v<std::decay_t<T>, Payload> && std::is_constructible_v<Payload, T>)
        ModelStoreError(T&& payload)
        : ModelStoreError(Payload(std::forward<T>(payload))) {}

    Case kind() const { return static_cast<Case>(payload_.index()); }
    const Payload& payload() const { return payload_; }
    template <class T> const T* get() const { return std::get_if<T>(&payload_); }

    // The case name, written into event-log details after "class=".
    std::string_view classification() const;
    // The sentence for the user (also `what()`).
    const std::string& errorDescription() const noexcept { return message(); }
    // A later attempt may succeed: a retryable transport failure, HTTP 429 or 5xx, an
    // incomplete install, a model not loaded or still downloading.
    bool isRetryable() const;
    // The damaged file of a checksum or size mismatch.
    std::optional<std::string> corruptFilePath() const;

    friend bool operator==(const ModelStoreError& a, const ModelStoreError& b) {
        return a.payload_ == b.payload_;
    }

private:
    Payload payload_;
};

// "Zero KB", "999 bytes", "12 KB", "1.2 MB", "2.15 GB": decimal units, as file sizes are shown.
std::string formattedFileSize(std::int64_t bytes);

// A one-key object naming the case, its payload object under the labels ("_0" for the HTTP
// status); optional payload members left out when absent. Reading counts only keys that name
// a case: not exactly one is a typeMismatch "Invalid number of keys found, expected one.".
void encode(JSONEncoder& encoder, const ModelStoreError& error);
void decode(const JSONDecoder& decoder, ModelStoreError& error);

} // namespace vell
