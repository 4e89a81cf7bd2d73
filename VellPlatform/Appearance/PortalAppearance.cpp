#include "VellPlatform/Appearance/Appearance.hpp"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusReply>
#include <QDBusVariant>
#include <QObject>
#include <QVariant>

#include <algorithm>
#include <iterator>

namespace vell::platform {

namespace {
constexpr const char* service = "org.freedesktop.portal.Desktop";
constexpr const char* path = "/org/freedesktop/portal/desktop";
constexpr const char* interface = "org.freedesktop.portal.Settings";

const PortalSettingKey watched[] = {
    {"org.freedesktop.appearance", "color-scheme"},
    {"org.freedesktop.appearance", "contrast"},
    {"org.gnome.desktop.a11y.interface", "high-contrast"},
    {"org.gnome.desktop.interface", "enable-animations"},
};

// The portal wraps values in one or two variants; numbers arrive as u32.
PortalValue portalValue(QVariant value) {
    while (value.canConvert<QDBusVariant>() && value.userType() == qMetaTypeId<QDBusVariant>()) {
        value = value.value<QDBusVariant>().variant();
    }
    PortalValue result;
    if (value.metaType().id() == QMetaType::Bool) {
        result.boolean = value.toBool();
    } else {
        bool ok = false;
        const qlonglong number = value.toLongLong(&ok);
        if (ok) {
            result.number = number;
        }
    }
    return result;
}

class PortalAppearance final : public QObject, public Appearance {
    Q_OBJECT
public:
    PortalAppearance() {
        QDBusInterface portal(service, path, interface, QDBusConnection::sessionBus());
        if (portal.isValid()) {
            for (const auto& [space, key] : watched) {
                QDBusReply<QVariant> reply =
                    portal.call(QStringLiteral("Read"), QString::fromStdString(space),
                                QString::fromStdString(key));
                if (reply.isValid()) {
                    values_[{space, key}] = portalValue(reply.value());
                }
            }
        }
        QDBusConnection::sessionBus().connect(service, path, interface,
                                              QStringLiteral("SettingChanged"), this,
                                              SLOT(settingChanged(QString, QString, QDBusVariant)));
    }

    AppearanceSettings current() const override { return appearanceFromPortal(values_); }
    void observe(std::function<void(const AppearanceSettings&)> changed) override {
        observer_ = std::move(changed);
    }

public slots:
    // The portal's SettingChanged signal.
    void settingChanged(const QString& space, const QString& key, const QDBusVariant& value) {
        const PortalSettingKey id{space.toStdString(), key.toStdString()};
        if (std::find(std::begin(watched), std::end(watched), id) == std::end(watched)) {
            return;
        }
        const AppearanceSettings before = current();
        values_[id] = portalValue(value.variant());
        if (observer_ && !(current() == before)) {
            observer_(current());
        }
    }

private:
    PortalSettings values_;
    std::function<void(const AppearanceSettings&)> observer_;
};
} // namespace

std::unique_ptr<Appearance> makePortalAppearance() {
    return std::make_unique<PortalAppearance>();
}

} // namespace vell::platform

#include "PortalAppearance.moc"
