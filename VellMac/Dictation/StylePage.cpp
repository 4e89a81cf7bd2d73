#include "VellMac/Dictation/StylePage.hpp"

#include "VellDesign/Assets/Symbols.hpp"
#include "VellDesign/Painting/Painting.hpp"
#include "VellDesign/Widgets/ApplicationChooser.hpp"
#include "VellDesign/Widgets/ChooserWidget.hpp"
#include "VellDesign/Widgets/ListWidgets.hpp"
#include "VellDesign/Widgets/RowWidgets.hpp"
#include "VellMac/Dictation/DictationScreensModel.hpp"
#include "VellMac/Settings/AppSettings.hpp"
#include "VellMac/UI/PublishedSignal.hpp"
#include "VellModelStore/Catalog/ModelManifestCatalog.hpp"

#include <QContextMenuEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QTextLayout>
#include <QToolButton>
#include <QVBoxLayout>

namespace vell {

using design::VellSurfaceRole;
using dictation_ui::qs;

namespace {

// Draws `text` wrapped into at most `maxLines` lines (the last one elided); returns the y below.
double drawLines(QPainter& p, const QString& text, const QFont& font, const QColor& color, double x,
                 double y, double width, int maxLines) {
    QTextLayout layout(text, font);
    layout.beginLayout();
    QFontMetricsF metrics(font);
    int lines = 0;
    QTextLine line = layout.createLine();
    std::vector<std::pair<QString, double>> drawn;
    while (line.isValid() && lines < maxLines) {
        line.setLineWidth(width);
        QString piece = text.mid(line.textStart(), line.textLength());
        QTextLine next = layout.createLine();
        if (lines == maxLines - 1 && next.isValid()) {
            piece = metrics.elidedText(text.mid(line.textStart()), Qt::ElideRight, width);
        }
        drawn.emplace_back(piece.trimmed(), y + metrics.ascent());
        y += metrics.lineSpacing();
        ++lines;
        line = next;
    }
    layout.endLayout();
    p.setFont(font);
    p.setPen(color);
    for (const auto& [piece, baseline] : drawn) {
        p.drawText(QPointF(x, baseline), piece);
    }
    return y;
}

std::string styleId(DictationStyle style) {
    return std::string(rawValue(style));
}

DictationStyle styleFromId(const std::string& id) {
    return fromRawValue<DictationStyle>(id).value_or(DictationStyle::none);
}

bool sameReasons(const std::vector<StyleOption>& a, const std::vector<StyleOption>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const StyleOption& x, const StyleOption& y) {
                          return x.id == y.id && x.unavailableReason == y.unavailableReason;
                      });
}

} // namespace

// ---- Card -----------------------------------------------------------------------------------

StyleCard::StyleCard(StyleOption option, bool isSelected, bool showsFocus,
                     const design::DesignEnvironment& environment, QWidget* parent)
    : QAbstractButton(parent), option_(std::move(option)), isSelected_(isSelected),
      showsFocus_(showsFocus), environment_(environment) {
    setFixedHeight(162 + 8);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFocusPolicy(Qt::NoFocus);
    setCheckable(true);
    setChecked(isSelected);
    setAccessibleName(qs(option_.title));
    setAccessibleDescription(qs(StyleCardGridRules::accessibilityValue(option_)) + "\n" +
                             qs(StyleCardGridRules::accessibilityHint(option_)));
    setToolTip(qs(StyleCardGridRules::helpText(option_)));
}

void StyleCard::setState(bool isSelected, bool showsFocus) {
    if (isSelected == isSelected_ && showsFocus == showsFocus_) {
        return;
    }
    isSelected_ = isSelected;
    showsFocus_ = showsFocus;
    setChecked(isSelected);
    update();
}

