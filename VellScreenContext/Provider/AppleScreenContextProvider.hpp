#pragma once

// The application's screen-context provider: checks that the accessibility service may be used,
// reads the target window's text under fixed limits, lets the selector choose terms and returns
// a result whose state says how it went. One instance for the process; the app model calls it
// from its tasks.
//
// Threading: an actor; the reads run on the reader's serial worker.

#include "VellCore/Concurrency/SerialExecutor.hpp"
#include "VellScreenContext/Reader/AccessibilityScreenTextReader.hpp"

#include <optional>
#include <string>

namespace vell {

class AppleScreenContextProvider final : public ScreenContextProviding {
public:
    explicit AppleScreenContextProvider(AccessibilityReadEnvironment environment);

    static AccessibilityReadLimits limits();
    // The language code of a transcription-language name as the settings store it; matched
    // exactly, letter case included.
    static std::optional<std::string> languageCode(const std::optional<std::string>& name);

    Task<ScreenContextResult> vocabulary(std::optional<ScreenContextTarget> target,
                                         std::optional<std::string> transcriptionLanguage) override;

private:
    AccessibilityReadEnvironment environment_;
    SerialExecutor executor_;
};

} // namespace vell
