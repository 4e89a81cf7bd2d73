#include "VellMac/Settings/JSONFileSettingsStore.hpp"

#include "VellCore/Foundation/FileWrites.hpp"
#include "VellPlatform/Files/ConfigHome.hpp"
#include "VellPlatform/Logging/PlatformLog.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <cerrno>
#include <cmath>
#include <ctime>
#include <stdexcept>
#include <system_error>

namespace vell {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

json encodeValue(const SettingsValue& value) {
    return std::visit(
        [](const auto& held) -> json {
            using T = std::decay_t<decltype(held)>;
            if constexpr (std::is_same_v<T, bool>) {
                return json{{"bool", held}};
            } else if constexpr (std::is_same_v<T, std::int64_t>) {
                return json{{"integer", held}};
            } else if constexpr (std::is_same_v<T, double>) {
                return json{{"real", held}};
            } else if constexpr (std::is_same_v<T, std::string>) {
                return json{{"text", held}};
            } else if constexpr (std::is_same_v<T, Bytes>) {
                return json{{"data", base64Encode(held)}};
            } else {
                return json{{"date", held.timeIntervalSinceReferenceDate()}};
            }
        },
        value);
}

// Throws std::runtime_error for anything but one known kind holding a value of that kind.
SettingsValue decodeValue(const json& entry) {
    if (!entry.is_object() || entry.size() != 1) {
        throw std::runtime_error("a value is not one kind");
    }
    const auto first = entry.begin();
    const std::string kind = first.key();
    const json& held = first.value();
    if (kind == "bool" && held.is_boolean()) {
        return held.get<bool>();
    }
    if (kind == "integer" && held.is_number_integer()) {
        if (held.is_number_unsigned() &&
            held.get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX)) {
            throw std::runtime_error("an integer is out of range");
        }
        return held.get<std::int64_t>();
    }
    if ((kind == "real" || kind == "date") && held.is_number()) {
        const double number = held.get<double>();
        return kind == "real" ? SettingsValue(number) : SettingsValue(Date(number));
    }
    if (kind == "text" && held.is_string()) {
        return held.get<std::string>();
    }
    if (kind == "data" && held.is_string()) {
        if (auto bytes = base64Decode(held.get<std::string>())) {
            return std::move(*bytes);
        }
    }
    throw std::runtime_error("a value of kind \"" + kind + "\" does not read");
}

std::string timestamp(Date date) {
    const auto seconds = static_cast<std::time_t>(date.timeIntervalSince1970());
    std::tm parts{};
    ::gmtime_r(&seconds, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%dT%H%M%SZ", &parts);
    return text;
}

} // namespace

JSONFileSettingsStore::JSONFileSettingsStore(fs::path file,
                                             std::shared_ptr<platform::PlatformLog> log,
                                             std::function<Date()> now)
    : file_(std::move(file)), log_(std::move(log)), now_(std::move(now)) {
    load();
}

void JSONFileSettingsStore::log(bool error, const std::string& message) const {
    if (log_) {
        log_->log(error ? platform::PlatformLogLevel::error : platform::PlatformLogLevel::notice,
                  message);
    }
}

void JSONFileSettingsStore::load() {
    std::string text;
    try {
        text = files::readWholeFile(file_);
    } catch (const fs::filesystem_error& error) {
        if (error.code() != std::errc::no_such_file_or_directory) {
            log(true, fmt::format("settings: the settings file could not be read ({}); the "
                                  "defaults apply",
                                  error.code().message()));
        }
        return;
    }
    try {
        const json root = json::parse(text);
        if (!root.is_object() || !root.contains("values") || !root.at("values").is_object()) {
            throw std::runtime_error("no \"values\" object");
        }
        std::map<std::string, SettingsValue, std::less<>> values;
        for (const auto& [key, entry] : root.at("values").items()) {
            values.emplace(key, decodeValue(entry));
        }
        values_ = std::move(values);
        return;
    } catch (const std::exception& error) {
        setAside_ = file_;
        setAside_ += ".damaged-" + timestamp(now_());
        std::error_code renameError;
        fs::rename(file_, setAside_, renameError);
        if (renameError) {
            log(true, fmt::format("settings: the settings file is damaged ({}) and could not be "
                                  "set aside ({}); the defaults apply",
                                  error.what(), renameError.message()));
            setAside_.clear();
            return;
        }
        log(true, fmt::format("settings: the settings file is damaged ({}); it was kept as {} "
                              "and the defaults apply",
                              error.what(), setAside_.filename().string()));
    }
}

void JSONFileSettingsStore::save() {
    json values = json::object();
    for (const auto& [key, value] : values_) {
        values[key] = encodeValue(value);
    }
    const json root{{"values", std::move(values)}};
    try {
        std::error_code ignored;
        if (fs::create_directories(file_.parent_path(), ignored)) {
            fs::permissions(file_.parent_path(), fs::perms::owner_all, ignored);
        }
        files::writeAtomically(file_, root.dump(2) + "\n", 0600);
    } catch (const std::exception& error) {
        const std::string message =
            fmt::format("The settings could not be saved: {}", error.what());
        log(true, "settings: " + message);
        throw SettingsWriteError(message);
    }
}

std::optional<SettingsValue> JSONFileSettingsStore::object(std::string_view key) const {
    const auto found = values_.find(key);
    if (found == values_.end()) {
        return std::nullopt;
    }
    return found->second;
}

void JSONFileSettingsStore::set(std::string_view key, SettingsValue value) {
    const double* number = std::get_if<double>(&value);
    const Date* date = std::get_if<Date>(&value);
    if ((number && !std::isfinite(*number)) ||
        (date && !std::isfinite(date->timeIntervalSinceReferenceDate()))) {
        throw SettingsWriteError("The settings could not be saved: a number is not finite");
    }
    values_.insert_or_assign(std::string(key), std::move(value));
    save();
}

void JSONFileSettingsStore::remove(std::string_view key) {
    if (const auto found = values_.find(key); found != values_.end()) {
        values_.erase(found);
    }
    save();
}

fs::path
defaultSettingsFile(const std::function<std::optional<std::string>(const char*)>& environment) {
    const fs::path base = platform::configHome(environment);
    return base.empty() ? fs::path() : base / "Vell One" / "settings.json";
}

} // namespace vell