void StyleCard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The card leaves 4 points around it for the focus ring.
    const QRectF card = QRectF(rect()).adjusted(4, 4, -4, -4);
    QPainterPath shape;
    shape.addRoundedRect(card, 12, 12);
    if (isSelected_) {
        QPainterPath shadow;
        shadow.addRoundedRect(card.translated(0, 3), 12, 12);
        p.fillPath(shadow, QColor(0, 0, 0, int(255 * 0.14 * 0.5)));
    }
    p.fillPath(shape,
               dictation_ui::roleColor(isSelected_ ? VellSurfaceRole::page : VellSurfaceRole::card,
                                       environment_));
    if (isSelected_) {
        p.setPen(QPen(dictation_ui::roleColor(VellSurfaceRole::ink, environment_), 1.5));
        p.drawRoundedRect(card.adjusted(0.75, 0.75, -0.75, -0.75), 11.25, 11.25);
    }
    if (showsFocus_) {
        p.setPen(QPen(palette().color(QPalette::Highlight), 3));
        p.drawRoundedRect(card.adjusted(-2, -2, 2, 2), 14, 14);
    }
    p.setOpacity(option_.unavailableReason ? 0.55 : 1);
    const double x = card.left() + 14;
    const double width = card.width() - 28;
    const QColor ink = dictation_ui::roleColor(VellSurfaceRole::ink, environment_);
    double y = card.top() + 12;
    y = drawLines(p, qs(option_.title), design::designFont(13, QFont::DemiBold), ink, x, y, width,
                  2) +
        4;
    y = drawLines(p, qs(option_.subtitle.value_or("")), design::designFont(12),
                  dictation_ui::roleColor(VellSurfaceRole::secondary, environment_), x, y, width,
                  2) +
        8;
    QColor sample = ink;
    sample.setAlphaF(sample.alphaF() * 0.8);
    const StyleExample example = StyleExample::of(styleExample(option_.id));
    const QFont callout = design::designFont(12);
    y = drawLines(p, "“" + qs(example.lead) + "”", callout, sample, x, y, width,
                  example.bullets.empty() ? 3 : 2) +
        1;
    for (std::size_t i = 0; i < example.bullets.size() && i < 2; ++i) {
        y = drawLines(p, "• " + qs(example.bullets[i]), callout, sample, x, y, width, 1) + 1;
    }
}

// ---- Grid -----------------------------------------------------------------------------------

StyleCardGrid::StyleCardGrid(std::vector<StyleOption> options,
                             std::function<DictationStyle()> selection,
                             std::function<void(DictationStyle)> select,
                             const design::DesignEnvironment& environment, QWidget* parent)
    : QWidget(parent), options_(std::move(options)), selection_(std::move(selection)),
      select_(std::move(select)), environment_(environment) {
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(QStringLiteral("Default style"));
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(10 - 8);
    grid->setVerticalSpacing(10 - 8);
    rebuild();
}

void StyleCardGrid::setOptions(std::vector<StyleOption> options) {
    options_ = std::move(options);
    rebuild();
}

void StyleCardGrid::refresh() {
    applyState();
}

void StyleCardGrid::applyState() {
    const DictationStyle selected = selection_();
    for (StyleCard* card : cards_) {
        const bool isSelected = card->option().id == selected;
        card->setState(isSelected, isFocused_ && isSelected);
    }
}

std::vector<std::vector<DictationStyle>> StyleCardGrid::rows() const {
    std::vector<std::vector<DictationStyle>> result;
    for (std::size_t i = 0; i < options_.size(); ++i) {
        if (i % std::size_t(columnCount_) == 0) {
            result.emplace_back();
        }
        result.back().push_back(options_[i].id);
    }
    return result;
}

int StyleCardGrid::heightForWidth(int width) const {
    const int columns = StyleCardGridRules::columnCount(width);
    const int rowCount = int((options_.size() + std::size_t(columns) - 1) / std::size_t(columns));
    return rowCount * 170 + std::max(0, rowCount - 1) * 2;
}

void StyleCardGrid::rebuild() {
    auto* grid = static_cast<QGridLayout*>(layout());
    for (StyleCard* card : cards_) {
        grid->removeWidget(card);
        card->deleteLater();
    }
    cards_.clear();
    const DictationStyle selected = selection_();
    for (std::size_t i = 0; i < options_.size(); ++i) {
        const StyleOption& option = options_[i];
        auto* card = new StyleCard(option, option.id == selected,
                                   isFocused_ && option.id == selected, environment_, this);
        connect(card, &QAbstractButton::clicked, this, [this, option] { choose(option); });
        grid->addWidget(card, int(i) / columnCount_, int(i) % columnCount_);
        cards_.push_back(card);
    }
    for (int column = 0; column < 8; ++column) {
        grid->setColumnStretch(column, column < columnCount_ ? 1 : 0);
    }
    // The rows' height follows the column count, which follows the width.
    const int rowCount =
        int((options_.size() + std::size_t(columnCount_) - 1) / std::size_t(columnCount_));
    setFixedHeight(rowCount * 170 + std::max(0, rowCount - 1) * grid->verticalSpacing());
    updateGeometry();
}

