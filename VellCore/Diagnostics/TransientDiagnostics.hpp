#pragma once

#include <cstddef>
#include <functional>
#include <optional>

namespace vell {

// A diagnostic value that travels with a record in memory only. A record keeps such a field out
// of its JSON form, its equality and its hash: any two wrappers are equal, and a wrapper adds
// nothing to a hash. So a record read back from storage simply has no diagnostics, and two
// records that differ only in their diagnostics are the same value.
template <class T> struct TransientDiagnostics {
    std::optional<T> value;

    friend bool operator==(const TransientDiagnostics&, const TransientDiagnostics&) {
        return true;
    }
};

} // namespace vell

template <class T> struct std::hash<vell::TransientDiagnostics<T>> {
    // The hash of an empty input: a wrapper feeds nothing into its record's hash.
    std::size_t operator()(const vell::TransientDiagnostics<T>&) const noexcept { return 0; }
};
