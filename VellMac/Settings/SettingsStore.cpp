#include "VellMac/Settings/SettingsStore.hpp"

#include <cmath>
#include <limits>

namespace vell {
namespace {

template <class T> std::optional<T> kind(const SettingsStore& store, std::string_view key) {
    const auto value = store.object(key);
    if (!value) {
        return std::nullopt;
    }
    if (const T* held = std::get_if<T>(&*value)) {
        return *held;
    }
    return std::nullopt;
}

std::optional<std::int64_t> exactInteger(double number) {
    // 2^63 itself does not fit, so the upper bound is exclusive.
    constexpr double limit = 9223372036854775808.0;
    if (!std::isfinite(number) || std::trunc(number) != number || number < -limit ||
        number >= limit) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(number);
}

} // namespace

std::optional<std::string> settingsText(const SettingsStore& store, std::string_view key) {
    return kind<std::string>(store, key);
}

std::optional<Bytes> settingsData(const SettingsStore& store, std::string_view key) {
    return kind<Bytes>(store, key);
}

std::optional<Date> settingsDate(const SettingsStore& store, std::string_view key) {
    return kind<Date>(store, key);
}

std::optional<std::int64_t> settingsStoredInteger(const SettingsStore& store,
                                                  std::string_view key) {
    const auto value = store.object(key);
    if (!value) {
        return std::nullopt;
    }
    if (const auto* integer = std::get_if<std::int64_t>(&*value)) {
        return *integer;
    }
    if (const auto* number = std::get_if<double>(&*value)) {
        return exactInteger(*number);
    }
    return std::nullopt;
}

std::optional<bool> settingsStoredBool(const SettingsStore& store, std::string_view key) {
    const auto value = store.object(key);
    if (!value) {
        return std::nullopt;
    }
    if (const auto* flag = std::get_if<bool>(&*value)) {
        return *flag;
    }
    std::optional<std::int64_t> integer;
    if (const auto* stored = std::get_if<std::int64_t>(&*value)) {
        integer = *stored;
    } else if (const auto* number = std::get_if<double>(&*value)) {
        integer = exactInteger(*number);
    }
    if (integer == 0 || integer == 1) {
        return *integer == 1;
    }
    return std::nullopt;
}

bool settingsBool(const SettingsStore& store, std::string_view key) {
    const auto value = store.object(key);
    if (!value) {
        return false;
    }
    if (const auto* flag = std::get_if<bool>(&*value)) {
        return *flag;
    }
    if (const auto* integer = std::get_if<std::int64_t>(&*value)) {
        return *integer != 0;
    }
    if (const auto* number = std::get_if<double>(&*value)) {
        return *number != 0;
    }
    return false;
}

} // namespace vell
