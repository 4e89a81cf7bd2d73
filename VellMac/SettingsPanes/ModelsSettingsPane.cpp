#include "VellMac/SettingsPanes/ModelsSettingsPane.hpp"

#include "VellDesign/Assets/Symbols.hpp"
#include "VellDesign/Widgets/ChooserWidget.hpp"
#include "VellDesign/Widgets/ListWidgets.hpp"
#include "VellMac/AppModel/AppModel.hpp"
#include "VellMac/Models/ModelSelection.hpp"
#include "VellMac/Models/ModelStoreAccess.hpp"
#include "VellMac/Settings/AppSettings.hpp"
#include "VellMac/SettingsPanes/ModelStatusRowWidget.hpp"
#include "VellMac/UI/PublishedSignal.hpp"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace vell {

using namespace settingsui;

namespace {

// Every manifest the page may look at: the offered models', and their coupled resources'.
ModelManifestCatalog::ManifestsByID collectManifests(const ModelStoreAccess& store,
                                                     std::vector<std::string> ids) {
    ModelManifestCatalog::ManifestsByID manifests;
    while (!ids.empty()) {
        const std::string id = ids.back();
        ids.pop_back();
        if (manifests.contains(id)) {
            continue;
        }
        if (auto manifest = store.manifest(id)) {
            for (const auto& resource : manifest->resolvedCoupledResources()) {
                ids.push_back(resource.modelID);
            }
            manifests.emplace(id, std::move(*manifest));
        }
    }
    return manifests;
}

} // namespace

ModelsPageSource modelsPageSource(AppModel& model, ModelSelection& selection,
                                  ModelStoreAccess& store, AppSettings& settings,
                                  ModelsPageExtras extras) {
    ModelsPageSource source;
    source.read = [&model, &selection, &store, &settings, extras] {
        ModelsPageState state;
        state.modelDescriptors = selection.modelDescriptors();
        state.diarizationDescriptors = selection.diarizationDescriptors();
        state.vadDescriptor = extras.vadDescriptor;
        state.selectedASRModelID = settings.selectedASRModelID.get();
        state.transcriptionLanguage = settings.transcriptionLanguage.get();
        state.selectedDiarizationModelID = settings.selectedDiarizationModelID.get();
        state.canSwitchASRModel = model.canSwitchASRModel.get();
        state.canSwitchDiarizationModel = selection.canSwitchDiarizationModel();
        state.canRemoveDownloadedModels = selection.canRemoveDownloadedModels();
        state.analysisRunning = extras.analysisRunning && extras.analysisRunning();
        state.cleanupModelInstallWaitMessage = selection.cleanupModelInstallWaitMessage();
        state.modelReadiness = model.modelReadiness.get();
        state.diarizationReadiness = model.diarizationReadiness.get();
        state.vadReadiness = model.vadReadiness.get();
        state.availability = store.availability();
        std::vector<std::string> ids = {std::string(ModelManifestCatalog::dictationCleanupModelID),
                                        std::string(ModelManifestCatalog::voiceActivityModelID),
                                        extras.vadDescriptor.id};
        for (const auto& d : state.modelDescriptors) {
            ids.push_back(d.id);
        }
        for (const auto& d : state.diarizationDescriptors) {
            ids.push_back(d.id);
        }
        state.manifests = collectManifests(store, ids);
        if (extras.coupledResourcesNeedRepair &&
            extras.coupledResourcesNeedRepair(state.selectedASRModelID)) {
            state.coupledResourcesNeedRepair.insert(state.selectedASRModelID);
        }
        state.systemMajorVersion = extras.systemMajorVersion;
        return state;
    };
    source.announcements = {&model.objectWillChange, &settings.objectWillChange};
    source.selectASRModel = [&selection](const std::string& id) { selection.selectASRModel(id); };
    source.selectTranscriptionLanguage = [&selection](const std::string& language) {
        selection.selectTranscriptionLanguage(language);
    };
    source.selectDiarizationModel = [&selection](const std::optional<std::string>& id) {
        selection.selectDiarizationModel(id);
    };
    source.removeDownloadedModel = [&selection](const std::string& id) {
        selection.removeDownloadedModel(id);
    };
    source.prepareModel = [&selection](const std::string& id) { selection.prepareModel(id); };
    source.prepareSelectedDiarizationModel = [&selection] {
        selection.prepareSelectedDiarizationModel();
    };
    source.prepareSpeechDetectionModel = [&selection] { selection.prepareSpeechDetectionModel(); };
    source.retryCleanupModelInstall = [&selection] { selection.retryCleanupModelInstall(); };
    source.cancelInstall = [&store](const std::string& id) { store.cancelInstall(id); };
    source.cancelCleanupModelInstall = [&model, &store] {
        model.pendingCleanupInstallDependencies.reset();
        store.setAutomaticInstallDesired(
            false, std::string(ModelManifestCatalog::dictationCleanupModelID));
    };
    return source;
}

