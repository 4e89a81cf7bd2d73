#include "VellCore/JSON/JSON.hpp"

#include <cmath>
#include <fmt/format.h>
#include <nlohmann/json.hpp>

namespace vell {
namespace {

std::string describeFound(const nlohmann::json& node) {
    switch (node.type()) {
    case nlohmann::json::value_t::null:
        return "null";
    case nlohmann::json::value_t::boolean:
        return "a bool";
    case nlohmann::json::value_t::number_integer:
    case nlohmann::json::value_t::number_unsigned:
    case nlohmann::json::value_t::number_float:
        return "a number";
    case nlohmann::json::value_t::string:
        return "a string";
    case nlohmann::json::value_t::array:
        return "an array";
    case nlohmann::json::value_t::object:
        return "a dictionary";
    default:
        return "binary data";
    }
}

std::string numberText(const nlohmann::json& node) {
    if (node.is_number_float()) {
        return fmt::format("{}", node.get<double>());
    }
    return node.dump();
}

} // namespace

void JSONDecoder::fail(DecodingError::Kind kind, std::string debugDescription) const {
    throw DecodingError(kind, path_, std::move(debugDescription));
}

void JSONDecoder::failCorrupted(std::string debugDescription) const {
    fail(DecodingError::Kind::dataCorrupted, std::move(debugDescription));
}

void JSONDecoder::failTypeMismatch(std::string_view expected) const {
    if (node_->is_null()) {
        fail(DecodingError::Kind::valueNotFound,
             "Expected " + std::string(expected) + " value but found null instead.");
    }
    fail(DecodingError::Kind::typeMismatch, "Expected to decode " + std::string(expected) +
                                                " but found " + describeFound(*node_) +
                                                " instead.");
}

bool JSONDecoder::isNull() const {
    return node_->is_null();
}
bool JSONDecoder::isBool() const {
    return node_->is_boolean();
}
bool JSONDecoder::isNumber() const {
    return node_->is_number();
}
bool JSONDecoder::isString() const {
    return node_->is_string();
}
bool JSONDecoder::isArray() const {
    return node_->is_array();
}
bool JSONDecoder::isObject() const {
    return node_->is_object();
}

bool JSONDecoder::contains(std::string_view key) const {
    return node_->is_object() && member(key) != nullptr;
}

const nlohmann::json* JSONDecoder::member(std::string_view key) const {
    const auto found = node_->find(key);
    return found == node_->end() ? nullptr : &*found;
}

void JSONDecoder::requireObject(std::string_view expected) const {
    if (node_->is_null()) {
        fail(DecodingError::Kind::valueNotFound,
             "Cannot get " + std::string(expected) + " -- found null value instead.");
    }
    if (!node_->is_object()) {
        failTypeMismatch("Dictionary<String, Any>");
    }
}

JSONDecoder JSONDecoder::child(std::string_view key) const {
    requireObject("a keyed container");
    const nlohmann::json* node = member(key);
    CodingPath path = path_;
    path.push_back(CodingKey::key(key));
    if (node == nullptr) {
        throw DecodingError(DecodingError::Kind::keyNotFound, std::move(path),
                            "No value associated with key \"" + std::string(key) + "\".");
    }
    return JSONDecoder(node, options_, std::move(path));
}

std::vector<std::string> JSONDecoder::keys() const {
    requireObject("a keyed container");
    std::vector<std::string> keys;
    keys.reserve(node_->size());
    for (auto it = node_->begin(); it != node_->end(); ++it) {
        keys.push_back(it.key());
    }
    return keys;
}

std::size_t JSONDecoder::count() const {
    if (node_->is_null()) {
        fail(DecodingError::Kind::valueNotFound,
             "Cannot get an unkeyed container -- found null value instead.");
    }
    if (!node_->is_array()) {
        failTypeMismatch("Array<Any>");
    }
    return node_->size();
}

JSONDecoder JSONDecoder::element(std::size_t index) const {
    const std::size_t size = count();
    CodingPath path = path_;
    path.push_back(CodingKey::index(index));
    if (index >= size) {
        throw DecodingError(DecodingError::Kind::valueNotFound, std::move(path),
                            "Unkeyed container is at end.");
    }
    return JSONDecoder(&(*node_)[index], options_, std::move(path));
}

JSONEnumCase JSONDecoder::enumCase(std::initializer_list<std::string_view> caseNames) const {
    requireObject("a keyed container");
    std::string_view found;
    int present = 0;
    for (const auto name : caseNames) {
        const auto it = node_->find(name);
        if (it != node_->end()) {
            found = it.key();
            ++present;
        }
    }
    if (present != 1) {
        fail(DecodingError::Kind::typeMismatch, "Invalid number of keys found, expected one.");
    }
    JSONDecoder payload = child(found);
    payload.requireObject("a keyed container");
    return JSONEnumCase{found, std::move(payload)};
}

bool JSONDecoder::decodeBool() const {
    if (!node_->is_boolean()) {
        failTypeMismatch("Bool");
    }
    return node_->get<bool>();
}

std::int64_t JSONDecoder::decodeInt64(std::int64_t min, std::int64_t max,
                                      const char* typeName) const {
    if (!node_->is_number()) {
        failTypeMismatch(typeName);
    }
    const auto doesNotFit = [&] {
        failCorrupted("Parsed JSON number <" + numberText(*node_) + "> does not fit in " +
                      typeName + ".");
    };
    if (node_->is_number_integer() && !node_->is_number_unsigned()) {
        const auto value = node_->get<std::int64_t>();
        if (value < min || value > max) {
            doesNotFit();
        }
        return value;
    }
    if (node_->is_number_unsigned()) {
        const auto value = node_->get<std::uint64_t>();
        if (value > static_cast<std::uint64_t>(max)) {
            doesNotFit();
        }
        return static_cast<std::int64_t>(value);
    }
    const double value = node_->get<double>();
    // 2^63 itself is out of range; every double below it converts exactly.
    if (!std::isfinite(value) || value != std::trunc(value) || value < -0x1.0p63 ||
        value >= 0x1.0p63) {
        doesNotFit();
    }
    const auto whole = static_cast<std::int64_t>(value);
    if (whole < min || whole > max) {
        doesNotFit();
    }
    return whole;
}

std::uint64_t JSONDecoder::decodeUInt64(std::uint64_t max, const char* typeName) const {
    if (!node_->is_number()) {
        failTypeMismatch(typeName);
    }
    const auto doesNotFit = [&] {
        failCorrupted("Parsed JSON number <" + numberText(*node_) + "> does not fit in " +
                      typeName + ".");
    };
    if (node_->is_number_unsigned()) {
        const auto value = node_->get<std::uint64_t>();
        if (value > max) {
            doesNotFit();
        }
        return value;
    }
    if (node_->is_number_integer()) {
        doesNotFit(); // negative: non-negative integers are parsed as unsigned
    }
    const double value = node_->get<double>();
    if (!std::isfinite(value) || value != std::trunc(value) || value < 0 || value >= 0x1.0p64) {
        doesNotFit();
    }
    const auto whole = static_cast<std::uint64_t>(value);
    if (whole > max) {
        doesNotFit();
    }
    return whole;
}

double JSONDecoder::decodeDouble() const {
    if (!node_->is_number()) {
        failTypeMismatch("Double");
    }
    const double value = node_->get<double>();
    if (!std::isfinite(value)) {
        failCorrupted("Parsed JSON number <" + numberText(*node_) + "> does not fit in Double.");
    }
    return value;
}

float JSONDecoder::decodeFloat() const {
    if (!node_->is_number()) {
        failTypeMismatch("Float");
    }
    const double value = node_->get<double>();
    // Up to FLT_MAX plus half its spacing the value rounds to FLT_MAX: the float's own text.
    if (!std::isfinite(value) || std::fabs(value) >= 0x1.ffffffp127) {
        failCorrupted("Parsed JSON number <" + numberText(*node_) + "> does not fit in Float.");
    }
    return static_cast<float>(value);
}

std::string JSONDecoder::decodeString() const {
    if (!node_->is_string()) {
        failTypeMismatch("String");
    }
    return node_->get<std::string>();
}

} // namespace vell
