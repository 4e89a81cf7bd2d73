#pragma once

#include "VellPlatform/Logging/PlatformLog.hpp"

#include <mutex>
#include <string>
#include <vector>

namespace vell::platform::testing {

// Keeps every entry in memory, in order, for tests to read. Any thread.
class FakePlatformLog final : public PlatformLog {
public:
    struct Entry {
        PlatformLogLevel level;
        std::string message;
        friend bool operator==(const Entry&, const Entry&) = default;
    };

    void log(PlatformLogLevel level, std::string_view message) override {
        std::lock_guard lock(mutex_);
        entries_.push_back(Entry{level, std::string(message)});
    }
    std::vector<Entry> entries() const {
        std::lock_guard lock(mutex_);
        return entries_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<Entry> entries_;
};

} // namespace vell::platform::testing
