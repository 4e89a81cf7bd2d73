#pragma once

#include "VellCore/JSON/JSON.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <string>

namespace vell::testing {

// Decodes `json` as T and reports whether it failed with `kind`.
template <class T>
::testing::AssertionResult failsToDecode(const std::string& json, DecodingError::Kind kind) {
    try {
        decodeJSON<T>(json);
        return ::testing::AssertionFailure() << "decoded: " << json;
    } catch (const DecodingError& error) {
        if (error.kind() != kind) {
            return ::testing::AssertionFailure() << error.detailedDescription() << " for " << json;
        }
        return ::testing::AssertionSuccess();
    }
}

// The JSON of `value` as a tree, for editing a stored form key by key.
template <class T> nlohmann::json tree(const T& value) {
    return nlohmann::json::parse(encodeJSON(value));
}

// `object` without `key`, as text.
inline std::string without(nlohmann::json object, const std::string& key) {
    object.erase(key);
    return object.dump();
}

// `object` with `key` set to `value`, as text.
inline std::string with(nlohmann::json object, const std::string& key, nlohmann::json value) {
    object[key] = std::move(value);
    return object.dump();
}

template <class T> T roundTrip(const T& value) {
    return decodeJSON<T>(encodeJSON(value));
}

} // namespace vell::testing
