#include "VellCore/Protocols/CommandStoring.hpp"

namespace vell {

Task<std::vector<CommandDefinition>> CommandStoring::commandMetadata() {
    co_await resumeOn(executor());
    std::vector<CommandDefinition> all = co_await commands();
    for (CommandDefinition& command : all) {
        command.script.clear();
    }
    co_return all;
}

Task<std::optional<CommandDefinition>> CommandStoring::command(UUID id) {
    co_await resumeOn(executor());
    std::vector<CommandDefinition> all = co_await commands();
    for (CommandDefinition& candidate : all) {
        if (candidate.id == id) {
            co_return std::optional<CommandDefinition>(std::move(candidate));
        }
    }
    co_return std::nullopt;
}

} // namespace vell
