// Built-in codings and the documents behind encodeJSON / decodeJSON.
#include "VellCore/JSON/JSON.hpp"

#include <charconv>
#include <cmath>
#include <nlohmann/json.hpp>

namespace vell {

void encode(JSONEncoder& e, bool value) {
    e.encodeBool(value);
}
void encode(JSONEncoder& e, double value) {
    e.encodeDouble(value);
}
void encode(JSONEncoder& e, float value) {
    e.encodeFloat(value);
}
void encode(JSONEncoder& e, std::string_view value) {
    e.encodeString(value);
}
void encode(JSONEncoder& e, const std::string& value) {
    e.encodeString(value);
}
void encode(JSONEncoder& e, const char* value) {
    e.encodeString(value);
}
void encode(JSONEncoder& e, const UUID& value) {
    e.encodeString(value.uuidString());
}
void encode(JSONEncoder& e, const URL& value) {
    if (value.isEmpty()) {
        e.failInvalidValue("An empty URL has no text form.");
    }
    e.encodeString(value.absoluteString());
}
void encode(JSONEncoder& e, const Bytes& value) {
    e.encodeString(base64Encode(value));
}
void encode(JSONEncoder& e, const nlohmann::json& value) {
    e.encodeRaw(value);
}

void encode(JSONEncoder& e, const Date& value) {
    const double seconds = value.timeIntervalSinceReferenceDate();
    if (e.options().dates == JSONDateEncoding::secondsSinceReferenceDate) {
        e.encodeDouble(seconds);
        return;
    }
    const std::string text = value.iso8601String();
    if (text.empty()) {
        e.failInvalidValue("The date is not finite or outside the years 0001 to 9999 and has no "
                           "ISO 8601 text form.");
    }
    e.encodeString(text);
}

void decode(const JSONDecoder& d, bool& out) {
    out = d.decodeBool();
}
void decode(const JSONDecoder& d, double& out) {
    out = d.decodeDouble();
}
void decode(const JSONDecoder& d, float& out) {
    out = d.decodeFloat();
}
void decode(const JSONDecoder& d, std::string& out) {
    out = d.decodeString();
}
void decode(const JSONDecoder& d, nlohmann::json& out) {
    out = d.raw();
}

void decode(const JSONDecoder& d, Date& out) {
    const JSONDateDecoding strategy = d.options().dates;
    if (strategy == JSONDateDecoding::secondsSinceReferenceDate ||
        (strategy == JSONDateDecoding::secondsOrISO8601 && d.isNumber())) {
        out = Date(d.decodeDouble());
        return;
    }
    const std::string text = d.decodeString();
    const auto date = strategy == JSONDateDecoding::iso8601 ? Date::parseISO8601(text, false)
                                                            : Date::parseISO8601(text);
    if (!date) {
        d.failCorrupted("Expected date string to be ISO8601-formatted.");
    }
    out = *date;
}

void decode(const JSONDecoder& d, UUID& out) {
    const auto uuid = UUID::parse(d.decodeString());
    if (!uuid) {
        d.failCorrupted("Attempted to decode UUID from invalid UUID string.");
    }
    out = *uuid;
}

void decode(const JSONDecoder& d, URL& out) {
    auto url = URL::parse(d.decodeString());
    if (!url) {
        d.failCorrupted("Invalid URL string.");
    }
    out = std::move(*url);
}

void decode(const JSONDecoder& d, Bytes& out) {
    auto bytes = base64Decode(d.decodeString());
    if (!bytes) {
        d.failCorrupted("Encountered Data is not valid Base64.");
    }
    out = std::move(*bytes);
}

void encodeIdentifier(JSONEncoder& encoder, const UUID& rawValue) {
    encoder.field("rawValue", rawValue);
}

UUID decodeIdentifier(const JSONDecoder& decoder) {
    return decoder.field<UUID>("rawValue");
}

namespace detail {

std::int64_t parseIntegerKey(const JSONDecoder& d, std::string_view key, std::int64_t min,
                             std::uint64_t max, const char* typeName) {
    std::int64_t value = 0;
    const auto result = std::from_chars(key.data(), key.data() + key.size(), value);
    const bool inRange = value >= min && (value < 0 || static_cast<std::uint64_t>(value) <= max);
    if (result.ec != std::errc() || result.ptr != key.data() + key.size() || !inRange) {
        CodingPath path = d.codingPath();
        path.push_back(CodingKey::key(key));
        throw DecodingError(DecodingError::Kind::typeMismatch, std::move(path),
                            std::string("Expected ") + typeName +
                                " key but found String key instead.");
    }
    return value;
}

} // namespace detail

JSONEncodingRoot::JSONEncodingRoot(const JSONEncodingOptions& options)
    : root_(std::make_unique<nlohmann::json>()), options_(options) {}

JSONEncodingRoot::~JSONEncodingRoot() = default;

JSONEncoder JSONEncodingRoot::encoder() {
    return JSONEncoder(root_.get(), &options_, {});
}

std::string JSONEncodingRoot::text() const {
    return writeJSON(*root_, options_);
}

void JSONEncodingRoot::moveValueTo(nlohmann::json& out) {
    out = std::move(*root_);
}

JSONDecodingRoot::JSONDecodingRoot(std::string_view text, const JSONDecodingOptions& options)
    : owned_(std::make_unique<nlohmann::json>(
          nlohmann::json::parse(text.begin(), text.end(), nullptr, false))),
      root_(owned_.get()), options_(options) {
    if (owned_->is_discarded()) {
        throw DecodingError(DecodingError::Kind::dataCorrupted, {},
                            "The given data was not valid JSON.");
    }
}

JSONDecodingRoot::JSONDecodingRoot(const nlohmann::json& value, const JSONDecodingOptions& options)
    : root_(&value), options_(options) {}

JSONDecodingRoot::~JSONDecodingRoot() = default;

JSONDecoder JSONDecodingRoot::decoder() const {
    return JSONDecoder(root_, &options_, {});
}

} // namespace vell