void StyleCardGrid::choose(const StyleOption& option) {
    isFocused_ = true;
    setFocus(Qt::MouseFocusReason);
    if (!option.unavailableReason) {
        select_(option.id);
    }
    applyState();
}

void StyleCardGrid::keyPressEvent(QKeyEvent* event) {
    int offset = 0;
    switch (event->key()) {
    case Qt::Key_Left:
        offset = -1;
        break;
    case Qt::Key_Right:
        offset = 1;
        break;
    case Qt::Key_Up:
        offset = -columnCount_;
        break;
    case Qt::Key_Down:
        offset = columnCount_;
        break;
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    if (auto target = StyleCardGridRules::move(options_, selection_(), offset)) {
        select_(*target);
        applyState();
    }
    event->accept();
}

void StyleCardGrid::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const int columns = StyleCardGridRules::columnCount(width());
    if (columns != columnCount_) {
        columnCount_ = columns;
        rebuild();
    }
}

void StyleCardGrid::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    isFocused_ = true;
    applyState();
}

void StyleCardGrid::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    isFocused_ = false;
    applyState();
}

// ---- Detail -----------------------------------------------------------------------------------

QWidget* styleDetail(DictationStyle style, const std::optional<std::string>& unavailableReason,
                     const design::DesignEnvironment& environment) {
    auto* detail = new QWidget;
    auto* column = new QVBoxLayout(detail);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    const QColor ink = dictation_ui::roleColor(VellSurfaceRole::ink, environment);
    const QColor secondary = dictation_ui::roleColor(VellSurfaceRole::secondary, environment);
    column->addWidget(dictation_ui::textLabel(qs(styleTitle(style)),
                                              design::designFont(12, QFont::DemiBold), ink));
    column->addWidget(
        dictation_ui::textLabel(qs(styleDescription(style)), design::designFont(11), secondary));
    if (unavailableReason) {
        column->addWidget(new dictation_ui::SymbolLabel(
            "exclamationmark.triangle.fill", qs(*unavailableReason), design::designFont(11),
            design::toQColor(
                design::systemColor(design::SystemColor::orange, environment.scheme))));
    }
    auto* example = dictation_ui::textLabel("“" + qs(styleExample(style)) + "”",
                                            design::designFont(12), secondary);
    example->setWordWrap(true);
    column->addWidget(example);
    if (style != DictationStyle::none) {
        column->addWidget(new dictation_ui::SymbolLabel(
            "clock", QStringLiteral("Adds processing time."), design::designFont(11), secondary));
    }
    column->addStretch(1);
    return detail;
}

// ---- Page -------------------------------------------------------------------------------------

