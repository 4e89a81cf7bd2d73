#include "VellMac/Onboarding/OnboardingView.hpp"

#include "VellDesign/Assets/Symbols.hpp"
#include "VellDesign/Motion/Motion.hpp"
#include "VellDesign/Widgets/ChooserWidget.hpp"
#include "VellDesign/Widgets/DesignWidgets.hpp"
#include "VellDesign/Widgets/ListWidgets.hpp"
#include "VellMac/Onboarding/OnboardingBrand.hpp"
#include "VellMac/Onboarding/OnboardingPermissionRows.hpp"
#include "VellMac/Onboarding/OnboardingPresentation.hpp"
#include "VellMac/Onboarding/OnboardingThemeStep.hpp"
#include "VellMac/Onboarding/OnboardingWelcomeView.hpp"
#include "VellMac/Settings/AppSettings.hpp"
#include "VellMac/Shell/ThemeEnvironment.hpp"
#include "VellMac/UI/PublishedSignal.hpp"

#include <QCloseEvent>
#include <QComboBox>
#include <QFormLayout>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTimer>

namespace vell {

using design::DesignEnvironment;
using design::VellSurfaceRole;

namespace {

constexpr int windowWidth = 840;
constexpr int windowHeight = 500;

QWidget* stepHeading(const OnboardingHeading& heading, const DesignEnvironment& environment,
                     QWidget* parent) {
    auto* column = new QWidget(parent);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(14);
    auto* title = design::designLabel(heading.title, 32, QFont::Light,
                                      onboardingColor(VellSurfaceRole::ink, environment), column);
    QFont font = title->font();
    font.setLetterSpacing(QFont::AbsoluteSpacing, -0.9);
    title->setFont(font);
    layout->addWidget(title);
    auto* message =
        design::designLabel(heading.message, 15, QFont::Normal,
                            onboardingColor(VellSurfaceRole::secondary, environment), column);
    message->setWordWrap(true);
    layout->addWidget(message);
    return column;
}

// A grouped section: a rounded card of rows, with an optional footer below it.
class Section final : public QWidget {
public:
    Section(const DesignEnvironment& environment, QWidget* parent)
        : QWidget(parent), environment_(environment) {
        auto* outer = new QVBoxLayout(this);
        outer->setContentsMargins(0, 0, 0, 0);
        outer->setSpacing(6);
        card_ = new QWidget(this);
        rows_ = new QVBoxLayout(card_);
        rows_->setContentsMargins(14, 6, 14, 6);
        rows_->setSpacing(2);
        outer->addWidget(card_);
        footer_ = design::designLabel(
            "", 11, QFont::Normal, onboardingColor(VellSurfaceRole::secondary, environment_), this);
        footer_->setWordWrap(true);
        footer_->setContentsMargins(14, 0, 14, 0);
        footer_->hide();
        outer->addWidget(footer_);
    }
    QVBoxLayout* rows() const { return rows_; }
    void setFooter(const QString& text) {
        footer_->setText(text);
        footer_->setVisible(!text.isEmpty());
    }
    QLabel* footerLabel() const { return footer_; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(onboardingColor(VellSurfaceRole::line, environment_), 1));
        p.setBrush(onboardingColor(VellSurfaceRole::card, environment_));
        p.drawRoundedRect(QRectF(card_->geometry()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    }

private:
    DesignEnvironment environment_;
    QWidget* card_;
    QVBoxLayout* rows_;
    QLabel* footer_;
};

// The language and permissions pages: the heading on the left, the form on the right.
class TwoColumnPage : public QWidget {
public:
    TwoColumnPage(const OnboardingHeading& heading, const DesignEnvironment& environment,
                  QWidget* parent)
        : QWidget(parent), environment_(environment) {
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(56, 0, 36, 66);
        row->setSpacing(40);
        auto* left = new QVBoxLayout;
        left->addSpacing(34);
        auto* headingWidget = stepHeading(heading, environment, this);
        headingWidget->setFixedWidth(236);
        left->addWidget(headingWidget);
        left->addStretch();
        row->addLayout(left);
        form_ = new QVBoxLayout;
        form_->setSpacing(14);
        form_->addSpacing(12);
        row->addLayout(form_, 1);
    }
    virtual void refresh() = 0;

protected:
    DesignEnvironment environment_;
    QVBoxLayout* form_;
};

QWidget* modelDetailPane(const OnboardingModelDetail& detail,
                         const DesignEnvironment& environment) {
    auto* pane = new QWidget;
    auto* column = new QVBoxLayout(pane);
    column->setSpacing(6);
    const QColor ink = onboardingColor(VellSurfaceRole::ink, environment);
    const QColor secondary = onboardingColor(VellSurfaceRole::secondary, environment);
    column->addWidget(design::designLabel(qstr(detail.title), 14, QFont::DemiBold, ink, pane));
    if (detail.modelName) {
        column->addWidget(
            design::designLabel(qstr(*detail.modelName), 11, QFont::Normal, secondary, pane));
    }
    auto* text = design::designLabel(qstr(detail.detail), 12, QFont::Normal, secondary, pane);
    text->setWordWrap(true);
    column->addWidget(text);
    column->addWidget(
        design::designLabel("Download: " + qstr(detail.size), 12, QFont::Normal, ink, pane));
    if (detail.speed) {
        column->addWidget(
            new design::RatingBarWidget("Speed", *detail.speed, detail.steps, environment, pane));
    }
    if (detail.accuracy) {
        column->addWidget(new design::RatingBarWidget("Accuracy", *detail.accuracy, detail.steps,
                                                      environment, pane));
    }
    if (detail.unavailableReason) {
        column->addWidget(
            new design::StatusLineWidget(*detail.unavailableReason, "exclamationmark.triangle",
                                         design::BadgeTone::warning, environment, pane));
    }
    column->addStretch();
    return pane;
}

class LanguagePage final : public TwoColumnPage {
public:
    LanguagePage(OnboardingModel& model, const DesignEnvironment& environment, QWidget* parent)
        : TwoColumnPage(languageHeading, environment, parent), model_(model) {
        auto* first = new Section(environment_, this);
        auto* languageRow = new QHBoxLayout;
        languageRow->addWidget(
            design::designLabel("Language", 13, QFont::Normal,
                                onboardingColor(VellSurfaceRole::ink, environment_), this));
        languages_ = new QComboBox(this);
        languages_->setAccessibleName("Language");
        for (const auto& name : model_.availableLanguages()) {
            languages_->addItem(qstr(name));
        }
        connect(languages_, &QComboBox::currentTextChanged, this, [this](const QString& text) {
            if (text.toStdString() != model_.language.get()) {
                model_.language = text.toStdString();
            }
        });
        languageRow->addStretch();
        languageRow->addWidget(languages_);
        first->rows()->addLayout(languageRow);
        form_->addWidget(first);

        second_ = new Section(environment_, this);
        auto* modelRow = new QHBoxLayout;
        auto* labels = new QVBoxLayout;
        labels->setSpacing(1);
        labels->addWidget(design::designLabel(
            "Model", 13, QFont::Normal, onboardingColor(VellSurfaceRole::ink, environment_), this));
        caption_ = design::designLabel(
            "", 11, QFont::Normal, onboardingColor(VellSurfaceRole::secondary, environment_), this);
        labels->addWidget(caption_);
        modelRow->addLayout(labels, 1);
        chooserSlot_ = new QHBoxLayout;
        modelRow->addLayout(chooserSlot_);
        second_->rows()->addLayout(modelRow);
        diskSlot_ = new QVBoxLayout;
        second_->rows()->addLayout(diskSlot_);
        form_->addWidget(second_);
        form_->addStretch();
        refresh();
    }

