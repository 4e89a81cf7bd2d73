#include "VellMac/Shell/SingleInstance.hpp"

#include <QByteArray>
#include <QLocalServer>
#include <QLocalSocket>

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <system_error>

namespace vell {

namespace {

// A request is one short line; anything longer is not ours.
constexpr qint64 maximumRequestBytes = 16 * 1024;
constexpr int handOverTimeoutMilliseconds = 2000;

bool peerIsThisUser(const QLocalSocket& socket) {
    ucred credentials{};
    socklen_t length = sizeof credentials;
    if (getsockopt(static_cast<int>(socket.socketDescriptor()), SOL_SOCKET, SO_PEERCRED,
                   &credentials, &length) != 0) {
        return false;
    }
    return credentials.uid == getuid();
}

bool makePrivateFolder(const std::filesystem::path& folder) {
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) {
        return false;
    }
    struct stat status {};
    if (lstat(folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode) ||
        status.st_uid != getuid()) {
        return false;
    }
    return chmod(folder.c_str(), 0700) == 0;
}

} // namespace

SingleInstance::SingleInstance(std::filesystem::path socket, QObject* parent)
    : QObject(parent), socket_(std::move(socket)) {}

SingleInstance::~SingleInstance() = default;

std::filesystem::path SingleInstance::defaultSocket() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr && std::filesystem::path(runtime).is_absolute()) {
        return std::filesystem::path(runtime) / "vell-one" / "instance";
    }
    return std::filesystem::temp_directory_path() / ("vell-one-" + std::to_string(getuid())) /
           "instance";
}

SingleInstance::Role SingleInstance::claim(const InstanceRequest& request) {
    if (!makePrivateFolder(socket_.parent_path())) {
        return Role::standalone;
    }
    if (handOver(request)) {
        return Role::handedOver;
    }
    if (listen()) {
        return Role::primary;
    }
    // Another launch began serving between our two tries.
    return handOver(request) ? Role::handedOver : Role::standalone;
}

bool SingleInstance::handOver(const InstanceRequest& request) const {
    QLocalSocket socket;
    socket.connectToServer(QString::fromStdString(socket_.string()));
    if (!socket.waitForConnected(handOverTimeoutMilliseconds)) {
        return false;
    }
    const std::string line = encodeInstanceRequest(request);
    socket.write(line.data(), static_cast<qint64>(line.size()));
    if (!socket.waitForBytesWritten(handOverTimeoutMilliseconds)) {
        return false;
    }
    // The server closes the connection once it has read the request.
    socket.waitForDisconnected(handOverTimeoutMilliseconds);
    return true;
}

bool SingleInstance::listen() {
    const QString name = QString::fromStdString(socket_.string());
    // Nobody answered on the path, so what is left there is from an instance that ended.
    QLocalServer::removeServer(name);
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_->listen(name)) {
        delete server_;
        server_ = nullptr;
        return false;
    }
    connect(server_, &QLocalServer::newConnection, this, &SingleInstance::accept);
    return true;
}

void SingleInstance::accept() {
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (!peerIsThisUser(*socket)) {
            socket->abort();
            continue;
        }
        auto buffer = std::make_shared<QByteArray>();
        connect(socket, &QLocalSocket::readyRead, this, [this, socket, buffer] {
            buffer->append(socket->readAll());
            const qsizetype end = buffer->indexOf('\n');
            if (end < 0) {
                if (buffer->size() > maximumRequestBytes) {
                    socket->abort();
                }
                return;
            }
            const auto request = decodeInstanceRequest(std::string_view(buffer->constData(), end));
            socket->disconnectFromServer();
            if (request && handler_) {
                handler_(*request);
            }
        });
    }
}

} // namespace vell
