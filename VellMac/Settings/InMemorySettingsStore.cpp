#include "VellMac/Settings/InMemorySettingsStore.hpp"

namespace vell {

std::optional<SettingsValue> InMemorySettingsStore::object(std::string_view key) const {
    const auto found = values_.find(key);
    if (found == values_.end()) {
        return std::nullopt;
    }
    return found->second;
}

void InMemorySettingsStore::set(std::string_view key, SettingsValue value) {
    values_.insert_or_assign(std::string(key), value);
    changes_.push_back(Change{std::string(key), std::move(value)});
    if (failWrites) {
        throw SettingsWriteError("The settings could not be saved.");
    }
}

void InMemorySettingsStore::remove(std::string_view key) {
    if (const auto found = values_.find(key); found != values_.end()) {
        values_.erase(found);
    }
    changes_.push_back(Change{std::string(key), std::nullopt});
    if (failWrites) {
        throw SettingsWriteError("The settings could not be saved.");
    }
}

} // namespace vell
