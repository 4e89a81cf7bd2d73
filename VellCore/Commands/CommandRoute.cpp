#include "VellCore/Commands/CommandRoute.hpp"

#include "VellCore/Commands/CommandError.hpp"

namespace vell {
namespace {
constexpr std::size_t maximumProposals = 64;
} // namespace

CommandRoute CommandRoute::invocation(CommandInvocation invocation) {
    CommandRoute route;
    route.kind_ = Case::invocation;
    route.invocations_.push_back(std::move(invocation));
    return route;
}

CommandRoute CommandRoute::choices(std::vector<CommandInvocation> invocations) {
    CommandRoute route;
    route.kind_ = Case::choices;
    route.invocations_ = std::move(invocations);
    return route;
}

CommandRoute CommandRoute::clarification(std::string text,
                                         std::optional<std::string> assistantResponse) {
    std::string response = assistantResponse ? std::move(*assistantResponse) : text;
    CommandRoute route;
    route.kind_ = Case::clarification;
    route.clarification_ = CommandClarification{std::move(text), std::move(response)};
    return route;
}

CommandRoute CommandRoute::proposals(const std::vector<CommandInvocation>& invocations) {
    if (invocations.empty() || invocations.size() > maximumProposals) {
        throw CommandError::invalid(
            "The model returned too many commands or no valid command. Please try again.");
    }
    std::vector<CommandInvocation> kept;
    for (const auto& proposal : invocations) {
        bool duplicate = false;
        for (const auto& earlier : kept) {
            duplicate = duplicate || (earlier.command == proposal.command &&
                                      earlier.arguments == proposal.arguments);
        }
        if (!duplicate) {
            kept.push_back(proposal);
        }
    }
    if (kept.size() == 1) {
        return invocation(std::move(kept.front()));
    }
    return choices(std::move(kept));
}

} // namespace vell
