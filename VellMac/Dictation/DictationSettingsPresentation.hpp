#pragma once

// The rules of the Dictation settings pane: the dictionary-strength levels, when the vocabulary
// controls are disabled, and which rows the Dictionary section shows for the selected model.
// Pure; main thread.

#include "VellCore/Models/ASRModelDescriptor.hpp"
#include "VellMac/AppModel/AppModelRecords.hpp"

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace vell {

enum class DictionaryStrengthLevel { light = 25, balanced = 50, strong = 75, maximum = 100 };
inline constexpr std::array<DictionaryStrengthLevel, 4> allDictionaryStrengthLevels{
    DictionaryStrengthLevel::light, DictionaryStrengthLevel::balanced,
    DictionaryStrengthLevel::strong, DictionaryStrengthLevel::maximum};

std::optional<DictionaryStrengthLevel> dictionaryStrengthLevel(int rawValue);
std::string_view title(DictionaryStrengthLevel level);
// The nearest level; of two equally near, the first.
DictionaryStrengthLevel closestDictionaryStrengthLevel(std::int64_t value);

// What the Dictionary section shows.
struct DictationVocabularyRows {
    // False: the "Saved terms" row reads "Unavailable".
    bool offersSavedDictionaryToggle = false;
    bool showsScreenContext = false;
    std::optional<std::string> screenContextDetail;
    bool showsStrengthPicker = false;
    // Vocabulary toggles disabled while busy.
    bool controlsDisabled = false;
    bool strengthPickerDisabled = false;
    friend bool operator==(const DictationVocabularyRows&,
                           const DictationVocabularyRows&) = default;
};

struct DictationVocabularyInput {
    const ASRModelDescriptor* selected = nullptr;
    bool vocabularyPolicyAutomatic = false;
    bool screenContextEnabled = false;
    bool accessibilityGranted = false;
    bool isBusy = false;
};
DictationVocabularyRows dictationVocabularyRows(const DictationVocabularyInput& input);

// A dictation arming, recording or processing, or a meeting asking, recording or saving.
bool vocabularyIsBusy(const DictationPhase& phase, const MeetingCapturePhase& meetingPhase);
// The Accessibility section: paste is on without Accessibility access.
bool showsAccessibilitySection(bool accessibilityGranted, bool autoInsertEnabled);

namespace DictationSettingsText {
inline constexpr std::string_view outputFooter =
    "Dictation follows the cursor focused when transcription finishes. If text is missing, use "
    "Copy Latest Transcript in Dictation or the menu bar. Turn off automatic paste to copy "
    "every dictation.";
inline constexpr std::string_view accessibilityFooter =
    "Accessibility access is required to paste dictation into the focused app.";
inline constexpr std::string_view screenContextCaption =
    "Uses context from your active app to improve accuracy.";
inline constexpr std::string_view strengthCaption =
    "Applies to your saved Dictionary and context-aware dictation.";
} // namespace DictationSettingsText

} // namespace vell
