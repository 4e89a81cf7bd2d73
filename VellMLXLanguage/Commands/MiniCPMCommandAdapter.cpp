#include "VellMLXLanguage/Commands/MiniCPMCommandAdapter.hpp"

#include "VellCore/Commands/CommandError.hpp"
#include "VellCore/Text/Whitespace.hpp"
#include "VellMLXLanguage/Commands/CommandPlainTextReply.hpp"
#include "VellMLXLanguage/Commands/CommandReplyText.hpp"
#include "VellMLXLanguage/Commands/CommandToolSchema.hpp"

#include <expat.h>
#include <nlohmann/json.hpp>

#include <cstring>
#include <map>
#include <memory>
#include <optional>

namespace vell {

const std::string MiniCPMCommandAdapter::systemPrompt =
    "<tool_def_sep>\n\n" + std::string(command_reply::routingInstructions);

std::vector<nlohmann::json>
MiniCPMCommandAdapter::tools(const std::vector<CommandDefinition>& commands) {
    return CommandToolSchema::tools(commands);
}

namespace {

[[noreturn]] void fail(std::string message) {
    throw CommandError::invalid(std::move(message));
}

// Collects the calls of one document; any break of the dialect marks it invalid.
class FunctionXML {
public:
    struct Call {
        std::string function;
        std::map<std::string, std::string> parameters;
    };

    explicit FunctionXML(XML_Parser parser) : parser_(parser) {}

    std::vector<Call> calls;
    bool invalid = false;
    int depth = 0;

    void startElement(std::string_view name, const XML_Char** attributes) {
        const auto onlyNameAttribute = [&]() -> std::optional<std::string> {
            if (attributes[0] == nullptr || attributes[2] != nullptr ||
                std::strcmp(attributes[0], "name") != 0) {
                return std::nullopt;
            }
            return std::string(attributes[1]);
        };
        bool accepted = false;
        if (depth == 0) {
            accepted = name == "calls" && attributes[0] == nullptr;
        } else if (depth == 1 && name == "function" && !function_) {
            if (auto value = onlyNameAttribute()) {
                function_ = std::move(*value);
                accepted = true;
            }
        } else if (depth == 2 && name == "param") {
            if (auto value = onlyNameAttribute(); value && parameters_.count(*value) == 0) {
                parameters_[*value] = std::string();
                current_ = std::move(*value);
                accepted = true;
            }
        }
        if (!accepted) {
            invalid = true;
            XML_StopParser(parser_, XML_FALSE);
        }
        ++depth;
    }

    void endElement(std::string_view name) {
        --depth;
        if (name == "param") {
            current_.reset();
        } else if (name == "function" && function_) {
            calls.push_back(Call{std::move(*function_), std::move(parameters_)});
            function_.reset();
            parameters_.clear();
        }
    }

    void characters(std::string_view text) {
        if (current_) {
            parameters_[*current_].append(text);
        } else if (!text::trimmingWhitespacesAndNewlines(text).empty() || inCDATA_) {
            invalid = true;
        }
    }

