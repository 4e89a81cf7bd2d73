#pragma once

// The Dictation pane of the settings window: automatic paste and the floating bar (written to
// the settings at once), the Accessibility prompt while paste lacks access, and the vocabulary
// options the selected model supports (written through the model, which refuses while busy).
// Keeps no state of its own. Main thread.

#include "VellDesign/Theme/Theme.hpp"
#include "VellMac/Dictation/DictationWidgetKit.hpp"

class QCheckBox;
class QComboBox;
class QPushButton;

namespace vell {

class AppSettings;
class DictationScreensModel;

class DictationSettingsPane final : public dictation_ui::PageFrame {
public:
    DictationSettingsPane(DictationScreensModel& model,
                          const design::DesignEnvironment& environment, QWidget* parent = nullptr);

    // The controls as shown now; null when the pane shows none.
    QCheckBox* pasteToggle() const { return paste_; }
    QCheckBox* floatingBarToggle() const { return floatingBar_; }
    QPushButton* openAccessibilityButton() const { return openAccessibility_; }
    QCheckBox* savedDictionaryToggle() const { return savedDictionary_; }
    QCheckBox* screenContextToggle() const { return screenContext_; }
    QComboBox* strengthPicker() const { return strength_; }

private:
    void rebuild();
    void resync();

    DictationScreensModel& model_;
    AppSettings& settings_;
    QCheckBox* paste_ = nullptr;
    QCheckBox* floatingBar_ = nullptr;
    QPushButton* openAccessibility_ = nullptr;
    QCheckBox* savedDictionary_ = nullptr;
    QCheckBox* screenContext_ = nullptr;
    QComboBox* strength_ = nullptr;
};

} // namespace vell
