#include "VellMac/SettingsPanes/ShortcutsSettingsPane.hpp"

#include "VellDesign/Assets/Symbols.hpp"
#include "VellDesign/Widgets/AnimatedWidgets.hpp"
#include "VellDesign/Widgets/DesignWidgets.hpp"
#include "VellMac/AppModel/AppModel.hpp"
#include "VellMac/Settings/AppSettings.hpp"
#include "VellMac/SettingsPanes/ShortcutCaptureSheet.hpp"
#include "VellMac/UI/PublishedSignal.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace vell {

using namespace settingsui;
using Target = ShortcutEditorTarget;

ShortcutsPageSource shortcutsPageSource(AppModel& model) {
    return {[&model] { return model.permissions.get().accessibility; },
            [&model] { model.requestAccessibilityPermission(); },
            {&model.objectWillChange}};
}

ShortcutsSettingsPane::ShortcutsSettingsPane(AppModel& model, AppSettings& settings,
                                             ShortcutConflictServices conflictServices,
                                             const design::DesignEnvironment& environment,
                                             QWidget* parent)
    : ShortcutsSettingsPane(shortcutsPageSource(model), settings, std::move(conflictServices),
                            environment, parent) {}

ShortcutsSettingsPane::ShortcutsSettingsPane(ShortcutsPageSource source, AppSettings& settings,
                                             ShortcutConflictServices conflictServices,
                                             const design::DesignEnvironment& environment,
                                             QWidget* parent)
    : QWidget(parent), source_(std::move(source)), settings_(settings), environment_(environment),
      presenter_({settings, std::move(conflictServices.readSystemShortcuts),
                  std::move(conflictServices.trialRegistration)}),
      form_(new SettingsForm(environment, this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(form_);
    presenter_.targetChanged = [this] {
        QMetaObject::invokeMethod(
            this, [this] { presentOrDismiss(); }, Qt::QueuedConnection);
    };
    for (ChangeAnnouncement* announcement : source_.announcements) {
        observeChanges(*announcement, this, [this] { rebuild(); });
    }
    observeChanges(settings_.objectWillChange, this, [this] { rebuild(); });
    rebuild();
}

ShortcutsSettingsPane::~ShortcutsSettingsPane() {
    presenter_.targetChanged = nullptr;
    delete sheet_.data();
    if (presenter_.target) {
        presenter_.close();
    }
}

void ShortcutsSettingsPane::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // The page going away while the recorder is open ends the capture without a change.
    if (presenter_.target) {
        presenter_.close();
    }
}

void ShortcutsSettingsPane::presentOrDismiss() {
    if (!presenter_.target) {
        if (sheet_) {
            sheet_->hide();
            sheet_->deleteLater();
        }
        settings_.shortcutCaptureIsActive = false;
        return;
    }
    if (sheet_) {
        return;
    }
    const Target target = *presenter_.target;
    sheet_ =
        new ShortcutCaptureSheet(target, binding(settings_, target), presenter_.conflicts(target),
                                 presenter_.recorderCallbacks({}), environment_, this);
    sheet_->open();
}

void ShortcutsSettingsPane::rebuild() {
    form_->clear();
    rowButtons_.clear();
    auto header = [this](design::VellProduct product, const QString& title) {
        QWidget* orb = nullptr;
        if (environment_.theme == design::AppTheme::orb) {
            orb = new design::OrbWidget(product, design::OrbMode::rest, 0, false, environment_);
            orb->setFixedSize(11, 11);
            design::markDecorative(orb);
        }
        return form_->addSection(title, orb);
    };
    auto row = [this](SettingsSection* section, Target target) {
        const ShortcutRowPresentation row = shortcutRow(target, binding(settings_, target));
        auto* button = new QPushButton;
        button->setFlat(true);
        button->setCursor(Qt::PointingHandCursor);
        auto* face = new QHBoxLayout(button);
        face->setContentsMargins(4, 2, 4, 2);
        face->setSpacing(6);
        if (row.legend) {
            auto* caps = new design::ShortcutKeycapsWidget(*row.legend, false, false, true,
                                                           environment_, button);
            caps->setAttribute(Qt::WA_TransparentForMouseEvents);
            face->addWidget(caps);
        } else {
            auto* none = textLabel("Not set", environment_, TextRole::secondary, 13, button);
            none->setAttribute(Qt::WA_TransparentForMouseEvents);
            face->addWidget(none);
        }
        face->addWidget(settingsui::chevron(false, TextRole::tertiary, environment_, button));
        button->setMinimumSize(face->sizeHint());
        button->setAccessibleName(q(row.accessibilityLabel));
        button->setAccessibleDescription(q(row.accessibilityValue));
        button->setToolTip(q(ShortcutRowPresentation::accessibilityHint));
        connect(button, &QPushButton::clicked, this, [this, target] { presenter_.open(target); });
        rowButtons_.push_back(button);
        section->addRow(q(row.title), button, q(row.description));
    };

    auto* dictation = header(design::VellProduct::dictation, "Dictation");
    row(dictation, Target::pushToTalk);
    row(dictation, Target::recording);
    auto* notetaker = header(design::VellProduct::notetaker, "Notetaker");
    row(notetaker, Target::meeting);
    auto* launcher = header(design::VellProduct::launcher, "Launcher");
    row(launcher, Target::commands);
    auto* restore = borderedButton("Restore Defaults", false, environment_,
                                   [this] { restoreDefaultShortcuts(settings_); });
    restore->setEnabled(!shortcutsAreDefault(settings_));
    restoreDefaults_ = restore;
    auto* trailing = new QWidget;
    auto* trailingLayout = new QHBoxLayout(trailing);
    trailingLayout->setContentsMargins(0, 0, 0, 0);
    trailingLayout->addStretch(1);
    trailingLayout->addWidget(restore);
    launcher->setFooterWidget(trailing);

    const bool granted = source_.accessibilityGranted && source_.accessibilityGranted();
    if (accessibilityNoteApplies(granted, settings_)) {
        auto* note = form_->addSection();
        note->addRow("Accessibility", borderedButton("Open Settings", false, environment_, [this] {
                         if (source_.requestAccessibilityPermission) {
                             source_.requestAccessibilityPermission();
                         }
                     }));
        note->setFooter({"Accessibility access is required for Fn/Globe shortcuts."});
    }
    form_->finish();
}

} // namespace vell
