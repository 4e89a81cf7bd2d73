#pragma once

// The pieces every table of "this error classifies as that cause" tests shares: a case row, a
// readable rendering of a cause for failure messages, and makers of thrown errors.

#include "VellCore/Diagnostics/DiagnosticCause.hpp"

#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <system_error>

namespace vell::testing {

using Cause = std::optional<DiagnosticCause>;

inline std::string describe(const Cause& cause) {
    if (!cause) {
        return "no cause";
    }
    std::string text =
        std::string(rawValue(cause->reason())) + "/" + std::string(rawValue(cause->domain()));
    if (cause->code()) {
        text += "/" + std::to_string(*cause->code());
    }
    return text;
}

struct ClassificationCase {
    const char* name;
    std::function<std::exception_ptr()> error;
    Cause expected;
};

template <class E> std::function<std::exception_ptr()> raise(std::function<E()> make) {
    return [make] { return std::make_exception_ptr(make()); };
}

inline std::exception_ptr errnoError(int code) {
    return std::make_exception_ptr(std::system_error(code, std::generic_category(), "io"));
}

} // namespace vell::testing
