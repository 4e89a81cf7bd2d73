#include "VellCore/Models/InstallEvent.hpp"

namespace vell {

std::optional<std::int64_t> InstallEvent::Kind::totalBytes() const {
    if (const auto* totals = std::get_if<Totals>(&payload_)) {
        return totals->totalBytes;
    }
    return std::nullopt;
}

std::optional<std::int64_t> InstallEvent::Kind::totalFiles() const {
    if (const auto* totals = std::get_if<Totals>(&payload_)) {
        return totals->totalFiles;
    }
    return std::nullopt;
}

std::optional<DownloadProgress> InstallEvent::Kind::progress() const {
    if (const auto* value = std::get_if<DownloadProgress>(&payload_)) {
        return *value;
    }
    return std::nullopt;
}

std::optional<std::string> InstallEvent::Kind::installedPath() const {
    if (const auto* value = std::get_if<std::string>(&payload_)) {
        return *value;
    }
    return std::nullopt;
}

std::optional<ModelStoreError> InstallEvent::Kind::error() const {
    if (const auto* value = std::get_if<ModelStoreError>(&payload_)) {
        return *value;
    }
    return std::nullopt;
}

} // namespace vell
