#include "VellMac/Onboarding/OnboardingWelcomeView.hpp"

#include "VellDesign/Assets/Symbols.hpp"
#include "VellMac/Onboarding/OnboardingBrand.hpp"

#include <QCheckBox>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QUrl>

namespace vell {

using design::VellSurfaceRole;

OnboardingWelcomeView::OnboardingWelcomeView(std::function<bool()> shareDiagnostics,
                                             std::function<void(bool)> setShareDiagnostics,
                                             std::function<void()> getStarted,
                                             std::string diagnosticsDescription,
                                             const design::DesignEnvironment& environment,
                                             QWidget* parent)
    : QWidget(parent), shareDiagnostics_(std::move(shareDiagnostics)),
      setShareDiagnostics_(std::move(setShareDiagnostics)), getStarted_(std::move(getStarted)) {
    const QColor ink = onboardingColor(VellSurfaceRole::ink, environment);
    const QColor secondary = onboardingColor(VellSurfaceRole::secondary, environment);
    const auto colored = [](QWidget* widget, const QColor& color) {
        QPalette palette = widget->palette();
        palette.setColor(QPalette::WindowText, color);
        palette.setColor(QPalette::Text, color);
        palette.setColor(QPalette::ButtonText, color);
        widget->setPalette(palette);
    };

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(56, 0, 28, 0);
    row->setSpacing(0);

    auto* column = new QVBoxLayout;
    column->setSpacing(0);
    column->addSpacing(22);
    column->addWidget(new OnboardingWordmark(environment, this), 0, Qt::AlignLeft);
    column->addStretch(1);

    auto* title = new QLabel("Work at the\nspeed of thought.", this);
    QFont titleFont = design::designFont(40, QFont::Light);
    titleFont.setLetterSpacing(QFont::AbsoluteSpacing, -1.2);
    title->setFont(titleFont);
    title->setAccessibleName("Work at the speed of thought.");
    colored(title, ink);
    title->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    column->addWidget(title);
    column->addSpacing(14);
    auto* tagline = new QLabel("Fast. Local. Private. Yours.", this);
    tagline->setFont(design::designFont(15));
    colored(tagline, secondary);
    column->addWidget(tagline);
    column->addSpacing(28);

    getStartedButton_ = new OnboardingPillButton("Get started", OnboardingPillButton::Kind::primary,
                                                 environment, this, "arrow.right");
    connect(getStartedButton_, &QPushButton::clicked, this, [this] { runDefault(); });
    column->addWidget(getStartedButton_, 0, Qt::AlignLeft);
    column->addStretch(1);

    box_ = new QCheckBox("Share diagnostics.", this);
    box_->setFont(design::designFont(12));
    colored(box_, ink);
    connect(box_, &QCheckBox::toggled, this, [this](bool checked) {
        if (setShareDiagnostics_ && (!shareDiagnostics_ || shareDiagnostics_() != checked)) {
            setShareDiagnostics_(checked);
        }
    });
    column->addWidget(box_);
    column->addSpacing(8);
    auto* agreement = new QLabel(this);
    agreement->setFont(design::designFont(11));
    colored(agreement, secondary);
    agreement->setTextFormat(Qt::RichText);
    agreement->setText(QString("By continuing, you agree to the <a href=\"%1\" style=\"color:%3; "
                               "text-decoration:none\">Terms</a> and <a href=\"%2\" "
                               "style=\"color:%3; text-decoration:none\">Privacy Policy</a>")
                           .arg(productSiteTermsURL, productSitePrivacyURL, ink.name()));
    agreement->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    connect(agreement, &QLabel::linkActivated, this,
            [](const QString& link) { QDesktopServices::openUrl(QUrl(link)); });
    column->addWidget(agreement);
    column->addSpacing(4 + 28);
    row->addLayout(column, 1);

    row->addWidget(new OnboardingProductOrbs(environment, this), 0, Qt::AlignTop);
    refresh(diagnosticsDescription);
}

void OnboardingWelcomeView::refresh(const std::string& diagnosticsDescription) {
    const bool value = shareDiagnostics_ ? shareDiagnostics_() : false;
    if (box_->isChecked() != value) {
        const QSignalBlocker quiet(box_);
        box_->setChecked(value);
    }
    box_->setToolTip(qstr(diagnosticsDescription));
    box_->setAccessibleDescription(qstr(diagnosticsDescription));
}

void OnboardingWelcomeView::runDefault() {
    if (getStarted_) {
        getStarted_();
    }
}

void OnboardingWelcomeView::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        runDefault();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace vell
