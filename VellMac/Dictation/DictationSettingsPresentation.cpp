#include "VellMac/Dictation/DictationSettingsPresentation.hpp"

#include <cstdlib>

namespace vell {

std::optional<DictionaryStrengthLevel> dictionaryStrengthLevel(int rawValue) {
    for (DictionaryStrengthLevel level : allDictionaryStrengthLevels) {
        if (static_cast<int>(level) == rawValue) {
            return level;
        }
    }
    return std::nullopt;
}

std::string_view title(DictionaryStrengthLevel level) {
    switch (level) {
    case DictionaryStrengthLevel::light:
        return "Light";
    case DictionaryStrengthLevel::balanced:
        return "Balanced";
    case DictionaryStrengthLevel::strong:
        return "Strong";
    case DictionaryStrengthLevel::maximum:
        return "Maximum";
    }
    return "Balanced";
}

DictionaryStrengthLevel closestDictionaryStrengthLevel(std::int64_t value) {
    DictionaryStrengthLevel best = allDictionaryStrengthLevels.front();
    std::int64_t bestDistance = std::llabs(static_cast<std::int64_t>(best) - value);
    for (DictionaryStrengthLevel level : allDictionaryStrengthLevels) {
        const std::int64_t distance = std::llabs(static_cast<std::int64_t>(level) - value);
        if (distance < bestDistance) {
            best = level;
            bestDistance = distance;
        }
    }
    return best;
}

DictationVocabularyRows dictationVocabularyRows(const DictationVocabularyInput& input) {
    DictationVocabularyRows rows;
    std::optional<VocabularyMechanism> mechanism;
    bool supportsScreen = false;
    if (input.selected) {
        const VocabularyCapabilities& capabilities =
            input.selected->resolvedVocabularyCapabilities();
        mechanism = capabilities.preferredMechanism;
        supportsScreen = capabilities.supportsScreenVocabulary();
    }
    rows.offersSavedDictionaryToggle = mechanism && *mechanism != VocabularyMechanism::none;
    rows.showsScreenContext = supportsScreen || input.screenContextEnabled;
    if (input.screenContextEnabled) {
        if (supportsScreen) {
            if (!input.accessibilityGranted) {
                rows.screenContextDetail = "Turn on Accessibility in Vell One’s Permissions "
                                           "settings to read text from other apps.";
            }
        } else {
            const std::string name = input.selected ? input.selected->displayName : "This model";
            rows.screenContextDetail = name + " does not support context-aware dictation.";
        }
    }
    rows.showsStrengthPicker =
        mechanism && (*mechanism == VocabularyMechanism::auxiliaryCTC ||
                      *mechanism == VocabularyMechanism::modelBundledCTCHead ||
                      *mechanism == VocabularyMechanism::decoderBiasing);
    rows.controlsDisabled = input.isBusy;
    rows.strengthPickerDisabled =
        input.isBusy || !(input.vocabularyPolicyAutomatic || input.screenContextEnabled);
    return rows;
}

bool vocabularyIsBusy(const DictationPhase& phase, const MeetingCapturePhase& meetingPhase) {
    return phase.isBusy() || meetingPhase.isBusy();
}

bool showsAccessibilitySection(bool accessibilityGranted, bool autoInsertEnabled) {
    return !accessibilityGranted && autoInsertEnabled;
}

} // namespace vell
