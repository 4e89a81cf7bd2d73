#include "VellPlatform/Input/X11KeyboardInput.hpp"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <xcb/xcb.h>
#include <xkbcommon/xkbcommon-x11.h>
#include <xkbcommon/xkbcommon.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <string_view>
#include <thread>

namespace vell::platform {

namespace {

// Time a client gets to read the remapped keys before the mapping changes again: clients look
// the mapping up when they handle the key, not when it is sent.
constexpr auto remapPause = std::chrono::milliseconds(60);

KeySym keysymFor(char32_t character) {
    if (character == U'\n' || character == U'\r') {
        return XK_Return;
    }
    if (character == U'\t') {
        return XK_Tab;
    }
    if ((character >= 0x20 && character <= 0x7E) || (character >= 0xA0 && character <= 0xFF)) {
        return static_cast<KeySym>(character);
    }
    return static_cast<KeySym>(0x01000000 | character);
}

bool isWaylandSession() {
    const char* type = std::getenv("XDG_SESSION_TYPE");
    return type && std::string_view(type) == "wayland";
}

} // namespace

X11KeyboardInput::X11KeyboardInput(const std::string& display)
    : display_(XOpenDisplay(display.empty() ? nullptr : display.c_str())) {
    if (display_) {
        int event = 0;
        int error = 0;
        int major = 0;
        int minor = 0;
        xtest_ =
            XTestQueryExtension(static_cast<Display*>(display_), &event, &error, &major, &minor);
    }
}

X11KeyboardInput::~X11KeyboardInput() {
    if (display_) {
        XCloseDisplay(static_cast<Display*>(display_));
    }
}

bool X11KeyboardInput::canPostEvents() {
    return display_ && xtest_ && !isWaylandSession();
}

std::uint32_t X11KeyboardInput::heldModifiers() {
    auto* display = static_cast<Display*>(display_);
    if (!display) {
        return 0;
    }
    Window root = None;
    Window child = None;
    int x = 0;
    int y = 0;
    int wx = 0;
    int wy = 0;
    unsigned int mask = 0;
    XQueryPointer(display, DefaultRootWindow(display), &root, &child, &x, &y, &wx, &wy, &mask);
    std::uint32_t held = 0;
    held |= (mask & ShiftMask) ? KeyModifier::shift : 0;
    held |= (mask & ControlMask) ? KeyModifier::control : 0;
    held |= (mask & Mod1Mask) ? KeyModifier::alt : 0;
    held |= (mask & Mod4Mask) ? KeyModifier::super : 0;
    return held;
}

std::uint16_t X11KeyboardInput::controlKeyCode() {
    return display_ ? XKeysymToKeycode(static_cast<Display*>(display_), XK_Control_L) : 37;
}

std::uint16_t X11KeyboardInput::shiftKeyCode() {
    return display_ ? XKeysymToKeycode(static_cast<Display*>(display_), XK_Shift_L) : 50;
}

std::optional<std::uint16_t> X11KeyboardInput::keyCodeProducing(char32_t character) {
    if (!display_) {
        return std::nullopt;
    }
    const char* name = DisplayString(static_cast<Display*>(display_));
    xcb_connection_t* connection = xcb_connect(name, nullptr);
    if (!connection || xcb_connection_has_error(connection)) {
        if (connection) {
            xcb_disconnect(connection);
        }
        return std::nullopt;
    }
    std::optional<std::uint16_t> found;
    xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    if (context && xkb_x11_setup_xkb_extension(
                       connection, XKB_X11_MIN_MAJOR_XKB_VERSION, XKB_X11_MIN_MINOR_XKB_VERSION,
                       XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr, nullptr, nullptr, nullptr)) {
        const std::int32_t device = xkb_x11_get_core_keyboard_device_id(connection);
        xkb_keymap* keymap = device >= 0
                                 ? xkb_x11_keymap_new_from_device(context, connection, device,
                                                                  XKB_KEYMAP_COMPILE_NO_FLAGS)
                                 : nullptr;
        xkb_state* state =
            keymap ? xkb_x11_state_new_from_device(keymap, connection, device) : nullptr;
        if (state) {
            const xkb_layout_index_t layout =
                xkb_state_serialize_layout(state, XKB_STATE_LAYOUT_EFFECTIVE);
            const auto lower = [](char32_t c) { return c >= U'A' && c <= U'Z' ? c + 32 : c; };
            for (xkb_keycode_t code = xkb_keymap_min_keycode(keymap);
                 code <= xkb_keymap_max_keycode(keymap) && !found; ++code) {
                const xkb_keysym_t* symbols = nullptr;
                const int count =
                    xkb_keymap_key_get_syms_by_level(keymap, code, layout, 0, &symbols);
                if (count > 0 && lower(xkb_keysym_to_utf32(symbols[0])) == lower(character)) {
                    found = static_cast<std::uint16_t>(code);
                }
            }
            xkb_state_unref(state);
        }
        if (keymap) {
            xkb_keymap_unref(keymap);
        }
    }
    if (context) {
        xkb_context_unref(context);
    }
    xcb_disconnect(connection);
    return found;
}

bool X11KeyboardInput::post(const std::vector<KeyEvent>& events) {
    if (!canPostEvents()) {
        return false;
    }
    auto* display = static_cast<Display*>(display_);
    for (const KeyEvent& event : events) {
        if (!XTestFakeKeyEvent(display, event.keyCode, event.keyDown ? True : False, CurrentTime)) {
            return false;
        }
    }
    XSync(display, False);
    return true;
}

bool X11KeyboardInput::typeText(const std::u32string& text) {
    if (!canPostEvents()) {
        return false;
    }
    auto* display = static_cast<Display*>(display_);
    int minimum = 0;
    int maximum = 0;
    XDisplayKeycodes(display, &minimum, &maximum);
    int perCode = 0;
    KeySym* mapping = XGetKeyboardMapping(display, static_cast<KeyCode>(minimum),
                                          maximum - minimum + 1, &perCode);
    if (!mapping) {
        return false;
    }
    std::vector<KeyCode> spare;
    for (int code = maximum; code >= minimum; --code) {
        bool empty = true;
        for (int i = 0; i < perCode && empty; ++i) {
            empty = mapping[(code - minimum) * perCode + i] == NoSymbol;
        }
        if (empty) {
            spare.push_back(static_cast<KeyCode>(code));
        }
    }
    XFree(mapping);
    if (spare.empty()) {
        return false;
    }
    std::size_t start = 0;
    while (start < text.size()) {
        // One batch: as many characters as there are spare codes for their distinct symbols.
        std::map<KeySym, KeyCode> assigned;
        std::size_t end = start;
        while (end < text.size()) {
            const KeySym symbol = keysymFor(text[end]);
            if (!assigned.count(symbol)) {
                if (assigned.size() == spare.size()) {
                    break;
                }
                const KeyCode code = spare[assigned.size()];
                assigned.emplace(symbol, code);
                KeySym symbols[2] = {symbol, symbol};
                XChangeKeyboardMapping(display, code, 2, symbols, 1);
            }
            ++end;
        }
        XSync(display, False);
        std::this_thread::sleep_for(remapPause);
        for (std::size_t i = start; i < end; ++i) {
            const KeyCode code = assigned.at(keysymFor(text[i]));
            XTestFakeKeyEvent(display, code, True, CurrentTime);
            XTestFakeKeyEvent(display, code, False, CurrentTime);
        }
        XSync(display, False);
        std::this_thread::sleep_for(remapPause);
        for (const auto& [symbol, code] : assigned) {
            KeySym none[2] = {NoSymbol, NoSymbol};
            XChangeKeyboardMapping(display, code, 2, none, 1);
        }
        XSync(display, False);
        start = end;
    }
    return true;
}

} // namespace vell::platform
