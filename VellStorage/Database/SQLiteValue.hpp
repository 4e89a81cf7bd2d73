#pragma once

// A value bound to one statement parameter. The alternatives, in this order: integer (64-bit),
// double (REAL), text (UTF-8), blob (exactly its bytes; an empty blob binds a zero-length BLOB,
// never NULL) and null. Build it with the helpers below so that text and bytes never mix up:
// `SQLiteValue::text(id.description())`, `SQLiteValue::blob(payload)`.

#include "VellCore/Foundation/Bytes.hpp"

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace vell::storage {

struct SQLiteValue {
    using Storage = std::variant<std::int64_t, double, std::string, Bytes, std::monostate>;
    Storage value = std::monostate{};

    static SQLiteValue integer(std::int64_t v) { return {Storage{std::in_place_index<0>, v}}; }
    static SQLiteValue real(double v) { return {Storage{std::in_place_index<1>, v}}; }
    static SQLiteValue text(std::string v) {
        return {Storage{std::in_place_index<2>, std::move(v)}};
    }
    static SQLiteValue blob(Bytes v) { return {Storage{std::in_place_index<3>, std::move(v)}}; }
    static SQLiteValue null() { return {}; }

    friend bool operator==(const SQLiteValue&, const SQLiteValue&) = default;
};

using SQLiteValues = std::vector<SQLiteValue>;

} // namespace vell::storage
