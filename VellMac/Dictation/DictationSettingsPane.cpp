#include "VellMac/Dictation/DictationSettingsPane.hpp"

#include "VellDesign/Assets/Symbols.hpp"
#include "VellMac/Dictation/DictationScreensModel.hpp"
#include "VellMac/Dictation/DictationSettingsPresentation.hpp"
#include "VellMac/Settings/AppSettings.hpp"
#include "VellMac/UI/PublishedSignal.hpp"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace vell {

using design::VellSurfaceRole;
using dictation_ui::qs;

namespace {

QCheckBox* toggle(const QString& title, bool on, QWidget* parent = nullptr) {
    auto* box = new QCheckBox(title, parent);
    box->setChecked(on);
    box->setAccessibleName(title);
    box->setFont(design::designFont(13));
    return box;
}

QWidget* labelledRow(const QString& label, QWidget* value,
                     const design::DesignEnvironment& environment) {
    auto* row = new QWidget;
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->addWidget(dictation_ui::textLabel(
        label, design::designFont(13), dictation_ui::roleColor(VellSurfaceRole::ink, environment)));
    line->addStretch(1);
    line->addWidget(value);
    if (value->accessibleName().isEmpty()) {
        value->setAccessibleName(label);
    }
    return row;
}

QLabel* caption(const QString& text, const design::DesignEnvironment& environment) {
    auto* label =
        dictation_ui::textLabel(text, design::designFont(12),
                                dictation_ui::roleColor(VellSurfaceRole::secondary, environment));
    label->setWordWrap(true);
    return label;
}

} // namespace

DictationSettingsPane::DictationSettingsPane(DictationScreensModel& model,
                                             const design::DesignEnvironment& environment,
                                             QWidget* parent)
    : PageFrame(QStringLiteral("Dictation"), environment, parent), model_(model),
      settings_(model.settings()) {
    observeChanges(settings_.objectWillChange, this, [this] { rebuild(); });
    dictation_ui::observeModel(model_, this, [this] { rebuild(); });
    rebuild();
}

void DictationSettingsPane::resync() {
    // A request the model refused changes nothing: show the stored values again.
    QMetaObject::invokeMethod(
        this, [this] { rebuild(); }, Qt::QueuedConnection);
}

void DictationSettingsPane::rebuild() {
    clearContent();
    paste_ = floatingBar_ = savedDictionary_ = screenContext_ = nullptr;
    openAccessibility_ = nullptr;
    strength_ = nullptr;

    content()->addWidget(dictation_ui::sectionHeader(QStringLiteral("Output"), environment_));
    paste_ = toggle(QStringLiteral("Paste dictation into the focused app"),
                    settings_.autoInsertEnabled.get());
    connect(paste_, &QCheckBox::toggled, this,
            [this](bool on) { settings_.autoInsertEnabled = on; });
    floatingBar_ =
        toggle(QStringLiteral("Show the floating dictation bar"), settings_.showHUD.get());
    connect(floatingBar_, &QCheckBox::toggled, this, [this](bool on) { settings_.showHUD = on; });
    content()->addWidget(dictation_ui::groupedCard({paste_, floatingBar_}, environment_));
    content()->addWidget(
        dictation_ui::sectionFooter(qs(DictationSettingsText::outputFooter), environment_));

    const PermissionSnapshot permissions = model_.permissions();
    if (showsAccessibilitySection(permissions.accessibility, settings_.autoInsertEnabled.get())) {
        openAccessibility_ = new QPushButton(QStringLiteral("Open Settings"));
        openAccessibility_->setAccessibleName(QStringLiteral("Open Settings"));
        connect(openAccessibility_, &QPushButton::clicked, this,
                [this] { model_.requestAccessibilityPermission(); });
        content()->addSpacing(12);
        content()->addWidget(dictation_ui::groupedCard(
            {labelledRow(QStringLiteral("Accessibility"), openAccessibility_, environment_)},
            environment_));
        content()->addWidget(dictation_ui::sectionFooter(
            qs(DictationSettingsText::accessibilityFooter), environment_));
    }

    content()->addWidget(dictation_ui::sectionHeader(QStringLiteral("Dictionary"), environment_));
    const std::optional<ASRModelDescriptor> selected = model_.selectedDescriptor();
    const DictationVocabularyRows rows = dictationVocabularyRows(
        {selected ? &*selected : nullptr,
         settings_.vocabularyPolicy.get() == VocabularyPolicy::automatic,
         settings_.screenContextVocabularyEnabled.get(), permissions.accessibility,
         vocabularyIsBusy(model_.phase(), model_.meetingPhase())});
    std::vector<QWidget*> cardRows;
    if (rows.offersSavedDictionaryToggle) {
        savedDictionary_ = toggle(QStringLiteral("Use saved Dictionary terms"),
                                  settings_.vocabularyPolicy.get() == VocabularyPolicy::automatic);
        savedDictionary_->setEnabled(!rows.controlsDisabled);
        connect(savedDictionary_, &QCheckBox::toggled, this, [this](bool on) {
            model_.setCustomVocabularyEnabled(on);
            resync();
        });
        cardRows.push_back(savedDictionary_);
    } else {
        auto* unavailable = dictation_ui::textLabel(
            QStringLiteral("Unavailable"), design::designFont(13),
            dictation_ui::roleColor(VellSurfaceRole::secondary, environment_));
        unavailable->setAccessibleName(QStringLiteral("Unavailable"));
        cardRows.push_back(labelledRow(QStringLiteral("Saved terms"), unavailable, environment_));
    }
    if (rows.showsScreenContext) {
        screenContext_ = toggle(QStringLiteral("Context-aware dictation"),
                                settings_.screenContextVocabularyEnabled.get());
        screenContext_->setEnabled(!rows.controlsDisabled);
        connect(screenContext_, &QCheckBox::toggled, this, [this](bool on) {
            model_.setScreenContextVocabularyEnabled(on);
            resync();
        });
        cardRows.push_back(screenContext_);
        cardRows.push_back(caption(qs(DictationSettingsText::screenContextCaption), environment_));
        if (rows.screenContextDetail) {
            cardRows.push_back(caption(qs(*rows.screenContextDetail), environment_));
        }
    }
    if (rows.showsStrengthPicker) {
        strength_ = new QComboBox;
        strength_->setAccessibleName(QStringLiteral("Dictionary strength"));
        for (DictionaryStrengthLevel level : allDictionaryStrengthLevels) {
            strength_->addItem(qs(title(level)), static_cast<int>(level));
        }
        const auto current =
            closestDictionaryStrengthLevel(settings_.dictionaryStrength.get().value());
        strength_->setCurrentIndex(strength_->findData(static_cast<int>(current)));
        strength_->setEnabled(!rows.strengthPickerDisabled);
        connect(strength_, &QComboBox::activated, this, [this](int index) {
            model_.setDictionaryStrength(strength_->itemData(index).toInt());
            resync();
        });
        cardRows.push_back(
            labelledRow(QStringLiteral("Dictionary strength"), strength_, environment_));
        cardRows.push_back(caption(qs(DictationSettingsText::strengthCaption), environment_));
    }
    content()->addWidget(dictation_ui::groupedCard(cardRows, environment_));
    content()->addStretch(1);
}

} // namespace vell
