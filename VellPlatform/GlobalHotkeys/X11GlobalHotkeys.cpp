#include "VellPlatform/GlobalHotkeys/X11GlobalHotkeys.hpp"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/keysym.h>

#include <fcntl.h>
#include <linux/input.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <string_view>
#include <thread>
#include <vector>

namespace vell::platform {

namespace {

constexpr auto decisionTimeout = std::chrono::milliseconds(250);

bool isWaylandSession() {
    const char* type = std::getenv("XDG_SESSION_TYPE");
    return type && std::string_view(type) == "wayland";
}

// The one grab in flight records its errors here; Xlib's handler is process-wide.
std::mutex grabErrorMutex;
Display* grabErrorDisplay = nullptr;
int grabErrorCode = Success;
XErrorHandler previousErrorHandler = nullptr;

int recordGrabError(Display* display, XErrorEvent* error) {
    if (display == grabErrorDisplay) {
        if (grabErrorCode == Success) {
            grabErrorCode = error->error_code;
        }
        return 0;
    }
    return previousErrorHandler ? previousErrorHandler(display, error) : 0;
}

bool reportsFunctionKey(int fd) {
    unsigned long keys[(KEY_MAX + 1) / (8 * sizeof(unsigned long)) + 1] = {};
    if (ioctl(fd, EVIOCGBIT(EV_KEY, sizeof keys), keys) < 0) {
        return false;
    }
    constexpr std::size_t bits = 8 * sizeof(unsigned long);
    return (keys[KEY_FN / bits] >> (KEY_FN % bits)) & 1UL;
}

// The readable input devices that report the Fn key.
std::vector<int> openFunctionKeyDevices(const std::string& folder) {
    std::vector<int> fds;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("event", 0) != 0) {
            continue;
        }
        const int fd = ::open(entry.path().c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            continue;
        }
        if (reportsFunctionKey(fd)) {
            fds.push_back(fd);
        } else {
            ::close(fd);
        }
    }
    return fds;
}

std::uint32_t xModifiers(std::uint32_t modifiers) {
    std::uint32_t mask = 0;
    if (modifiers & HotkeyModifier::shift) {
        mask |= ShiftMask;
    }
    if (modifiers & HotkeyModifier::control) {
        mask |= ControlMask;
    }
    if (modifiers & HotkeyModifier::alt) {
        mask |= Mod1Mask;
    }
    if (modifiers & HotkeyModifier::super) {
        mask |= Mod4Mask;
    }
    return mask;
}

} // namespace

struct X11GlobalHotkeys::State {
    struct Grab {
        KeyCode keyCode = 0;
        unsigned int modifiers = 0;
        // Each press waits for a decision.
        bool decided = false;
        bool anyModifiers = false;
    };

    std::mutex mutex; // every Xlib call and the tables below
    Display* display = nullptr;
    Window root = None;
    int xiOpcode = -1;
    unsigned int numLockMask = 0;
    std::string inputDevices;
    std::map<std::uint32_t, Grab> grabs;
    std::map<std::uint32_t, KeyCode> watchedKeys;
    std::set<std::uint32_t> watchedFunction;
    std::vector<int> functionDevices;
    // Keys down now among the grabbed and watched ones, as the raw events tell.
    std::set<KeyCode> held;
    // The grabbed keys whose press came; a second press before the release is a repeat.
    std::set<KeyCode> grabbedHeld;
    bool functionHeld = false;
    std::uint64_t lastTicket = 0;
    std::uint64_t pendingTicket = 0;
    std::chrono::steady_clock::time_point pendingDeadline;
    HotkeyEventObservers observers;
    int wake[2] = {-1, -1};
    bool stopping = false;
    std::thread reader;

    std::vector<unsigned int> lockVariants(const Grab& grab) const {
        if (grab.anyModifiers) {
            return {AnyModifier};
        }
        std::vector<unsigned int> variants{0, LockMask};
        if (numLockMask) {
            variants.push_back(numLockMask);
            variants.push_back(numLockMask | LockMask);
        }
        return variants;
    }

    void readNumLockMask() {
        XModifierKeymap* map = XGetModifierMapping(display);
        if (!map) {
            return;
        }
        const KeyCode numLock = XKeysymToKeycode(display, XK_Num_Lock);
        for (int modifier = 0; modifier < 8 && numLock; ++modifier) {
            for (int i = 0; i < map->max_keypermod; ++i) {
                if (map->modifiermap[modifier * map->max_keypermod + i] == numLock) {
                    numLockMask = 1u << modifier;
                }
            }
        }
        XFreeModifiermap(map);
    }

