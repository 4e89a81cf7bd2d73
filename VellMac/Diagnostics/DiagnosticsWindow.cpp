#include "VellMac/Diagnostics/DiagnosticsWindow.hpp"

#include "VellDesign/Assets/Symbols.hpp"
#include "VellDesign/Painting/Painting.hpp"
#include "VellDesign/Widgets/DesignWidgets.hpp"
#include "VellMac/UI/PublishedSignal.hpp"

#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>

namespace vell {

using design::VellSurfaceRole;

namespace {

QColor surface(VellSurfaceRole role, const design::DesignEnvironment& environment) {
    return design::toQColor(design::VellSurface::color(role, environment));
}

// One section's rows on a rounded card.
class GroupCard final : public QWidget {
public:
    GroupCard(const DiagnosticGroup& group, const design::DesignEnvironment& environment,
              QWidget* parent)
        : QWidget(parent), title_(QString::fromStdString(group.title)), environment_(environment) {
        setAccessibleName(title_);
        auto* rows = new QVBoxLayout(this);
        rows->setContentsMargins(14, titleHeight + 6, 14, 6);
        rows->setSpacing(0);
        for (const auto& row : group.rows) {
            auto* line = new QHBoxLayout;
            line->setContentsMargins(0, 6, 0, 6);
            auto* label = design::designLabel(QString::fromStdString(row.label), 13, QFont::Normal,
                                              surface(VellSurfaceRole::ink, environment_), this);
            line->addWidget(label, 0, Qt::AlignTop);
            auto* value =
                design::designLabel(QString::fromStdString(row.value), 13, QFont::Normal,
                                    surface(VellSurfaceRole::secondary, environment_), this);
            value->setAlignment(Qt::AlignRight | Qt::AlignTop);
            value->setWordWrap(true);
            value->setTextInteractionFlags(Qt::TextSelectableByMouse);
            value->setAccessibleName(QString::fromStdString(row.label));
            line->addWidget(value, 1);
            rows->addLayout(line);
        }
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(surface(VellSurfaceRole::line, environment_), 1));
        p.setBrush(surface(VellSurfaceRole::card, environment_));
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, titleHeight + 0.5, -0.5, -0.5), 10, 10);
        p.setFont(design::designFont(13, QFont::DemiBold));
        p.setPen(surface(VellSurfaceRole::ink, environment_));
        p.drawText(QRectF(4, 0, width() - 4, titleHeight - 6), Qt::AlignLeft | Qt::AlignBottom,
                   title_);
    }

private:
    static constexpr int titleHeight = 30;
    QString title_;
    design::DesignEnvironment environment_;
};

} // namespace

std::string localTimeOfDay(Date date) {
    const QDateTime moment =
        QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(date.timeIntervalSince1970() * 1000));
    QString format = QLocale::system().timeFormat(QLocale::LongFormat);
    format.remove(QLatin1Char('t')).replace(QLatin1String("  "), QLatin1String(" "));
    return QLocale::system().toString(moment.time(), format.trimmed()).toStdString();
}

DiagnosticsWindow::DiagnosticsWindow(DiagnosticsSources& sources,
                                     const design::DesignEnvironment& environment, QWidget* parent)
    : QWidget(parent, Qt::Window), sources_(sources), environment_(environment) {
    setWindowTitle("Diagnostics");
    setObjectName("diagnostics");
    setMinimumSize(460, 400);
    resize(560, 620);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* toolbar = new QHBoxLayout;
    toolbar->setContentsMargins(16, 10, 16, 6);
    toolbar->addStretch();
    copy_ = new QPushButton("Copy Support Info", this);
    copy_->setIcon(QIcon(design::symbolResource("doc.on.doc")));
    reveal_ = new QPushButton("Show Log in Folder", this);
    reveal_->setIcon(QIcon(design::symbolResource("folder")));
    toolbar->addWidget(copy_);
    toolbar->addWidget(reveal_);
    column->addLayout(toolbar);
    connect(copy_, &QPushButton::clicked, this, [this] {
        if (sources_.copy) {
            const DiagnosticsFacts facts = sources_.facts ? sources_.facts() : DiagnosticsFacts{};
            const DiagnosticsSnapshot log =
                sources_.snapshot ? sources_.snapshot() : DiagnosticsSnapshot{};
            sources_.copy(redactedSnapshot(facts, log, localTimeOfDay));
        }
    });
    connect(reveal_, &QPushButton::clicked, this, [this] {
        if (sources_.revealLog) {
            sources_.revealLog();
        }
    });

    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll_ = scroll;
    content_ = new QWidget(scroll);
    contentLayout_ = new QVBoxLayout(content_);
    contentLayout_->setContentsMargins(20, 8, 20, 20);
    contentLayout_->setSpacing(6);
    scroll->setWidget(content_);
    column->addWidget(scroll, 1);

    for (ChangeAnnouncement* changes : sources_.changes) {
        if (changes) {
            observeChanges(*changes, this, [this] { rebuild(); });
        }
    }
    rebuild();
}

void DiagnosticsWindow::setEnvironment(const design::DesignEnvironment& environment) {
    environment_ = environment;
    rebuild();
    update();
}

void DiagnosticsWindow::showEvent(QShowEvent* event) {
    if (sources_.refreshLatestPerformance) {
        sources_.refreshLatestPerformance();
    }
    rebuild();
    QWidget::showEvent(event);
}

void DiagnosticsWindow::rebuild() {
    // The scrolled area shows the page colour of the current scheme.
    QPalette page = scroll_->viewport()->palette();
    page.setColor(QPalette::Window, surface(VellSurfaceRole::page, environment_));
    scroll_->viewport()->setPalette(page);
    scroll_->viewport()->setAutoFillBackground(true);
    content_->setPalette(page);
    const DiagnosticsFacts facts = sources_.facts ? sources_.facts() : DiagnosticsFacts{};
    const DiagnosticsSnapshot log = sources_.snapshot ? sources_.snapshot() : DiagnosticsSnapshot{};
    groups_ = diagnosticGroups(facts, log, localTimeOfDay);
    while (QLayoutItem* item = contentLayout_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const auto& group : groups_) {
        auto* card = new GroupCard(group, environment_, content_);
        contentLayout_->addWidget(card);
        card->show();
    }
    contentLayout_->addStretch();
}

void DiagnosticsWindow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), surface(VellSurfaceRole::page, environment_));
}

} // namespace vell
