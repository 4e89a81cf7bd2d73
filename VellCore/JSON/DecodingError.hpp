#pragma once

#include "VellCore/Foundation/Error.hpp"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vell {

// One step of a coding path: an object key or an array index.
struct CodingKey {
    std::string stringValue;             // the object key; empty for an array index
    std::optional<std::size_t> intValue; // the array index

    static CodingKey key(std::string_view name) { return {std::string(name), std::nullopt}; }
    static CodingKey index(std::size_t position) { return {std::string(), position}; }
    friend bool operator==(const CodingKey&, const CodingKey&) = default;
};

using CodingPath = std::vector<CodingKey>;

// "noteMoments[2].seconds"; "" for the top level.
std::string describeCodingPath(const CodingPath& path);

// Thrown by decoding. `what()` is the user-facing text; `debugDescription()` says what was
// wrong and `codingPath()` where.
class DecodingError : public Error {
public:
    enum class Kind { typeMismatch, keyNotFound, valueNotFound, dataCorrupted };

    DecodingError(Kind kind, CodingPath codingPath, std::string debugDescription);

    Kind kind() const noexcept { return kind_; }
    const CodingPath& codingPath() const noexcept { return codingPath_; }
    const std::string& debugDescription() const noexcept { return debugDescription_; }
    // "typeMismatch at noteMoments[2].seconds: Expected to decode Double but found a string
    // instead."
    std::string detailedDescription() const;

private:
    Kind kind_;
    CodingPath codingPath_;
    std::string debugDescription_;
};

std::string_view toString(DecodingError::Kind kind);

// Thrown by encoding when a value cannot be written (a non-finite number, text that is not
// UTF-8, an enumeration value missing from its raw-value table).
class EncodingError : public Error {
public:
    EncodingError(CodingPath codingPath, std::string debugDescription);

    const CodingPath& codingPath() const noexcept { return codingPath_; }
    const std::string& debugDescription() const noexcept { return debugDescription_; }

private:
    CodingPath codingPath_;
    std::string debugDescription_;
};

} // namespace vell
