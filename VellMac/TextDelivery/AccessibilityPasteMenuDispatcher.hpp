#pragma once

// Presses the target application's own Paste menu item: the item whose shortcut is the primary
// modifier alone with "v", found by a bounded walk of the menu bar, last child first.

#include "VellCore/Concurrency/Clock.hpp"
#include "VellMac/TextDelivery/TextDeliveryRecords.hpp"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vell::AccessibilityPasteMenuDispatcher {

template <class Element> struct Environment {
    std::function<std::vector<Element>(const Element&)> children;
    std::function<std::optional<std::string>(const Element&)> commandCharacter;
    std::function<std::optional<int>(const Element&)> commandVirtualKey;
    // 0 for the primary modifier (Control) alone.
    std::function<std::optional<int>(const Element&)> commandModifiers;
    std::function<std::optional<bool>(const Element&)> isEnabled;
    std::function<bool(const Element&)> canPerformPress;
    std::function<platform::AccessibilityResult(const Element&)> performPress;
    int pasteVirtualKeyCode = 0;
};

inline constexpr double searchSeconds = 0.4;

template <class Element>
TextDispatchOutcome dispatch(const Element& root, const Environment<Element>& environment,
                             int maximumElements, const Clock& clock) {
    if (maximumElements <= 0) {
        return TextDispatchOutcome::notDispatched;
    }
    const double deadline = clock.now() + searchSeconds;
    std::vector<Element> stack{root};
    int examined = 0;
    std::optional<Element> found;
    while (!found) {
        if (!(clock.now() < deadline) || stack.empty()) {
            return TextDispatchOutcome::notDispatched;
        }
        Element element = std::move(stack.back());
        stack.pop_back();
        bool isPaste = false;
        if (environment.isEnabled(element) == std::optional<bool>(true) &&
            environment.commandModifiers(element) == std::optional<int>(0)) {
            const auto character = environment.commandCharacter(element);
            if (character && (*character == "v" || *character == "V")) {
                isPaste = true;
            } else if (const auto key = environment.commandVirtualKey(element);
                       key && *key == environment.pasteVirtualKeyCode) {
                isPaste = true;
            }
        }
        if (isPaste) {
            found = std::move(element);
            break;
        }
        for (Element& child : environment.children(element)) {
            stack.push_back(std::move(child));
        }
        if (++examined >= maximumElements) {
            return TextDispatchOutcome::notDispatched;
        }
    }
    if (!environment.canPerformPress(*found)) {
        return TextDispatchOutcome::notDispatched;
    }
    switch (environment.performPress(*found)) {
    case platform::AccessibilityResult::success:
        return TextDispatchOutcome::dispatched;
    case platform::AccessibilityResult::cannotComplete:
        // The application took the request but could not say it finished: the paste may have
        // happened, so it must not be sent again by typing.
        return TextDispatchOutcome::indeterminate;
    case platform::AccessibilityResult::failure:
    case platform::AccessibilityResult::other:
        // A general failure means the press did not happen: typing takes over.
        return TextDispatchOutcome::notDispatched;
    }
    return TextDispatchOutcome::notDispatched;
}

} // namespace vell::AccessibilityPasteMenuDispatcher