    void selectRawKeys() {
        unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
        XISetMask(bits, XI_RawKeyPress);
        XISetMask(bits, XI_RawKeyRelease);
        XIEventMask mask{XIAllMasterDevices, sizeof bits, bits};
        XISelectEvents(display, root, &mask, 1);
    }

    void ungrabLocked(std::uint32_t id) {
        auto it = grabs.find(id);
        if (it == grabs.end()) {
            return;
        }
        if (it->second.decided) {
            releasePending(ReplayKeyboard);
        }
        for (unsigned int lock : lockVariants(it->second)) {
            XUngrabKey(display, it->second.keyCode,
                       it->second.anyModifiers ? lock : it->second.modifiers | lock, root);
        }
        grabs.erase(it);
        XFlush(display);
    }

    bool isFollowed(KeyCode code) const {
        for (const auto& [id, grab] : grabs) {
            if (grab.keyCode == code) {
                return true;
            }
        }
        for (const auto& [id, key] : watchedKeys) {
            if (key == code) {
                return true;
            }
        }
        return false;
    }

    // Turns the pending X events into hot-key events (under the lock).
    void drainDisplay(std::vector<HotkeyEvent>& out) {
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == KeyPress) {
                pressGrabbed(static_cast<KeyCode>(event.xkey.keycode), event.xkey.state, out);
                continue;
            }
            if (event.type == KeyRelease) {
                // The end of an active grab; the raw release may have gone to the grab too.
                releaseGrabbed(static_cast<KeyCode>(event.xkey.keycode), out);
                continue;
            }
            if (event.type != GenericEvent || event.xcookie.extension != xiOpcode ||
                !XGetEventData(display, &event.xcookie)) {
                continue;
            }
            const auto* raw = static_cast<const XIRawEvent*>(event.xcookie.data);
            const auto code = static_cast<KeyCode>(raw->detail);
            const int type = event.xcookie.evtype;
            XFreeEventData(display, &event.xcookie);
            // Keys nobody asked for are dropped here, before anything is kept.
            if (isFollowed(code)) {
                rawKey(code, type == XI_RawKeyPress, out);
            }
        }
    }

    void pressGrabbed(KeyCode code, unsigned int state, std::vector<HotkeyEvent>& out) {
        // The eight modifier bits, without the lock keys (pointer buttons and the keyboard
        // group are not modifiers of a combination).
        const unsigned int relevant = state & 0xFF & ~(LockMask | numLockMask);
        for (const auto& [id, grab] : grabs) {
            if (grab.keyCode != code || (!grab.anyModifiers && grab.modifiers != relevant)) {
                continue;
            }
            const bool repeat = !grabbedHeld.insert(code).second;
            std::uint64_t ticket = 0;
            if (grab.decided) {
                // The keyboard waits for this press; one undecided press at a time.
                releasePending(ReplayKeyboard);
                ticket = ++lastTicket;
                pendingTicket = ticket;
                pendingDeadline = std::chrono::steady_clock::now() + decisionTimeout;
            }
            out.push_back({id, true, repeat, ticket});
        }
    }

    void rawKey(KeyCode code, bool pressed, std::vector<HotkeyEvent>& out) {
        if (pressed) {
            if (!held.insert(code).second) {
                return; // held down: a repeat; watchers hear presses only
            }
            for (const auto& [id, key] : watchedKeys) {
                if (key == code) {
                    out.push_back({id, true, false});
                }
            }
            return;
        }
        if (!held.erase(code)) {
            return;
        }
        releaseGrabbed(code, out);
        for (const auto& [id, key] : watchedKeys) {
            if (key == code) {
                out.push_back({id, false, false});
            }
        }
    }

    // Lets the keyboard go on: the waiting press is kept (AsyncKeyboard) or handed on to the
    // focused window (ReplayKeyboard).
    void releasePending(int mode) {
        if (pendingTicket == 0) {
            return;
        }
        pendingTicket = 0;
        XAllowEvents(display, mode, CurrentTime);
        XFlush(display);
    }

    // Milliseconds the reader may wait before an undecided press must be handed on.
    int pollTimeout() {
        if (pendingTicket == 0) {
            return -1;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            pendingDeadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            releasePending(ReplayKeyboard);
            return -1;
        }
        return static_cast<int>(left.count()) + 1;
    }

    HotkeyGrabOutcome grabLocked(std::uint32_t id, HotkeyCombination combination, bool decided,
                                 bool anyModifiers);

    void releaseGrabbed(KeyCode code, std::vector<HotkeyEvent>& out) {
        if (!grabbedHeld.erase(code)) {
            return;
        }
        for (const auto& [id, grab] : grabs) {
            if (grab.keyCode == code) {
                out.push_back({id, false, false});
            }
        }
    }

    void drainFunctionDevice(int fd, std::vector<HotkeyEvent>& out) {
        input_event event{};
        while (::read(fd, &event, sizeof event) == static_cast<ssize_t>(sizeof event)) {
            if (event.type != EV_KEY || event.code != KEY_FN || event.value == 2) {
                continue;
            }
            const bool pressed = event.value == 1;
            if (pressed == functionHeld) {
                continue;
            }
            functionHeld = pressed;
            for (std::uint32_t id : watchedFunction) {
                out.push_back({id, pressed, false});
            }
        }
    }

    void run() {
        const int xfd = ConnectionNumber(display);
        std::vector<HotkeyEvent> pending;
        for (;;) {
            std::vector<pollfd> fds{{wake[0], POLLIN, 0}, {xfd, POLLIN, 0}};
            std::vector<int> devices;
            int timeout = -1;
            {
                std::lock_guard lock(mutex);
                if (stopping) {
                    releasePending(ReplayKeyboard);
                    return;
                }
                if (!watchedFunction.empty()) {
                    devices = functionDevices;
                }
                drainDisplay(pending);
                timeout = pollTimeout();
            }
            deliver(pending);
            pending.clear();
            for (int fd : devices) {
                fds.push_back({fd, POLLIN, 0});
            }
            if (::poll(fds.data(), fds.size(), timeout) < 0) {
                continue;
            }
            if (fds[0].revents & POLLIN) {
                char drain[64];
                while (::read(wake[0], drain, sizeof drain) > 0) {
                }
            }
            std::vector<HotkeyEvent> events;
            {
                std::lock_guard lock(mutex);
                pollTimeout();
                for (std::size_t i = 2; i < fds.size(); ++i) {
                    if (fds[i].revents & POLLIN) {
                        drainFunctionDevice(fds[i].fd, events);
                    }
                }
            }
            deliver(events);
        }
    }

    void deliver(const std::vector<HotkeyEvent>& events) {
        if (events.empty()) {
            return;
        }
        for (const auto& event : events) {
            observers.deliver(event);
        }
    }

    void poke() {
        if (wake[1] >= 0) {
            const char byte = 1;
            [[maybe_unused]] const auto written = ::write(wake[1], &byte, 1);
        }
    }
};

