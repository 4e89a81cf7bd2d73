#pragma once

// The Dictation page: model preparation, the shortcut-setup notice, what became of the last
// dictation's text, today's figures, and the history of dictations with search, paging, copy,
// expansion and delete; its title row carries the shortcut keycaps, the search field and the
// microphone menu. Everything it shows comes from the model; every action goes to it. Main
// thread.

#include "VellCore/Records/HistoryPage.hpp"
#include "VellDesign/GroupedCard/GroupedCard.hpp"
#include "VellDesign/Motion/Scheduler.hpp"
#include "VellDesign/Motion/SettledPresence.hpp"
#include "VellDesign/Theme/Theme.hpp"
#include "VellMac/Dictation/DictationWidgetKit.hpp"
#include "VellMac/Dictation/MicrophoneChoice.hpp"
#include "VellModelStore/Summary/PreparationSummary.hpp"

#include <functional>
#include <optional>
#include <string>

class QMenu;
class QMessageBox;
class QToolButton;
class QVBoxLayout;

namespace vell::design {
class CollapsibleSearchField;
class PaginatedCardSectionWidget;
} // namespace vell::design

namespace vell {

class AppSettings;
class DictationScreensModel;

// Fills `menu` with the microphone choices; choosing one stores it in the settings.
void fillMicrophoneMenu(QMenu& menu, DictationScreensModel& model, AppSettings& settings,
                        bool notesEchoCancellation);

class DictationPage final : public dictation_ui::PageFrame {
public:
    // `openPermissions` opens the settings window at its permissions.
    DictationPage(DictationScreensModel& model, std::function<void()> openPermissions,
                  const design::DesignEnvironment& environment, QWidget* parent = nullptr,
                  design::Scheduler& scheduler = design::applicationScheduler());

    design::CollapsibleSearchField* searchField() const { return search_; }
    QToolButton* microphoneButton() const { return microphone_; }
    QMenu* microphoneMenu() const { return microphoneMenu_; }
    design::PaginatedCardSectionWidget* historySection() const { return history_; }
    QMessageBox* deletionConfirmation() const { return deletion_; }
    // The cards shown above the history, by what they are.
    QWidget* preparationCard() const { return preparationCard_; }
    QWidget* shortcutNotice() const { return shortcutNotice_; }
    QWidget* deliveryCard() const { return deliveryCard_; }
    // The number of keycap legends in the title row.
    int legendCount() const { return legendCount_; }

    void requestDeletion(const DictationHistoryRow& row);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void rebuildCards();
    void rebuildTitle();
    void refreshHistory();
    design::PaginatedCardSectionWidget* makeHistorySection(const design::PaginatedCardCopy& copy);
    void searchChanged();
    void feedPresence();

    DictationScreensModel& model_;
    AppSettings& settings_;
    std::function<void()> openPermissions_;
    design::Scheduler& scheduler_;
    std::string searchText_;
    bool searchIsShown_ = false;
    std::optional<DictationHistoryRow> pendingDeletion_;
    design::SettledPresence<PreparationSummary> preparation_;
    design::SettledPresence<PreparationSummary> slowWarmUp_;
    design::SettledPresence<bool> shortcutPresence_;
    design::TimerHandle searchTimer_;
    std::vector<DictationHistoryRow> rows_;
    design::CollapsibleSearchField* search_;
    QToolButton* microphone_;
    QMenu* microphoneMenu_;
    QWidget* legends_;
    int legendCount_ = 0;
    QWidget* cards_;
    QVBoxLayout* cardsLayout_;
    QWidget* preparationCard_ = nullptr;
    QWidget* shortcutNotice_ = nullptr;
    QWidget* deliveryCard_ = nullptr;
    design::PaginatedCardSectionWidget* history_;
    QMessageBox* deletion_ = nullptr;
};

} // namespace vell
