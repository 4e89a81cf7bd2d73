#include "VellMac/TextDelivery/DesktopTextInsertionEnvironment.hpp"

#include "VellMac/TextDelivery/AccessibilityPasteMenuDispatcher.hpp"
#include "VellMac/TextDelivery/PasteShortcut.hpp"
#include "VellMac/TextDelivery/UnicodeTypingDispatcher.hpp"
#include "VellPlatform/Accessibility/Accessibility.hpp"
#include "VellPlatform/Clipboard/Clipboard.hpp"
#include "VellPlatform/Input/KeyboardInput.hpp"
#include "VellPlatform/Windows/FrontmostApplication.hpp"

#include <algorithm>
#include <array>
#include <string_view>

namespace vell {

namespace {

enum class RoleCategory { text, knownNonText, unknown };

RoleCategory roleCategory(const std::optional<std::string>& role) {
    static constexpr std::array<std::string_view, 6> textRoles{
        "text", "entry", "paragraph", "document text", "combo box", "editbar"};
    static constexpr std::array<std::string_view, 34> nonTextRoles{"push button",
                                                                   "toggle button",
                                                                   "check box",
                                                                   "radio button",
                                                                   "menu",
                                                                   "menu item",
                                                                   "menu bar",
                                                                   "label",
                                                                   "image",
                                                                   "frame",
                                                                   "window",
                                                                   "dialog",
                                                                   "application",
                                                                   "scroll bar",
                                                                   "slider",
                                                                   "tool bar",
                                                                   "list",
                                                                   "list item",
                                                                   "table",
                                                                   "table cell",
                                                                   "tree",
                                                                   "tree item",
                                                                   "page tab",
                                                                   "page tab list",
                                                                   "link",
                                                                   "heading",
                                                                   "icon",
                                                                   "separator",
                                                                   "progress bar",
                                                                   "status bar",
                                                                   "tool tip",
                                                                   "check menu item",
                                                                   "radio menu item",
                                                                   "alert"};
    if (!role) {
        return RoleCategory::unknown;
    }
    if (std::find(textRoles.begin(), textRoles.end(), *role) != textRoles.end()) {
        return RoleCategory::text;
    }
    if (std::find(nonTextRoles.begin(), nonTextRoles.end(), *role) != nonTextRoles.end()) {
        return RoleCategory::knownNonText;
    }
    return RoleCategory::unknown;
}

bool isSecret(platform::Accessibility& accessibility, const AccessibilityElement& element) {
    return accessibility.states(element).secret ||
           accessibility.role(element) == std::optional<std::string>("password text");
}

// "<Control>v", "_Paste;<Primary>v", "<Control><Shift>v" (GTK) or "Ctrl+V" (Qt): the character
// and the modifiers beside Control (0 for Control alone, -1 without Control).
struct KeyBinding {
    std::string character;
    int modifiers = -1;
};

std::optional<KeyBinding> parseKeyBinding(const std::string& binding) {
    std::string shortcut;
    std::size_t start = 0;
    while (start <= binding.size()) {
        const std::size_t end = std::min(binding.find(';', start), binding.size());
        const std::string part = binding.substr(start, end - start);
        if (part.find('<') != std::string::npos) {
            shortcut = part;
        }
        start = end + 1;
    }
    if (shortcut.empty()) {
        // Qt's form: modifier names and the key joined by "+".
        if (binding.find(';') != std::string::npos || binding.size() < 3 ||
            binding.find('+') == std::string::npos) {
            return std::nullopt;
        }
        KeyBinding parsed;
        bool control = false;
        int others = 0;
        std::size_t begin = 0;
        std::size_t plus = binding.find('+');
        while (plus != std::string::npos && plus + 1 < binding.size()) {
            const std::string name = binding.substr(begin, plus - begin);
            if (name == "Ctrl") {
                control = true;
            } else {
                others |= name == "Shift" ? 1 : name == "Alt" ? 2 : 4;
            }
            begin = plus + 1;
            plus = binding.find('+', begin);
        }
        parsed.character = binding.substr(begin);
        parsed.modifiers = control ? others : -1;
        return parsed;
    }
    KeyBinding parsed;
    bool control = false;
    int others = 0;
    std::size_t i = 0;
    while (i < shortcut.size() && shortcut[i] == '<') {
        const std::size_t close = shortcut.find('>', i);
        if (close == std::string::npos) {
            return std::nullopt;
        }
        const std::string name = shortcut.substr(i + 1, close - i - 1);
        if (name == "Control" || name == "Primary" || name == "Ctrl") {
            control = true;
        } else {
            others |= name == "Shift" ? 1 : name == "Alt" ? 2 : 4;
        }
        i = close + 1;
    }
    parsed.character = shortcut.substr(i);
    parsed.modifiers = control ? others : -1;
    return parsed;
}

bool isFrontmostProcess(platform::FrontmostApplication& windows, std::int32_t processIdentifier) {
    const auto application = windows.current();
    return application && application->processIdentifier == processIdentifier;
}

} // namespace

TextDeliveryTargetClassification classifyAccessibleElement(platform::Accessibility& accessibility,
                                                           const AccessibilityElement& element) {
    const auto states = accessibility.states(element);
    if (isSecret(accessibility, element) || states.enabled == std::optional<bool>(false)) {
        return TextDeliveryTargetClassification::blocked;
    }
    switch (roleCategory(accessibility.role(element))) {
    case RoleCategory::text:
        return states.editable && accessibility.isSelectedTextSettable(element)
                   ? TextDeliveryTargetClassification::editable
                   : TextDeliveryTargetClassification::unknown;
    case RoleCategory::knownNonText:
        return TextDeliveryTargetClassification::blocked;
    case RoleCategory::unknown:
        break;
    }
    return TextDeliveryTargetClassification::unknown;
}

TextInputEvidence accessibleInputEvidence(platform::Accessibility& accessibility,
                                          const AccessibilityElement& element) {
    const auto states = accessibility.states(element);
    if (isSecret(accessibility, element) || states.enabled == std::optional<bool>(false)) {
        return TextInputEvidence::nonInput;
    }
    switch (roleCategory(accessibility.role(element))) {
    case RoleCategory::text:
        return states.editable ? TextInputEvidence::textInput : TextInputEvidence::nonInput;
    case RoleCategory::knownNonText:
        return TextInputEvidence::nonInput;
    case RoleCategory::unknown:
        break;
    }
    return states.editable ? TextInputEvidence::textInput : TextInputEvidence::unresolved;
}

TextDispatchOutcome postPasteCommand(DesktopServices services, std::int32_t processIdentifier,
                                     const TextDispatchValidation& validation) {
    if (processIdentifier <= 0) {
        return TextDispatchOutcome::notDispatched;
    }
    const std::uint16_t key = PasteShortcutKeyCodeResolver::current(services.keyboard);
    const auto application = services.windows.current();
    const bool terminal = application && isTerminalEmulator(application->applicationID);
    const auto chord = pasteChord(services.keyboard, key, terminal);
    const auto secure = [&] {
        const auto focused = services.accessibility.focusedElement(processIdentifier);
        return focused && isSecret(services.accessibility, *focused);
    };
    if (!services.accessibility.isTrusted() || !services.keyboard.canPostEvents() || secure() ||
        !isFrontmostProcess(services.windows, processIdentifier) || !validation.isStillValid() ||
        !services.accessibility.isTrusted() || secure() ||
        !isFrontmostProcess(services.windows, processIdentifier)) {
        return TextDispatchOutcome::notDispatched;
    }
    return services.keyboard.post(chord) ? TextDispatchOutcome::dispatched
                                         : TextDispatchOutcome::notDispatched;
}

TextDispatchOutcome dispatchPasteMenuAction(DesktopServices services,
                                            std::int32_t processIdentifier,
                                            const TextDispatchValidation& validation) {
    if (!validation.isStillValid() || processIdentifier < 1) {
        return TextDispatchOutcome::notDispatched;
    }
    platform::Accessibility& accessibility = services.accessibility;
    const auto focused = accessibility.focusedElement(processIdentifier);
    if (!accessibility.isTrusted() || (focused && isSecret(accessibility, *focused)) ||
        !isFrontmostProcess(services.windows, processIdentifier)) {
        return TextDispatchOutcome::notDispatched;
    }
    const auto menuBar = accessibility.menuBar(processIdentifier);
    if (!menuBar) {
        return TextDispatchOutcome::notDispatched;
    }
    AccessibilityPasteMenuDispatcher::Environment<AccessibilityElement> environment;
    environment.children = [&](const AccessibilityElement& e) { return accessibility.children(e); };
    environment.commandCharacter =
        [&](const AccessibilityElement& e) -> std::optional<std::string> {
        const auto binding = accessibility.keyBinding(e);
        const auto parsed = binding ? parseKeyBinding(*binding) : std::nullopt;
        return parsed ? std::optional(parsed->character) : std::nullopt;
    };
    environment.commandVirtualKey = [](const AccessibilityElement&) {
        return std::optional<int>();
    };
    environment.commandModifiers = [&](const AccessibilityElement& e) -> std::optional<int> {
        const auto binding = accessibility.keyBinding(e);
        const auto parsed = binding ? parseKeyBinding(*binding) : std::nullopt;
        return parsed ? std::optional(parsed->modifiers) : std::nullopt;
    };
    environment.isEnabled = [&](const AccessibilityElement& e) {
        return accessibility.states(e).enabled;
    };
    environment.canPerformPress = [&](const AccessibilityElement&) {
        return validation.isStillValid();
    };
    environment.performPress = [&](const AccessibilityElement& e) {
        return accessibility.press(e);
    };
    environment.pasteVirtualKeyCode = PasteShortcutKeyCodeResolver::current(services.keyboard);
    return AccessibilityPasteMenuDispatcher::dispatch(*menuBar, environment, 128, services.clock);
}

TextInsertionEnvironment desktopTextInsertionEnvironment(DesktopServices services) {
    platform::Accessibility& accessibility = services.accessibility;
    platform::KeyboardInput& keyboard = services.keyboard;
    platform::FrontmostApplication& windows = services.windows;
    Clock& clock = services.clock;

    TextInsertionEnvironment environment;
    environment.isAccessibilityTrusted = [&accessibility] { return accessibility.isTrusted(); };
    // A password field focused in the frontmost application: nothing may be typed or pasted.
    environment.isSecureEventInputEnabled = [&accessibility, &windows] {
        const auto application = windows.current();
        if (!application) {
            return false;
        }
        const auto focused = accessibility.focusedElement(application->processIdentifier);
        return focused && isSecret(accessibility, *focused);
    };
    environment.frontmostApplication = [&windows]() -> std::optional<TextInsertionApplication> {
        const auto application = windows.current();
        if (!application) {
            return std::nullopt;
        }
        return TextInsertionApplication{application->processIdentifier, application->applicationID};
    };
    environment.focusedElement = [&accessibility](std::int32_t pid) {
        return accessibility.focusedElement(pid);
    };
    environment.classifyElement = [&accessibility](const AccessibilityElement& element) {
        return classifyAccessibleElement(accessibility, element);
    };
    environment.inputEvidence = [&accessibility](const AccessibilityElement& element) {
        return accessibleInputEvidence(accessibility, element);
    };
    environment.insertionContext = [&accessibility](const AccessibilityElement& element) {
        return TextInserter::insertionContext(accessibility, element);
    };
    environment.observedValue = [&accessibility](const AccessibilityElement& element) {
        return accessibility.value(element);
    };
    environment.observedSelection = [&accessibility](const AccessibilityElement& element) {
        return accessibility.selection(element);
    };
    DirectTextInsertionEnvironment direct;
    direct.observedValue = environment.observedValue;
    direct.observedSelection = environment.observedSelection;
    direct.selectedTextIsSettable = [&accessibility](const AccessibilityElement& element) {
        return accessibility.isSelectedTextSettable(element);
    };
    direct.isAccessibilityTrusted = environment.isAccessibilityTrusted;
    direct.isSecureEventInputEnabled = environment.isSecureEventInputEnabled;
    direct.replaceSelectedText = [&accessibility](const std::string& text,
                                                  const AccessibilityElement& element) {
        return accessibility.replaceSelectedText(element, text);
    };
    direct.confirmationDelays = TextInserter::confirmationDelays();
    direct.clock = &clock;
    environment.directInsertion = [direct](std::string text, AccessibilityElement element,
                                           TextDispatchValidation validation) {
        return TextInserter::insertDirectly(std::move(text), std::move(element),
                                            std::move(validation), direct);
    };
    environment.pasteboard = &services.clipboard;
    environment.dispatchPasteShortcut = [services](std::int32_t pid,
                                                   const TextDispatchValidation& validation) {
        return postPasteCommand(services, pid, validation);
    };
    environment.dispatchPasteMenuAction = [services](std::int32_t pid,
                                                     const TextDispatchValidation& validation) {
        return dispatchPasteMenuAction(services, pid, validation);
    };
    ProcessTargetedUnicodeEventDispatcher::Environment typing;
    typing.canPostEvents = [&accessibility, &keyboard] {
        return accessibility.isTrusted() && keyboard.canPostEvents();
    };
    typing.isSecureEventInputEnabled = environment.isSecureEventInputEnabled;
    typing.modifiersReleased = [&keyboard] { return keyboard.heldModifiers() == 0; };
    typing.makeEventPair =
        [&keyboard](const std::u16string& chunk) -> std::optional<ProcessTargetedUnicodeEventPair> {
        std::u32string characters;
        for (std::size_t i = 0; i < chunk.size(); ++i) {
            const char16_t unit = chunk[i];
            if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < chunk.size() &&
                chunk[i + 1] >= 0xDC00 && chunk[i + 1] <= 0xDFFF) {
                characters.push_back(0x10000 + ((unit - 0xD800) << 10) + (chunk[i + 1] - 0xDC00));
                ++i;
            } else {
                characters.push_back(unit);
            }
        }
        // The display server cannot aim keys at one process: the pair types the piece into
        // whatever has focus, which the dispatcher has just checked is still the target.
        ProcessTargetedUnicodeEvent keyDown{
            [&keyboard, characters](std::int32_t) { keyboard.typeText(characters); }};
        ProcessTargetedUnicodeEvent keyUp{[](std::int32_t) {}};
        return ProcessTargetedUnicodeEventPair{std::move(keyDown), std::move(keyUp)};
    };
    const ProcessTargetedUnicodeEventDispatcher dispatcher(TextInserter::maximumTypingChunkLength,
                                                           std::move(typing));
    environment.dispatchUnicodeText = [dispatcher](const std::string& text, std::int32_t pid,
                                                   const TextDispatchValidation& validation) {
        return dispatcher.dispatch(text, pid, validation.isStillValid);
    };
    environment.settleAfterPaste = [&clock] {
        return clock.sleep(TextInserter::settleAfterPasteSeconds);
    };
    environment.confirmationDelays = TextInserter::confirmationDelays();
    environment.destinationRetryDelays = TextInserter::destinationRetryDelays();
    environment.physicalModifiers = [&keyboard] { return keyboard.heldModifiers(); };
    environment.keyInjectionAvailable = [&keyboard] { return keyboard.canPostEvents(); };
    environment.clock = &clock;
    environment.ownProcessIdentifier = services.ownProcessIdentifier;
    return environment;
}

} // namespace vell
