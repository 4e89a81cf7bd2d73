#pragma once

// The text inserter on this desktop: the Linux backends of the accessibility service, synthetic
// keys, the clipboard and the frontmost application, owned here and bound into the inserter's
// environment. Needs a QGuiApplication (the clipboard); main thread only.

#include "VellMac/TextDelivery/TextInserter.hpp"

#include <memory>

namespace vell {

class LinuxTextDelivery {
public:
    LinuxTextDelivery();
    ~LinuxTextDelivery();
    LinuxTextDelivery(const LinuxTextDelivery&) = delete;
    LinuxTextDelivery& operator=(const LinuxTextDelivery&) = delete;

    // The one inserter of the process.
    TextInserter& inserter();

private:
    struct Services;
    std::unique_ptr<Services> services_;
    std::unique_ptr<TextInserter> inserter_;
};

} // namespace vell
