#include "VellMac/TextDelivery/LinuxTextDelivery.hpp"

#include "VellMac/TextDelivery/DesktopTextInsertionEnvironment.hpp"
#include "VellPlatform/Accessibility/AtspiAccessibility.hpp"
#include "VellPlatform/Clipboard/QtClipboard.hpp"
#include "VellPlatform/Input/X11KeyboardInput.hpp"
#include "VellPlatform/Windows/X11FrontmostApplication.hpp"

#include <unistd.h>

namespace vell {

struct LinuxTextDelivery::Services {
    platform::AtspiAccessibility accessibility;
    platform::X11KeyboardInput keyboard;
    platform::QtClipboard clipboard;
    platform::X11FrontmostApplication windows;
    SystemClock clock{SystemClock::Kind::continuous};
};

LinuxTextDelivery::LinuxTextDelivery() : services_(std::make_unique<Services>()) {
    inserter_ = std::make_unique<TextInserter>(desktopTextInsertionEnvironment(
        {services_->accessibility, services_->keyboard, services_->clipboard, services_->windows,
         services_->clock, static_cast<std::int32_t>(getpid())}));
}

LinuxTextDelivery::~LinuxTextDelivery() = default;

TextInserter& LinuxTextDelivery::inserter() {
    return *inserter_;
}

} // namespace vell
