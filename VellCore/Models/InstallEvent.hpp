#pragma once

// What the model store's installer reports while it queues, downloads, verifies, promotes,
// fails or cancels an install. In memory only (no JSON form).

#include "VellCore/Diagnostics/DiagnosticCause.hpp"
#include "VellCore/Foundation/UUID.hpp"
#include "VellCore/Models/DownloadProgress.hpp"
#include "VellCore/Models/ModelStoreError.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

namespace vell {

struct InstallEvent {
    class Kind {
    public:
        enum class Case { queued, began, progressed, verifying, promoted, failed, cancelled };

        // Waits in the installer's queue.
        static Kind queued() { return {Case::queued, {}}; }
        // The download started; the totals of the whole install.
        static Kind began(std::int64_t totalBytes, std::int64_t totalFiles) {
            return {Case::began, Totals{totalBytes, totalFiles}};
        }
        static Kind progressed(DownloadProgress progress) {
            return {Case::progressed, std::move(progress)};
        }
        // Every file fetched; sizes and digests are being checked.
        static Kind verifying() { return {Case::verifying, {}}; }
        // The verified files became the live install in `installedPath`.
        static Kind promoted(std::string installedPath) {
            return {Case::promoted, std::move(installedPath)};
        }
        static Kind failed(ModelStoreError error) { return {Case::failed, std::move(error)}; }
        static Kind cancelled() { return {Case::cancelled, {}}; }

        Kind() : Kind(Case::queued, {}) {}
        Case kind() const { return kind_; }
        // Payloads; absent for other cases.
        std::optional<std::int64_t> totalBytes() const;
        std::optional<std::int64_t> totalFiles() const;
        std::optional<DownloadProgress> progress() const;
        std::optional<std::string> installedPath() const;
        std::optional<ModelStoreError> error() const;

        friend bool operator==(const Kind&, const Kind&) = default;

    private:
        struct Totals {
            std::int64_t totalBytes = 0;
            std::int64_t totalFiles = 0;
            friend bool operator==(const Totals&, const Totals&) = default;
        };
        using Payload =
            std::variant<std::monostate, Totals, DownloadProgress, std::string, ModelStoreError>;
        Kind(Case kind, Payload payload) : kind_(kind), payload_(std::move(payload)) {}
        Case kind_;
        Payload payload_;
    };

    std::string modelID;
    // The revision of the manifest being installed.
    std::string assetRevision;
    // Ties together the events of one install of the model.
    UUID correlationID;
    Kind kind;
    // A classified cause the emitter attaches, if any.
    std::optional<DiagnosticCause> failureCause;

    friend bool operator==(const InstallEvent&, const InstallEvent&) = default;
};

} // namespace vell
