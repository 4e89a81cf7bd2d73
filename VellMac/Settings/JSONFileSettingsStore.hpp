#pragma once

// The user's settings as one private JSON file (normally "$XDG_CONFIG_HOME/Vell One/
// settings.json"), rewritten whole and atomically on every change. Each value is stored with its
// kind, {"values": {"key": {"bool": true}}}, the kinds being "bool", "integer", "real", "text",
// "data" (Base64) and "date" (seconds since 2001-01-01).
//
// A file that cannot be read as such is moved aside under a name with the time
// ("settings.json.damaged-20261217T220501Z"), the event is logged, and the store starts empty so
// the defaults apply. Main thread only.

#include "VellMac/Settings/SettingsStore.hpp"

#include <filesystem>
#include <functional>
#include <map>
#include <memory>

namespace vell {
namespace platform {
class PlatformLog;
}

class JSONFileSettingsStore final : public SettingsStore {
public:
    // `now` names a damaged file; `log` may be null.
    JSONFileSettingsStore(std::filesystem::path file, std::shared_ptr<platform::PlatformLog> log,
                          std::function<Date()> now = &Date::now);

    std::optional<SettingsValue> object(std::string_view key) const override;
    void set(std::string_view key, SettingsValue value) override;
    void remove(std::string_view key) override;

    const std::filesystem::path& file() const { return file_; }
    // Where a damaged file found at construction was put; empty when none was.
    const std::filesystem::path& setAsideFile() const { return setAside_; }

private:
    void load();
    void save();
    void log(bool error, const std::string& message) const;

    std::filesystem::path file_;
    std::shared_ptr<platform::PlatformLog> log_;
    std::function<Date()> now_;
    std::map<std::string, SettingsValue, std::less<>> values_;
    std::filesystem::path setAside_;
};

// "<config home>/Vell One/settings.json": $XDG_CONFIG_HOME when it is an absolute path, else the
// home folder's ".config"; empty when neither is known. `environment` reads a variable.
std::filesystem::path
defaultSettingsFile(const std::function<std::optional<std::string>(const char*)>& environment);

} // namespace vell