X11GlobalHotkeys::X11GlobalHotkeys(const std::string& display, std::string inputDevices)
    : state_(std::make_unique<State>()) {
    state_->inputDevices = std::move(inputDevices);
    if (isWaylandSession()) {
        return;
    }
    state_->display = XOpenDisplay(display.empty() ? nullptr : display.c_str());
    if (!state_->display) {
        return;
    }
    state_->root = DefaultRootWindow(state_->display);
    int event = 0;
    int error = 0;
    if (XQueryExtension(state_->display, "XInputExtension", &state_->xiOpcode, &event, &error)) {
        // 2.2: raw events keep coming while a key grab is active.
        int major = 2;
        int minor = 2;
        if (XIQueryVersion(state_->display, &major, &minor) == Success) {
            state_->selectRawKeys();
        } else {
            state_->xiOpcode = -1;
        }
    }
    // Holding a key sends presses only, so a held key has one release.
    XkbSetDetectableAutoRepeat(state_->display, True, nullptr);
    state_->readNumLockMask();
    XFlush(state_->display);
    if (::pipe2(state_->wake, O_CLOEXEC | O_NONBLOCK) != 0) {
        XCloseDisplay(state_->display);
        state_->display = nullptr;
        return;
    }
    state_->reader = std::thread([state = state_.get()] { state->run(); });
}

X11GlobalHotkeys::~X11GlobalHotkeys() {
    if (state_->reader.joinable()) {
        {
            std::lock_guard lock(state_->mutex);
            state_->stopping = true;
        }
        state_->poke();
        state_->reader.join();
    }
    if (state_->display) {
        {
            std::lock_guard lock(state_->mutex);
            std::vector<std::uint32_t> ids;
            for (const auto& [id, grab] : state_->grabs) {
                ids.push_back(id);
            }
            for (std::uint32_t id : ids) {
                state_->ungrabLocked(id);
            }
        }
        XCloseDisplay(state_->display);
    }
    for (int fd : state_->functionDevices) {
        ::close(fd);
    }
    for (int fd : state_->wake) {
        if (fd >= 0) {
            ::close(fd);
        }
    }
}

HotkeySessionSupport X11GlobalHotkeys::support() {
    if (state_->display) {
        return HotkeySessionSupport::available;
    }
    return isWaylandSession() ? HotkeySessionSupport::needsX11Session
                              : HotkeySessionSupport::unavailable;
}