    design::ChooserWidget* chooser() const { return chooser_; }

    void refresh() override {
        {
            const QSignalBlocker quiet(languages_);
            languages_->setCurrentText(qstr(model_.language.get()));
        }
        auto options = onboardingModelOptions(model_.recommendations.get());
        if (!chooser_ || options != options_) {
            options_ = options;
            delete chooser_;
            std::vector<design::ChooserWidget::Option> chooserOptions;
            for (const auto& option : options_) {
                design::ChooserWidget::Option entry;
                entry.id = option.id;
                entry.title = option.title;
                entry.subtitle = option.subtitle;
                entry.unavailableReason = option.unavailableReason;
                entry.groupTitle = option.groupTitle;
                chooserOptions.push_back(std::move(entry));
            }
            chooser_ = new design::ChooserWidget(
                "Model", 190, "", std::move(chooserOptions),
                [this] { return model_.selectedModelID.get(); },
                [this](const std::string& id) { model_.selectedModelID = id; },
                [this](const design::ChooserWidget::Option& option) -> QWidget* {
                    const auto detail =
                        onboardingModelDetail(model_.recommendations.get(), option.id);
                    return detail ? modelDetailPane(*detail, environment_) : nullptr;
                },
                environment_, this);
            chooserSlot_->addWidget(chooser_);
        }
        chooser_->update();
        const auto caption = recommendedCaption(model_);
        caption_->setText(caption ? qstr(*caption) : QString());
        caption_->setVisible(caption.has_value());

        const auto warning = model_.diskWarning();
        if (warning != shownWarning_) {
            shownWarning_ = warning;
            delete disk_;
            disk_ = nullptr;
            if (warning) {
                disk_ =
                    new design::StatusLineWidget(*warning, "externaldrive.badge.exclamationmark",
                                                 design::BadgeTone::warning, environment_, this);
                diskSlot_->addWidget(disk_);
            }
        }
        const auto footnote = model_.downloadFootnote();
        second_->setFooter(footnote
                               ? qstr(*footnote + "\nDownloads continue while you finish setup.")
                               : QString());
    }

private:
    OnboardingModel& model_;
    QComboBox* languages_;
    Section* second_;
    QLabel* caption_;
    QHBoxLayout* chooserSlot_;
    QVBoxLayout* diskSlot_;
    design::ChooserWidget* chooser_ = nullptr;
    std::vector<OnboardingModelOption> options_;
    std::optional<std::string> shownWarning_;
    QWidget* disk_ = nullptr;
};

class ThemePage final : public QWidget {
public:
    ThemePage(OnboardingModel& model, const DesignEnvironment& environment, QWidget* parent)
        : QWidget(parent) {
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(56, 34, 56, 58);
        column->setSpacing(26);
        column->addWidget(stepHeading(themeHeading, environment, this));
        choice_ = new OnboardingThemeChoice(model.services().settings(), environment, this);
        column->addWidget(choice_);
        column->addStretch();
    }
    OnboardingThemeChoice* choice() const { return choice_; }

private:
    OnboardingThemeChoice* choice_;
};

class PermissionsPage final : public TwoColumnPage {
public:
    PermissionsPage(OnboardingModel& model, const DesignEnvironment& environment, QWidget* parent)
        : TwoColumnPage(permissionsHeading, environment, parent), model_(model) {
        first_ = new Section(environment_, this);
        microphone_ = new PermissionRow(
            "Microphone", "mic", "Record your voice.", [this] { model_.requestMicrophone(); },
            environment_, this);
        accessibility_ = new PermissionRow(
            "Accessibility", "accessibility", "Type into other apps.",
            [this] { model_.requestAccessibility(); }, environment_, this);
        automation_ = new PermissionRow(
            "Automation", "paperplane", "Send to ChatGPT and Claude.",
            [this] { model_.requestSystemEvents(); }, environment_, this);
        first_->rows()->addWidget(microphone_);
        first_->rows()->addWidget(accessibility_);
        first_->rows()->addWidget(automation_);
        form_->addWidget(first_);
        auto* second = new Section(environment_, this);
        strip_ = new DownloadStrip(
            [this] { model_.services().prepareModel(model_.selectedModelID.get()); }, environment_,
            this);
        second->rows()->addWidget(strip_);
        form_->addWidget(second);
        form_->addStretch();
        refresh();
    }

