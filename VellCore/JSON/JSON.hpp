#pragma once

// The JSON layer: every persisted record and every JSON exchanged with a peer goes through
// `encodeJSON` / `decodeJSON`, so that the bytes are the same everywhere.
//
// A type becomes codable by two free functions in its own namespace, found by argument-dependent
// lookup. Declare them in the record's header (with "VellCore/JSON/JSONFwd.hpp") and define them
// in its source file:
//
//     struct NoteMoment {
//         double seconds = 0;
//         std::string text;
//         std::optional<Date> editedAt;
//         std::vector<Speaker> speakers;
//     };
//
//     void encode(JSONEncoder& e, const NoteMoment& v) {
//         e.field("seconds", v.seconds);
//         e.field("text", v.text);
//         e.field("editedAt", v.editedAt); // omitted when absent
//         e.field("speakers", v.speakers);
//     }
//     void decode(const JSONDecoder& d, NoteMoment& v) {
//         d.field("seconds", v.seconds);   // required: keyNotFound / valueNotFound / typeMismatch
//         d.field("text", v.text);
//         d.field("editedAt", v.editedAt); // optional: missing or null gives nullopt
//         d.field("speakers", v.speakers);
//     }
//
// Then `encodeJSON(moment)` gives `{"editedAt":757382400,"seconds":1.5,...}` and
// `decodeJSON<NoteMoment>(text)` reads it back (all or nothing; unknown keys are ignored).
//
// Enumerations with text raw values use a table:
//
//     constexpr std::pair<Origin, std::string_view> originNames[] = {
//         {Origin::app, "app"}, {Origin::agent, "agent"}};
//     void encode(JSONEncoder& e, Origin v) { e.rawValue(v, originNames); }
//     void decode(const JSONDecoder& d, Origin& v) { d.rawValue(v, originNames); }
//
// Enumerations with payloads are one-key objects, the key naming the case and its object holding
// the payload ("_0", "_1" for unlabelled values, the label otherwise; `{}` for none):
//
//     // {"failed":{"_0":"disk full"}}, {"idle":{}}
//     void encode(JSONEncoder& e, const Status& v) {
//         if (v.failure) e.enumCase("failed").field("_0", *v.failure);
//         else e.enumCase("idle");
//     }
//     void decode(const JSONDecoder& d, Status& v) {
//         auto [name, payload] = d.enumCase({"idle", "failed"});
//         if (name == "failed") v.failure = payload.field<std::string>("_0");
//     }
//
// Built in: bool, integers (range-checked; a fraction fails), double and float (non-finite
// values fail to encode), std::string, Date (options), UUID (upper-case text), URL (absolute
// text), Bytes (Base64), std::optional (null as a value, omitted as a field), std::vector and
// std::set (array), std::map and std::unordered_map with text keys (object), with integer keys
// (object with decimal keys) and with any other key (flat [key, value, ...] array), and
// nlohmann::json (as it is).
//
// Threading: encoders and decoders are used by one thread for one call; the functions here are
// safe to call from any thread.

#include "VellCore/Foundation/Bytes.hpp"
#include "VellCore/Foundation/Date.hpp"
#include "VellCore/Foundation/Identifier.hpp"
#include "VellCore/Foundation/URL.hpp"
#include "VellCore/Foundation/UUID.hpp"
#include "VellCore/JSON/DecodingError.hpp"
#include "VellCore/JSON/JSONFwd.hpp"

#include <concepts>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <map>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

namespace vell {

enum class JSONDateEncoding {
    secondsSinceReferenceDate, // a number of seconds since 2001-01-01 00:00:00 UTC
    iso8601,                   // "2025-03-04T09:15:02Z" (UTC, whole seconds)
};

enum class JSONDateDecoding {
    secondsOrISO8601,          // a number, or ISO 8601 text with and then without fraction
    secondsSinceReferenceDate, // a number only
    iso8601,                   // ISO 8601 text with whole seconds only
};

struct JSONEncodingOptions {
    // Two-space indentation, `"key" : value`, one value per line; no trailing line feed.
    bool prettyPrinted = false;
    // '/' inside strings written as "\/" (what stored files and peers expect).
    bool escapeSlashes = true;
    // How dates are written.
    JSONDateEncoding dates = JSONDateEncoding::secondsSinceReferenceDate;
};

struct JSONDecodingOptions {
    // How dates are read; the default is the store's reading.
    JSONDateDecoding dates = JSONDateDecoding::secondsOrISO8601;
};

// Writes one value into a JSON tree under construction. Children (`child`, `appendElement`,
// `enumCase`) point into their parent's tree: finish one child before creating the next.
class JSONEncoder {
public:
    // An object member; a std::optional is omitted when absent.
    template <class T> void field(std::string_view key, const T& value);
    template <class T> void field(std::string_view key, const std::optional<T>& value);

