#pragma once

#include "VellCore/JSON/JSON.hpp"

#include <gtest/gtest.h>
#include <string>
#include <string_view>

namespace vell::notes_test {

// Decodes `json` as a T and checks that it fails with `kind` at `path` ("" for the top level).
template <class T>
void expectDecodingFailure(std::string_view json, DecodingError::Kind kind, std::string_view path) {
    try {
        (void)decodeJSON<T>(json);
        ADD_FAILURE() << "decoded without error: " << json;
    } catch (const DecodingError& error) {
        EXPECT_EQ(error.kind(), kind) << error.detailedDescription() << " for " << json;
        EXPECT_EQ(describeCodingPath(error.codingPath()), path) << json;
    }
}

// "e" + U+0301 and the composed "é": canonically equivalent spellings of one text.
inline const std::string decomposedCafe = "cafe\xCC\x81";
inline const std::string composedCafe = "caf\xC3\xA9";

} // namespace vell::notes_test

#include <functional>
#include <vector>

namespace vell::notes_test {

// Checks that each change made to a copy of `base` makes it unequal to `base`, and that an
// unchanged copy stays equal: equality covers every field, optional presence included.
template <class T>
void expectEveryChangeUnequal(const T& base, const std::vector<std::function<void(T&)>>& changes) {
    EXPECT_TRUE(base == T(base));
    for (std::size_t i = 0; i < changes.size(); ++i) {
        T changed = base;
        changes[i](changed);
        EXPECT_FALSE(changed == base) << "change " << i << " kept the record equal";
    }
}

} // namespace vell::notes_test