StylePage::StylePage(DictationScreensModel& model, const design::ApplicationCatalog& catalog,
                     std::function<void()> openWritingModels,
                     const design::DesignEnvironment& environment, QWidget* parent)
    : PageFrame(QStringLiteral("Style"), environment, parent), model_(model),
      settings_(model.settings()), catalog_(catalog),
      openWritingModels_(std::move(openWritingModels)) {
    addApp_ = new QToolButton(this);
    addApp_->setText(QStringLiteral("Add App"));
    addApp_->setIcon(dictation_ui::symbolIcon(
        "plus", dictation_ui::roleColor(VellSurfaceRole::ink, environment_)));
    addApp_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    addApp_->setPopupMode(QToolButton::InstantPopup);
    addApp_->setAccessibleName(QStringLiteral("Add App"));
    addApp_->setAccessibleDescription(
        QStringLiteral("Choose a running app or browse for an application"));
    addAppMenu_ = new QMenu(addApp_);
    addApp_->setMenu(addAppMenu_);
    connect(addAppMenu_, &QMenu::aboutToShow, this, [this] { fillAddAppMenu(); });
    toolbar()->addWidget(addApp_);

    const auto section = [this](QVBoxLayout*& layout) {
        auto* box = new QWidget;
        layout = new QVBoxLayout(box);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(4);
        content()->addWidget(box);
    };
    section(availabilityLayout_);
    section(defaultLayout_);
    section(appsLayout_);
    content()->addStretch(1);

    lastRules_ = settings_.appDictationStyleOverrides.get();
    refreshApplications();
    observeChanges(settings_.objectWillChange, this, [this] {
        if (settings_.appDictationStyleOverrides.get() != lastRules_) {
            const auto section = [this](QVBoxLayout*& layout) {
                auto* box = new QWidget;
                layout = new QVBoxLayout(box);
                layout->setContentsMargins(0, 0, 0, 0);
                layout->setSpacing(4);
                content()->addWidget(box);
            };
            section(availabilityLayout_);
            section(defaultLayout_);
            section(appsLayout_);
            content()->addStretch(1);

            lastRules_ = settings_.appDictationStyleOverrides.get();
            refreshApplications();
        }
        rebuild();
    });
    dictation_ui::observeModel(model_, this, [this] { rebuild(); });
    rebuild();
}

void StylePage::refreshApplications() {
    apps_.refresh(lastRules_, catalog_);
}

void StylePage::showEvent(QShowEvent* event) {
    PageFrame::showEvent(event);
    refreshApplications();
    rebuild();
}

design::ChooserWidget* StylePage::stylePicker(const QString& label, const StylePageState& state,
                                              std::function<DictationStyle()> selection,
                                              std::function<void(DictationStyle)> select) {
    std::vector<design::ChooserWidget::Option> options;
    for (const StyleOption& option : state.options) {
        options.push_back({styleId(option.id), option.title, option.subtitle, std::nullopt,
                           option.unavailableReason, std::nullopt});
    }
    const design::DesignEnvironment environment = environment_;
    return new design::ChooserWidget(
        label, 140, QString(), std::move(options),
        [selection = std::move(selection)] { return styleId(selection()); },
        [select = std::move(select)](const std::string& id) { select(styleFromId(id)); },
        [environment](const design::ChooserWidget::Option& option) {
            return styleDetail(styleFromId(option.id), option.unavailableReason, environment);
        },
        environment_);
}