    // Makes this value an object (kept if it already is one) and returns the encoder of `key`.
    JSONEncoder child(std::string_view key);
    // Makes this value an array (kept if it already is one) and returns a new last element.
    JSONEncoder appendElement();
    void makeObject();
    void makeArray();

    // A one-key object `{"name":{...}}`: returns the encoder of the payload object, which is
    // empty unless payload fields are written into it.
    JSONEncoder enumCase(std::string_view name);

    // Writes `value`'s raw text from a table of (value, text) pairs; a value missing from the
    // table is an EncodingError.
    template <class E, class Table> void rawValue(E value, const Table& table);

    void encodeNull();
    void encodeBool(bool value);
    void encodeInt64(std::int64_t value);
    void encodeUInt64(std::uint64_t value);
    void encodeDouble(double value); // EncodingError when not finite
    void encodeFloat(float value);   // written in the float's own shortest form
    void encodeString(std::string_view value);
    void encodeRaw(const nlohmann::json& value);

    const JSONEncodingOptions& options() const { return *options_; }
    const CodingPath& codingPath() const { return path_; }
    [[noreturn]] void failInvalidValue(std::string debugDescription) const;

private:
    friend class JSONEncodingRoot;
    JSONEncoder(nlohmann::json* node, const JSONEncodingOptions* options, CodingPath path)
        : node_(node), options_(options), path_(std::move(path)) {}

    nlohmann::json* node_;
    const JSONEncodingOptions* options_;
    CodingPath path_;
};

struct JSONEnumCase;

// Reads one value of a parsed JSON tree.
class JSONDecoder {
public:
    // A required member: missing → keyNotFound, null → valueNotFound; this value not an
    // object → typeMismatch (null → valueNotFound). Error paths end with the member's key.
    template <class T> void field(std::string_view key, T& out) const;
    // An optional member: missing or null → nullopt.
    template <class T> void field(std::string_view key, std::optional<T>& out) const;
    template <class T> T field(std::string_view key) const;
    // A member with a default for data that lacks it: missing or null → `fallback`.
    template <class T> void fieldOr(std::string_view key, T& out, T fallback) const;
    // A tolerated member: missing, null or undecodable → nullopt, never an error.
    template <class T> std::optional<T> fieldIfValid(std::string_view key) const;

    // Decodes this value as a whole.
    template <class T> T value() const;

    bool isNull() const;
    bool isBool() const;
    bool isNumber() const;
    bool isString() const;
    bool isArray() const;
    bool isObject() const;
    // Whether this object has `key` (null counts as present); false when not an object.
    bool contains(std::string_view key) const;

    // The member `key`: keyNotFound when missing; this value must be an object.
    JSONDecoder child(std::string_view key) const;
    // The object's keys in sorted order; this value must be an object.
    std::vector<std::string> keys() const;
    // The array's element count and one element; this value must be an array.
    std::size_t count() const;
    JSONDecoder element(std::size_t index) const;

    // The one-key object of an enumeration with payloads. Only keys in `caseNames` count;
    // unless exactly one is present this is a typeMismatch "Invalid number of keys found,
    // expected one." The payload must be an object.
    JSONEnumCase enumCase(std::initializer_list<std::string_view> caseNames) const;

    // Reads a raw text and finds it in a table of (value, text) pairs; an unknown text (exact,
    // case-sensitive) is dataCorrupted.
    template <class E, class Table> void rawValue(E& out, const Table& table) const;

    bool decodeBool() const;
    std::int64_t decodeInt64(std::int64_t min, std::int64_t max, const char* typeName) const;
    std::uint64_t decodeUInt64(std::uint64_t max, const char* typeName) const;
    template <std::integral I> I decodeInteger() const;
    double decodeDouble() const;
    float decodeFloat() const;
    std::string decodeString() const;
    const nlohmann::json& raw() const { return *node_; }

