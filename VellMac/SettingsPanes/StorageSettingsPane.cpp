#include "VellMac/SettingsPanes/StorageSettingsPane.hpp"

#include "VellMac/AppModel/AppModel.hpp"
#include "VellMac/Settings/AppSettings.hpp"
#include "VellMac/UI/PublishedSignal.hpp"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace vell {

using namespace settingsui;

StoragePageSource storagePageSource(AppModel& model) {
    StoragePageSource source;
    source.read = [&model] {
        StorageWork& storage = model.storage();
        return StoragePageState{storage.storageUsage.get(), storage.storageIsWorking.get(),
                                storage.storageMessage.get()};
    };
    source.announcements = {&model.objectWillChange};
    source.refreshStorageUsage = [&model] { model.storage().refreshStorageUsage(); };
    source.cleanUpStorage = [&model] { model.storage().cleanUpStorage(); };
    source.showRecoveredRecordings = [&model] { model.storage().showRecoveredRecordings(); };
    return source;
}

StorageSettingsPane::StorageSettingsPane(AppModel& model, AppSettings& settings,
                                         std::function<void()> manageModels,
                                         const design::DesignEnvironment& environment,
                                         QWidget* parent)
    : StorageSettingsPane(storagePageSource(model), settings, std::move(manageModels), environment,
                          parent) {}

StorageSettingsPane::StorageSettingsPane(StoragePageSource source, AppSettings& settings,
                                         std::function<void()> manageModels,
                                         const design::DesignEnvironment& environment,
                                         QWidget* parent)
    : QWidget(parent), source_(std::move(source)), settings_(settings),
      manageModels_(std::move(manageModels)), environment_(environment),
      form_(new SettingsForm(environment, this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(form_);
    for (ChangeAnnouncement* announcement : source_.announcements) {
        observeChanges(*announcement, this, [this] { rebuild(); });
    }
    observeChanges(settings_.objectWillChange, this, [this] { rebuild(); });
    rebuild();
}

void StorageSettingsPane::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (source_.refreshStorageUsage) {
        source_.refreshStorageUsage();
    }
}

RetentionSettings StorageSettingsPane::retention() const {
    return {settings_.automaticStorageCleanupEnabled.get(),
            settings_.dictationAudioCleanupSchedule.get(),
            settings_.meetingAudioCleanupSchedule.get()};
}

void StorageSettingsPane::writeRetention(const RetentionSettings& after) {
    const RetentionSettings before = retention();
    if (after.automaticCleanup != before.automaticCleanup) {
        settings_.automaticStorageCleanupEnabled = after.automaticCleanup;
    }
    if (after.dictation != before.dictation) {
        settings_.dictationAudioCleanupSchedule = after.dictation;
    }
    if (after.note != before.note) {
        settings_.meetingAudioCleanupSchedule = after.note;
    }
}

void StorageSettingsPane::changeRetention(const RetentionSettings& after) {
    if (auto confirmation = retentionChangeConfirmation(retention(), after)) {
        confirm(q(confirmation->title), q(confirmation->message),
                q(StorageTexts::retentionConfirmButton), [this, after] { writeRetention(after); });
        // Until the user confirms, the controls keep showing what is stored (rebuilt after the
        // control's own signal has returned).
        QMetaObject::invokeMethod(
            this, [this] { rebuild(); }, Qt::QueuedConnection);
        return;
    }
    writeRetention(after);
}

void StorageSettingsPane::confirm(const QString& title, const QString& message,
                                  const QString& action, std::function<void()> confirmed) {
    delete confirmation_;
    confirmation_ = new QMessageBox(this);
    confirmation_->setIcon(QMessageBox::NoIcon);
    confirmation_->setText(title);
    confirmation_->setInformativeText(message);
    auto* go = confirmation_->addButton(action, QMessageBox::DestructiveRole);
    confirmation_->addButton("Cancel", QMessageBox::RejectRole);
    connect(confirmation_, &QMessageBox::finished, this, [this, go, confirmed] {
        const bool accepted = confirmation_->clickedButton() == go;
        confirmation_->deleteLater();
        confirmation_ = nullptr;
        if (accepted) {
            confirmed();
        }
    });
    confirmation_->open();
}

