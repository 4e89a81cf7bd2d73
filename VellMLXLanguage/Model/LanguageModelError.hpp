#pragma once

// The failure of loading or running a local language model; the message says what is wrong
// with which file, for the load failure the engines show.

#include "VellCore/Foundation/Error.hpp"

#include <string>

namespace vell {

class LanguageModelError : public Error {
public:
    explicit LanguageModelError(std::string message) : Error(std::move(message)) {}
};

} // namespace vell
