#include "VellCore/Pipeline/PipelineStageKind.hpp"

#include "VellCore/JSON/JSON.hpp"

#include <array>
#include <utility>

namespace vell {

namespace {

constexpr std::array<std::pair<PipelineStageKind, std::string_view>, 7> stageNames{{
    {PipelineStageKind::persistAudio, "persistAudio"},
    {PipelineStageKind::voiceActivityDetection, "voiceActivityDetection"},
    {PipelineStageKind::automaticSpeechRecognition, "automaticSpeechRecognition"},
    {PipelineStageKind::dictionaryCanonicalization, "dictionaryCanonicalization"},
    {PipelineStageKind::speakerDiarization, "speakerDiarization"},
    {PipelineStageKind::dictationCleanup, "dictationCleanup"},
    {PipelineStageKind::textInsertion, "textInsertion"},
}};

constexpr std::array allStages{
    PipelineStageKind::persistAudio,
    PipelineStageKind::voiceActivityDetection,
    PipelineStageKind::automaticSpeechRecognition,
    PipelineStageKind::dictionaryCanonicalization,
    PipelineStageKind::speakerDiarization,
    PipelineStageKind::dictationCleanup,
    PipelineStageKind::textInsertion,
};

} // namespace

std::string_view rawValue(PipelineStageKind kind) {
    return stageNames.at(static_cast<std::size_t>(kind)).second;
}

template <>
std::optional<PipelineStageKind> fromRawValue<PipelineStageKind>(std::string_view text) {
    for (const auto& [kind, name] : stageNames) {
        if (name == text) {
            return kind;
        }
    }
    return std::nullopt;
}

std::span<const PipelineStageKind> allPipelineStageKinds() {
    return allStages;
}

void encode(JSONEncoder& encoder, PipelineStageKind kind) {
    encoder.rawValue(kind, stageNames);
}

void decode(const JSONDecoder& decoder, PipelineStageKind& kind) {
    decoder.rawValue(kind, stageNames);
}

} // namespace vell
