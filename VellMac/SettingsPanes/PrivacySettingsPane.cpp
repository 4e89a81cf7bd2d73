#include "VellMac/SettingsPanes/PrivacySettingsPane.hpp"

#include "VellMac/AppModel/AppModel.hpp"
#include "VellMac/Settings/AppSettings.hpp"
#include "VellMac/UI/PublishedSignal.hpp"

#include <QCheckBox>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

namespace vell {

using namespace settingsui;

PermissionsPageSource permissionsPageSource(AppModel& model, AppSettings& settings,
                                            std::function<bool()> x11Session) {
    PermissionsPageSource source;
    source.read = [&model, &settings, x11Session] {
        PermissionsPageState state;
        state.permissions = model.permissions.get();
        state.hasRequestedSystemAudioPermission = model.hasRequestedSystemAudioPermission.get();
        state.systemEventsPermission = model.systemEventsPermission.get();
        state.isRequestingSystemEventsPermission = model.isRequestingSystemEventsPermission.get();
        state.x11Session = !x11Session || x11Session();
        state.hotkeyListenerStatus = model.hotkeyListenerStatus.get();
        state.shortcutCaptureIsActive = settings.shortcutCaptureIsActive.get();
        state.shareCrashDiagnostics = settings.shareCrashDiagnostics();
        state.diagnosticsConsent = settings.diagnosticsConsent();
        return state;
    };
    source.announcements = {&model.objectWillChange, &settings.objectWillChange};
    source.perform = [&model](PermissionAction action) {
        switch (action) {
        case PermissionAction::requestMicrophone:
            model.requestMicrophonePermission();
            break;
        case PermissionAction::refreshPermissions:
            model.refreshPermissions();
            break;
        case PermissionAction::enableAccessibility:
            model.requestAccessibilityPermission();
            break;
        case PermissionAction::requestSystemEvents:
            model.requestSystemEventsPermission();
            break;
        }
    };
    source.refreshSystemEventsPermission = [&model] { model.refreshSystemEventsPermission(); };
    source.recordDiagnosticsChoice = [&settings](bool share) {
        settings.recordDiagnosticsChoice(share);
    };
    source.openPrivacyPolicy = [] {
        QDesktopServices::openUrl(QUrl(q(PermissionsPresentation::privacyPolicyURL)));
    };
    return source;
}

PrivacySettingsPane::PrivacySettingsPane(AppModel& model, AppSettings& settings,
                                         std::function<bool()> x11Session,
                                         const design::DesignEnvironment& environment,
                                         QWidget* parent)
    : PrivacySettingsPane(permissionsPageSource(model, settings, std::move(x11Session)),
                          environment, parent) {}

PrivacySettingsPane::PrivacySettingsPane(PermissionsPageSource source,
                                         const design::DesignEnvironment& environment,
                                         QWidget* parent)
    : QWidget(parent), source_(std::move(source)), environment_(environment),
      form_(new SettingsForm(environment, this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(form_);
    for (ChangeAnnouncement* announcement : source_.announcements) {
        observeChanges(*announcement, this, [this] { rebuild(); });
    }
    // Automation is read again each time the application comes to the front.
    if (auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        connect(application, &QGuiApplication::applicationStateChanged, this,
                [this](Qt::ApplicationState state) {
                    if (state == Qt::ApplicationActive && source_.refreshSystemEventsPermission) {
                        source_.refreshSystemEventsPermission();
                    }
                });
    }
    rebuild();
}

void PrivacySettingsPane::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (source_.refreshSystemEventsPermission) {
        source_.refreshSystemEventsPermission();
    }
}

void PrivacySettingsPane::rebuild() {
    const PermissionsPageState state = source_.read();
    const PermissionsPresentation page(state);
    form_->clear();

    auto* permissions = form_->addSection();
    for (const PermissionRow& row : page.rows()) {
        std::vector<QWidget*> parts;
        if (row.status) {
            parts.push_back(statusLine(*row.status, environment_));
        }
        if (row.button) {
            const PermissionAction action = row.button->action;
            auto* button =
                borderedButton(q(row.button->title), false, environment_, [this, action] {
                    if (source_.perform) {
                        source_.perform(action);
                    }
                });
            button->setEnabled(row.button->enabled);
            parts.push_back(button);
        }
        permissions->addRow(q(row.label), hstack(parts));
    }
    std::vector<QString> footer;
    for (const std::string& line : page.permissionsFooter()) {
        footer.push_back(q(line));
    }
    permissions->setFooter(footer);

    if (page.showsHotkeyListenerRecovery()) {
        auto* listener = form_->addSection();
        listener->addRow("Dictation shortcut listener",
                         statusLine(page.hotkeyListenerStatusLine(), environment_));
        listener->setFooter({q(page.hotkeyListenerFooter())});
    }

    auto* diagnostics = form_->addSection();
    diagnostics->addWidget(switchToggle(
        "Share diagnostics", state.shareCrashDiagnostics,
        [this](bool share) {
            if (source_.recordDiagnosticsChoice) {
                source_.recordDiagnosticsChoice(share);
            }
        },
        environment_));
    if (page.showsAlsoShareErrorReports()) {
        auto* also = new QPushButton("Also share error reports");
        also->setFlat(true);
        connect(also, &QPushButton::clicked, this, [this] {
            if (source_.recordDiagnosticsChoice) {
                source_.recordDiagnosticsChoice(true);
            }
        });
        diagnostics->addWidget(also);
    }
    diagnostics->setFooter({q(page.diagnosticsExplanation())});
    auto* policy = new QPushButton("Privacy Policy");
    policy->setFlat(true);
    policy->setFont(design::designFont(12));
    policy->setCursor(Qt::PointingHandCursor);
    policy->setStyleSheet("QPushButton { color: palette(link); border: none; text-align: left; }");
    connect(policy, &QPushButton::clicked, this, [this] {
        if (source_.openPrivacyPolicy) {
            source_.openPrivacyPolicy();
        }
    });
    diagnostics->setFooterWidget(policy);
    form_->finish();
}

} // namespace vell