void StorageSettingsPane::rebuild() {
    const StoragePageState state = source_.read();
    form_->clear();

    auto* audio = form_->addSection("Audio");
    audio->addWidget(switchToggle(
        "Save dictation audio", settings_.saveDictationAudio.get(),
        [this](bool on) { settings_.saveDictationAudio = on; }, environment_));
    audio->addWidget(switchToggle(
        "Save note audio", settings_.saveMeetingAudio.get(),
        [this](bool on) { settings_.saveMeetingAudio = on; }, environment_));

    auto* cleanup = form_->addSection("Cleanup");
    const RetentionSettings current = retention();
    cleanup->addWidget(switchToggle(
        "Automatic cleanup", current.automaticCleanup,
        [this](bool on) {
            RetentionSettings after = retention();
            after.automaticCleanup = on;
            changeRetention(after);
        },
        environment_));
    auto picker = [this, &current](const QString& title, AudioCleanupSchedule selected,
                                   AudioCleanupSchedule RetentionSettings::*field) {
        auto* box = new QComboBox;
        box->setAccessibleName(title);
        for (AudioCleanupSchedule schedule : allAudioCleanupSchedules) {
            box->addItem(q(vell::title(schedule)), static_cast<int>(schedule));
        }
        box->setCurrentIndex(static_cast<int>(selected));
        box->setEnabled(current.automaticCleanup);
        connect(box, &QComboBox::activated, this, [this, field](int index) {
            RetentionSettings after = retention();
            after.*field = allAudioCleanupSchedules[static_cast<std::size_t>(index)];
            changeRetention(after);
        });
        return box;
    };
    cleanup->addRow("Dictation audio", picker("Clean up dictation audio", current.dictation,
                                              &RetentionSettings::dictation));
    cleanup->addRow("Note audio",
                    picker("Clean up note audio", current.note, &RetentionSettings::note));
    cleanup->setFooter({q(StorageTexts::cleanupFooter)});

    auto* used = form_->addSection("Storage used");
    auto value = [this](const std::string& text) {
        auto* label = settingsui::textLabel(q(text), environment_, TextRole::secondary);
        label->setWordWrap(false);
        return label;
    };
    for (const StorageRow& row : storageRows(state)) {
        std::vector<QWidget*> parts;
        if (row.label == "Total") {
            auto* indicator = new QProgressBar;
            indicator->setRange(0, 0);
            indicator->setTextVisible(false);
            indicator->setFixedSize(16, 16);
            indicator->setAccessibleName("Checking storage");
            // Always laid out, shown only while storage work runs.
            auto policy = indicator->sizePolicy();
            policy.setRetainSizeWhenHidden(true);
            indicator->setSizePolicy(policy);
            indicator->setVisible(state.isWorking);
            parts.push_back(indicator);
        }
        parts.push_back(value(row.value));
        switch (row.button) {
        case StorageRow::Button::none:
            break;
        case StorageRow::Button::manageModels:
            parts.push_back(borderedButton("Manage…", false, environment_, manageModels_));
            break;
        case StorageRow::Button::freeUp: {
            const auto reclaimable = state.usage.reclaimableBytes;
            auto* button = borderedButton("Free Up…", false, environment_, [this, reclaimable] {
                confirm(q(cleanupConfirmationTitle(reclaimable)),
                        q(StorageTexts::confirmationMessage), "Free Up Space", [this] {
                            if (source_.cleanUpStorage) {
                                source_.cleanUpStorage();
                            }
                        });
            });
            button->setEnabled(row.buttonEnabled);
            parts.push_back(button);
            break;
        }
        case StorageRow::Button::showRecovered:
            parts.push_back(borderedButton("Show in Folder", false, environment_, [this] {
                if (source_.showRecoveredRecordings) {
                    source_.showRecoveredRecordings();
                }
            }));
            break;
        }
        used->addRow(q(row.label), hstack(parts, row.label == "Total" ? 6 : 8));
    }
    used->setFooter({q(storageFooter(state))});
    form_->finish();
}

} // namespace vell
