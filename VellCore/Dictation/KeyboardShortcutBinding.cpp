#include "VellCore/Dictation/KeyboardShortcutBinding.hpp"

#include "VellCore/Foundation/RecordValues.hpp"
#include "VellCore/JSON/JSON.hpp"

namespace vell {

std::string KeyboardShortcutBinding::displayName() const {
    const bool withFunction = modifiers.contains(ActivationModifiers::function);
    std::string name = withFunction ? "fn" : "";
    if (modifiers.contains(ActivationModifiers::control)) {
        name += "\u2303";
    }
    if (modifiers.contains(ActivationModifiers::option)) {
        name += "\u2325";
    }
    if (modifiers.contains(ActivationModifiers::shift)) {
        name += "\u21E7";
    }
    if (modifiers.contains(ActivationModifiers::command)) {
        name += "\u2318";
    }
    if (withFunction) {
        name += ' ';
    }
    return name + keyLabel;
}

bool operator==(const KeyboardShortcutBinding& a, const KeyboardShortcutBinding& b) {
    return a.keyCode == b.keyCode && a.modifiers == b.modifiers &&
           equalValues(a.keyLabel, b.keyLabel);
}

void encode(JSONEncoder& encoder, const KeyboardShortcutBinding& binding) {
    encoder.field("keyCode", binding.keyCode);
    encoder.field("modifiers", binding.modifiers);
    encoder.field("keyLabel", binding.keyLabel);
}

void decode(const JSONDecoder& decoder, KeyboardShortcutBinding& binding) {
    KeyboardShortcutBinding result;
    decoder.field("keyCode", result.keyCode);
    decoder.field("modifiers", result.modifiers);
    decoder.field("keyLabel", result.keyLabel);
    binding = std::move(result);
}

} // namespace vell

std::size_t std::hash<vell::KeyboardShortcutBinding>::operator()(
    const vell::KeyboardShortcutBinding& binding) const noexcept {
    return vell::hashValues(binding.keyCode, binding.modifiers.rawValue(), binding.keyLabel);
}