Subscription X11GlobalHotkeys::observeEvents(std::function<void(const HotkeyEvent&)> observer) {
    return state_->observers.add(std::move(observer));
}

HotkeyGrabOutcome X11GlobalHotkeys::State::grabLocked(std::uint32_t id,
                                                      HotkeyCombination combination, bool decided,
                                                      bool anyModifiers) {
    ungrabLocked(id);
    const KeyCode code = XKeysymToKeycode(display, combination.keySymbol);
    if (code == 0) {
        return HotkeyGrabOutcome::unknownKey;
    }
    const Grab grab{code, anyModifiers ? 0u : xModifiers(combination.modifiers), decided,
                    anyModifiers};
    const auto variants = lockVariants(grab);
    const auto maskOf = [&grab](unsigned int lock) {
        return grab.anyModifiers ? lock : grab.modifiers | lock;
    };
    int failure = Success;
    {
        std::lock_guard errors(grabErrorMutex);
        XSync(display, False);
        grabErrorDisplay = display;
        grabErrorCode = Success;
        previousErrorHandler = XSetErrorHandler(recordGrabError);
        for (unsigned int lockState : variants) {
            XGrabKey(display, code, maskOf(lockState), root, False, GrabModeAsync,
                     decided ? GrabModeSync : GrabModeAsync);
        }
        XSync(display, False);
        failure = grabErrorCode;
        XSetErrorHandler(previousErrorHandler);
        grabErrorDisplay = nullptr;
    }
    if (failure != Success) {
        // Release the variants that did succeed: the combination is not ours.
        for (unsigned int lockState : variants) {
            XUngrabKey(display, code, maskOf(lockState), root);
        }
        XSync(display, False);
        return failure == BadAccess ? HotkeyGrabOutcome::reserved : HotkeyGrabOutcome::unavailable;
    }
    grabs[id] = grab;
    poke();
    return HotkeyGrabOutcome::grabbed;
}

HotkeyGrabOutcome X11GlobalHotkeys::grab(std::uint32_t id, HotkeyCombination combination) {
    if (!state_->display) {
        return HotkeyGrabOutcome::unavailable;
    }
    std::lock_guard lock(state_->mutex);
    return state_->grabLocked(id, combination, false, false);
}

HotkeyGrabOutcome X11GlobalHotkeys::grabForDecision(std::uint32_t id, HotkeyCombination combination,
                                                    bool anyModifiers) {
    if (!state_->display) {
        return HotkeyGrabOutcome::unavailable;
    }
    std::lock_guard lock(state_->mutex);
    return state_->grabLocked(id, combination, true, anyModifiers);
}

void X11GlobalHotkeys::decide(std::uint64_t ticket, bool used) {
    if (!state_->display) {
        return;
    }
    std::lock_guard lock(state_->mutex);
    if (ticket != 0 && ticket == state_->pendingTicket) {
        state_->releasePending(used ? AsyncKeyboard : ReplayKeyboard);
    }
    state_->poke();
}

void X11GlobalHotkeys::ungrab(std::uint32_t id) {
    if (!state_->display) {
        return;
    }
    std::lock_guard lock(state_->mutex);
    state_->ungrabLocked(id);
    state_->poke();
}

bool X11GlobalHotkeys::watch(std::uint32_t id, std::uint32_t keySymbol) {
    if (!state_->display) {
        return false;
    }
    std::lock_guard lock(state_->mutex);
    state_->watchedKeys.erase(id);
    state_->watchedFunction.erase(id);
    if (keySymbol == functionKeySymbol) {
        if (state_->functionDevices.empty()) {
            state_->functionDevices = openFunctionKeyDevices(state_->inputDevices);
        }
        if (state_->functionDevices.empty()) {
            return false;
        }
        state_->watchedFunction.insert(id);
        state_->poke();
        return true;
    }
    if (state_->xiOpcode < 0) {
        return false;
    }
    const KeyCode code = XKeysymToKeycode(state_->display, keySymbol);
    if (code == 0) {
        return false;
    }
    state_->watchedKeys[id] = code;
    return true;
}

void X11GlobalHotkeys::unwatch(std::uint32_t id) {
    std::lock_guard lock(state_->mutex);
    state_->watchedKeys.erase(id);
    state_->watchedFunction.erase(id);
}

bool X11GlobalHotkeys::canWatchFunctionKey() {
    std::lock_guard lock(state_->mutex);
    if (state_->functionDevices.empty()) {
        state_->functionDevices = openFunctionKeyDevices(state_->inputDevices);
    }
    return !state_->functionDevices.empty();
}

} // namespace vell::platform
