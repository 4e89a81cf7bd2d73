#include "VellMLXLanguage/Commands/CommandPrompt.hpp"

#include "VellCore/Commands/CommandError.hpp"
#include "VellCore/Concurrency/Cancellation.hpp"
#include "VellMLXLanguage/Commands/CommandToolSchema.hpp"
#include "VellMLXLanguage/Model/LanguageModelError.hpp"

#include <nlohmann/json.hpp>

#include <fstream>

namespace vell {

namespace {

[[noreturn]] void fail(std::string message) {
    throw CommandError::invalid(std::move(message));
}

constexpr std::size_t prefillChunk = 256;
constexpr std::size_t longestCatalog = 8192;
const std::string probeA = "VellBoundaryA";
const std::string probeB = "ZebraBoundaryB";
const std::string reviewLeadIn = "Current unexecuted review in the app: ";
const std::string replyLeadIn = "\nUser reply: ";
const std::string tooSlow = "Understanding the command took too long. Please try again.";

std::vector<std::int32_t> render(const LanguageModelContainer::Context& context,
                                 const nlohmann::json& messages,
                                 const std::vector<CommandDefinition>& commands,
                                 bool reasoningEnabled) {
    return context.tokenizer.applyChatTemplate(messages, CommandToolSchema::tools(commands),
                                               command_prompt::templateContext(reasoningEnabled));
}

void prefill(const LanguageModelContainer::Context& context,
             const std::vector<std::int32_t>& tokens, std::size_t from, std::size_t to,
             LanguageModelCache& cache, const command_prompt::Deadline* deadline) {
    for (std::size_t start = from; start < to; start += prefillChunk) {
        checkCancellation();
        if (deadline && std::chrono::steady_clock::now() >= *deadline) {
            fail(tooSlow);
        }
        const std::size_t end = std::min(start + prefillChunk, to);
        context.model.forward(
            std::vector<std::int32_t>(tokens.begin() + static_cast<std::ptrdiff_t>(start),
                                      tokens.begin() + static_cast<std::ptrdiff_t>(end)),
            cache);
    }
}

} // namespace

CommandContextBudget CommandContextBudget::load(const std::filesystem::path& folder) {
    std::ifstream in(folder / "config.json", std::ios::binary);
    if (!in) {
        throw LanguageModelError("The model folder has no readable config.json");
    }
    nlohmann::json config;
    try {
        config = nlohmann::json::parse(in);
    } catch (const nlohmann::json::exception& error) {
        throw LanguageModelError(std::string("config.json is not valid JSON: ") + error.what());
    }
    const auto value = config.is_object() ? config.find("max_position_embeddings") : config.end();
    if (value == config.end() || !value->is_number_integer()) {
        throw LanguageModelError("config.json has no integer \"max_position_embeddings\"");
    }
    return {value->get<std::int64_t>()};
}

void CommandContextBudget::validate(std::int64_t promptTokenCount) const {
    if (maximumPositionEmbeddings < answerReserve + 1) {
        fail("The command model has an invalid context window.");
    }
    if (promptTokenCount < 0 || promptTokenCount > maximumPositionEmbeddings - answerReserve) {
        fail("This conversation has filled the command model\u2019s context window. Start a new "
             "command.");
    }
}

namespace command_prompt {

void validateMessages(const std::vector<CommandMessage>& messages) {
    bool valid = !messages.empty() && messages.back().role == CommandMessage::Role::user;
    for (std::size_t i = 0; valid && i < messages.size(); ++i) {
        const auto expected =
            i % 2 == 0 ? CommandMessage::Role::user : CommandMessage::Role::assistant;
        valid = messages[i].role == expected && !messages[i].content.empty();
    }
    if (!valid) {
        fail("The command conversation has invalid message roles.");
    }
}

nlohmann::json chatMessages(const std::vector<CommandMessage>& messages,
                            const std::string& systemPrompt) {
    nlohmann::json chat = nlohmann::json::array();
    chat.push_back({{"role", "system"}, {"content", systemPrompt}});
    for (std::size_t i = 0; i < messages.size(); ++i) {
        const CommandMessage& message = messages[i];
        const auto close = message.content.find("</think>");
        if (message.role == CommandMessage::Role::assistant && close != std::string::npos) {
            std::string reasoning = message.content.substr(0, close);
            if (reasoning.starts_with("<think>")) {
                reasoning.erase(0, 7);
            }
            chat.push_back({{"role", "assistant"},
                            {"content", message.content.substr(close + 8)},
                            {"reasoning_content", reasoning}});
        } else if (message.role == CommandMessage::Role::user && i > 0 &&
                   messages[i - 1].reviewContext) {
            chat.push_back({{"role", "user"},
                            {"content", reviewLeadIn + *messages[i - 1].reviewContext +
                                            replyLeadIn + message.content}});
        } else {
            chat.push_back(
                {{"role", std::string(rawValue(message.role))}, {"content", message.content}});
        }
    }
    return chat;
}

std::size_t commonPrefixLength(const std::vector<std::int32_t>& a,
                               const std::vector<std::int32_t>& b) {
    std::size_t n = 0;
    while (n < a.size() && n < b.size() && a[n] == b[n]) {
        ++n;
    }
    return n;
}

std::size_t conversationPrefixCount(const std::vector<std::int32_t>& input,
                                    const std::vector<std::int32_t>& continuation) {
    const std::size_t shared = commonPrefixLength(input, continuation);
    return shared >= 2 ? shared - 1 : 0;
}

std::optional<std::size_t>
reusablePrefixIndex(const std::vector<std::int32_t>& tokens,
                    const std::vector<const std::vector<std::int32_t>*>& candidates) {
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        const auto& candidate = *candidates[i];
        if (candidate.size() < tokens.size() &&
            std::equal(candidate.begin(), candidate.end(), tokens.begin())) {
            return i;
        }
    }
    return std::nullopt;
}

nlohmann::json templateContext(bool reasoningEnabled) {
    return {{"enable_thinking", reasoningEnabled},
            {"add_generation_prompt", true},
            {"preserve_thinking", true}};
}

std::shared_ptr<const Prefix> catalogPrefix(const LanguageModelContainer::Context& context,
                                            std::vector<CommandDefinition> commands,
                                            const std::string& systemPrompt, bool reasoningEnabled,
                                            const CommandContextBudget& budget) {
    const auto probe = [&](const std::string& content) {
        const nlohmann::json messages = {{{"role", "system"}, {"content", systemPrompt}},
                                         {{"role", "user"}, {"content", content}}};
        return render(context, messages, commands, reasoningEnabled);
    };
    const auto a = probe(probeA);
    const auto b = probe(probeB);
    const std::size_t shared = commonPrefixLength(a, b);
    if (shared < 2 || shared > longestCatalog + 1) {
        fail("The command catalog is too long. Shorten descriptions or disable unused commands.");
    }
    const std::size_t n = shared - 1;
    budget.validate(static_cast<std::int64_t>(n));
    auto prefix = std::make_shared<Prefix>();
    prefix->cache = context.model.makeCache();
    prefill(context, a, 0, n, prefix->cache, nullptr);
    prefix->commands = std::move(commands);
    prefix->tokens.assign(a.begin(), a.begin() + static_cast<std::ptrdiff_t>(n));
    return prefix;
}

RoutePrompt routePrompt(const LanguageModelContainer::Context& context,
                        const std::vector<CommandMessage>& messages,
                        const std::string& systemPrompt, const Prefix& catalog,
                        bool reasoningEnabled, const Prefix* conversation,
                        const CommandContextBudget& budget, Deadline deadline) {
    const nlohmann::json chat = chatMessages(messages, systemPrompt);
    const auto tokens = render(context, chat, catalog.commands, reasoningEnabled);
    std::vector<const Prefix*> candidates;
    if (conversation) {
        candidates.push_back(conversation);
    }
    candidates.push_back(&catalog);
    std::vector<const std::vector<std::int32_t>*> candidateTokens;
    for (const Prefix* candidate : candidates) {
        candidateTokens.push_back(&candidate->tokens);
    }
    RoutePrompt result;
    std::size_t reused = 0;
    if (const auto picked = reusablePrefixIndex(tokens, candidateTokens)) {
        result.cache = candidates[*picked]->cache;
        reused = candidates[*picked]->tokens.size();
    } else {
        result.cache = context.model.makeCache();
    }
    budget.validate(static_cast<std::int64_t>(tokens.size()));
    if (tokens.size() <= reused) {
        fail("The command conversation has no new input.");
    }
    nlohmann::json probe = chat;
    probe.push_back({{"role", "assistant"}, {"content", probeA}});
    probe.push_back({{"role", "user"}, {"content", probeB}});
    const auto continuation = render(context, probe, catalog.commands, reasoningEnabled);
    // Never the whole prompt: generation needs at least one token to start from.
    const std::size_t boundary = std::min(
        std::max(reused, conversationPrefixCount(tokens, continuation)), tokens.size() - 1);
    prefill(context, tokens, reused, boundary, result.cache, &deadline);
    auto next = std::make_shared<Prefix>();
    next->commands = catalog.commands;
    next->tokens.assign(tokens.begin(), tokens.begin() + static_cast<std::ptrdiff_t>(boundary));
    next->cache = result.cache;
    result.conversationPrefix = std::move(next);
    result.remaining.assign(tokens.begin() + static_cast<std::ptrdiff_t>(boundary), tokens.end());
    return result;
}

} // namespace command_prompt
} // namespace vell
