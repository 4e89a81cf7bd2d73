#include "VellCore/Commands/CommandModelDiagnostics.hpp"

#include "VellCore/JSON/JSON.hpp"
#include "VellCore/Models/ValueHashing.hpp"
#include "VellCore/Text/Graphemes.hpp"
#include "VellCore/Text/Whitespace.hpp"

namespace vell {
namespace {

using Status = CommandGenerationDiagnostics::ReasoningStatus;
constexpr std::pair<Status, std::string_view> statusNames[] = {
    {Status::notUsed, "notUsed"},
    {Status::complete, "complete"},
    {Status::interrupted, "interrupted"},
};

constexpr std::size_t generationTextCap = 65536;
constexpr std::size_t rawResponseCap = 65536;
constexpr std::size_t nativeTranscriptCap = 262144;
constexpr std::string_view appleModelID = "vell.apple-system-language-model";
constexpr std::string_view openingTag = "<think>";
constexpr std::string_view closingTag = "</think>";

std::string capped(std::string_view text, std::size_t characters) {
    return std::string(text::graphemePrefix(text, characters));
}

std::string trimmed(std::string_view text) {
    return std::string(text::trimmingWhitespacesAndNewlines(text));
}

} // namespace

CommandGenerationDiagnostics::CommandGenerationDiagnostics(ReasoningStatus reasoningStatus,
                                                           std::string_view reasoning,
                                                           std::string_view response,
                                                           std::optional<std::string> toolCall)
    : reasoningStatus_(reasoningStatus), reasoning_(capped(reasoning, generationTextCap)),
      response_(capped(response, generationTextCap)) {
    if (toolCall) {
        toolCall_ = capped(*toolCall, generationTextCap);
    }
}

std::string_view rawValue(Status status) {
    return catalog_detail::rawValueIn(statusNames, status);
}
void encode(JSONEncoder& encoder, Status status) {
    encoder.rawValue(status, statusNames);
}
void decode(const JSONDecoder& decoder, Status& status) {
    decoder.rawValue(status, statusNames);
}

void encode(JSONEncoder& encoder, const CommandGenerationDiagnostics& g) {
    encoder.field("reasoningStatus", g.reasoningStatus());
    encoder.field("reasoning", g.reasoning());
    encoder.field("response", g.response());
    encoder.field("toolCall", g.toolCall());
}

void decode(const JSONDecoder& decoder, CommandGenerationDiagnostics& g) {
    CommandGenerationDiagnostics read;
    decoder.field("reasoningStatus", read.reasoningStatus_);
    decoder.field("reasoning", read.reasoning_);
    decoder.field("response", read.response_);
    decoder.field("toolCall", read.toolCall_);
    g = std::move(read);
}

CommandModelDiagnostics::CommandModelDiagnostics(
    std::string model, std::string_view rawResponse, std::optional<std::string> modelID,
    std::optional<std::string_view> nativeTranscript,
    std::optional<CommandGenerationDiagnostics> generation)
    : model_(std::move(model)), rawResponse_(capped(rawResponse, rawResponseCap)),
      modelID_(std::move(modelID)), generation_(std::move(generation)) {
    if (nativeTranscript) {
        nativeTranscript_ = capped(*nativeTranscript, nativeTranscriptCap);
    }
}

bool CommandModelDiagnostics::isAppleModel() const {
    return modelID_ && *modelID_ == appleModelID;
}

std::string CommandModelDiagnostics::reasoningTitle() const {
    if (generation_ && generation_->reasoningStatus() == Status::interrupted) {
        return "Model reasoning (interrupted)";
    }
    return "Model reasoning";
}

std::optional<std::string> CommandModelDiagnostics::reasoning() const {
    if (generation_) {
        return generation_->reasoning().empty() ? std::nullopt
                                                : std::optional(generation_->reasoning());
    }
    if (isAppleModel()) {
        return std::nullopt;
    }
    const auto close = rawResponse_.find(closingTag);
    if (close == std::string::npos) {
        return std::nullopt;
    }
    std::string before = rawResponse_.substr(0, close);
    for (auto open = before.find(openingTag); open != std::string::npos;
         open = before.find(openingTag)) {
        before.erase(open, openingTag.size());
    }
    return trimmed(before);
}

std::string CommandModelDiagnostics::toolCall() const {
    if (generation_) {
        return generation_->toolCall().value_or("");
    }
    if (isAppleModel()) {
        return rawResponse_;
    }
    const auto close = rawResponse_.find(closingTag);
    if (close != std::string::npos) {
        return trimmed(std::string_view(rawResponse_).substr(close + closingTag.size()));
    }
    return rawResponse_;
}

std::optional<std::string> CommandModelDiagnostics::unclassifiedResponse() const {
    if (generation_) {
        if (generation_->toolCall() || generation_->response().empty()) {
            return std::nullopt;
        }
        return generation_->response();
    }
    if (isAppleModel() || rawResponse_.empty()) {
        return std::nullopt;
    }
    const auto close = rawResponse_.find(closingTag);
    if (close != std::string::npos) {
        std::string after = rawResponse_.substr(close + closingTag.size());
        return after.empty() ? std::nullopt : std::optional(std::move(after));
    }
    return rawResponse_;
}

std::optional<std::string> CommandModelDiagnostics::reasoningUnavailableReason() const {
    if (isAppleModel()) {
        return "Apple does not expose reasoning.";
    }
    return std::nullopt;
}

std::string CommandModelDiagnostics::displayedToolCall() const {
    if (generation_) {
        const auto& call = generation_->toolCall();
        return call && !call->empty() ? *call : "None produced";
    }
    if (unclassifiedResponse()) {
        return "Not recorded separately";
    }
    std::string call = toolCall();
    return call.empty() ? "Not recorded separately" : call;
}

void encode(JSONEncoder& encoder, const CommandModelDiagnostics& d) {
    encoder.field("model", d.model());
    encoder.field("rawResponse", d.rawResponse());
    encoder.field("modelID", d.modelID());
    encoder.field("nativeTranscript", d.nativeTranscript());
    encoder.field("generation", d.generation());
}

void decode(const JSONDecoder& decoder, CommandModelDiagnostics& d) {
    CommandModelDiagnostics read;
    decoder.field("model", read.model_);
    decoder.field("rawResponse", read.rawResponse_);
    decoder.field("modelID", read.modelID_);
    decoder.field("nativeTranscript", read.nativeTranscript_);
    decoder.field("generation", read.generation_);
    d = std::move(read);
}

} // namespace vell
