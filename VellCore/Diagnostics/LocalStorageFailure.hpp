#pragma once

// The error the local store raises for a failed SQLite call: the (extended) result code the
// connection reported and a short description of what failed.

#include "VellCore/Foundation/Error.hpp"

#include <cstdint>
#include <string>

namespace vell {

class LocalStorageFailure : public Error {
public:
    LocalStorageFailure(std::int64_t code, std::string detail);

    std::int64_t code() const { return code_; }
    const std::string& detail() const { return detail_; }
    // "Vell One could not save its local data: " and the detail.
    const std::string& errorDescription() const noexcept { return message(); }

private:
    std::int64_t code_;
    std::string detail_;
};

} // namespace vell
