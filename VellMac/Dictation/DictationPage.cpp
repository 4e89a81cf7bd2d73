#include "VellMac/Dictation/DictationPage.hpp"

#include "VellCore/Calendar/Calendar.hpp"
#include "VellCore/Records/DictationDashboardMetrics.hpp"
#include "VellDesign/Assets/Symbols.hpp"
#include "VellDesign/Painting/Painting.hpp"
#include "VellDesign/Widgets/CollapsibleSearchField.hpp"
#include "VellDesign/Widgets/DesignWidgets.hpp"
#include "VellDesign/Widgets/ListWidgets.hpp"
#include "VellDesign/Widgets/PaginatedCardSectionWidget.hpp"
#include "VellDesign/Widgets/RowWidgets.hpp"
#include "VellMac/Dictation/DictationPagePresentation.hpp"
#include "VellMac/Dictation/DictationScreensModel.hpp"
#include "VellMac/Settings/AppSettings.hpp"
#include "VellMac/UI/PublishedSignal.hpp"

#include <QActionGroup>
#include <QHBoxLayout>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace vell {

using design::VellSurfaceRole;
using dictation_ui::qs;

namespace {

// The one-line readiness of the models: headline, detail and, for a download, its progress.
class PreparationRow final : public QWidget {
public:
    PreparationRow(PreparationSummary summary, const design::DesignEnvironment& environment,
                   QWidget* parent = nullptr)
        : QWidget(parent), summary_(std::move(summary)), environment_(environment) {
        setMinimumHeight(44);
        setAccessibleName(qs(summary_.headline));
        setAccessibleDescription(qs(summary_.detail.value_or("")));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        design::paintProgressLine(p, QRectF(rect()), summary_.fractionCompleted, summary_.headline,
                                  summary_.detail, environment_);
    }

private:
    PreparationSummary summary_;
    design::DesignEnvironment environment_;
};

QWidget* twoLineColumn(const QString& title, const QString& detail,
                       const design::DesignEnvironment& environment) {
    auto* column = new QWidget;
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(dictation_ui::textLabel(
        title, design::designFont(13), dictation_ui::roleColor(VellSurfaceRole::ink, environment)));
    auto* second =
        dictation_ui::textLabel(detail, design::designFont(12),
                                dictation_ui::roleColor(VellSurfaceRole::secondary, environment));
    second->setWordWrap(true);
    layout->addWidget(second);
    column->setAccessibleName(title);
    column->setAccessibleDescription(detail);
    return column;
}

} // namespace

void fillMicrophoneMenu(QMenu& menu, DictationScreensModel& model, AppSettings& settings,
                        bool notesEchoCancellation) {
    menu.clear();
    const MicrophoneChoice choice{model.microphoneDevices(), settings.selectedMicrophoneUID.get()};
    auto* group = new QActionGroup(&menu);
    group->setExclusive(true);
    for (const MicrophoneMenuEntry& entry : microphoneMenuEntries(choice, notesEchoCancellation)) {
        switch (entry.kind) {
        case MicrophoneMenuEntry::Kind::divider:
            menu.addSeparator();
            break;
        case MicrophoneMenuEntry::Kind::note:
            menu.addAction(qs(entry.title))->setEnabled(false);
            break;
        case MicrophoneMenuEntry::Kind::refresh:
            QObject::connect(menu.addAction(qs(entry.title)), &QAction::triggered, &menu,
                             [&model] { model.refreshMicrophoneDevices(); });
            break;
        case MicrophoneMenuEntry::Kind::choice: {
            QAction* action = menu.addAction(qs(entry.title));
            action->setCheckable(true);
            action->setChecked(entry.isChecked);
            group->addAction(action);
            // Choosing the checked entry again keeps it: the entries are radio choices.
            QObject::connect(action, &QAction::triggered, &menu,
                             [&settings, candidate = entry.candidate] {
                                 settings.selectedMicrophoneUID = candidate;
                             });
            break;
        }
        }
    }
}

