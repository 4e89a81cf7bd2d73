#pragma once

// The two JSON configurations through which the store writes and reads every record it keeps
// in a `payload` column, and reads a note folder's "document.json". Both store programs (the
// application's read-write store and the helper's read-only reader) decode with the same rules,
// so a record one writes the other reads.
//
// Writing: compact, keys sorted, dates as numbers of seconds since 2001-01-01 UTC, bytes as
// Base64, non-finite numbers rejected. Reading: a date is a number of seconds since 2001, or ISO
// 8601 text with fractional seconds, or without them ("2024-05-01T10:00:00.250Z",
// "2024-05-01T10:00:00Z"); anything else fails with a DecodingError.
//
// Two things do not use these settings: a note row's `NoteFileReference` (a plain coding whose
// bytes must never change, see NoteFiles) and the pretty-printed "document.json" a note folder
// writes. Pure functions; callable from any thread.

#include "VellCore/JSON/JSON.hpp"

#include <string>
#include <string_view>

namespace vell::storage {

struct PayloadCoding {
    PayloadCoding() = delete;

    // A fresh, fully configured set of options on every call.
    static JSONEncodingOptions encoder();
    static JSONDecodingOptions decoder();

    // The payload text of `value`; the same record always gives the same bytes.
    template <class T> static std::string encode(const T& value) {
        return encodeJSON(value, encoder());
    }
    // Reads a `T` from payload text; throws DecodingError (all or nothing).
    template <class T> static T decode(std::string_view text) {
        return decodeJSON<T>(text, decoder());
    }
};

} // namespace vell::storage
