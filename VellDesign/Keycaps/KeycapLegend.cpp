#include "VellDesign/Keycaps/KeycapLegend.hpp"

#include "VellCore/Dictation/DictationShortcutBinding.hpp"

#include <mutex>

namespace vell::design {

namespace {
const char* gestureWord(KeycapGesture gesture) {
    switch (gesture) {
    case KeycapGesture::hold:
        return "hold";
    case KeycapGesture::doubleTap:
        return "double-tap";
    case KeycapGesture::press:
        return "press";
    }
    return "press";
}

// First letter of each word upper case; the words here are ASCII.
std::string capitalized(std::string text) {
    bool atWordStart = true;
    for (char& c : text) {
        if (atWordStart && c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
        atWordStart = c == ' ' || c == '-';
    }
    return text;
}

std::mutex functionKeyLock;
FunctionKeyLabel& functionKeyValue() {
    static FunctionKeyLabel value;
    return value;
}
} // namespace

void setFunctionKeyLabel(FunctionKeyLabel label) {
    const std::lock_guard guard(functionKeyLock);
    functionKeyValue() = std::move(label);
}

FunctionKeyLabel functionKeyLabel() {
    const std::lock_guard guard(functionKeyLock);
    return functionKeyValue();
}

std::string KeycapLegend::visualVerb() const {
    return verb == "double-tap" ? "2×" : verb;
}

std::string KeycapLegend::sentence() const {
    return verb + " " + textName;
}

std::optional<KeycapLegend> KeycapLegend::resolve(const DictationShortcutBinding& binding,
                                                  KeycapGesture gesture) {
    switch (binding.bindingCase()) {
    case DictationShortcutBinding::Case::disabled:
        return std::nullopt;
    case DictationShortcutBinding::Case::function: {
        FunctionKeyLabel label = functionKeyLabel();
        return KeycapLegend{gestureWord(gesture), {std::move(label.cap)}, std::move(label.name)};
    }
    case DictationShortcutBinding::Case::keyboard:
        break;
    }
    const auto& shortcut = *binding.keyboardShortcut();
    const auto& modifiers = shortcut.modifiers;
    std::vector<std::string> caps;
    if (modifiers.contains(ActivationModifiers::function)) {
        caps.emplace_back("fn");
    }
    if (modifiers.contains(ActivationModifiers::control)) {
        caps.emplace_back("⌃");
    }
    if (modifiers.contains(ActivationModifiers::option)) {
        caps.emplace_back("⌥");
    }
    if (modifiers.contains(ActivationModifiers::shift)) {
        caps.emplace_back("⇧");
    }
    if (modifiers.contains(ActivationModifiers::command)) {
        caps.emplace_back("⌘");
    }
    caps.push_back(shortcut.keyLabel);
    return KeycapLegend{gestureWord(gesture), std::move(caps), shortcut.displayName()};
}

ShortcutKeycapsContent shortcutKeycapsContent(const KeycapLegend& legend, bool showsVerb,
                                              bool capitalizesVerb, bool repeatsCapsForDoubleTap) {
    ShortcutKeycapsContent content;
    if (showsVerb) {
        content.verbText = capitalizesVerb ? capitalized(legend.visualVerb()) : legend.visualVerb();
    }
    content.keys = legend.caps;
    if (repeatsCapsForDoubleTap && legend.verb == "double-tap") {
        content.keys.insert(content.keys.end(), legend.caps.begin(), legend.caps.end());
    }
    content.accessibilityLabel = legend.sentence();
    return content;
}

} // namespace vell::design