    void refresh() override {
        OnboardingServices& services = model_.services();
        microphone_->update(model_.microphoneGranted(), model_.microphoneRequestEnabled(),
                            model_.microphoneActionTitle());
        accessibility_->update(model_.accessibilityGranted(), model_.microphoneGranted(),
                               "Turn On");
        automation_->setVisible(showsAutomationRow(model_));
        automation_->update(
            services.systemEventsPermission() == SystemEventsPermissionState::granted,
            !services.isRequestingSystemEventsPermission(), model_.systemEventsActionTitle());
        QStringList lines;
        for (const auto& line : permissionsFooter(model_)) {
            lines << qstr(line);
        }
        first_->setFooter(lines.join("\n"));
        strip_->update(model_.ambient(), model_.selectedModelIsInstalled(),
                       design::KeycapLegend::resolve(services.settings().pushToTalkShortcut.get(),
                                                     design::KeycapGesture::hold));
    }

private:
    OnboardingModel& model_;
    Section* first_;
    PermissionRow* microphone_;
    PermissionRow* accessibility_;
    PermissionRow* automation_;
    DownloadStrip* strip_;
};

} // namespace

// ---- The view -----------------------------------------------------------------------------------

OnboardingView::OnboardingView(OnboardingModel& model, std::function<void()> finished,
                               const DesignEnvironment& environment, QWidget* parent,
                               design::Scheduler& scheduler)
    : QWidget(parent), model_(model), finished_(std::move(finished)), given_(environment),
      scheduler_(scheduler) {
    frames_ = new QTimer(this);
    frames_->setInterval(16);
    connect(frames_, &QTimer::timeout, this, [this] { advanceTransition(); });
    setFixedSize(windowWidth, windowHeight);
    setFocusPolicy(Qt::StrongFocus);
    AppSettings& settings = model_.services().settings();
    observeChanges(model_.objectWillChange, this, [this] { refresh(); });
    observeChanges(settings.objectWillChange, this, [this] {
        const auto theme = designTheme(model_.services().settings().theme.get());
        if (theme != environment_.theme) {
            rebuild();
        } else {
            refresh();
        }
    });
    rebuild();
}

void OnboardingView::setEnvironment(const DesignEnvironment& environment) {
    given_ = environment;
    rebuild();
}

void OnboardingView::rebuild() {
    environment_ = given_;
    environment_.theme = designTheme(model_.services().settings().theme.get());
    const bool themeFocused = pageStep_ == OnboardingStep::theme && page_ &&
                              static_cast<ThemePage*>(page_)->choice()->isFocused();
    for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        delete child;
    }
    delete layout_;
    page_ = nullptr;
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(0);
    indicator_ = new OnboardingStepIndicator(model_.step.get(), environment_, this);
    auto* indicatorRow = new QHBoxLayout;
    indicatorRow->addStretch();
    indicatorRow->addWidget(indicator_);
    indicatorRow->addStretch();
    auto* indicatorBox = new QWidget(this);
    indicatorBox->setFixedHeight(28);
    indicatorBox->setLayout(indicatorRow);
    layout_->addWidget(indicatorBox);

