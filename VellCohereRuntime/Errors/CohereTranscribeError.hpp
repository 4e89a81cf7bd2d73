#pragma once

// The error of the whole Cohere recognition runtime: loading, configuration, tokenizer, audio
// input and decoding. Each case carries the text the engine shows as its failed readiness.

#include "VellCore/Foundation/Error.hpp"

#include <string>
#include <utility>

namespace vell {

class CohereTranscribeError : public Error {
public:
    enum class Case {
        missingFile,
        incompatibleCheckpoint,
        invalidQuantization,
        invalidConfiguration,
        invalidTokenizer,
        invalidAudio,
        tokenLimitReached,
    };

    static CohereTranscribeError missingFile(const std::string& fileName) {
        return {Case::missingFile, "The installed Cohere model is missing " + fileName + "."};
    }
    static CohereTranscribeError incompatibleCheckpoint(const std::string& detail) {
        return {Case::incompatibleCheckpoint, "Cohere weights are incompatible: " + detail};
    }
    static CohereTranscribeError invalidQuantization() {
        return {Case::invalidQuantization,
                "The Cohere model requires affine INT5 or INT8 weights."};
    }
    static CohereTranscribeError invalidConfiguration() {
        return {Case::invalidConfiguration, "The installed Cohere configuration is incompatible."};
    }
    static CohereTranscribeError invalidTokenizer() {
        return {Case::invalidTokenizer, "The installed Cohere tokenizer is incomplete or damaged."};
    }
    static CohereTranscribeError invalidAudio() {
        return {Case::invalidAudio,
                "Cohere requires a bounded window of finite 16 kHz audio samples."};
    }
    static CohereTranscribeError tokenLimitReached() {
        return {Case::tokenLimitReached,
                "Cohere reached its output limit before finishing the audio. The result is "
                "incomplete."};
    }

    Case errorCase() const { return case_; }

    // Equal when the cases and their payloads are equal (the message carries the payload).
    friend bool operator==(const CohereTranscribeError& a, const CohereTranscribeError& b) {
        return a.case_ == b.case_ && a.message() == b.message();
    }

private:
    CohereTranscribeError(Case errorCase, std::string message)
        : Error(std::move(message)), case_(errorCase) {}
    Case case_;
};

} // namespace vell
