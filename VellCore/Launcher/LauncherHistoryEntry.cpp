#include "VellCore/Launcher/LauncherHistoryEntry.hpp"

#include "VellCore/JSON/JSON.hpp"
#include "VellCore/Models/ValueHashing.hpp"

namespace vell {
namespace {
using S = LauncherHistoryEntry::Status;
constexpr std::pair<S, std::string_view> statusNames[] = {
    {S::captured, "captured"}, {S::running, "running"}, {S::succeeded, "succeeded"},
    {S::failed, "failed"},     {S::unknown, "unknown"},
};
} // namespace

std::string_view rawValue(LauncherHistoryEntry::Status status) {
    return catalog_detail::rawValueIn(statusNames, status);
}
template <>
std::optional<LauncherHistoryEntry::Status>
fromRawValue<LauncherHistoryEntry::Status>(std::string_view text) {
    return catalog_detail::valueIn(statusNames, text);
}
void encode(JSONEncoder& encoder, LauncherHistoryEntry::Status status) {
    encoder.rawValue(status, statusNames);
}
void decode(const JSONDecoder& decoder, LauncherHistoryEntry::Status& status) {
    decoder.rawValue(status, statusNames);
}

void encode(JSONEncoder& encoder, const LauncherHistoryEntry& e) {
    encoder.field("id", e.id);
    encoder.field("createdAt", e.createdAt);
    encoder.field("transcript", e.transcript);
    encoder.field("audioURL", e.audioURL);
    encoder.field("itemName", e.itemName);
    encoder.field("status", e.status);
    encoder.field("detail", e.detail);
}

void decode(const JSONDecoder& decoder, LauncherHistoryEntry& e) {
    decoder.field("id", e.id);
    decoder.field("createdAt", e.createdAt);
    decoder.field("transcript", e.transcript);
    decoder.field("audioURL", e.audioURL);
    decoder.field("itemName", e.itemName);
    decoder.field("status", e.status);
    decoder.field("detail", e.detail);
}

} // namespace vell
