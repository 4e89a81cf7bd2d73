#pragma once

// An accessibility service over a tree of plain elements, recording every call it answers.

#include "VellPlatform/Accessibility/Accessibility.hpp"

#include <functional>
#include <map>

namespace vell::platform::testing {

class FakeAccessibility final : public Accessibility {
public:
    struct Element {
        std::int32_t processIdentifier = 0;
        std::optional<std::string> role;
        AccessibleStates states;
        std::optional<std::string> value;
        std::optional<TextRange> selection;
        bool settable = false;
        std::vector<std::string> children;
        std::optional<std::string> parent;
        std::vector<std::string> attributeNames;
        std::optional<std::string> keyBinding;
        AccessibilityResult pressResult = AccessibilityResult::success;
        AccessibilityResult replaceResult = AccessibilityResult::success;
    };

    bool trusted = true;
    std::map<std::int32_t, std::string> focus;    // process → focused element id
    std::map<std::int32_t, std::string> menuBars; // process → menu bar id
    std::map<std::string, Element> elements;
    std::vector<std::string> events;
    // Called instead of editing the value when the selected text is replaced.
    std::function<void(const std::string& id, const std::string& text)> onReplace;

    static AccessibleElement handle(const std::string& id) { return AccessibleElement{id, {}}; }

    bool isTrusted() override {
        events.push_back("isTrusted");
        return trusted;
    }
    std::optional<AccessibleElement> focusedElement(std::int32_t pid) override {
        events.push_back("focusedElement " + std::to_string(pid));
        auto it = focus.find(pid);
        if (it == focus.end()) {
            return std::nullopt;
        }
        return handle(it->second);
    }
    std::optional<std::int32_t> processIdentifier(const AccessibleElement& e) override {
        if (const Element* element = find(e)) {
            return element->processIdentifier;
        }
        return std::nullopt;
    }
    std::optional<std::string> role(const AccessibleElement& e) override {
        const Element* element = find(e);
        return element ? element->role : std::nullopt;
    }
    AccessibleStates states(const AccessibleElement& e) override {
        const Element* element = find(e);
        return element ? element->states : AccessibleStates{};
    }
    std::optional<AccessibleElement> parent(const AccessibleElement& e) override {
        const Element* element = find(e);
        if (!element || !element->parent) {
            return std::nullopt;
        }
        return handle(*element->parent);
    }
    std::vector<std::string> attributeNames(const AccessibleElement& e) override {
        const Element* element = find(e);
        return element ? element->attributeNames : std::vector<std::string>{};
    }
    std::optional<std::string> value(const AccessibleElement& e) override {
        const Element* element = find(e);
        return element ? element->value : std::nullopt;
    }
    std::optional<TextRange> selection(const AccessibleElement& e) override {
        const Element* element = find(e);
        return element ? element->selection : std::nullopt;
    }
    std::optional<std::string> stringForRange(const AccessibleElement& e, TextRange range) override;
    bool isSelectedTextSettable(const AccessibleElement& e) override {
        const Element* element = find(e);
        return element && element->settable;
    }
    AccessibilityResult replaceSelectedText(const AccessibleElement& e,
                                            const std::string& text) override {
        events.push_back("replaceSelectedText " + e.identity + " " + text);
        Element* element = find(e);
        if (!element) {
            return AccessibilityResult::failure;
        }
        if (onReplace) {
            onReplace(e.identity, text);
        }
        return element->replaceResult;
    }
    std::optional<AccessibleElement> menuBar(std::int32_t pid) override {
        auto it = menuBars.find(pid);
        if (it == menuBars.end()) {
            return std::nullopt;
        }
        return handle(it->second);
    }
    std::vector<AccessibleElement> children(const AccessibleElement& e) override {
        std::vector<AccessibleElement> result;
        if (const Element* element = find(e)) {
            for (const std::string& child : element->children) {
                result.push_back(handle(child));
            }
        }
        return result;
    }
    std::optional<std::string> keyBinding(const AccessibleElement& e) override {
        const Element* element = find(e);
        return element ? element->keyBinding : std::nullopt;
    }
    AccessibilityResult press(const AccessibleElement& e) override {
        events.push_back("press " + e.identity);
        const Element* element = find(e);
        return element ? element->pressResult : AccessibilityResult::failure;
    }

    Element* find(const AccessibleElement& e) {
        auto it = elements.find(e.identity);
        return it == elements.end() ? nullptr : &it->second;
    }
};

} // namespace vell::platform::testing
