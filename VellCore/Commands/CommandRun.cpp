#include "VellCore/Commands/CommandRun.hpp"

#include "VellCore/JSON/JSON.hpp"
#include "VellCore/Models/ValueHashing.hpp"

namespace vell {
namespace {
using S = CommandRun::Status;
constexpr std::pair<S, std::string_view> statusNames[] = {
    {S::proposed, "proposed"}, {S::running, "running"}, {S::succeeded, "succeeded"},
    {S::failed, "failed"},     {S::unknown, "unknown"},
};
} // namespace

std::string_view rawValue(CommandRun::Status status) {
    return catalog_detail::rawValueIn(statusNames, status);
}
template <>
std::optional<CommandRun::Status> fromRawValue<CommandRun::Status>(std::string_view text) {
    return catalog_detail::valueIn(statusNames, text);
}
void encode(JSONEncoder& encoder, CommandRun::Status status) {
    encoder.rawValue(status, statusNames);
}
void decode(const JSONDecoder& decoder, CommandRun::Status& status) {
    decoder.rawValue(status, statusNames);
}

void encode(JSONEncoder& encoder, const CommandRun& run) {
    encoder.field("invocation", run.invocation);
    encoder.field("status", run.status);
    encoder.field("detail", run.detail);
    encoder.field("durationSeconds", run.durationSeconds);
}

void decode(const JSONDecoder& decoder, CommandRun& run) {
    decoder.field("invocation", run.invocation);
    decoder.field("status", run.status);
    decoder.field("detail", run.detail);
    decoder.field("durationSeconds", run.durationSeconds);
}

} // namespace vell
