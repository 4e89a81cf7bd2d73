#pragma once

#include "VellCore/Foundation/Error.hpp"

#include <string>

namespace vell {

// A tokenizer folder that cannot be read: missing file, invalid JSON, or a component this
// tokenizer does not support (named in the message).
class TokenizerLoadError : public Error {
public:
    explicit TokenizerLoadError(std::string message) : Error(std::move(message)) {}
};

} // namespace vell
