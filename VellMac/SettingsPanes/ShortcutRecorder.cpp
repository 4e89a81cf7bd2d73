#include "VellMac/SettingsPanes/ShortcutRecorder.hpp"

#include <algorithm>
#include <cctype>

namespace vell {
namespace {

using Target = ShortcutEditorTarget;
using Case = DictationShortcutBinding::Case;

struct TargetTexts {
    Target target;
    std::string_view raw, rowTitle, rowDescription, sheetTitle, functionText;
};

constexpr TargetTexts targetTexts[] = {
    {Target::pushToTalk, "pushToTalk", "Push to talk",
     "Hold while speaking, then release to transcribe.", "Set push-to-talk shortcut", "Fn/Globe"},
    {Target::recording, "recording", "Hands-free recording",
     "Press once to start and again to finish.", "Set hands-free shortcut", "Double-tap Fn/Globe"},
    {Target::meeting, "meeting", "Notetaking",
     "Press to start recording and open its notes. Press again to pause or resume.",
     "Set meeting shortcut", "Fn/Globe"},
    {Target::commands, "commands", "Launcher", "Speak a name or search, then choose a result.",
     "Set Launcher shortcut", "Keyboard shortcut"},
};

const TargetTexts& texts(Target target) {
    return targetTexts[static_cast<std::size_t>(target)];
}

bool isDictation(Target target) {
    return target == Target::pushToTalk || target == Target::recording;
}

bool holdsFunction(const DictationShortcutBinding& binding) {
    return binding.bindingCase() == Case::keyboard &&
           binding.keyboardShortcut()->modifiers.contains(ActivationModifiers::function);
}

bool isFunction(const DictationShortcutBinding& binding) {
    return binding.bindingCase() == Case::function;
}

} // namespace

std::string_view rawValue(Target target) {
    return texts(target).raw;
}

std::optional<Target> shortcutEditorTarget(std::string_view raw) {
    for (const TargetTexts& entry : targetTexts) {
        if (entry.raw == raw) {
            return entry.target;
        }
    }
    return std::nullopt;
}

std::string_view rowTitle(Target target) {
    return texts(target).rowTitle;
}
std::string_view rowDescription(Target target) {
    return texts(target).rowDescription;
}
std::string_view sheetTitle(Target target) {
    return texts(target).sheetTitle;
}
std::string_view functionCurrentText(Target target) {
    return texts(target).functionText;
}

design::KeycapGesture keycapGesture(Target target, const DictationShortcutBinding& binding) {
    switch (target) {
    case Target::pushToTalk:
        return design::KeycapGesture::hold;
    case Target::recording:
        return isFunction(binding) ? design::KeycapGesture::doubleTap
                                   : design::KeycapGesture::press;
    case Target::meeting:
    case Target::commands:
        break;
    }
    return design::KeycapGesture::press;
}

std::optional<design::KeycapLegend> legend(Target target, const DictationShortcutBinding& binding) {
    return design::KeycapLegend::resolve(binding, keycapGesture(target, binding));
}

bool conflicts(Target edited, const DictationShortcutBinding& candidate,
               const DictationShortcutBinding& other, Target otherTarget) {
    // Fn/Globe plus a key for notetaking or the launcher lives beside Fn/Globe alone for
    // dictation, and the other way round.
    if (!isDictation(edited) && isDictation(otherTarget) && holdsFunction(candidate) &&
        isFunction(other)) {
        return false;
    }
    if (isDictation(edited) && !isDictation(otherTarget) && isFunction(candidate) &&
        holdsFunction(other)) {
        return false;
    }
    // Push to talk and hands-free recording share Fn/Globe alone (hold and double-tap);
    // notetaking cannot.
    if (isFunction(candidate) && isFunction(other)) {
        return edited == Target::meeting || otherTarget == Target::meeting;
    }
    return candidate.conflictsForCapture(other);
}

ShortcutCaptureState::ShortcutCaptureState(Target target, DictationShortcutBinding currentShortcut,
                                           std::vector<ShortcutConflict> conflicts,
                                           Callbacks callbacks)
    : target_(target), current_(std::move(currentShortcut)), conflicts_(std::move(conflicts)),
      callbacks_(std::move(callbacks)) {}

void ShortcutCaptureState::handle(const RecorderKeyEvent& event) {
    namespace K = RecorderKeyCodes;
    if (event.type == RecorderKeyEvent::Type::flagsChanged) {
        handleFlagsChanged(event);
        return;
    }
    if (event.isRepeat) {
        return;
    }
    if (event.keyCode == K::escape) {
        cancel();
        return;
    }
    const auto& f = event.flags;
    if ((event.keyCode == K::returnKey || event.keyCode == K::keypadEnter) && !f.shift &&
        !f.control && !f.option && !f.command && !f.function) {
        if (candidate_ && !errorMessage_ && *candidate_ != current_) {
            saveCandidate(*candidate_);
            return;
        }
        // Nothing to save: the key is recorded like any other.
    }
    const ActivationModifiers modifiers = activationModifiers(f);
    if ((event.keyCode == K::deleteKey || event.keyCode == K::forwardDelete) &&
        modifiers.isEmpty()) {
        candidate_ = DictationShortcutBinding::disabled();
        errorMessage_.reset();
        replacementMessage_.reset();
        return;
    }
    const ActivationModifiers required{ActivationModifiers::function, ActivationModifiers::command,
                                       ActivationModifiers::option, ActivationModifiers::control};
    if (modifiers.isDisjoint(required)) {
        setError(std::string(includeModifier));
        return;
    }
    const auto label = keyLabel(event);
    if (!label || label->empty()) {
        setError(std::string(chooseNonModifierKey));
        return;
    }
    if (modifiers.contains(ActivationModifiers::function)) {
        functionChordWasCaptured_ = true;
    }
    setCandidate(DictationShortcutBinding::keyboard(
        KeyboardShortcutBinding{event.keyCode, modifiers, *label}));
}

void ShortcutCaptureState::handleFlagsChanged(const RecorderKeyEvent& event) {
    if (event.keyCode != RecorderKeyCodes::function) {
        return;
    }
    if (event.flags.function) {
        if (functionIsDown_) {
            return;
        }
        functionIsDown_ = true;
        functionChordWasCaptured_ = false;
        candidate_.reset();
        errorMessage_.reset();
        replacementMessage_.reset();
    } else if (functionIsDown_) {
        functionIsDown_ = false;
        if (!functionChordWasCaptured_) {
            setCandidate(DictationShortcutBinding::function());
        }
    }
}

ActivationModifiers
ShortcutCaptureState::activationModifiers(const RecorderKeyEvent::Flags& flags) const {
    ActivationModifiers modifiers;
    if (flags.command) {
        modifiers.insert(ActivationModifiers::command);
    }
    if (flags.shift) {
        modifiers.insert(ActivationModifiers::shift);
    }
    if (flags.option) {
        modifiers.insert(ActivationModifiers::option);
    }
    if (flags.control) {
        modifiers.insert(ActivationModifiers::control);
    }
    if (flags.function || functionIsDown_) {
        modifiers.insert(ActivationModifiers::function);
    }
    return modifiers;
}

std::optional<std::string> ShortcutCaptureState::keyLabel(const RecorderKeyEvent& event) {
    static constexpr std::pair<std::uint32_t, std::string_view> named[] = {
        {36, "Return"},     {76, "Return"}, {48, "Tab"},
        {49, "Space"},      {51, "Delete"}, {117, "Forward Delete"},
        {115, "Home"},      {119, "End"},   {116, "Page Up"},
        {121, "Page Down"}, {123, "←"},     {124, "→"},
        {125, "↓"},         {126, "↑"},     {122, "F1"},
        {120, "F2"},        {99, "F3"},     {118, "F4"},
        {96, "F5"},         {97, "F6"},     {98, "F7"},
        {100, "F8"},        {101, "F9"},    {109, "F10"},
        {103, "F11"},       {111, "F12"}};
    for (const auto& [code, label] : named) {
        if (code == event.keyCode) {
            return std::string(label);
        }
    }
    if (event.charactersIgnoringModifiers.empty()) {
        return std::nullopt;
    }
    std::string label = event.charactersIgnoringModifiers;
    std::transform(label.begin(), label.end(), label.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return label;
}

void ShortcutCaptureState::setCandidate(DictationShortcutBinding binding) {
    std::vector<std::string> names;
    for (const ShortcutConflict& conflict : conflicts_) {
        if (conflicts(target_, binding, conflict.shortcut, conflict.target)) {
            names.push_back(conflict.name);
        }
    }
    candidate_ = std::move(binding);
    errorMessage_.reset();
    if (names.empty()) {
        replacementMessage_.reset();
    } else {
        std::string joined;
        for (std::size_t i = 0; i < names.size(); ++i) {
            joined += (i == 0 ? "" : " and ") + names[i];
        }
        replacementMessage_ = "Saving will clear the shortcut for " + joined + ".";
    }
    announceCandidate();
}

void ShortcutCaptureState::saveCandidate(const DictationShortcutBinding& binding) {
    auto message = callbacks_.validate ? callbacks_.validate(binding) : std::nullopt;
    if (!message) {
        if (callbacks_.onSave) {
            callbacks_.onSave(binding);
        }
        return;
    }
    errorMessage_ = *message;
    replacementMessage_.reset();
    announce(*message);
}

void ShortcutCaptureState::setError(std::string message) {
    candidate_.reset();
    errorMessage_ = std::move(message);
    replacementMessage_.reset();
    announce(*errorMessage_);
}

void ShortcutCaptureState::announceCandidate() {
    if (errorMessage_) {
        announce(*errorMessage_);
    } else if (replacementMessage_) {
        announce(*replacementMessage_);
    } else {
        announce(candidateAccessibilityValue());
    }
}

void ShortcutCaptureState::announce(const std::string& text) const {
    if (callbacks_.announce) {
        callbacks_.announce(text);
    }
}

void ShortcutCaptureState::clear() {
    setCandidate(DictationShortcutBinding::disabled());
}

void ShortcutCaptureState::save() {
    if (candidate_ && !errorMessage_) {
        saveCandidate(*candidate_);
    }
}

void ShortcutCaptureState::cancel() {
    if (callbacks_.onCancel) {
        callbacks_.onCancel();
    }
}

bool ShortcutCaptureState::clearEnabled() const {
    return current_.bindingCase() != Case::disabled || candidate_.has_value();
}

bool ShortcutCaptureState::saveEnabled() const {
    return candidate_ && !errorMessage_ && *candidate_ != current_;
}

void ShortcutCaptureState::stopCapturing() {
    functionIsDown_ = false;
    functionChordWasCaptured_ = false;
}

std::optional<design::KeycapLegend> ShortcutCaptureState::candidateLegend() const {
    return candidate_ ? legend(target_, *candidate_) : std::nullopt;
}

std::string ShortcutCaptureState::candidateDisplayText() const {
    if (!candidate_) {
        return functionIsDown_ ? "Fn/Globe + …" : "Press shortcut";
    }
    return "No shortcut";
}

std::string ShortcutCaptureState::candidateAccessibilityValue() const {
    if (!candidate_) {
        return functionIsDown_ ? "Fn/Globe plus another key" : "Waiting for shortcut";
    }
    const auto resolved = candidateLegend();
    return resolved ? resolved->sentence() : "No shortcut";
}

std::string ShortcutCaptureState::currentText() const {
    switch (current_.bindingCase()) {
    case Case::function:
        return std::string(functionCurrentText(target_));
    case Case::disabled:
        return "No shortcut";
    case Case::keyboard:
        break;
    }
    return current_.keyboardShortcut()->displayName();
}

ShortcutCaptureState::MessageLine ShortcutCaptureState::messageLine() const {
    if (errorMessage_) {
        return {MessageKind::error, *errorMessage_};
    }
    if (replacementMessage_) {
        return {MessageKind::replacement, *replacementMessage_};
    }
    return {MessageKind::hint, std::string(hint)};
}

} // namespace vell