    footer_ = new QWidget(this);
    auto* footerRow = new QHBoxLayout(footer_);
    footerRow->setContentsMargins(56, 0, 56, 28);
    footerRow->setSpacing(12);
    back_ = new OnboardingPillButton("Back", OnboardingPillButton::Kind::secondary, environment_,
                                     footer_);
    connect(back_, &QPushButton::clicked, this, [this] { model_.back(); });
    footerRow->addWidget(back_);
    footerRow->addStretch();
    primary_ = new OnboardingPillButton("Download & continue", OnboardingPillButton::Kind::primary,
                                        environment_, footer_);
    connect(primary_, &QPushButton::clicked, this, [this] { runPrimary(); });
    footerRow->addWidget(primary_);
    // The footer lies over the bottom of the page, which leaves room for it.
    placeFooter();
    pageStep_ = model_.step.get();
    refresh();
    if (themeFocused) {
        static_cast<ThemePage*>(page_)->choice()->setFocus();
    }
    update();
}

void OnboardingView::refresh() {
    const OnboardingStep step = model_.step.get();
    if (!page_ || step != pageStep_) {
        const bool replacing = page_ != nullptr;
        if (page_) {
            layout_->removeWidget(page_);
            page_->deleteLater();
            page_->hide();
        }
        pageStep_ = step;
        switch (step) {
        case OnboardingStep::welcome: {
            auto* welcome = new OnboardingWelcomeView(
                [this] { return model_.shareCrashDiagnosticsChoice.get(); },
                [this](bool value) { model_.shareCrashDiagnosticsChoice = value; },
                [this] { model_.getStarted(); },
                model_.services().settings().diagnosticsSharingDescription(), environment_, this);
            page_ = welcome;
            break;
        }
        case OnboardingStep::language:
            page_ = new LanguagePage(model_, environment_, this);
            break;
        case OnboardingStep::theme:
            page_ = new ThemePage(model_, environment_, this);
            break;
        case OnboardingStep::permissions:
            page_ = new PermissionsPage(model_, environment_, this);
            break;
        }
        layout_->insertWidget(1, page_, 1);
        page_->show();
        placeFooter();
        if (replacing) {
            // The old page went at once; the new one arrives a moment later.
            arrivalStart_ = scheduler_.now() + 0.1;
            page_->setGraphicsEffect(new QGraphicsOpacityEffect(page_));
            advanceTransition();
            frames_->start();
        }
    } else {
        switch (step) {
        case OnboardingStep::welcome:
            static_cast<OnboardingWelcomeView*>(page_)->refresh(
                model_.services().settings().diagnosticsSharingDescription());
            break;
        case OnboardingStep::language:
        case OnboardingStep::permissions:
            static_cast<TwoColumnPage*>(page_)->refresh();
            break;
        case OnboardingStep::theme:
            break;
        }
    }
    indicator_->setStep(step);
    const bool footerShown = step != OnboardingStep::welcome;
    footer_->setVisible(footerShown);
    const auto primary = onboardingPrimaryButton(model_);
    primary_->setTitle(qstr(primary.title));
    primary_->setEnabled(primary.isEnabled);
    primary_->updateGeometry();
}

double OnboardingView::pageOpacity() const {
    if (!arrivalStart_) {
        return 1;
    }
    const double elapsed = scheduler_.now() - *arrivalStart_;
    if (elapsed <= 0) {
        return 0;
    }
    constexpr auto arrival = design::VellMotionCurve::spring(0.34);
    return elapsed >= arrival.settlingTime() ? 1 : std::clamp(arrival.progress(elapsed), 0.0, 1.0);
}

void OnboardingView::advanceTransition() {
    if (!page_) {
        return;
    }
    const double opacity = pageOpacity();
    if (opacity >= 1) {
        arrivalStart_.reset();
        frames_->stop();
        page_->setGraphicsEffect(nullptr);
        layout_->invalidate(); // back to the slot the layout gives it
        return;
    }
    if (auto* effect = qobject_cast<QGraphicsOpacityEffect*>(page_->graphicsEffect())) {
        effect->setOpacity(opacity);
    }
    // With motion the page rises from 10 points below; under Reduce Motion it only fades.
    const int rise = environment_.reduceMotion ? 0 : int(std::lround((1 - opacity) * 10));
    layout_->activate();
    if (const int index = layout_->indexOf(page_); index >= 0) {
        const QRect slot = layout_->itemAt(index)->geometry();
        page_->move(slot.x(), slot.y() + rise);
    }
}

void OnboardingView::placeFooter() {
    const int height = footer_->sizeHint().height();
    footer_->setGeometry(0, this->height() - height, width(), height);
    footer_->raise();
}

void OnboardingView::runPrimary() {
    if (onboardingPrimaryButton(model_).isEnabled) {
        runOnboardingPrimaryAction(model_, finished_);
    }
}

void OnboardingView::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        if (model_.step.get() == OnboardingStep::welcome) {
            model_.getStarted();
        } else {
            runPrimary();
        }
        return;
    }
    QWidget::keyPressEvent(event);
}