    const JSONDecodingOptions& options() const { return *options_; }
    const CodingPath& codingPath() const { return path_; }
    [[noreturn]] void fail(DecodingError::Kind kind, std::string debugDescription) const;
    [[noreturn]] void failCorrupted(std::string debugDescription) const;
    // Throws typeMismatch "Expected to decode <expected> but found <what this is> instead."
    [[noreturn]] void failTypeMismatch(std::string_view expected) const;

private:
    friend class JSONDecodingRoot;
    JSONDecoder(const nlohmann::json* node, const JSONDecodingOptions* options, CodingPath path)
        : node_(node), options_(options), path_(std::move(path)) {}
    const nlohmann::json* member(std::string_view key) const; // nullptr when missing
    void requireObject(std::string_view expected) const;

    const nlohmann::json* node_;
    const JSONDecodingOptions* options_;
    CodingPath path_;
};

// The case of an enumeration with payloads: its name (the key) and its payload object.
struct JSONEnumCase {
    std::string_view name;
    JSONDecoder payload;
};

// ---- Built-in codings ---------------------------------------------------------------------

void encode(JSONEncoder& e, bool value);
void encode(JSONEncoder& e, double value);
void encode(JSONEncoder& e, float value);
void encode(JSONEncoder& e, std::string_view value);
void encode(JSONEncoder& e, const std::string& value);
void encode(JSONEncoder& e, const char* value);
void encode(JSONEncoder& e, const Date& value);
void encode(JSONEncoder& e, const UUID& value);
void encode(JSONEncoder& e, const URL& value);
void encode(JSONEncoder& e, const Bytes& value);
void encode(JSONEncoder& e, const nlohmann::json& value);

void decode(const JSONDecoder& d, bool& out);
void decode(const JSONDecoder& d, double& out);
void decode(const JSONDecoder& d, float& out);
void decode(const JSONDecoder& d, std::string& out);
void decode(const JSONDecoder& d, Date& out);
void decode(const JSONDecoder& d, UUID& out);
void decode(const JSONDecoder& d, URL& out);
void decode(const JSONDecoder& d, Bytes& out);
void decode(const JSONDecoder& d, nlohmann::json& out);

template <std::integral I>
requires(!std::same_as<I, bool>) void encode(JSONEncoder& e, I value) {
    if constexpr (std::is_signed_v<I>) {
        e.encodeInt64(static_cast<std::int64_t>(value));
    } else {
        e.encodeUInt64(static_cast<std::uint64_t>(value));
    }
}

template <std::integral I>
requires(!std::same_as<I, bool>) void decode(const JSONDecoder& d, I& out) {
    out = d.decodeInteger<I>();
}

template <class T> void encode(JSONEncoder& e, const std::optional<T>& value) {
    if (value) {
        encode(e, *value);
    } else {
        e.encodeNull();
    }
}

template <class T> void decode(const JSONDecoder& d, std::optional<T>& out) {
    if (d.isNull()) {
        out.reset();
        return;
    }
    T value{};
    decode(d, value);
    out = std::move(value);
}

template <class T, class A> void encode(JSONEncoder& e, const std::vector<T, A>& values) {
    e.makeArray();
    for (const auto& value : values) {
        JSONEncoder element = e.appendElement();
        encode(element, static_cast<const T&>(value));
    }
}

template <class T, class A> void decode(const JSONDecoder& d, std::vector<T, A>& out) {
    const std::size_t count = d.count();
    std::vector<T, A> values;
    values.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        T value{};
        decode(d.element(i), value);
        values.push_back(std::move(value));
    }
    out = std::move(values);
}

// Sets: an array in the set's order; reading merges duplicates.
template <class T, class C, class A> void encode(JSONEncoder& e, const std::set<T, C, A>& values) {
    e.makeArray();
    for (const auto& value : values) {
        JSONEncoder element = e.appendElement();
        encode(element, value);
    }
}

template <class T, class C, class A> void decode(const JSONDecoder& d, std::set<T, C, A>& out) {
    const std::size_t count = d.count();
    std::set<T, C, A> values;
    for (std::size_t i = 0; i < count; ++i) {
        T value{};
        decode(d.element(i), value);
        values.insert(std::move(value));
    }
    out = std::move(values);
}

namespace detail {
template <class I> constexpr const char* integerTypeName();
template <class K> std::string integerKeyText(K key) {
    return std::to_string(key);
}
std::int64_t parseIntegerKey(const JSONDecoder& d, std::string_view key, std::int64_t min,
                             std::uint64_t max, const char* typeName);
} // namespace detail

