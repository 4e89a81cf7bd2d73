#include "VellCore/Launcher/LauncherSettings.hpp"

#include "VellCore/JSON/JSON.hpp"

#include <algorithm>

namespace vell {
namespace {
constexpr std::int64_t maximumUseCount = 10000;
constexpr std::size_t maximumUsageEntries = 500;
} // namespace

std::optional<LauncherQuicklink> LauncherSettings::searchQuicklink() const {
    std::vector<const LauncherQuicklink*> candidates;
    for (const auto& link : quicklinks) {
        if (link.isEnabled && link.requiresInput()) {
            candidates.push_back(&link);
        }
    }
    if (searchQuicklinkID) {
        for (const auto* link : candidates) {
            if (link->id == *searchQuicklinkID) {
                return *link;
            }
        }
    }
    if (candidates.empty()) {
        return std::nullopt;
    }
    return *candidates.front();
}

void LauncherSettings::recordUse(const std::string& itemID, Date date) {
    const auto found = usage.find(itemID);
    const std::int64_t old = found == usage.end() ? 0 : found->second.count;
    usage[itemID] = LauncherUsage{std::min(old, maximumUseCount - 1) + 1, date};
    if (usage.size() <= maximumUsageEntries) {
        return;
    }
    std::vector<std::pair<std::string, LauncherUsage>> entries(usage.begin(), usage.end());
    std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
        return a.second.lastUsed > b.second.lastUsed;
    });
    entries.resize(maximumUsageEntries);
    usage = std::map<std::string, LauncherUsage>(entries.begin(), entries.end());
}

void encode(JSONEncoder& encoder, const LauncherSettings& s) {
    encoder.field("sources", s.sources);
    encoder.field("folders", s.folders);
    encoder.field("quicklinks", s.quicklinks);
    encoder.field("searchQuicklinkID", s.searchQuicklinkID);
    encoder.field("savedItems", s.savedItems);
    encoder.field("usage", s.usage);
}

void decode(const JSONDecoder& decoder, LauncherSettings& s) {
    LauncherSettings read;
    decoder.field("sources", read.sources);
    decoder.field("folders", read.folders);
    decoder.field("quicklinks", read.quicklinks);
    decoder.field("searchQuicklinkID", read.searchQuicklinkID);
    decoder.field("savedItems", read.savedItems);
    decoder.field("usage", read.usage);
    s = std::move(read);
}

} // namespace vell
