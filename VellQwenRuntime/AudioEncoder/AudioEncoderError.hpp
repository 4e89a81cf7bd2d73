#pragma once

#include "VellCore/Foundation/Error.hpp"

#include <string>
#include <utility>

namespace vell {

// A call the audio encoder cannot serve. `noFrames` is what a caller meets when it hands over
// audio too short for one feature frame (under 160 samples); recognisers check the frame count
// first and return an empty transcript instead. The other cases are programming errors, thrown
// rather than left to divide by zero or read out of bounds.
class AudioEncoderError : public Error {
public:
    enum class Case { noFrames, invalidInput, invalidConfiguration };

    static AudioEncoderError noFrames() {
        return AudioEncoderError(Case::noFrames,
                                 "The audio is too short to encode: it has no feature frames");
    }
    static AudioEncoderError invalidInput(std::string detail) {
        return AudioEncoderError(Case::invalidInput,
                                 "The audio encoder cannot read its input: " + std::move(detail));
    }
    static AudioEncoderError invalidConfiguration(std::string detail) {
        return AudioEncoderError(Case::invalidConfiguration,
                                 "The audio encoder configuration is invalid: " +
                                     std::move(detail));
    }

    Case errorCase() const noexcept { return case_; }

private:
    AudioEncoderError(Case errorCase, std::string message)
        : Error(std::move(message)), case_(errorCase) {}
    Case case_;
};

} // namespace vell