DictationPage::DictationPage(DictationScreensModel& model, std::function<void()> openPermissions,
                             const design::DesignEnvironment& environment, QWidget* parent,
                             design::Scheduler& scheduler)
    : PageFrame(QStringLiteral("Dictation"), environment, parent), model_(model),
      settings_(model.settings()), openPermissions_(std::move(openPermissions)),
      scheduler_(scheduler), preparation_(scheduler, design::VellMotion::presenceDelay,
                                          design::VellMotion::minimumPresence, false),
      slowWarmUp_(scheduler, 3, design::VellMotion::minimumPresence, true),
      shortcutPresence_(scheduler, 0.6, 1, false) {
    legends_ = new QWidget(this);
    auto* legendsLayout = new QHBoxLayout(legends_);
    legendsLayout->setContentsMargins(0, 0, 0, 0);
    legendsLayout->setSpacing(8);
    titleRow()->insertWidget(1, legends_);

    search_ = new design::CollapsibleSearchField(
        QStringLiteral("Search transcripts"),
        [this](bool shown) {
            searchIsShown_ = shown;
            rebuildTitle();
        },
        this);
    search_->setAccessibleName(QStringLiteral("Search transcripts"));
    connect(search_, &QLineEdit::textChanged, this, [this](const QString& text) {
        searchText_ = text.toStdString();
        searchChanged();
    });
    toolbar()->addWidget(search_);

    microphone_ = new QToolButton(this);
    microphone_->setIcon(dictation_ui::symbolIcon(
        "mic", dictation_ui::roleColor(VellSurfaceRole::ink, environment_)));
    microphone_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    microphone_->setPopupMode(QToolButton::InstantPopup);
    microphone_->setToolTip(qs(DictationPageText::microphoneHelp));
    microphone_->setAccessibleName(QStringLiteral("Dictation microphone"));
    microphoneMenu_ = new QMenu(microphone_);
    microphone_->setMenu(microphoneMenu_);
    connect(microphoneMenu_, &QMenu::aboutToShow, this,
            [this] { fillMicrophoneMenu(*microphoneMenu_, model_, settings_, false); });
    toolbar()->addWidget(microphone_);

    cards_ = new QWidget;
    cardsLayout_ = new QVBoxLayout(cards_);
    cardsLayout_->setContentsMargins(0, 0, 0, 0);
    cardsLayout_->setSpacing(10);
    content()->addWidget(cards_);

    history_ = makeHistorySection(transcriptCopy(searchText_));
    content()->addWidget(history_);
    content()->addStretch(1);

    preparation_.observe([this](const auto&, auto) { rebuildCards(); });
    slowWarmUp_.observe([this](const auto&, auto) { rebuildCards(); });
    shortcutPresence_.observe([this](const auto&, auto) { rebuildCards(); });

    observeChanges(settings_.objectWillChange, this, [this] {
        rebuildTitle();
        rebuildCards();
    });
    dictation_ui::observeModel(model_, this, [this] {
        feedPresence();
        rebuildTitle();
        rebuildCards();
        refreshHistory();
    });
    feedPresence();
    rebuildTitle();
    rebuildCards();
    refreshHistory();
}

void DictationPage::showEvent(QShowEvent* event) {
    PageFrame::showEvent(event);
    model_.refreshMicrophoneDevices();
    searchChanged();
}

void DictationPage::feedPresence() {
    const auto ambient = model_.ambientPreparation();
    preparation_.update(preparationFeed(ambient));
    slowWarmUp_.update(slowWarmUpFeed(ambient));
    shortcutPresence_.update(shortcutNeedsSetup(model_.hotkeyListenerStatus())
                                 ? std::optional<bool>(true)
                                 : std::nullopt);
}

void DictationPage::searchChanged() {
    searchTimer_.cancel();
    const std::string query = searchText_;
    if (query.empty()) {
        model_.reloadHistoryIfNeeded(query);
    } else {
        // Typing within a quarter second of the last key only delays the load.
        QPointer<DictationPage> self = this;
        searchTimer_ = scheduler_.after(0.25, [self, query] {
            if (self && self->searchText_ == query) {
                self->model_.reloadHistoryIfNeeded(query);
            }
        });
    }
    refreshHistory();
}

design::PaginatedCardSectionWidget*
DictationPage::makeHistorySection(const design::PaginatedCardCopy& copy) {
    auto* section = new design::PaginatedCardSectionWidget(
        copy,
        [this](std::size_t index) -> QWidget* {
            const DictationHistoryRow row = rows_.at(index);
            auto* widget = new design::TranscriptRowWidget(
                row,
                TranscriptDisclosurePolicy::shouldOfferExpansion(row.finalTranscript,
                                                                 row.wordCount),
                [this, row] { model_.copyTranscript(row.finalTranscript); },
                [this, row] { requestDeletion(row); }, environment_, design::TextLocale::current(),
                scheduler_);
            widget->setAccessibleName(qs(row.finalTranscript));
            return widget;
        },
        [this] { model_.loadMoreHistory(); }, environment_);
    section->setProperty("copyTitle", qs(copy.title));
    return section;
}