    void startCDATA() {
        inCDATA_ = true;
        if (!current_) {
            invalid = true;
        }
    }
    void endCDATA() { inCDATA_ = false; }

private:
    XML_Parser parser_;
    std::optional<std::string> function_;
    std::map<std::string, std::string> parameters_;
    std::optional<std::string> current_;
    bool inCDATA_ = false;
};

FunctionXML& delegate(void* userData) {
    return *static_cast<FunctionXML*>(userData);
}

// Reads the calls of `answer`, or nothing when the XML is malformed or breaks the dialect.
std::optional<std::vector<FunctionXML::Call>> readCalls(std::string_view answer) {
    const std::string document = "<calls>" + std::string(answer) + "</calls>";
    std::unique_ptr<XML_ParserStruct, decltype(&XML_ParserFree)> parser(XML_ParserCreate("UTF-8"),
                                                                        &XML_ParserFree);
    if (!parser) {
        return std::nullopt;
    }
    // No handler for external entities is installed, so expat never loads one; parameter
    // entities stay unparsed as well.
    XML_SetParamEntityParsing(parser.get(), XML_PARAM_ENTITY_PARSING_NEVER);
    FunctionXML reader(parser.get());
    XML_SetUserData(parser.get(), &reader);
    XML_SetElementHandler(
        parser.get(),
        [](void* data, const XML_Char* name, const XML_Char** attributes) {
            delegate(data).startElement(name, attributes);
        },
        [](void* data, const XML_Char* name) { delegate(data).endElement(name); });
    XML_SetCharacterDataHandler(parser.get(), [](void* data, const XML_Char* text, int length) {
        delegate(data).characters(std::string_view(text, static_cast<std::size_t>(length)));
    });
    XML_SetCdataSectionHandler(
        parser.get(), [](void* data) { delegate(data).startCDATA(); },
        [](void* data) { delegate(data).endCDATA(); });
    XML_SetCommentHandler(parser.get(),
                          [](void* data, const XML_Char*) { delegate(data).invalid = true; });
    XML_SetProcessingInstructionHandler(
        parser.get(),
        [](void* data, const XML_Char*, const XML_Char*) { delegate(data).invalid = true; });
    const auto status =
        XML_Parse(parser.get(), document.data(), static_cast<int>(document.size()), XML_TRUE);
    if (status != XML_STATUS_OK || reader.invalid || reader.depth != 0) {
        return std::nullopt;
    }
    return std::move(reader.calls);
}

CommandValue typedValue(const CommandParameter& input, const std::string& value) {
    const std::string_view trimmed = text::trimmingWhitespacesAndNewlines(value);
    switch (input.kind) {
    case CommandParameter::Kind::text:
        return CommandValue::string(value);
    case CommandParameter::Kind::integer:
    case CommandParameter::Kind::number:
        if (const auto number = command_reply::decimalNumber(trimmed)) {
            return CommandValue::number(*number);
        }
        fail(input.name + " must be a number.");
    case CommandParameter::Kind::boolean:
        if (trimmed == "true" || trimmed == "false") {
            return CommandValue::boolean(trimmed == "true");
        }
        fail(input.name + " must be true or false.");
    }
    fail(input.name + " must be true or false.");
}

CommandInvocation invocation(const FunctionXML::Call& call, std::string_view raw,
                             const std::string& transcript,
                             const std::vector<CommandDefinition>& commands) {
    const CommandDefinition* command = nullptr;
    for (const auto& candidate : commands) {
        if (candidate.isEnabled && candidate.toolName() == call.function) {
            command = &candidate;
            break;
        }
    }
    if (command == nullptr) {
        fail("The response did not match a saved command.");
    }
    CommandArguments arguments;
    for (const auto& [key, value] : call.parameters) {
        const CommandParameter* input = nullptr;
        for (const auto& declared : command->parameters) {
            if (declared.name == key) {
                input = &declared;
                break;
            }
        }
        if (input == nullptr) {
            fail("The response included an unknown input.");
        }
        arguments[key] = typedValue(*input, value);
    }
    return CommandInvocation::make(*command, arguments, transcript, std::nullopt, std::nullopt,
                                   std::string(raw));
}

} // namespace

CommandRoute MiniCPMCommandAdapter::parse(std::string_view raw, bool completed,
                                          const std::string& transcript,
                                          const std::vector<CommandDefinition>& commands) {
    if (!completed || raw.size() > command_reply::maximumAnswerBytes) {
        fail("The command could not be understood. Please try again.");
    }
    const std::string_view answer =
        command_reply::afterReasoning(raw).value_or(text::trimmingWhitespacesAndNewlines(raw));
    if (answer.empty() || answer.find("</think>") != std::string_view::npos ||
        answer.find("<think>") != std::string_view::npos) {
        fail("The command response was incomplete.");
    }
    if (auto reply = CommandPlainTextReply::parse(answer)) {
        return CommandRoute::clarification(std::move(*reply), std::string(raw));
    }
    if (!answer.starts_with("<function ") || !answer.ends_with("</function>")) {
        fail("The command response was not valid.");
    }
    const auto calls = readCalls(answer);
    if (!calls) {
        fail("The command response was not valid.");
    }
    std::vector<CommandInvocation> invocations;
    for (const auto& call : *calls) {
        invocations.push_back(invocation(call, raw, transcript, commands));
    }
    return CommandRoute::proposals(invocations);
}

} // namespace vell
