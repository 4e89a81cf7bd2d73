#include "VellCore/JSON/JSON.hpp"

#include <charconv>
#include <cmath>
#include <nlohmann/json.hpp>

namespace vell {

JSONEncoder JSONEncoder::child(std::string_view key) {
    makeObject();
    CodingPath path = path_;
    path.push_back(CodingKey::key(key));
    nlohmann::json& member = (*node_)[std::string(key)];
    member = nullptr;
    return JSONEncoder(&member, options_, std::move(path));
}

JSONEncoder JSONEncoder::appendElement() {
    makeArray();
    CodingPath path = path_;
    path.push_back(CodingKey::index(node_->size()));
    node_->push_back(nullptr);
    return JSONEncoder(&node_->back(), options_, std::move(path));
}

void JSONEncoder::makeObject() {
    if (!node_->is_object()) {
        *node_ = nlohmann::json::object();
    }
}

void JSONEncoder::makeArray() {
    if (!node_->is_array()) {
        *node_ = nlohmann::json::array();
    }
}

JSONEncoder JSONEncoder::enumCase(std::string_view name) {
    *node_ = nlohmann::json::object();
    JSONEncoder payload = child(name);
    payload.makeObject();
    return payload;
}

void JSONEncoder::encodeNull() {
    *node_ = nullptr;
}

void JSONEncoder::encodeBool(bool value) {
    *node_ = value;
}

void JSONEncoder::encodeInt64(std::int64_t value) {
    *node_ = value;
}

void JSONEncoder::encodeUInt64(std::uint64_t value) {
    *node_ = value;
}

void JSONEncoder::encodeDouble(double value) {
    if (!std::isfinite(value)) {
        failInvalidValue("Unable to encode " +
                         std::string(std::isnan(value) ? "Double.nan"
                                     : value > 0       ? "Double.infinity"
                                                       : "-Double.infinity") +
                         " directly in JSON.");
    }
    *node_ = value;
}

void JSONEncoder::encodeFloat(float value) {
    if (!std::isfinite(value)) {
        failInvalidValue("Unable to encode " +
                         std::string(std::isnan(value) ? "Float.nan"
                                     : value > 0       ? "Float.infinity"
                                                       : "-Float.infinity") +
                         " directly in JSON.");
    }
    // The double nearest to the float's shortest text prints as that same text.
    char buffer[32];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    double widened = 0;
    std::from_chars(buffer, end, widened);
    *node_ = widened;
}

void JSONEncoder::encodeString(std::string_view value) {
    *node_ = std::string(value);
}

void JSONEncoder::encodeRaw(const nlohmann::json& value) {
    *node_ = value;
}

void JSONEncoder::failInvalidValue(std::string debugDescription) const {
    throw EncodingError(path_, std::move(debugDescription));
}

} // namespace vell
