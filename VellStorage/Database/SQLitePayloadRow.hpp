#pragma once

#include "VellCore/Foundation/Bytes.hpp"

#include <string>

namespace vell::storage {

// One row of a keyset-paged payload query: column 0 (the payload BLOB), column 1 (the value
// the query orders by, such as created_at) and column 2 (the row's id).
struct SQLitePayloadRow {
    Bytes payload;
    double sortValue = 0;
    std::string id;

    friend bool operator==(const SQLitePayloadRow&, const SQLitePayloadRow&) = default;
};

} // namespace vell::storage
