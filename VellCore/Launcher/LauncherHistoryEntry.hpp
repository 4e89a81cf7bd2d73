#pragma once

// One spoken request to the launcher: its transcript, recording, chosen result and outcome.
// Saved one row per entry, replaced by `id`. Equal when all seven fields are equal.

#include "VellCore/Foundation/Date.hpp"
#include "VellCore/Foundation/URL.hpp"
#include "VellCore/Foundation/UUID.hpp"
#include "VellCore/JSON/JSONFwd.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace vell {

struct LauncherHistoryEntry {
    // Raw values are the case names.
    enum class Status {
        captured,  // recorded and transcribed; nothing carried out yet
        running,   // being carried out
        succeeded, // carried out successfully
        failed,    // carried out with a failure
        unknown,   // outcome not known
    };

    UUID id;
    Date createdAt;
    std::string transcript;
    // The recording of the request, when kept.
    std::optional<URL> audioURL;
    // The result the request led to, when there was one.
    std::optional<std::string> itemName;
    Status status = Status::captured;
    std::string detail;

    friend bool operator==(const LauncherHistoryEntry&, const LauncherHistoryEntry&) = default;
};

std::string_view rawValue(LauncherHistoryEntry::Status status);
template <class E> std::optional<E> fromRawValue(std::string_view text);
template <>
std::optional<LauncherHistoryEntry::Status>
fromRawValue<LauncherHistoryEntry::Status>(std::string_view text);
void encode(JSONEncoder& encoder, LauncherHistoryEntry::Status status);
void decode(const JSONDecoder& decoder, LauncherHistoryEntry::Status& status);

// "audioURL" and "itemName" written only when present; the other keys required.
void encode(JSONEncoder& encoder, const LauncherHistoryEntry& entry);
void decode(const JSONDecoder& decoder, LauncherHistoryEntry& entry);

} // namespace vell