namespace detail {

template <class Map> void encodeMap(JSONEncoder& e, const Map& map) {
    using K = typename Map::key_type;
    if constexpr (std::is_convertible_v<const K&, std::string_view>) {
        e.makeObject();
        for (const auto& [key, value] : map) {
            JSONEncoder child = e.child(key);
            encode(child, value);
        }
    } else if constexpr (std::is_integral_v<K> && !std::is_same_v<K, bool>) {
        e.makeObject();
        for (const auto& [key, value] : map) {
            JSONEncoder child = e.child(integerKeyText(key));
            encode(child, value);
        }
    } else {
        e.makeArray();
        for (const auto& [key, value] : map) {
            JSONEncoder keyEncoder = e.appendElement();
            encode(keyEncoder, key);
            JSONEncoder valueEncoder = e.appendElement();
            encode(valueEncoder, value);
        }
    }
}

template <class Map> void decodeMap(const JSONDecoder& d, Map& out) {
    using K = typename Map::key_type;
    using V = typename Map::mapped_type;
    Map map;
    if constexpr (std::is_convertible_v<const K&, std::string_view>) {
        for (const auto& key : d.keys()) {
            V value{};
            decode(d.child(key), value);
            map.insert_or_assign(K(key), std::move(value));
        }
    } else if constexpr (std::is_integral_v<K> && !std::is_same_v<K, bool>) {
        for (const auto& key : d.keys()) {
            const auto parsed = parseIntegerKey(
                d, key, static_cast<std::int64_t>(std::numeric_limits<K>::min()),
                static_cast<std::uint64_t>(std::numeric_limits<K>::max()), integerTypeName<K>());
            V value{};
            decode(d.child(key), value);
            map.insert_or_assign(static_cast<K>(parsed), std::move(value));
        }
    } else {
        const std::size_t count = d.count();
        if (count % 2 != 0) {
            d.element(count - 1).failCorrupted(
                "Unkeyed container reached end before value in key-value pair.");
        }
        for (std::size_t i = 0; i < count; i += 2) {
            K key{};
            decode(d.element(i), key);
            V value{};
            decode(d.element(i + 1), value);
            map.insert_or_assign(std::move(key), std::move(value)); // a repeated key: last wins
        }
    }
    out = std::move(map);
}

} // namespace detail

// Maps: text keys → object; integer keys → object with decimal keys; other keys → a flat
// [key, value, key, value, ...] array (for an unordered map, in its iteration order).
template <class K, class V, class C, class A>
void encode(JSONEncoder& e, const std::map<K, V, C, A>& map) {
    detail::encodeMap(e, map);
}
template <class K, class V, class C, class A>
void decode(const JSONDecoder& d, std::map<K, V, C, A>& out) {
    detail::decodeMap(d, out);
}
template <class K, class V, class H, class Eq, class A>
void encode(JSONEncoder& e, const std::unordered_map<K, V, H, Eq, A>& map) {
    detail::encodeMap(e, map);
}
template <class K, class V, class H, class Eq, class A>
void decode(const JSONDecoder& d, std::unordered_map<K, V, H, Eq, A>& out) {
    detail::decodeMap(d, out);
}

// ---- Member templates ---------------------------------------------------------------------

template <class T> void JSONEncoder::field(std::string_view key, const T& value) {
    JSONEncoder encoder = child(key);
    encode(encoder, value);
}

template <class T> void JSONEncoder::field(std::string_view key, const std::optional<T>& value) {
    makeObject();
    if (value) {
        JSONEncoder encoder = child(key);
        encode(encoder, *value);
    }
}

template <class E, class Table> void JSONEncoder::rawValue(E value, const Table& table) {
    for (const auto& [candidate, text] : table) {
        if (candidate == value) {
            encodeString(text);
            return;
        }
    }
    failInvalidValue("The value has no raw value.");
}

template <class T> void JSONDecoder::field(std::string_view key, T& out) const {
    decode(child(key), out); // missing → keyNotFound with the key in the path
}

template <class T> void JSONDecoder::field(std::string_view key, std::optional<T>& out) const {
    requireObject("a keyed container");
    if (member(key) == nullptr) {
        out.reset();
        return;
    }
    decode(child(key), out); // null → nullopt
}

template <class T> T JSONDecoder::field(std::string_view key) const {
    T value{};
    field(key, value);
    return value;
}

template <class T> void JSONDecoder::fieldOr(std::string_view key, T& out, T fallback) const {
    std::optional<T> value;
    field(key, value);
    out = value ? std::move(*value) : std::move(fallback);
}