void StylePage::rebuild() {
    dictation_ui::clearLayout(availabilityLayout_);
    dictation_ui::clearLayout(appsLayout_);
    defaultChooser_ = nullptr;
    openModels_ = nullptr;
    rowControls_.clear();
    const ModelAssetState writingModel = model_.modelAvailability().state(
        std::string(ModelManifestCatalog::dictationCleanupModelID));
    const StylePageState state =
        stylePageState(settings_.transcriptionLanguage.get(), writingModel);

    if (state.showsAvailabilitySection) {
        auto* statusRow = new QWidget;
        auto* line = new QHBoxLayout(statusRow);
        line->setContentsMargins(0, 0, 0, 0);
        line->addWidget(
            dictation_ui::textLabel(QStringLiteral("Writing styles"), design::designFont(13),
                                    dictation_ui::roleColor(VellSurfaceRole::ink, environment_)));
        line->addStretch(1);
        const WritingModelStatus status =
            writingModelStatus(state.englishTranscription, writingModel);
        QWidget* value = nullptr;
        if (status.kind == WritingModelStatus::Kind::statusLine) {
            value =
                new design::StatusLineWidget(status.text, status.symbol, status.tone, environment_);
            value->setAccessibleName(qs(status.text));
            if (status.tooltip) {
                value->setToolTip(qs(*status.tooltip));
            }
        } else {
            auto* bar = new QProgressBar;
            bar->setTextVisible(false);
            bar->setFixedWidth(120);
            bar->setMaximumHeight(6);
            bar->setAccessibleName(QStringLiteral("Writing style model download"));
            if (status.kind == WritingModelStatus::Kind::spinner) {
                bar->setRange(0, 0);
            } else {
                bar->setRange(0, 1000);
                bar->setValue(int(status.fraction * 1000));
            }
            value = bar;
        }
        value->setMinimumWidth(120);
        line->addWidget(value, 0, Qt::AlignRight);
        openModels_ = new QPushButton(QStringLiteral("Open Models"));
        openModels_->setAccessibleName(QStringLiteral("Open Models"));
        connect(openModels_, &QPushButton::clicked, this, [this] {
            if (openWritingModels_) {
                openWritingModels_();
            }
        });
        auto* buttonRow = new QWidget;
        auto* buttonLine = new QHBoxLayout(buttonRow);
        buttonLine->setContentsMargins(0, 0, 0, 0);
        buttonLine->addWidget(openModels_);
        buttonLine->addStretch(1);
        availabilityLayout_->addSpacing(8);
        availabilityLayout_->addWidget(
            dictation_ui::groupedCard({statusRow, buttonRow}, environment_));
        availabilityLayout_->addWidget(
            dictation_ui::sectionFooter(qs(state.availabilityFooter), environment_));
    }

    auto selection = [this] { return settings_.dictationStyle.get(); };
    auto select = [this](DictationStyle style) { model_.selectDictationStyle(style); };
    if (environment_.theme == design::AppTheme::orb) {
        // The grid stays while the page lives, so it keeps the keyboard focus across changes.
        if (!grid_) {
            auto* column = defaultLayout_;
            // The cards reach 10 points into the section's side margins.
            column->setContentsMargins(int(design::GroupedCardMetrics::horizontalInset) - 10, 12,
                                       int(design::GroupedCardMetrics::horizontalInset) - 10, 0);
            column->setSpacing(10);
            auto* heading = dictation_ui::textLabel(
                QStringLiteral("Default style"), design::designFont(13, QFont::DemiBold),
                dictation_ui::roleColor(VellSurfaceRole::ink, environment_));
            heading->setContentsMargins(10, 0, 10, 0);
            column->addWidget(heading);
            grid_ = new StyleCardGrid(state.options, selection, select, environment_);
            column->addWidget(grid_);
            gridOptions_ = state.options;
        } else if (!sameReasons(gridOptions_, state.options)) {
            gridOptions_ = state.options;
            grid_->setOptions(state.options);
        } else {
            grid_->refresh();
        }
    } else {
        dictation_ui::clearLayout(defaultLayout_);
        auto* row = new QWidget;
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->addWidget(
            dictation_ui::textLabel(QStringLiteral("Default style"), design::designFont(13),
                                    dictation_ui::roleColor(VellSurfaceRole::ink, environment_)));
        line->addStretch(1);
        defaultChooser_ = stylePicker(QStringLiteral("Default style"), state, selection, select);
        line->addWidget(defaultChooser_);
        defaultLayout_->setContentsMargins(0, 8, 0, 0);
        defaultLayout_->addWidget(dictation_ui::groupedCard({row}, environment_));
    }

    appsLayout_->addWidget(dictation_ui::sectionHeader(QStringLiteral("Apps"), environment_));
    appRows_ = apps_.rows(lastRules_, settings_.dictationStyle.get());
    std::vector<QWidget*> rows;
    for (const StyleApplicationRow& row : appRows_) {
        rows.push_back(applicationRow(row, state));
    }
    if (rows.empty()) {
        rows.push_back(new design::EmptyRowWidget(
            "No app styles", "Add an app to give it its own writing style.", environment_));
    }
    appsLayout_->addWidget(dictation_ui::groupedCard(rows, environment_));
}

namespace {

// An application row: its name and icon, its chooser and remove button; Delete and the context
// menu remove it too.
class ApplicationStyleRow final : public QWidget {
public:
    ApplicationStyleRow(std::function<void()> remove, QWidget* parent = nullptr)
        : QWidget(parent), remove_(std::move(remove)) {
        setFocusPolicy(Qt::StrongFocus);
    }

protected:
    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace) {
            remove_();
            return;
        }
        QWidget::keyPressEvent(event);
    }
    void contextMenuEvent(QContextMenuEvent* event) override {
        QMenu menu;
        QAction* action = menu.addAction(QStringLiteral("Remove App Style"));
        connect(action, &QAction::triggered, this, [this] { remove_(); });
        menu.exec(event->globalPos());
    }

