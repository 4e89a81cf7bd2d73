#pragma once

// The prompt side of command routing: checking and rendering a conversation, the context-window
// budget, and the key/value-cache prefixes that let a route run only the tokens past what an
// earlier prompt already computed (the system prompt and tool list once per catalog; the whole
// conversation after the model asked a question).
//
// Everything that touches the model runs inside the container's model context; the rest are
// pure functions. Any thread.

#include "VellCore/Commands/CommandDefinition.hpp"
#include "VellCore/Commands/CommandMessage.hpp"
#include "VellMLXLanguage/Model/LanguageModelContainer.hpp"

#include <nlohmann/json_fwd.hpp>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

namespace vell {

struct CommandContextBudget {
    std::int64_t maximumPositionEmbeddings = 0;

    static constexpr std::int64_t answerReserve = 2048;

    // "max_position_embeddings" of the folder's "config.json"; a missing or non-integer value
    // is a LanguageModelError.
    static CommandContextBudget load(const std::filesystem::path& folder);
    // Throws CommandError for a window of 2048 tokens or fewer, or a prompt that leaves less
    // than 2048 tokens of it for the answer.
    void validate(std::int64_t promptTokenCount) const;
};

namespace command_prompt {

// The rendered, precomputed start of prompts: `cache` holds exactly `tokens`. Never changed
// once made; continuations work on copies of the cache.
struct Prefix {
    std::vector<CommandDefinition> commands; // enabled, in tool order
    std::vector<std::int32_t> tokens;
    LanguageModelCache cache;
};

using Deadline = std::chrono::steady_clock::time_point;

// At least one message, user last, user and assistant alternating from a user, none empty.
void validateMessages(const std::vector<CommandMessage>& messages);
// The system message, then the conversation: reasoning split off assistant turns, and a user
// reply after a review prefixed with that review.
nlohmann::json chatMessages(const std::vector<CommandMessage>& messages,
                            const std::string& systemPrompt);
std::size_t commonPrefixLength(const std::vector<std::int32_t>& a,
                               const std::vector<std::int32_t>& b);
std::size_t conversationPrefixCount(const std::vector<std::int32_t>& input,
                                    const std::vector<std::int32_t>& continuation);
std::optional<std::size_t>
reusablePrefixIndex(const std::vector<std::int32_t>& tokens,
                    const std::vector<const std::vector<std::int32_t>*>& candidates);

// The template variables every command prompt is rendered with.
nlohmann::json templateContext(bool reasoningEnabled);

// The shared start of two probe prompts, prefilled into a fresh cache.
std::shared_ptr<const Prefix> catalogPrefix(const LanguageModelContainer::Context& context,
                                            std::vector<CommandDefinition> commands,
                                            const std::string& systemPrompt, bool reasoningEnabled,
                                            const CommandContextBudget& budget);

struct RoutePrompt {
    LanguageModelCache cache;            // holds the first M tokens of the prompt
    std::vector<std::int32_t> remaining; // the generation input, never empty
    std::shared_ptr<const Prefix> conversationPrefix;
};

RoutePrompt routePrompt(const LanguageModelContainer::Context& context,
                        const std::vector<CommandMessage>& messages,
                        const std::string& systemPrompt, const Prefix& catalog,
                        bool reasoningEnabled, const Prefix* conversation,
                        const CommandContextBudget& budget, Deadline deadline);

} // namespace command_prompt
} // namespace vell
