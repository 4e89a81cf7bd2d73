#pragma once

// Keyboard input that records what would have been sent.

#include "VellPlatform/Input/KeyboardInput.hpp"

#include <functional>
#include <map>

namespace vell::platform::testing {

class FakeKeyboardInput final : public KeyboardInput {
public:
    bool postingAllowed = true;
    bool postSucceeds = true;
    std::uint32_t held = 0;
    std::map<char32_t, std::uint16_t> layout{{U'v', 55}};
    std::vector<KeyEvent> posted;
    std::vector<std::u32string> typed;
    std::function<void(const std::u32string&)> onType;
    std::function<void(const std::vector<KeyEvent>&)> onPost;

    bool canPostEvents() override { return postingAllowed; }
    std::uint32_t heldModifiers() override { return held; }
    std::uint16_t controlKeyCode() override { return 37; }
    std::uint16_t shiftKeyCode() override { return 50; }
    std::optional<std::uint16_t> keyCodeProducing(char32_t character) override {
        auto it = layout.find(character);
        if (it == layout.end()) {
            return std::nullopt;
        }
        return it->second;
    }
    bool post(const std::vector<KeyEvent>& events) override {
        if (!postSucceeds) {
            return false;
        }
        posted.insert(posted.end(), events.begin(), events.end());
        if (onPost) {
            onPost(events);
        }
        return true;
    }
    bool typeText(const std::u32string& text) override {
        typed.push_back(text);
        if (onType) {
            onType(text);
        }
        return true;
    }
};

} // namespace vell::platform::testing
