#pragma once

// The client information the agent application sent in its initialise request (name, title,
// version, description, website address, icons, as sent), written once by the initialise hook
// and read by the tool service to name a summary's writer. Any thread: every access holds the
// lock, and readers get a copy.

#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>

namespace vell::mcp {

class MCPClientIdentity {
public:
    void set(nlohmann::json value) {
        std::lock_guard lock(lock_);
        value_ = std::move(value);
    }
    std::optional<nlohmann::json> value() const {
        std::lock_guard lock(lock_);
        return value_;
    }

private:
    mutable std::mutex lock_;
    std::optional<nlohmann::json> value_;
};

} // namespace vell::mcp
