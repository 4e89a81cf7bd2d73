#pragma once

// What a routing language model produced for one request, kept inside invocations (and so in
// stored runs) and in routing failures, with the texts the run details show for it.
// Immutable once built: the constructors cut long texts to their caps; reading JSON does not.

#include "VellCore/JSON/JSONFwd.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace vell {

// One generation split into reasoning, answer and accepted tool call.
class CommandGenerationDiagnostics {
public:
    // What became of the reasoning block. Raw values are the case names.
    enum class ReasoningStatus { notUsed, complete, interrupted };

    CommandGenerationDiagnostics() = default;
    // Each text cut to its first 65,536 characters.
    CommandGenerationDiagnostics(ReasoningStatus reasoningStatus, std::string_view reasoning,
                                 std::string_view response, std::optional<std::string> toolCall);

    ReasoningStatus reasoningStatus() const { return reasoningStatus_; }
    const std::string& reasoning() const { return reasoning_; }
    const std::string& response() const { return response_; }
    const std::optional<std::string>& toolCall() const { return toolCall_; }

    friend bool operator==(const CommandGenerationDiagnostics&,
                           const CommandGenerationDiagnostics&) = default;

private:
    friend void decode(const JSONDecoder& decoder, CommandGenerationDiagnostics& diagnostics);
    ReasoningStatus reasoningStatus_ = ReasoningStatus::notUsed;
    std::string reasoning_;
    std::string response_;
    std::optional<std::string> toolCall_;
};

std::string_view rawValue(CommandGenerationDiagnostics::ReasoningStatus status);
void encode(JSONEncoder& encoder, CommandGenerationDiagnostics::ReasoningStatus status);
void decode(const JSONDecoder& decoder, CommandGenerationDiagnostics::ReasoningStatus& status);
// "toolCall" written only when present; the other keys required.
void encode(JSONEncoder& encoder, const CommandGenerationDiagnostics& diagnostics);
void decode(const JSONDecoder& decoder, CommandGenerationDiagnostics& diagnostics);

class CommandModelDiagnostics {
public:
    CommandModelDiagnostics() = default;
    // `rawResponse` cut to 65,536 characters, `nativeTranscript` to 262,144.
    CommandModelDiagnostics(std::string model, std::string_view rawResponse,
                            std::optional<std::string> modelID,
                            std::optional<std::string_view> nativeTranscript,
                            std::optional<CommandGenerationDiagnostics> generation);

    // Display name of the routing model.
    const std::string& model() const { return model_; }
    // The model's whole output.
    const std::string& rawResponse() const { return rawResponse_; }
    // The routing-model choice's raw value.
    const std::optional<std::string>& modelID() const { return modelID_; }
    const std::optional<std::string>& nativeTranscript() const { return nativeTranscript_; }
    const std::optional<CommandGenerationDiagnostics>& generation() const { return generation_; }

    // Texts of the run details.
    std::string reasoningTitle() const;
    std::optional<std::string> reasoning() const;
    std::string toolCall() const;
    std::optional<std::string> unclassifiedResponse() const;
    std::optional<std::string> reasoningUnavailableReason() const;
    std::string displayedToolCall() const;

    friend bool operator==(const CommandModelDiagnostics&,
                           const CommandModelDiagnostics&) = default;

private:
    friend void decode(const JSONDecoder& decoder, CommandModelDiagnostics& diagnostics);
    bool isAppleModel() const;

    std::string model_;
    std::string rawResponse_;
    std::optional<std::string> modelID_;
    std::optional<std::string> nativeTranscript_;
    std::optional<CommandGenerationDiagnostics> generation_;
};

// "modelID", "nativeTranscript" and "generation" written only when present; "model" and
// "rawResponse" required.
void encode(JSONEncoder& encoder, const CommandModelDiagnostics& diagnostics);
void decode(const JSONDecoder& decoder, CommandModelDiagnostics& diagnostics);

} // namespace vell
