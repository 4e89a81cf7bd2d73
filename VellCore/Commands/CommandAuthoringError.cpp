#include "VellCore/Commands/CommandAuthoringError.hpp"

#include "VellCore/JSON/JSON.hpp"

namespace vell {

void encode(JSONEncoder& encoder, const CommandAuthoringError& error) {
    encoder.field("code", error.code());
    encoder.field("message", error.message());
}

void decode(const JSONDecoder& decoder, CommandAuthoringError& error) {
    auto code = decoder.field<std::string>("code");
    auto message = decoder.field<std::string>("message");
    error = CommandAuthoringError(std::move(code), std::move(message));
}

} // namespace vell
