#include "VellMLXLanguage/Commands/LiquidCommandAdapter.hpp"

#include "VellCore/Commands/CommandError.hpp"
#include "VellCore/Text/CharacterProperties.hpp"
#include "VellCore/Text/Graphemes.hpp"
#include "VellCore/Text/UTF8.hpp"
#include "VellCore/Text/Whitespace.hpp"
#include "VellMLXLanguage/Commands/CommandPlainTextReply.hpp"
#include "VellMLXLanguage/Commands/CommandReplyText.hpp"

#include <set>

namespace vell {

const std::string LiquidCommandAdapter::systemPrompt(command_reply::routingInstructions);

namespace {

struct Call {
    std::string name;
    CommandArguments arguments;
};

// The notation's own failure; the adapter turns it into "not valid".
struct InvalidCall {};

// Recursive descent over user-perceived characters.
class FlatCallParser {
public:
    explicit FlatCallParser(std::string_view text) : characters_(text::graphemes(text)) {}

    std::vector<Call> parse() {
        expect("[");
        std::vector<Call> calls;
        calls.push_back(call());
        for (;;) {
            skipWhiteSpace();
            if (atEnd() || peek() != ",") {
                break;
            }
            ++index_;
            calls.push_back(call());
        }
        expect("]");
        skipWhiteSpace();
        if (!atEnd()) {
            throw InvalidCall{};
        }
        return calls;
    }

private:
    bool atEnd() const { return index_ >= characters_.size(); }
    std::string_view peek() const { return characters_[index_]; }

    bool isWhiteSpace(std::string_view character) const {
        return text::isWhiteSpace(text::decodeScalar(character, 0).scalar);
    }

    void skipWhiteSpace() {
        while (!atEnd() && isWhiteSpace(peek())) {
            ++index_;
        }
    }

    // Skips white space, then steps over `character`, which must come next.
    void expect(std::string_view character) {
        skipWhiteSpace();
        if (atEnd() || peek() != character) {
            throw InvalidCall{};
        }
        ++index_;
    }

    Call call() {
        Call result{identifier(), {}};
        expect("(");
        skipWhiteSpace();
        if (!atEnd() && peek() == ")") {
            ++index_;
            return result;
        }
        for (;;) {
            std::string key = identifier();
            if (result.arguments.count(key) != 0) {
                throw InvalidCall{};
            }
            expect("=");
            result.arguments.emplace(std::move(key), value());
            skipWhiteSpace();
            if (!atEnd() && peek() == ")") {
                ++index_;
                return result;
            }
            expect(",");
        }
    }

    std::string identifier() {
        skipWhiteSpace();
        std::string name;
        while (!atEnd() && peek().size() == 1) {
            const char c = peek()[0];
            const bool word = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                              (c >= '0' && c <= '9') || c == '_';
            if (!word) {
                break;
            }
            name.push_back(c);
            ++index_;
        }
        if (name.empty()) {
            throw InvalidCall{};
        }
        return name;
    }

    CommandValue value() {
        skipWhiteSpace();
        if (atEnd()) {
            throw InvalidCall{};
        }
        if (peek() == "\"" || peek() == "'") {
            return quoted();
        }
        std::string bare;
        while (!atEnd() && peek() != "," && peek() != ")") {
            bare += peek();
            ++index_;
        }
        const std::string_view trimmed = text::trimmingWhitespacesAndNewlines(bare);
        if (trimmed == "True" || trimmed == "true") {
            return CommandValue::boolean(true);
        }
        if (trimmed == "False" || trimmed == "false") {
            return CommandValue::boolean(false);
        }
        if (const auto number = command_reply::decimalNumber(trimmed)) {
            return CommandValue::number(*number);
        }
        throw InvalidCall{};
    }

    CommandValue quoted() {
        const std::string_view quote = peek();
        ++index_;
        std::string copied;
        for (;;) {
            if (atEnd()) {
                throw InvalidCall{};
            }
            const std::string_view character = peek();
            ++index_;
            if (character == quote) {
                return CommandValue::string(std::move(copied));
            }
            if (character != "\\") {
                copied += character;
                continue;
            }
            if (atEnd()) {
                throw InvalidCall{};
            }
            const std::string_view escaped = peek();
            ++index_;
            if (escaped == "n") {
                copied += '\n';
            } else if (escaped == "r") {
                copied += '\r';
            } else if (escaped == "t") {
                copied += '\t';
            } else if (escaped == "\\" || escaped == "'" || escaped == "\"") {
                copied += escaped;
            } else {
                throw InvalidCall{};
            }
        }
    }

    std::vector<std::string_view> characters_;
    std::size_t index_ = 0;
};

[[noreturn]] void fail(std::string message) {
    throw CommandError::invalid(std::move(message));
}

const CommandDefinition& onlyEnabledCommand(const std::vector<CommandDefinition>& commands,
                                            const std::string& toolName) {
    const CommandDefinition* found = nullptr;
    for (const auto& command : commands) {
        if (!command.isEnabled || command.toolName() != toolName) {
            continue;
        }
        if (found != nullptr) {
            fail("The response did not match a saved command.");
        }
        found = &command;
    }
    if (found == nullptr) {
        fail("The response did not match a saved command.");
    }
    return *found;
}

} // namespace

CommandRoute LiquidCommandAdapter::parse(std::string_view raw, bool completed,
                                         const std::string& transcript,
                                         const std::vector<CommandDefinition>& commands) {
    if (!completed || raw.size() > command_reply::maximumAnswerBytes) {
        fail("The command response was incomplete.");
    }
    const auto answer = command_reply::afterReasoning(raw);
    if (!answer) {
        fail("The command response was incomplete.");
    }
    if (auto reply = CommandPlainTextReply::parse(*answer)) {
        return CommandRoute::clarification(std::move(*reply), std::string(raw));
    }
    constexpr std::string_view open = "<|tool_call_start|>";
    constexpr std::string_view close = "<|tool_call_end|>";
    if (!answer->starts_with(open) || !answer->ends_with(close) ||
        answer->size() < open.size() + close.size()) {
        fail("The command response was not valid.");
    }
    std::vector<Call> calls;
    try {
        calls =
            FlatCallParser(answer->substr(open.size(), answer->size() - open.size() - close.size()))
                .parse();
    } catch (const InvalidCall&) {
        fail("The command response was not valid.");
    }
    std::vector<CommandInvocation> invocations;
    for (const auto& call : calls) {
        invocations.push_back(CommandInvocation::make(onlyEnabledCommand(commands, call.name),
                                                      call.arguments, transcript, std::nullopt,
                                                      std::nullopt, std::string(raw)));
    }
    return CommandRoute::proposals(invocations);
}

} // namespace vell
