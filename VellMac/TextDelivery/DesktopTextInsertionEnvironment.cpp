#include "VellMac/TextDelivery/DesktopTextInsertionEnvironment.hpp"

#include "VellMac/TextDelivery/AccessibilityPasteMenuDispatcher.hpp"
#include "VellMac/TextDelivery/PasteShortcut.hpp"
#include "VellMac/TextDelivery/TextDestinationResolver.hpp"
#include "VellMac/TextDelivery/UnicodeTypingDispatcher.hpp"
#include "VellPlatform/Accessibility/Accessibility.hpp"
#include "VellPlatform/Clipboard/Clipboard.hpp"
#include "VellPlatform/Input/KeyboardInput.hpp"
#include "VellPlatform/Windows/FrontmostApplication.hpp"

#include <algorithm>
#include <array>
#include <map>
#include <string_view>

namespace vell {

namespace {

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

// The accessibility service's role names in the resolver's vocabulary; a role missing here
// keeps its own name, which the resolver counts as unknown.
std::string resolverRole(const std::string& role) {
    static const std::map<std::string, std::string> roles{
        {"text", "AXTextField"},
        {"entry", "AXTextField"},
        {"password text", "AXTextField"},
        {"paragraph", "AXTextArea"},
        {"document text", "AXTextArea"},
        {"combo box", "AXComboBox"},
        {"panel", "AXGroup"},
        {"filler", "AXGroup"},
        {"section", "AXGroup"},
        {"unknown", "AXUnknown"},
        {"document web", "AXWebArea"},
        {"push button", "AXButton"},
        {"toggle button", "AXCheckBox"},
        {"check box", "AXCheckBox"},
        {"radio button", "AXRadioButton"},
        {"label", "AXStaticText"},
        {"static", "AXStaticText"},
        {"image", "AXImage"},
        {"icon", "AXImage"},
        {"frame", "AXWindow"},
        {"window", "AXWindow"},
        {"dialog", "AXWindow"},
        {"application", "AXApplication"},
        {"menu", "AXMenu"},
        {"menu bar", "AXMenuBar"},
        {"menu item", "AXMenuItem"},
        {"check menu item", "AXMenuItem"},
        {"radio menu item", "AXMenuItem"},
        {"scroll bar", "AXScrollBar"},
        {"scroll pane", "AXScrollArea"},
        {"slider", "AXSlider"},
        {"tool bar", "AXToolbar"},
        {"list", "AXList"},
        {"list item", "AXCell"},
        {"table", "AXTable"},
        {"table cell", "AXCell"},
        {"tree", "AXOutline"},
        {"tree table", "AXOutline"},
        {"page tab list", "AXTabGroup"},
        {"link", "AXLink"},
        {"heading", "AXHeading"},
        {"progress bar", "AXProgressIndicator"},
        {"tool tip", "AXHelpTag"},
        {"separator", "AXSplitter"},
        {"split pane", "AXSplitGroup"},
    };
    const auto found = roles.find(role);
    return found == roles.end() ? role : found->second;
}

const std::string systemWideIdentity = "system-wide";
const std::string applicationPrefix = "application:";

std::optional<std::int32_t> applicationProcess(const AccessibilityElement& element) {
    if (element.identity.rfind(applicationPrefix, 0) != 0) {
        return std::nullopt;
    }
    return static_cast<std::int32_t>(std::stol(element.identity.substr(applicationPrefix.size())));
}

} // namespace

TextDestinationResolverEnvironment desktopResolverEnvironment(DesktopServices services) {
    platform::Accessibility& accessibility = services.accessibility;
    platform::FrontmostApplication& windows = services.windows;
    using Read = TextDestinationAXRead<TextDestinationAXValue>;
    const auto some = [](TextDestinationAXValue value) { return Read{std::move(value), 0}; };
    const Read none{std::nullopt, AXErrorCode::noValue};
    const Read unsupported{std::nullopt, AXErrorCode::attributeUnsupported};

    TextDestinationResolverEnvironment environment;
    environment.systemWideElement = [] { return AccessibilityElement{systemWideIdentity, {}}; };
    environment.applicationElement = [](std::int32_t pid) {
        return AccessibilityElement{applicationPrefix + std::to_string(pid), {}};
    };
    environment.copyAttribute = [&accessibility, &windows, some, none,
                                 unsupported](const AccessibilityElement& element,
                                              const std::string& name) -> Read {
        const auto focusedIn = [&](std::int32_t pid) {
            auto focused = accessibility.focusedElement(pid);
            return focused ? some(std::move(*focused)) : none;
        };
        if (element.identity == systemWideIdentity) {
            const auto application = windows.current();
            return name == "AXFocusedUIElement" && application
                       ? focusedIn(application->processIdentifier)
                       : none;
        }
        if (const auto pid = applicationProcess(element)) {
            if (name == "AXFocusedUIElement") {
                return focusedIn(*pid);
            }
            return name == "AXRole" ? some(std::string("AXApplication")) : none;
        }
        if (name == "AXRole") {
            const auto role = accessibility.role(element);
            return role ? some(resolverRole(*role)) : none;
        }
        if (name == "AXSubrole") {
            return isSecret(accessibility, element) ? some(std::string("AXSecureTextField")) : none;
        }
        if (name == "AXEnabled") {
            const auto enabled = accessibility.states(element).enabled;
            return enabled ? some(*enabled) : none;
        }
        if (name == "AXParent") {
            // An application's parent on the bus is the desktop, which no application owns:
            // the walk ends at the application, as at the top of any hierarchy.
            if (accessibility.role(element) == std::optional<std::string>("application")) {
                return none;
            }
            auto parent = accessibility.parent(element);
            return parent ? some(std::move(*parent)) : none;
        }
        return unsupported;
    };
    environment.copyAttributeNames = [&accessibility](const AccessibilityElement& element) {
        std::vector<std::string> names;
        if (applicationProcess(element) || element.identity == systemWideIdentity) {
            return TextDestinationAXRead<std::vector<std::string>>{names, 0};
        }
        // Browsers mark the elements of a page with the HTML tag they come from.
        for (const std::string& attribute : accessibility.attributeNames(element)) {
            if (attribute == "tag") {
                names.push_back("AXDOMIdentifier");
            }
        }
        return TextDestinationAXRead<std::vector<std::string>>{names, 0};
    };
    environment.isSettable = [&accessibility](const AccessibilityElement& element,
                                              const std::string&) {
        if (applicationProcess(element) || element.identity == systemWideIdentity) {
            return TextDestinationAXRead<bool>{false, 0};
        }
        return TextDestinationAXRead<bool>{accessibility.isSelectedTextSettable(element), 0};
    };
    environment.processIdentifier = [&accessibility](const AccessibilityElement& element) {
        if (const auto pid = applicationProcess(element)) {
            return TextDestinationAXRead<std::int32_t>{*pid, 0};
        }
        const auto pid = element.identity == systemWideIdentity
                             ? std::nullopt
                             : accessibility.processIdentifier(element);
        return TextDestinationAXRead<std::int32_t>{pid, pid ? 0 : AXErrorCode::failure};
    };
    // The accessibility bus bounds every call itself.
    environment.setMessagingTimeout = [](const AccessibilityElement&, float) { return 0; };
    environment.uptime = [&clock = services.clock] { return clock.now(); };
    return environment;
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
    auto resolverEnvironment = desktopResolverEnvironment(services);
    auto enabler = std::make_shared<TextDestinationAccessibility>(resolverEnvironment, 0.1f);
    auto resolver = std::make_shared<TextDestinationResolver>(
        resolverEnvironment, TextDestinationResolver::Limits{0.1f, 0.25, 12}, enabler);
    environment.resolveDestination = [resolver](std::int32_t pid) {
        return resolver->resolve(pid);
    };
    environment.focusedElement = [resolver](std::int32_t pid) {
        return resolver->resolve(pid).insertionElement;
    };
    environment.classifyElement = [](const AccessibilityElement&) {
        return TextDeliveryTargetClassification::unknown;
    };
    environment.destinationActivationDelay = [enabler](std::int32_t pid) {
        return enabler->settlingDelay(pid);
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