void DictationPage::refreshHistory() {
    rows_ = model_.history();
    std::vector<std::string> ids;
    for (const DictationHistoryRow& row : rows_) {
        ids.push_back(row.id.uuidString());
    }
    // The copy follows the search as typed; a new section is built when it changes.
    const design::PaginatedCardCopy copy = transcriptCopy(searchText_);
    if (history_->property("copyTitle").toString().toStdString() != copy.title) {
        auto* fresh = makeHistorySection(copy);
        content()->replaceWidget(history_, fresh);
        history_->deleteLater();
        history_ = fresh;
    }
    history_->setItems(ids, {model_.historyIsLoading(), model_.historyHasMore(),
                             model_.historyReachedWindowLimit(),
                             model_.loadedHistorySearchQuery().has_value()});
}

void DictationPage::rebuildTitle() {
    auto* layout = legends_->layout();
    while (QLayoutItem* item = layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    legendCount_ = 0;
    if (!searchIsShown_) {
        for (const design::KeycapLegend& legend : dictationLegends(
                 settings_.pushToTalkShortcut.get(), settings_.recordingShortcut.get())) {
            layout->addWidget(
                new design::ShortcutKeycapsWidget(legend, true, false, true, environment_));
            ++legendCount_;
        }
    }
    const MicrophoneChoice choice{model_.microphoneDevices(),
                                  settings_.selectedMicrophoneUID.get()};
    microphone_->setText(qs(choice.selectionName()));
    microphone_->setAccessibleDescription(qs(choice.selectionName()));
}

void DictationPage::rebuildCards() {
    dictation_ui::clearLayout(cardsLayout_);
    preparationCard_ = shortcutNotice_ = deliveryCard_ = nullptr;

    std::optional<PreparationSummary> summary = preparation_.shown();
    if (!summary) {
        summary = slowWarmUp_.shown();
    }
    if (summary) {
        preparationCard_ =
            dictation_ui::groupedCard({new PreparationRow(*summary, environment_)}, environment_);
        cardsLayout_->addWidget(preparationCard_);
    }

    if (shortcutPresence_.shown()) {
        auto* row = new QWidget;
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(10);
        line->addWidget(new dictation_ui::SymbolIcon(
            "exclamationmark.triangle.fill",
            design::toQColor(design::systemColor(design::SystemColor::orange, environment_.scheme)),
            16));
        line->addWidget(twoLineColumn(QStringLiteral("Finish shortcut setup"),
                                      qs(shortcutStatusText(model_.hotkeyListenerStatus())),
                                      environment_),
                        1);
        auto* open = new QPushButton(QStringLiteral("Open Permissions"));
        open->setAccessibleName(QStringLiteral("Open Permissions"));
        connect(open, &QPushButton::clicked, this, [this] {
            if (openPermissions_) {
                openPermissions_();
            }
        });
        line->addWidget(open);
        shortcutNotice_ = dictation_ui::groupedCard({row}, environment_);
        cardsLayout_->addWidget(shortcutNotice_);
    }

    const auto delivery = model_.lastDictationDelivery();
    if (delivery && delivery->showsOnDictationPage()) {
        auto* row = new QWidget;
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->addWidget(twoLineColumn(qs(delivery->title()), qs(delivery->detail()), environment_),
                        1);
        if (delivery->reason == TextDeliveryReason::accessibilityUnavailable) {
            auto* permissions = new QPushButton(QStringLiteral("Permissions"));
            permissions->setAccessibleName(QStringLiteral("Permissions"));
            connect(permissions, &QPushButton::clicked, this, [this] {
                if (openPermissions_) {
                    openPermissions_();
                }
            });
            line->addWidget(permissions);
        }
        deliveryCard_ = dictation_ui::groupedCard({row}, environment_);
        cardsLayout_->addWidget(deliveryCard_);
    }

    cardsLayout_->addWidget(dictation_ui::sectionHeader(QStringLiteral("Today"), environment_));
    const DictationDashboardMetrics metrics(model_.dictationStatistics(), Date::now(),
                                            Calendar::current());
    auto* insights = new design::InsightsRowWidget(
        design::insightsData(metrics, design::TextLocale::current()), false, environment_);
    cardsLayout_->addWidget(dictation_ui::groupedCard({insights}, environment_));
}

void DictationPage::requestDeletion(const DictationHistoryRow& row) {
    pendingDeletion_ = row;
    deletion_ = dictation_ui::removalDialog(
        this, qs(DictationPageText::deletionTitle), qs(DictationPageText::deletionMessage),
        QStringLiteral("Delete Dictation"),
        [this] {
            if (pendingDeletion_) {
                model_.deleteHistoryRecord(*pendingDeletion_);
            }
        },
        [this] {
            pendingDeletion_.reset();
            deletion_ = nullptr;
        });
}

} // namespace vell