void OnboardingView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), onboardingColor(VellSurfaceRole::page, environment_));
}

// ---- The window ---------------------------------------------------------------------------------

OnboardingWindow::OnboardingWindow(OnboardingWindowController& controller,
                                   const DesignEnvironment& environment, QWidget* parent,
                                   design::Scheduler& scheduler)
    : QWidget(parent, Qt::Window), controller_(controller) {
    setWindowTitle("Welcome");
    setObjectName("onboarding");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Finishing may destroy this window: it runs after the button's click has returned.
    view_ = new OnboardingView(
        controller.onboarding(),
        [this] {
            QMetaObject::invokeMethod(
                this, [this] { controller_.finish(); }, Qt::QueuedConnection);
        },
        environment, this, scheduler);
    layout->addWidget(view_);
    setFixedSize(view_->size());
    controller_.dismissWindow = [this] { close(); };
    controller_.returnToWindow = [this] {
        if (isVisible()) {
            raise();
            activateWindow();
        }
    };
}

OnboardingWindow::~OnboardingWindow() {
    controller_.dismissWindow = nullptr;
    controller_.returnToWindow = nullptr;
}

void OnboardingWindow::setEnvironment(const DesignEnvironment& environment) {
    view_->setEnvironment(environment);
}

void OnboardingWindow::closeEvent(QCloseEvent* event) {
    controller_.windowClosed();
    QWidget::closeEvent(event);
}

} // namespace vell
