#pragma once

// Settings kept in memory only: the store of tests, and of a process that must not touch the
// user's file. Remembers every change in order, and can be told to fail its writes.

#include "VellMac/Settings/SettingsStore.hpp"

#include <map>
#include <vector>

namespace vell {

class InMemorySettingsStore final : public SettingsStore {
public:
    // One change: a value set, or (no value) a key removed.
    struct Change {
        std::string key;
        std::optional<SettingsValue> value;
        friend bool operator==(const Change&, const Change&) = default;
    };

    InMemorySettingsStore() = default;
    explicit InMemorySettingsStore(std::map<std::string, SettingsValue, std::less<>> values)
        : values_(std::move(values)) {}

    std::optional<SettingsValue> object(std::string_view key) const override;
    void set(std::string_view key, SettingsValue value) override;
    void remove(std::string_view key) override;

    const std::map<std::string, SettingsValue, std::less<>>& values() const { return values_; }
    const std::vector<Change>& changes() const { return changes_; }
    void clearChanges() { changes_.clear(); }

    // While true every change is kept in memory and then reported as not saved.
    bool failWrites = false;

private:
    std::map<std::string, SettingsValue, std::less<>> values_;
    std::vector<Change> changes_;
};

} // namespace vell
