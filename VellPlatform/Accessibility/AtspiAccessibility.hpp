#pragma once

// The accessibility service of the Linux desktop (AT-SPI over the accessibility bus). Positions
// are converted between AT-SPI's characters and the UTF-16 units of the interface; text inserted
// through EditableText is given its length in UTF-8 bytes, which is what GTK counts (Qt takes at
// most that many of its own units, so the whole text either way). Main thread only.

#include "VellPlatform/Accessibility/Accessibility.hpp"

namespace vell::platform {

class AtspiAccessibility final : public Accessibility {
public:
    // Connects to the accessibility bus; each call waits at most `callTimeoutMilliseconds` for
    // the application it asks.
    explicit AtspiAccessibility(int callTimeoutMilliseconds = 500);
    ~AtspiAccessibility() override;

    bool isTrusted() override;
    std::optional<AccessibleElement> focusedElement(std::int32_t processIdentifier) override;
    std::optional<std::int32_t> processIdentifier(const AccessibleElement& element) override;
    std::optional<std::string> role(const AccessibleElement& element) override;
    AccessibleStates states(const AccessibleElement& element) override;
    std::optional<AccessibleElement> parent(const AccessibleElement& element) override;
    std::vector<std::string> attributeNames(const AccessibleElement& element) override;
    std::optional<std::string> value(const AccessibleElement& element) override;
    std::optional<TextRange> selection(const AccessibleElement& element) override;
    std::optional<std::string> stringForRange(const AccessibleElement& element,
                                              TextRange range) override;
    bool isSelectedTextSettable(const AccessibleElement& element) override;
    AccessibilityResult replaceSelectedText(const AccessibleElement& element,
                                            const std::string& text) override;
    std::optional<AccessibleElement> menuBar(std::int32_t processIdentifier) override;
    std::vector<AccessibleElement> children(const AccessibleElement& element) override;
    std::optional<std::string> keyBinding(const AccessibleElement& element) override;
    AccessibilityResult press(const AccessibleElement& element) override;

private:
    bool connected_ = false;
};

} // namespace vell::platform
