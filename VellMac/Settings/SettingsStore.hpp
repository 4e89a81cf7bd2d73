#pragma once

// The key-value store the user's settings live in. Each value keeps its kind (a Boolean is not an
// integer, text is not data), so a reading can tell "absent" from "of another kind". Main thread
// only.

#include "VellCore/Foundation/Bytes.hpp"
#include "VellCore/Foundation/Date.hpp"
#include "VellCore/Foundation/Error.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace vell {

using SettingsValue = std::variant<bool, std::int64_t, double, std::string, Bytes, Date>;

// A value could not be put on disk. The store keeps the new value in memory all the same, so the
// running application sees what the user chose; the next successful write saves it.
class SettingsWriteError : public Error {
public:
    using Error::Error;
};

class SettingsStore {
public:
    virtual ~SettingsStore() = default;

    virtual std::optional<SettingsValue> object(std::string_view key) const = 0;
    // Both throw SettingsWriteError when the change cannot be saved (it is kept in memory).
    virtual void set(std::string_view key, SettingsValue value) = 0;
    virtual void remove(std::string_view key) = 0;
};

// Typed readings. Each gives nothing when the key is absent or holds another kind.
std::optional<std::string> settingsText(const SettingsStore& store, std::string_view key);
std::optional<Bytes> settingsData(const SettingsStore& store, std::string_view key);
std::optional<Date> settingsDate(const SettingsStore& store, std::string_view key);
// A stored Boolean, or a number that is exactly 0 or 1.
std::optional<bool> settingsStoredBool(const SettingsStore& store, std::string_view key);
// A stored integer, or a number that converts exactly to one (no fraction).
std::optional<std::int64_t> settingsStoredInteger(const SettingsStore& store, std::string_view key);
// The plain Boolean reading: a Boolean as stored, a number as "not zero", false otherwise.
bool settingsBool(const SettingsStore& store, std::string_view key);

} // namespace vell
