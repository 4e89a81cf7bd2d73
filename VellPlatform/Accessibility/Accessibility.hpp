#pragma once

// The desktop's accessibility service, as text delivery reads and writes another application's
// focused field and presses its menu items. Positions and lengths are UTF-16 code units, the way
// the delivery logic counts them; a backend converts from what its service counts.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vell::platform {

// One accessible object of another application. Two handles name the same object when their
// identities are equal; `handle` is the backend's own reference.
struct AccessibleElement {
    std::string identity;
    std::shared_ptr<void> handle;

    friend bool operator==(const AccessibleElement& a, const AccessibleElement& b) {
        return a.identity == b.identity;
    }
};

struct TextRange {
    long location = 0;
    long length = 0;

    friend bool operator==(const TextRange&, const TextRange&) = default;
};

// The outcome of a write or an action: success, a request the application accepted but could
// not be shown to complete, a general failure, or anything else (unsupported, refused).
enum class AccessibilityResult { success, cannotComplete, failure, other };

// What an element says about itself.
struct AccessibleStates {
    bool editable = false;
    bool focused = false;
    std::optional<bool> enabled; // absent when the element does not say
    bool secret = false;         // a password field
};

class Accessibility {
public:
    virtual ~Accessibility() = default;

    // Whether the accessibility service can be used at all (its bus is reachable).
    virtual bool isTrusted() = 0;
    // The element with keyboard focus in that process, if the service knows one.
    virtual std::optional<AccessibleElement> focusedElement(std::int32_t processIdentifier) = 0;
    // The process that owns the element, when it can be read.
    virtual std::optional<std::int32_t> processIdentifier(const AccessibleElement& element) = 0;
    // The role name as the service spells it ("text", "entry", "password text", "push button").
    virtual std::optional<std::string> role(const AccessibleElement& element) = 0;
    virtual AccessibleStates states(const AccessibleElement& element) = 0;
    virtual std::optional<AccessibleElement> parent(const AccessibleElement& element) = 0;
    // The names of the element's object attributes ("tag", "class", ... on web content).
    virtual std::vector<std::string> attributeNames(const AccessibleElement& element) = 0;

    virtual std::optional<std::string> value(const AccessibleElement& element) = 0;
    // The selection, or the caret as an empty range when nothing is selected.
    virtual std::optional<TextRange> selection(const AccessibleElement& element) = 0;
    virtual std::optional<std::string> stringForRange(const AccessibleElement& element,
                                                      TextRange range) = 0;
    // Whether the selected text can be replaced (the element takes edits).
    virtual bool isSelectedTextSettable(const AccessibleElement& element) = 0;
    virtual AccessibilityResult replaceSelectedText(const AccessibleElement& element,
                                                    const std::string& text) = 0;

    // Menus: the application's menu bar, children in order, and the items' key bindings.
    virtual std::optional<AccessibleElement> menuBar(std::int32_t processIdentifier) = 0;
    virtual std::vector<AccessibleElement> children(const AccessibleElement& element) = 0;
    // The item's keyboard shortcut as the service gives it, e.g. "<Control>v".
    virtual std::optional<std::string> keyBinding(const AccessibleElement& element) = 0;
    virtual AccessibilityResult press(const AccessibleElement& element) = 0;
};

} // namespace vell::platform