ModelsSettingsPane::ModelsSettingsPane(AppModel& model, ModelSelection& selection,
                                       ModelStoreAccess& store, AppSettings& settings,
                                       ModelsPageExtras extras,
                                       const design::DesignEnvironment& environment,
                                       QWidget* parent)
    : ModelsSettingsPane(modelsPageSource(model, selection, store, settings, std::move(extras)),
                         environment, parent) {}

ModelsSettingsPane::ModelsSettingsPane(ModelsPageSource source,
                                       const design::DesignEnvironment& environment,
                                       QWidget* parent)
    : QWidget(parent), source_(std::move(source)), environment_(environment),
      form_(new SettingsForm(environment, this)), progressTimer_(new QTimer(this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(form_);
    for (ChangeAnnouncement* announcement : source_.announcements) {
        observeChanges(*announcement, this, [this] { rebuild(); });
    }
    // The store does not announce each step of a download: while one runs the page reads
    // again twice a second.
    progressTimer_->setInterval(500);
    connect(progressTimer_, &QTimer::timeout, this, [this] { rebuild(); });
    rebuild();
}

void ModelsSettingsPane::setExpanded(int group, bool expanded) {
    expanded_.at(static_cast<std::size_t>(group)) = expanded;
    rebuild();
}

QWidget* ModelsSettingsPane::group(int index, const ModelsGroupHeader& header,
                                   std::vector<QWidget*> rows) {
    auto* box = new QWidget;
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    const bool expanded = expanded_[static_cast<std::size_t>(index)];
    auto* face = new QToolButton(box);
    face->setAutoRaise(true);
    face->setToolButtonStyle(Qt::ToolButtonTextOnly);
    face->setMinimumHeight(32);
    face->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    face->setCheckable(true);
    face->setChecked(expanded);
    face->setAccessibleName(q(header.title));
    face->setAccessibleDescription(expanded ? "Expanded" : "Collapsed");
    face->setToolTip("Show or hide model options");
    auto* faceLayout = new QHBoxLayout(face);
    faceLayout->setContentsMargins(0, 0, 0, 0);
    faceLayout->setSpacing(6);
    faceLayout->addWidget(settingsui::chevron(expanded, TextRole::secondary, environment_, face));
    auto* title = textLabel(q(header.title), environment_, TextRole::primary, 13, face);
    title->setAttribute(Qt::WA_TransparentForMouseEvents);
    faceLayout->addWidget(title, 1);
    auto* value = textLabel(q(header.value), environment_, TextRole::secondary, 13, face);
    value->setAttribute(Qt::WA_TransparentForMouseEvents);
    value->setWordWrap(false);
    faceLayout->addWidget(value);
    face->setStyleSheet("QToolButton { border: none; background: transparent; }");
    connect(face, &QToolButton::clicked, this, [this, index] {
        expanded_[static_cast<std::size_t>(index)] = !expanded_[static_cast<std::size_t>(index)];
        QMetaObject::invokeMethod(
            this, [this] { rebuild(); }, Qt::QueuedConnection);
    });
    column->addWidget(face);
    if (expanded) {
        auto* content = new QWidget(box);
        auto* contentLayout = new QVBoxLayout(content);
        contentLayout->setContentsMargins(0, 12, 0, 8);
        contentLayout->setSpacing(16);
        for (QWidget* row : rows) {
            if (row) {
                row->setParent(content);
                contentLayout->addWidget(row);
            }
        }
        column->addWidget(content);
    } else {
        for (QWidget* row : rows) {
            delete row;
        }
    }
    return box;
}

void ModelsSettingsPane::rebuild() {
    // A chooser's or the language picker's list is open: rebuilding would close it under the
    // user's pointer. Try again shortly.
    if (QApplication::activePopupWidget()) {
        progressTimer_->start();
        return;
    }
    const ModelsPageState state = source_.read();
    const ModelsPresentation page(state);
    form_->clear();
    statusRows_.clear();
    auto* section = form_->addSection();

    auto labelled = [this](const QString& label, QWidget* content) {
        auto* row = new QWidget;
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(16);
        layout->addWidget(textLabel(label, environment_), 0);
        layout->addStretch(1);
        if (content) {
            layout->addWidget(content);
        }
        return row;
    };
    auto statusRow = [this](ModelStatusRow row) {
        auto* widget = new ModelStatusRowWidget(
            std::move(row), [this](const ModelRowButton& b) { perform(b); }, environment_);
        statusRows_.push_back(widget);
        return widget;
    };
    auto ratings = [this](const std::vector<RatingBarContent>& bars) -> QWidget* {
        if (bars.empty()) {
            return nullptr;
        }
        auto* box = new QWidget;
        auto* layout = new QVBoxLayout(box);
        layout->setContentsMargins(0, 0, 0, 0);
        for (const auto& bar : bars) {
            layout->addWidget(
                new design::RatingBarWidget(bar.label, bar.value, bar.steps, environment_));
        }
        return box;
    };
    auto callout = [this](const std::string& line) {
        return textLabel(q(line), environment_, TextRole::secondary, 12);
    };

    // Transcription.
    {
        auto* chooser = new design::ChooserWidget(
            "Transcription", 190, "", page.transcriptionOptions(),
            [this] { return source_.read().selectedASRModelID; },
            [this](const std::string& id) {
                if (source_.selectASRModel) {
                    source_.selectASRModel(id);
                }
            },
            [this, state](const ModelChooserOption& option) -> QWidget* {
                const ModelsPresentation again(state);
                auto detail = again.transcriptionDetail(option.id);
                return detail ? new ModelDetailWidget(*detail, environment_) : nullptr;
            },
            environment_);
        chooser->setEnabled(state.canSwitchASRModel);
        auto* language = new QComboBox;
        language->setAccessibleName("Language");
        for (const std::string& item : page.transcriptionLanguages()) {
            language->addItem(q(item));
        }
        language->setCurrentText(q(state.transcriptionLanguage));
        language->setEnabled(state.canSwitchASRModel);
        connect(language, &QComboBox::textActivated, this, [this](const QString& chosen) {
            if (source_.selectTranscriptionLanguage) {
                source_.selectTranscriptionLanguage(chosen.toStdString());
            }
        });
        section->addWidget(group(
            0, page.transcriptionHeader(),
            {labelled("Model", chooser), labelled("Status", statusRow(recognitionStatusRow(state))),
             labelled("Language", language), ratings(page.transcriptionRatings()),
             callout(page.selectedASRMetadata())}));
    }
    // Speaker separation.
    {
        const auto selected = page.selectedDiarizationDescriptor();
        auto* chooser = new design::ChooserWidget(
            "Speaker separation", 190, "", page.speakerSeparationOptions(),
            [this] { return source_.read().selectedDiarizationModelID.value_or(""); },
            [this](const std::string& id) {
                if (source_.selectDiarizationModel) {
                    source_.selectDiarizationModel(id.empty() ? std::nullopt
                                                              : std::optional<std::string>(id));
                }
            },
            [this, state](const ModelChooserOption& option) -> QWidget* {
                return new ModelDetailWidget(
                    ModelsPresentation(state).speakerSeparationDetail(option.id), environment_);
            },
            environment_);
        chooser->setEnabled(state.canSwitchDiarizationModel);
        section->addWidget(
            group(1, page.speakerSeparationHeader(),
                  {labelled("Speaker separation", chooser),
                   selected ? labelled("Status", statusRow(diarizationStatusRow(state, *selected)))
                            : nullptr,
                   ratings(page.speakerSeparationRatings()),
                   callout(page.selectedDiarizationMetadata())}));
    }
    // Voice detection.
    {
        auto* value =
            textLabel(q(state.vadDescriptor.displayName), environment_, TextRole::secondary);
        value->setToolTip(q(page.voiceDetectionMetadata()));
        section->addWidget(
            group(2, page.voiceDetectionHeader(),
                  {labelled("Model", value),
                   labelled("Status", statusRow(voiceDetectionStatusRow(state))),
                   ratings(page.voiceDetectionRatings()), callout(page.voiceDetectionMetadata())}));
    }
    // Writing style.
    {
        auto* value =
            textLabel(q(ModelsPresentation::writingStyleName), environment_, TextRole::secondary);
        value->setToolTip(q(ModelsPresentation::writingStyleDetail));
        const auto notice = page.writingStyleNotice();
        section->addWidget(group(3, page.writingStyleHeader(),
                                 {labelled("Model", value),
                                  labelled("Status", statusRow(writingStyleStatusRow(state))),
                                  callout(page.writingStyleMetadata()),
                                  notice ? textLabel(q(*notice), environment_) : nullptr}));
    }
    form_->finish();

    bool downloading = false;
    for (const auto* row : statusRows_) {
        downloading = downloading || row->row().kind == ModelStatusRow::Kind::download;
    }
    if (downloading && !progressTimer_->isActive()) {
        progressTimer_->start();
    } else if (!downloading) {
        progressTimer_->stop();
    }
}

void ModelsSettingsPane::perform(const ModelRowButton& button) {
    const std::string cleanupID(ModelManifestCatalog::dictationCleanupModelID);
    auto call = [](const auto& f, auto&&... args) {
        if (f) {
            f(std::forward<decltype(args)>(args)...);
        }
    };
    switch (button.action) {
    case ModelRowAction::prepareRecognitionModel:
        call(source_.prepareModel, button.modelID);
        break;
    case ModelRowAction::prepareDiarizationModel:
        call(source_.prepareSelectedDiarizationModel);
        break;
    case ModelRowAction::prepareSpeechDetection:
        call(source_.prepareSpeechDetectionModel);
        break;
    case ModelRowAction::retryCleanupModelInstall:
        call(source_.retryCleanupModelInstall);
        break;
    case ModelRowAction::cancelDownload:
        if (button.modelID == cleanupID) {
            call(source_.cancelCleanupModelInstall);
        } else {
            call(source_.cancelInstall, button.modelID);
        }
        break;
    case ModelRowAction::requestRemoval:
        pendingRemoval_ = std::pair{button.modelID, button.removalTitle};
        confirmRemoval();
        return;
    }
}

void ModelsSettingsPane::confirmRemoval() {
    delete removalDialog_;
    removalDialog_ = new QMessageBox(this);
    removalDialog_->setIcon(QMessageBox::NoIcon);
    removalDialog_->setText(q(ModelsPresentation::removalTitle(
        pendingRemoval_ ? std::optional(pendingRemoval_->second) : std::nullopt)));
    removalDialog_->setInformativeText(q(ModelsPresentation::removalMessage));
    auto* remove = removalDialog_->addButton("Remove Model", QMessageBox::DestructiveRole);
    removalDialog_->addButton("Cancel", QMessageBox::RejectRole);
    connect(removalDialog_, &QMessageBox::finished, this, [this, remove] {
        const bool confirmed = removalDialog_->clickedButton() == remove;
        const auto pending = std::exchange(pendingRemoval_, std::nullopt);
        if (confirmed && pending && source_.removeDownloadedModel) {
            source_.removeDownloadedModel(pending->first);
        }
        removalDialog_->deleteLater();
        removalDialog_ = nullptr;
    });
    removalDialog_->open();
}

} // namespace vell
