#include "VellCore/Dictation/DictationShortcutBinding.hpp"

#include "VellCore/Foundation/RecordValues.hpp"
#include "VellCore/JSON/JSON.hpp"

namespace vell {

namespace {

bool holdsFunction(const DictationShortcutBinding& binding) {
    return binding.keyboardShortcut() &&
           binding.keyboardShortcut()->modifiers.contains(ActivationModifiers::function);
}

} // namespace

bool DictationShortcutBinding::conflictsForCapture(const DictationShortcutBinding& other) const {
    using C = Case;
    if (case_ == C::disabled || other.case_ == C::disabled) {
        return false;
    }
    if (case_ == C::function && other.case_ == C::function) {
        return false;
    }
    if (case_ == C::function) {
        return holdsFunction(other);
    }
    if (other.case_ == C::function) {
        return holdsFunction(*this);
    }
    return *shortcut_ == *other.shortcut_;
}

void encode(JSONEncoder& encoder, const DictationShortcutBinding& binding) {
    switch (binding.bindingCase()) {
    case DictationShortcutBinding::Case::keyboard:
        encoder.enumCase("keyboard").field("_0", *binding.keyboardShortcut());
        break;
    case DictationShortcutBinding::Case::function:
        encoder.enumCase("function");
        break;
    case DictationShortcutBinding::Case::disabled:
        encoder.enumCase("disabled");
        break;
    }
}

void decode(const JSONDecoder& decoder, DictationShortcutBinding& binding) {
    const auto [name, payload] = decoder.enumCase({"keyboard", "function", "disabled"});
    if (name == "keyboard") {
        binding = DictationShortcutBinding::keyboard(payload.field<KeyboardShortcutBinding>("_0"));
    } else if (name == "function") {
        binding = DictationShortcutBinding::function();
    } else {
        binding = DictationShortcutBinding::disabled();
    }
}

} // namespace vell

std::size_t std::hash<vell::DictationShortcutBinding>::operator()(
    const vell::DictationShortcutBinding& binding) const noexcept {
    return vell::hashValues(static_cast<int>(binding.bindingCase()), binding.keyboardShortcut());
}