private:
    std::function<void()> remove_;
};

} // namespace

QWidget* StylePage::applicationRow(const StyleApplicationRow& row, const StylePageState& state) {
    auto* widget = new ApplicationStyleRow([this, row] { remove(row); });
    widget->setAccessibleName(qs(row.displayName));
    widget->setToolTip(qs(styleExample(row.style)));
    auto* line = new QHBoxLayout(widget);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    if (!row.icon.empty()) {
        auto* icon = new QLabel(widget);
        icon->setPixmap(design::applicationIcon({row.bundleIdentifier, row.displayName, row.icon})
                            .pixmap(24, 24));
        icon->setFixedSize(24, 24);
        line->addWidget(icon);
    } else {
        line->addWidget(new dictation_ui::SymbolIcon(
            "app.dashed", dictation_ui::roleColor(VellSurfaceRole::secondary, environment_), 24,
            widget));
    }
    auto* name = dictation_ui::textLabel(
        qs(row.displayName), design::designFont(13),
        dictation_ui::roleColor(VellSurfaceRole::ink, environment_), widget);
    line->addWidget(name, 1);
    const DictationStyle shown = row.style;
    auto* picker = stylePicker(
        qs(row.displayName), state, [shown] { return shown; },
        [this, row](DictationStyle style) { commit(style, row); });
    picker->setParent(widget);
    line->addWidget(picker);
    auto* removeButton = new design::RowRemoveButton(
        "Remove " + qs(row.displayName) + " style", [this, row] { remove(row); }, widget);
    removeButton->setColorScheme(environment_.scheme);
    line->addWidget(removeButton);
    rowControls_[row.bundleIdentifier] = {picker, removeButton};
    return widget;
}

design::ChooserWidget* StylePage::applicationChooser(const std::string& bundleIdentifier) const {
    auto it = rowControls_.find(bundleIdentifier);
    return it == rowControls_.end() ? nullptr : it->second.first;
}

QAbstractButton* StylePage::applicationRemoveButton(const std::string& bundleIdentifier) const {
    auto it = rowControls_.find(bundleIdentifier);
    return it == rowControls_.end() ? nullptr : it->second.second;
}

void StylePage::fillAddAppMenu() {
    addAppMenu_->clear();
    // Applications installed since the page was shown are offered too.
    apps_.runningApplications = catalog_.applications();
    const auto available = apps_.availableRunningApplications(lastRules_);
    if (available.empty()) {
        addAppMenu_->addAction(QStringLiteral("No other running apps"))->setEnabled(false);
    } else {
        for (const design::ApplicationPresentation& application : available) {
            QAction* action = addAppMenu_->addAction(design::applicationIcon(application),
                                                     qs(application.displayName));
            connect(action, &QAction::triggered, this, [this, application] { add(application); });
        }
        addAppMenu_->addSeparator();
    }
    QAction* browse = addAppMenu_->addAction(QStringLiteral("Choose Application…"));
    connect(browse, &QAction::triggered, this, [this] {
        if (auto chosen = design::chooseApplication(catalog_, this)) {
            add(*chosen);
        }
    });
}

void StylePage::add(const design::ApplicationPresentation& application) {
    apps_.add(application, lastRules_);
    rebuild();
}

void StylePage::commit(DictationStyle style, const StyleApplicationRow& row) {
    model_.setAppDictationStyleOverride({row.bundleIdentifier, row.displayName, style});
    if (row.isPending) {
        apps_.pendingApplication.reset();
    }
    // A stored rule arrives through the settings; a refused one leaves the rows as they were.
    QMetaObject::invokeMethod(
        this, [this] { rebuild(); }, Qt::QueuedConnection);
}

void StylePage::remove(const StyleApplicationRow& row) {
    if (row.isPending) {
        apps_.pendingApplication.reset();
    } else {
        settings_.removeAppDictationStyleOverride(row.bundleIdentifier);
        if (!model_.hasConfiguredStyledDictationRule()) {
            model_.releaseCleanupResourcesNowIfIdle();
        }
    }
    QMetaObject::invokeMethod(
        this, [this] { rebuild(); }, Qt::QueuedConnection);
}

} // namespace vell