template <class T> std::optional<T> JSONDecoder::fieldIfValid(std::string_view key) const {
    if (!isObject() || member(key) == nullptr) {
        return std::nullopt;
    }
    try {
        std::optional<T> value;
        decode(child(key), value);
        return value;
    } catch (const DecodingError&) {
        return std::nullopt;
    }
}

template <class T> T JSONDecoder::value() const {
    T value{};
    decode(*this, value);
    return value;
}

template <class E, class Table> void JSONDecoder::rawValue(E& out, const Table& table) const {
    const std::string text = decodeString();
    for (const auto& [candidate, name] : table) {
        if (name == text) {
            out = candidate;
            return;
        }
    }
    failCorrupted("Cannot initialize from invalid String value " + text);
}

namespace detail {
template <class I> constexpr const char* integerTypeName() {
    constexpr bool s = std::is_signed_v<I>;
    switch (sizeof(I)) {
    case 1:
        return s ? "Int8" : "UInt8";
    case 2:
        return s ? "Int16" : "UInt16";
    case 4:
        return s ? "Int32" : "UInt32";
    default:
        return s ? "Int" : "UInt";
    }
}
} // namespace detail

template <std::integral I> I JSONDecoder::decodeInteger() const {
    if constexpr (std::is_signed_v<I>) {
        return static_cast<I>(decodeInt64(std::numeric_limits<I>::min(),
                                          std::numeric_limits<I>::max(),
                                          detail::integerTypeName<I>()));
    } else {
        return static_cast<I>(
            decodeUInt64(std::numeric_limits<I>::max(), detail::integerTypeName<I>()));
    }
}

// ---- Documents ----------------------------------------------------------------------------

// Owns the tree that an encoding builds (used by `encodeJSON`).
class JSONEncodingRoot {
public:
    explicit JSONEncodingRoot(const JSONEncodingOptions& options);
    ~JSONEncodingRoot();
    JSONEncodingRoot(const JSONEncodingRoot&) = delete;
    JSONEncodingRoot& operator=(const JSONEncodingRoot&) = delete;

    JSONEncoder encoder();
    std::string text() const;
    void moveValueTo(nlohmann::json& out);

private:
    std::unique_ptr<nlohmann::json> root_;
    JSONEncodingOptions options_;
};

// Owns a parsed tree (used by `decodeJSON`). Text that is not JSON is dataCorrupted
// "The given data was not valid JSON."
class JSONDecodingRoot {
public:
    JSONDecodingRoot(std::string_view text, const JSONDecodingOptions& options);
    JSONDecodingRoot(const nlohmann::json& value, const JSONDecodingOptions& options);
    ~JSONDecodingRoot();
    JSONDecodingRoot(const JSONDecodingRoot&) = delete;
    JSONDecodingRoot& operator=(const JSONDecodingRoot&) = delete;

    JSONDecoder decoder() const;

private:
    std::unique_ptr<nlohmann::json> owned_;
    const nlohmann::json* root_;
    JSONDecodingOptions options_;
};

// The text of `value`: compact (or pretty) with sorted keys, as described above.
template <class T> std::string encodeJSON(const T& value, const JSONEncodingOptions& options = {}) {
    JSONEncodingRoot root(options);
    JSONEncoder encoder = root.encoder();
    encode(encoder, value);
    return root.text();
}

// Reads a `T` from JSON text; throws DecodingError.
template <class T> T decodeJSON(std::string_view text, const JSONDecodingOptions& options = {}) {
    JSONDecodingRoot root(text, options);
    return root.decoder().value<T>();
}

// The same, to and from an nlohmann::json tree (for peers that exchange trees).
template <class T>
void encodeJSONValue(const T& value, nlohmann::json& out, const JSONEncodingOptions& options = {}) {
    JSONEncodingRoot root(options);
    JSONEncoder encoder = root.encoder();
    encode(encoder, value);
    root.moveValueTo(out);
}

template <class T>
T decodeJSONValue(const nlohmann::json& value, const JSONDecodingOptions& options = {}) {
    JSONDecodingRoot root(value, options);
    return root.decoder().value<T>();
}

// Writes an nlohmann::json tree in the same text form as `encodeJSON`; throws EncodingError
// for non-finite numbers and text that is not UTF-8.
std::string writeJSON(const nlohmann::json& value, const JSONEncodingOptions& options = {});

} // namespace vell
