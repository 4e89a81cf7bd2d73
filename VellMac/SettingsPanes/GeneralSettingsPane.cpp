#include "VellMac/SettingsPanes/GeneralSettingsPane.hpp"

#include "VellMac/AppModel/AppModel.hpp"
#include "VellMac/Settings/AppSettings.hpp"
#include "VellMac/SettingsPanes/GeneralPresentation.hpp"
#include "VellMac/UI/PublishedSignal.hpp"

#include <QButtonGroup>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace vell {

using namespace settingsui;

namespace {

// A segmented picker: one checkable button per choice, left to right.
template <class Choice, std::size_t N>
QWidget* segmented(const QString& name, const std::array<Choice, N>& choices, Choice selected,
                   std::function<void(Choice)> choose, const design::DesignEnvironment& environment,
                   QObject* context) {
    std::vector<QWidget*> buttons;
    auto* group = new QButtonGroup(context);
    for (const Choice choice : choices) {
        auto* button = borderedButton(q(title(choice)), false, environment,
                                      [choose, choice] { choose(choice); });
        button->setCheckable(true);
        button->setChecked(choice == selected);
        group->addButton(button);
        buttons.push_back(button);
    }
    QWidget* row = hstack(buttons, 0);
    row->setAccessibleName(name);
    return row;
}

} // namespace

GeneralPageSource generalPageSource(AppModel& model, std::function<void()> openLoginItems) {
    GeneralPageSource source;
    source.launchAtLoginState = [&model] { return model.launchAtLoginState.get(); };
    source.launchAtLoginMessage = [&model] { return model.launchAtLoginMessage.get(); };
    source.setLaunchAtLoginEnabled = [&model](bool on) { model.setLaunchAtLoginEnabled(on); };
    source.openLoginItems = std::move(openLoginItems);
    source.announcements = {&model.objectWillChange};
    return source;
}

GeneralSettingsPane::GeneralSettingsPane(AppModel& model, AppSettings& settings,
                                         GeneralUpdatesSection updates,
                                         std::function<void()> openLoginItems,
                                         const design::DesignEnvironment& environment,
                                         QWidget* parent)
    : GeneralSettingsPane(generalPageSource(model, std::move(openLoginItems)), settings,
                          std::move(updates), environment, parent) {}

GeneralSettingsPane::GeneralSettingsPane(GeneralPageSource source, AppSettings& settings,
                                         GeneralUpdatesSection updates,
                                         const design::DesignEnvironment& environment,
                                         QWidget* parent)
    : QWidget(parent), source_(std::move(source)), settings_(settings),
      updates_(std::move(updates)), environment_(environment),
      form_(new SettingsForm(environment, this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(form_);
    for (ChangeAnnouncement* announcement : source_.announcements) {
        observeChanges(*announcement, this, [this] { rebuild(); });
    }
    for (ChangeAnnouncement* announcement : updates_.announcements) {
        observeChanges(*announcement, this, [this] { rebuild(); });
    }
    observeChanges(settings_.objectWillChange, this, [this] { rebuild(); });
    rebuild();
}

void GeneralSettingsPane::rebuild() {
    form_->clear();
    auto* look = form_->addSection();
    look->addRow("Appearance",
                 segmented<AppAppearance, 3>(
                     "Appearance",
                     {AppAppearance::system, AppAppearance::light, AppAppearance::dark},
                     settings_.appearance.get(),
                     [this](AppAppearance a) { settings_.appearance = a; }, environment_, this));
    look->addRow("Theme", segmented<AppTheme, 2>(
                              "Theme", {AppTheme::orb, AppTheme::classic}, settings_.theme.get(),
                              [this](AppTheme t) { settings_.theme = t; }, environment_, this));

    const LaunchAtLoginState login =
        source_.launchAtLoginState ? source_.launchAtLoginState() : LaunchAtLoginState::disabled;
    const std::string message = source_.launchAtLoginMessage ? source_.launchAtLoginMessage() : "";
    auto* startup = form_->addSection();
    startup->addWidget(switchToggle(
        "Show the menu bar icon", settings_.showMenuBarIcon.get(),
        [this](bool on) { settings_.showMenuBarIcon = on; }, environment_));
    startup->addWidget(switchToggle(
        "Open Vell One at login", launchAtLoginIsRequested(login),
        [this](bool on) {
            if (source_.setLaunchAtLoginEnabled) {
                source_.setLaunchAtLoginEnabled(on);
            }
        },
        environment_));
    if (showsOpenLoginItems(login, message)) {
        auto* open = new QWidget;
        auto* openLayout = new QHBoxLayout(open);
        openLayout->setContentsMargins(0, 0, 0, 0);
        openLayout->addWidget(
            borderedButton("Open Login Items", false, environment_, source_.openLoginItems));
        openLayout->addStretch(1);
        startup->addWidget(open);
        startup->setFooter({q(loginFooter(login, message))});
    }

    const bool unavailable = !updates_.unavailable || updates_.unavailable();
    QWidget* statusRow = updates_.statusRow ? updates_.statusRow() : nullptr;
    if (unavailable && statusRow == nullptr) {
        // A build without an updater shows no Updates section at all.
        form_->finish();
        return;
    }
    auto* updates = form_->addSection("Updates");
    if (statusRow != nullptr) {
        updates->addWidget(statusRow);
    }
    if (!unavailable) {
        updates->addWidget(switchToggle(
            "Automatically check for updates",
            updates_.automaticallyChecks && updates_.automaticallyChecks(),
            [this](bool on) {
                if (updates_.setAutomaticallyChecks) {
                    updates_.setAutomaticallyChecks(on);
                }
            },
            environment_));
        updates->setFooter({q(updatesFooter)});
    }
    form_->finish();
}

} // namespace vell
