#pragma once

#include "VellCore/JSON/JSONFwd.hpp"

#include <functional>
#include <optional>
#include <span>
#include <string_view>

namespace vell {

// The stages a dictation or recording-analysis run goes through, in the order runs perform
// them. The raw value of a stage is its name.
enum class PipelineStageKind {
    persistAudio,               // keep the captured audio
    voiceActivityDetection,     // find speech in the audio
    automaticSpeechRecognition, // recognise the speech
    dictionaryCanonicalization, // bring dictionary terms to their written form
    speakerDiarization,         // separate speakers
    dictationCleanup,           // clean up the dictated text with the language model
    textInsertion,              // deliver the text into the focused application
};

std::string_view rawValue(PipelineStageKind kind);
// Exact, case-sensitive; nullopt for any other text.
template <class E> std::optional<E> fromRawValue(std::string_view text);
template <> std::optional<PipelineStageKind> fromRawValue<PipelineStageKind>(std::string_view text);
// Every stage in declaration order.
std::span<const PipelineStageKind> allPipelineStageKinds();

// The raw value as a JSON string; an unknown text is dataCorrupted.
void encode(JSONEncoder& encoder, PipelineStageKind kind);
void decode(const JSONDecoder& decoder, PipelineStageKind& kind);

} // namespace vell
