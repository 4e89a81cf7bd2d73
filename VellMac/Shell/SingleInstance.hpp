#pragma once

// One running Vell One per user: the first launch serves a local socket in the user's private
// runtime folder; a later launch hands its vell:// links (or its wish to be reopened) over that
// socket and exits. Connections from another user are refused. Main thread (Qt event loop).

#include "VellMac/Shell/LaunchRouting.hpp"

#include <QObject>

#include <filesystem>
#include <functional>
#include <optional>

class QLocalServer;

namespace vell {

class SingleInstance final : public QObject {
public:
    enum class Role { primary, handedOver, standalone };

    // `socket` is the server's path; its folder is created private (0700) when missing.
    explicit SingleInstance(std::filesystem::path socket, QObject* parent = nullptr);
    ~SingleInstance() override;

    // Hands `request` to a running instance (Role::handedOver), or becomes the one that serves
    // (Role::primary). When neither works the application runs on its own (Role::standalone).
    Role claim(const InstanceRequest& request);

    // Each request a later launch hands over, on the main thread.
    void onRequest(std::function<void(const InstanceRequest&)> handler) {
        handler_ = std::move(handler);
    }

    const std::filesystem::path& socket() const { return socket_; }

    // "$XDG_RUNTIME_DIR/vell-one/instance", or a private folder of this user under the system's
    // temporary folder when there is no runtime folder.
    static std::filesystem::path defaultSocket();

private:
    bool handOver(const InstanceRequest& request) const;
    bool listen();
    void accept();

    std::filesystem::path socket_;
    QLocalServer* server_ = nullptr;
    std::function<void(const InstanceRequest&)> handler_;
};

} // namespace vell
