#include "VellPlatform/Clipboard/QtClipboard.hpp"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QObject>

namespace vell::platform {

struct QtClipboard::State {
    QObject context;
    long count = 0;
    long serial = 0;
    bool writing = false;

    QClipboard* clipboard() const { return QGuiApplication::clipboard(); }

    // Whether the clipboard now holds the last thing this program wrote.
    bool holdsOwnWrite() const {
        const QMimeData* data = clipboard()->mimeData(QClipboard::Clipboard);
        return data && data->hasFormat(writerType) &&
               data->data(writerType) == QByteArray::number(static_cast<qlonglong>(serial));
    }

    void set(QMimeData* data) {
        ++serial;
        data->setData(writerType, QByteArray::number(static_cast<qlonglong>(serial)));
        writing = true;
        clipboard()->setMimeData(data, QClipboard::Clipboard);
        writing = false;
    }
};

QtClipboard::QtClipboard() : state_(std::make_unique<State>()) {
    QObject::connect(state_->clipboard(), &QClipboard::changed, &state_->context,
                     [state = state_.get()](QClipboard::Mode mode) {
                         if (mode == QClipboard::Clipboard && !state->writing &&
                             !state->holdsOwnWrite()) {
                             ++state->count;
                         }
                     });
}

QtClipboard::~QtClipboard() = default;

long QtClipboard::changeCount() {
    return state_->count;
}

namespace {

bool isPlainText(const std::string& type) {
    return type == plainTextType || type == "text/plain";
}

} // namespace

std::optional<std::vector<ClipboardItem>> QtClipboard::items() {
    const QMimeData* data = state_->clipboard()->mimeData(QClipboard::Clipboard);
    if (!data) {
        return std::nullopt;
    }
    ClipboardItem item;
    for (const QString& format : data->formats()) {
        if (format == writerType) {
            continue;
        }
        const QByteArray bytes = data->data(format);
        item.representations.emplace_back(format.toStdString(), bytes.toStdString());
    }
    if (item.representations.empty()) {
        return std::vector<ClipboardItem>{};
    }
    return std::vector<ClipboardItem>{std::move(item)};
}

std::optional<std::vector<std::string>> QtClipboard::types() {
    const QMimeData* data = state_->clipboard()->mimeData(QClipboard::Clipboard);
    if (!data) {
        return std::nullopt;
    }
    std::vector<std::string> result;
    for (const QString& format : data->formats()) {
        if (format != writerType) {
            result.push_back(format.toStdString());
        }
    }
    return result;
}

std::optional<std::string> QtClipboard::data(const std::string& type) {
    const QMimeData* data = state_->clipboard()->mimeData(QClipboard::Clipboard);
    if (!data) {
        return std::nullopt;
    }
    if (isPlainText(type)) {
        if (!data->hasText()) {
            return std::nullopt;
        }
        return data->text().toStdString();
    }
    const QString format = QString::fromStdString(type);
    if (!data->hasFormat(format)) {
        return std::nullopt;
    }
    return data->data(format).toStdString();
}

std::optional<std::string> QtClipboard::string(const std::string& type) {
    return data(type);
}

std::optional<long> QtClipboard::prepareForNewContents(bool,
                                                       std::optional<long> onlyAtChangeCount) {
    if (onlyAtChangeCount && *onlyAtChangeCount != state_->count) {
        return std::nullopt;
    }
    // Owning the clipboard with nothing on it, so an outside write from here on is counted.
    state_->set(new QMimeData);
    return ++state_->count;
}

bool QtClipboard::write(const std::vector<ClipboardItem>& items, long onlyAtChangeCount) {
    if (onlyAtChangeCount != state_->count || items.empty()) {
        return items.empty() && onlyAtChangeCount == state_->count;
    }
    auto* data = new QMimeData;
    for (const auto& [type, bytes] : items.front().representations) {
        if (isPlainText(type)) {
            data->setText(QString::fromStdString(bytes));
        } else {
            data->setData(QString::fromStdString(type), QByteArray::fromStdString(bytes));
        }
    }
    state_->set(data);
    return true;
}

} // namespace vell::platform
