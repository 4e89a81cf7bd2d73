#pragma once

// The shortcut recorder's logic: the four global bindings it edits with their texts, the rule
// that decides whether two bindings collide, and the recorder's state machine from key events
// to a candidate binding, its refusals and its notice about bindings that saving will clear.
// The widget feeds it events and draws what it holds. Main thread; no Qt.

#include "VellCore/Dictation/DictationShortcutBinding.hpp"
#include "VellDesign/Keycaps/KeycapLegend.hpp"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vell {

enum class ShortcutEditorTarget { pushToTalk, recording, meeting, commands };

inline constexpr std::array<ShortcutEditorTarget, 4> allShortcutEditorTargets{
    ShortcutEditorTarget::pushToTalk, ShortcutEditorTarget::recording,
    ShortcutEditorTarget::meeting, ShortcutEditorTarget::commands};

std::string_view rawValue(ShortcutEditorTarget target);
std::optional<ShortcutEditorTarget> shortcutEditorTarget(std::string_view rawValue);
// "Push to talk", "Hands-free recording", "Notetaking", "Launcher".
std::string_view rowTitle(ShortcutEditorTarget target);
std::string_view rowDescription(ShortcutEditorTarget target);
std::string_view sheetTitle(ShortcutEditorTarget target);
// What "Current:" says for Fn/Globe alone.
std::string_view functionCurrentText(ShortcutEditorTarget target);
// Hold for push to talk; double-tap for hands-free recording on Fn/Globe alone; else press.
design::KeycapGesture keycapGesture(ShortcutEditorTarget target,
                                    const DictationShortcutBinding& binding);
std::optional<design::KeycapLegend> legend(ShortcutEditorTarget target,
                                           const DictationShortcutBinding& binding);

// Whether `candidate` for `edited` collides with `other`, the binding of `otherTarget`.
bool conflicts(ShortcutEditorTarget edited, const DictationShortcutBinding& candidate,
               const DictationShortcutBinding& other, ShortcutEditorTarget otherTarget);

struct ShortcutConflict {
    std::string name;
    DictationShortcutBinding shortcut;
    ShortcutEditorTarget target;
    friend bool operator==(const ShortcutConflict&, const ShortcutConflict&) = default;
};

// One key-down or modifier-change event as the recorder sees it: the virtual key code of the
// stored bindings, the modifier flags held, and the key's characters without modifiers.
struct RecorderKeyEvent {
    enum class Type { keyDown, flagsChanged };
    struct Flags {
        bool command = false, shift = false, option = false, control = false, function = false,
             capsLock = false;
    };
    Type type = Type::keyDown;
    std::uint32_t keyCode = 0;
    Flags flags;
    bool isRepeat = false;
    std::string charactersIgnoringModifiers = {};
};

namespace RecorderKeyCodes {
inline constexpr std::uint32_t returnKey = 36, keypadEnter = 76, tab = 48, space = 49,
                               deleteKey = 51, forwardDelete = 117, escape = 53, function = 63;
}

class ShortcutCaptureState {
public:
    struct Callbacks {
        // No message: the binding may be saved.
        std::function<std::optional<std::string>(const DictationShortcutBinding&)> validate;
        std::function<void(const DictationShortcutBinding&)> onSave;
        std::function<void()> onCancel;
        // Posts an accessibility announcement.
        std::function<void(const std::string&)> announce;
    };

    ShortcutCaptureState(ShortcutEditorTarget target, DictationShortcutBinding currentShortcut,
                         std::vector<ShortcutConflict> conflicts, Callbacks callbacks);

    // Every event is consumed, whatever becomes of it.
    void handle(const RecorderKeyEvent& event);
    // The buttons.
    void clear();
    void save();
    void cancel();
    bool clearEnabled() const;
    bool saveEnabled() const;
    // The recorder went away: the Fn/Globe bookkeeping ends.
    void stopCapturing();

    ShortcutEditorTarget target() const { return target_; }
    const DictationShortcutBinding& currentShortcut() const { return current_; }
    const std::optional<DictationShortcutBinding>& candidate() const { return candidate_; }
    const std::optional<std::string>& errorMessage() const { return errorMessage_; }
    const std::optional<std::string>& replacementMessage() const { return replacementMessage_; }
    bool functionIsDown() const { return functionIsDown_; }

    std::optional<design::KeycapLegend> candidateLegend() const;
    std::string candidateDisplayText() const;
    std::string candidateAccessibilityValue() const;
    std::string currentText() const;

    enum class MessageKind { error, replacement, hint };
    struct MessageLine {
        MessageKind kind;
        std::string text;
    };
    MessageLine messageLine() const;

    static std::optional<std::string> keyLabel(const RecorderKeyEvent& event);

    // The texts the recorder shows.
    static constexpr std::string_view includeModifier = "Include Fn/Globe, ⌘, ⌥, or ⌃.";
    static constexpr std::string_view chooseNonModifierKey = "Choose a non-modifier key.";
    static constexpr std::string_view hint =
        "Use Fn/Globe alone, Fn plus a key, or a shortcut with ⌘, ⌥, or ⌃.";
    static constexpr std::string_view prompt = "Press the shortcut you want to use.";

private:
    void handleFlagsChanged(const RecorderKeyEvent& event);
    ActivationModifiers activationModifiers(const RecorderKeyEvent::Flags& flags) const;
    void setCandidate(DictationShortcutBinding binding);
    void saveCandidate(const DictationShortcutBinding& binding);
    void setError(std::string message);
    void announceCandidate();
    void announce(const std::string& text) const;

    ShortcutEditorTarget target_;
    DictationShortcutBinding current_;
    std::vector<ShortcutConflict> conflicts_;
    Callbacks callbacks_;
    std::optional<DictationShortcutBinding> candidate_;
    std::optional<std::string> errorMessage_;
    std::optional<std::string> replacementMessage_;
    bool functionIsDown_ = false;
    bool functionChordWasCaptured_ = false;
};

} // namespace vell
