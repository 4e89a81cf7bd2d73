#pragma once

// Synthetic keys in an X11 session through the XTest extension. The layout is read with
// xkbcommon from the server's current keymap and group; any character is typed through spare key
// codes (codes without symbols) remapped to it for the moment and given back afterwards. A
// Wayland session offers no such injection: there `canPostEvents` is false.

#include "VellPlatform/Input/KeyboardInput.hpp"

#include <string>

namespace vell::platform {

class X11KeyboardInput final : public KeyboardInput {
public:
    explicit X11KeyboardInput(const std::string& display = {});
    ~X11KeyboardInput() override;
    X11KeyboardInput(const X11KeyboardInput&) = delete;
    X11KeyboardInput& operator=(const X11KeyboardInput&) = delete;

    bool canPostEvents() override;
    std::uint32_t heldModifiers() override;
    std::uint16_t controlKeyCode() override;
    std::uint16_t shiftKeyCode() override;
    std::optional<std::uint16_t> keyCodeProducing(char32_t character) override;
    bool post(const std::vector<KeyEvent>& events) override;
    bool typeText(const std::u32string& text) override;

private:
    void* display_ = nullptr;
    bool xtest_ = false;
};

} // namespace vell::platform
