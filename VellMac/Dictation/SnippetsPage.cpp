#include "VellMac/Dictation/SnippetsPage.hpp"

#include "VellCore/Text/Whitespace.hpp"
#include "VellDesign/Assets/Symbols.hpp"
#include "VellDesign/Widgets/CollapsibleSearchField.hpp"
#include "VellDesign/Widgets/ListWidgets.hpp"
#include "VellDesign/Widgets/RowWidgets.hpp"
#include "VellMac/Settings/SettingsStore.hpp"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>
#include <QToolButton>
#include <QVBoxLayout>

namespace vell {

using design::VellSurfaceRole;
using dictation_ui::qs;

namespace {

QString trimmedText(const QString& text) {
    return qs(text::trimmingWhitespacesAndNewlines(text.toStdString()));
}

void setOpacity(QWidget* widget, double opacity) {
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(widget->graphicsEffect());
    if (!effect) {
        effect = new QGraphicsOpacityEffect(widget);
        widget->setGraphicsEffect(effect);
    }
    effect->setOpacity(opacity);
}

} // namespace

// ---- Sheet ------------------------------------------------------------------------------------

SnippetSheet::SnippetSheet(SnippetSheetMode mode, std::vector<Snippet> existingSnippets,
                           Save onSave, std::function<void()> onCancel,
                           const design::DesignEnvironment& environment, QWidget* parent)
    : QDialog(parent), mode_(std::move(mode)), existing_(std::move(existingSnippets)),
      onSave_(std::move(onSave)), onCancel_(std::move(onCancel)) {
    design::loadDesignFonts();
    dictation_ui::applyEnvironmentPalette(this, environment);
    const QString title =
        mode_.isAdd() ? QStringLiteral("Add Snippet") : QStringLiteral("Edit Snippet");
    setWindowTitle(title);
    setFixedWidth(440);
    const QColor ink = dictation_ui::roleColor(VellSurfaceRole::ink, environment);
    const QColor secondary = dictation_ui::roleColor(VellSurfaceRole::secondary, environment);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(12);
    column->addWidget(
        dictation_ui::textLabel(title, design::designFont(13, QFont::DemiBold), ink, this));

    auto* phrase = new QVBoxLayout;
    phrase->setSpacing(6);
    auto* phraseCaption = dictation_ui::textLabel(QStringLiteral("When you say"),
                                                  design::designFont(12), secondary, this);
    phraseCaption->setAccessibleName(QString());
    phrase->addWidget(phraseCaption);
    trigger_ = new QLineEdit(mode_.snippet ? qs(mode_.snippet->trigger) : QString(), this);
    trigger_->setPlaceholderText(QStringLiteral("my LinkedIn"));
    trigger_->setAccessibleName(QStringLiteral("When you say"));
    phrase->addWidget(trigger_);
    // The hint and the message share one line; one of them is visible.
    auto* messageLine = new QWidget(this);
    auto* stack = new QGridLayout(messageLine);
    stack->setContentsMargins(0, 0, 0, 0);
    hint_ = dictation_ui::textLabel(
        QStringLiteral("Vell One replaces this phrase every time you say it."),
        design::designFont(12), secondary, messageLine);
    messageLabel_ = new dictation_ui::SymbolLabel("exclamationmark.circle", QStringLiteral(" "),
                                                  design::designFont(12), secondary, messageLine);
    messageLabel_->label()->setWordWrap(false);
    stack->addWidget(hint_, 0, 0, Qt::AlignLeft);
    stack->addWidget(messageLabel_, 0, 0, Qt::AlignLeft);
    phrase->addWidget(messageLine);
    column->addLayout(phrase);

    auto* textBlock = new QVBoxLayout;
    textBlock->setSpacing(6);
    auto* textCaption = dictation_ui::textLabel(QStringLiteral("Vell One types"),
                                                design::designFont(12), secondary, this);
    textCaption->setAccessibleName(QString());
    textBlock->addWidget(textCaption);
    expansion_ = new QPlainTextEdit(mode_.snippet ? qs(mode_.snippet->expansion) : QString(), this);
    expansion_->setFixedHeight(120);
    expansion_->setFont(design::designFont(13));
    expansion_->setAccessibleName(QStringLiteral("Vell One types"));
    expansion_->setTabChangesFocus(true);
    textBlock->addWidget(expansion_);
    column->addLayout(textBlock);

    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 4, 0, 0);
    buttons->addStretch(1);
    cancel_ = new QPushButton(QStringLiteral("Cancel"), this);
    cancel_->setAccessibleName(QStringLiteral("Cancel"));
    cancel_->setAutoDefault(false);
    const QString saveTitle = mode_.isAdd() ? QStringLiteral("Add") : QStringLiteral("Save");
    save_ = new QPushButton(saveTitle, this);
    save_->setAccessibleName(saveTitle);
    save_->setAutoDefault(false);
    const QKeySequence saveKey(Qt::CTRL | Qt::Key_Return);
    save_->setToolTip(
        QStringLiteral("%1 (%2)").arg(saveTitle, saveKey.toString(QKeySequence::NativeText)));
    buttons->addWidget(cancel_);
    buttons->addWidget(save_);
    column->addLayout(buttons);

    connect(save_, &QPushButton::clicked, this, [this] { save(); });
    connect(cancel_, &QPushButton::clicked, this, [this] {
        if (onCancel_) {
            onCancel_();
        }
    });
    connect(trigger_, &QLineEdit::textChanged, this, [this] {
        saveError_.reset();
        refresh();
    });
    connect(expansion_, &QPlainTextEdit::textChanged, this, [this] {
        saveError_.reset();
        refresh();
    });
    trigger_->installEventFilter(this);
    expansion_->installEventFilter(this);
    refresh();
}

SnippetValidation SnippetSheet::validation() const {
    return validateSnippet(mode_, existing_, trigger_->text().toStdString(),
                           expansion_->toPlainText().toStdString());
}

void SnippetSheet::setExistingSnippets(std::vector<Snippet> snippets) {
    existing_ = std::move(snippets);
    refresh();
}

QString SnippetSheet::message() const {
    return message_;
}

void SnippetSheet::refresh() {
    const SnippetValidation v = validation();
    save_->setEnabled(v.canSave && !saving_);
    message_ = v.problem ? qs(*v.problem) : saveError_ ? qs(*saveError_) : QString();
    const QString shown =
        message_.isEmpty()
            ? QStringLiteral(" ")
            : messageLabel_->label()->fontMetrics().elidedText(message_, Qt::ElideMiddle, 400 - 20);
    messageLabel_->setText(shown);
    messageLabel_->setAccessibleName(message_);
    setOpacity(messageLabel_, message_.isEmpty() ? 0 : 1);
    setOpacity(hint_, message_.isEmpty() ? 1 : 0);
    hint_->setAccessibleName(message_.isEmpty() ? hint_->text() : QString());
}

void SnippetSheet::save() {
    if (!validation().canSave || saving_) {
        return;
    }
    saving_ = true;
    refresh();
    QPointer<SnippetSheet> self = this;
    onSave_(trimmedText(trigger_->text()).toStdString(),
            trimmedText(expansion_->toPlainText()).toStdString(),
            [self](const std::optional<std::string>& error) {
                if (!self) {
                    return;
                }
                self->saving_ = false;
                // Fields unchanged; the error shows until the next keystroke.
                self->saveError_ = error;
                self->refresh();
            });
}

void SnippetSheet::reject() {
    if (onCancel_) {
        onCancel_();
    }
}

void SnippetSheet::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    trigger_->setFocus(Qt::OtherFocusReason);
}

bool SnippetSheet::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress) {
        return QDialog::eventFilter(watched, event);
    }
    auto* key = static_cast<QKeyEvent*>(event);
    const bool isReturn = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    if (isReturn && (key->modifiers() & Qt::ControlModifier)) {
        // Saves from either field.
        save();
        return true;
    }
    if (watched == trigger_) {
        if (isReturn) {
            if (validation().canSave) {
                save();
            } else {
                expansion_->setFocus(Qt::OtherFocusReason);
            }
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// ---- Banner -----------------------------------------------------------------------------------

SnippetsBanner::SnippetsBanner(std::function<void()> add, std::function<void()> dismiss,
                               const design::DesignEnvironment& environment, QWidget* parent)
    : QWidget(parent), environment_(environment) {
    setAccessibleName(QStringLiteral("About snippets"));
    const QColor ink = dictation_ui::roleColor(VellSurfaceRole::ink, environment);
    const QColor secondary = dictation_ui::roleColor(VellSurfaceRole::secondary, environment);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(20, 16, 20, 16);
    row->setSpacing(14);
    auto* column = new QVBoxLayout;
    column->setSpacing(4);
    auto* title = dictation_ui::textLabel(qs(SnippetsBannerText::title),
                                          design::designFont(15, QFont::DemiBold), ink, this);
    title->setWordWrap(true);
    column->addWidget(title);
    auto* body = dictation_ui::textLabel(qs(SnippetsBannerText::body), design::designFont(13),
                                         secondary, this);
    body->setWordWrap(true);
    column->addWidget(body);
    auto* examples = new QWidget(this);
    examples->setAccessibleName(qs(SnippetsBannerText::examplesLabel));
    auto* exampleRows = new QVBoxLayout(examples);
    exampleRows->setContentsMargins(0, 8, 0, 0);
    exampleRows->setSpacing(4);
    for (const auto& example : SnippetsBannerText::examples) {
        auto* line = new QHBoxLayout;
        line->setSpacing(8);
        line->addWidget(dictation_ui::textLabel("“" + qs(example.phrase) + "”",
                                                design::designFont(13), ink, examples));
        line->addWidget(new dictation_ui::SymbolIcon(
            "arrow.right", dictation_ui::roleColor(VellSurfaceRole::secondary, environment), 10,
            examples));
        auto* text =
            dictation_ui::textLabel(qs(example.text), design::designFont(13), secondary, examples);
        text->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        line->addWidget(text, 1);
        exampleRows->addLayout(line);
    }
    column->addWidget(examples);
    add_ = new QPushButton(QStringLiteral("Add Snippet"), this);
    add_->setAccessibleName(QStringLiteral("Add Snippet"));
    add_->setDefault(environment.scheme == design::ColorScheme::light);
    column->addSpacing(10);
    column->addWidget(add_, 0, Qt::AlignLeft);
    row->addLayout(column, 1);
    auto* close = new QToolButton(this);
    close->setAutoRaise(true);
    close->setIcon(dictation_ui::symbolIcon(
        "xmark", dictation_ui::roleColor(VellSurfaceRole::secondary, environment)));
    close->setIconSize({12, 12});
    close->setFixedSize(20, 20);
    close->setAccessibleName(QStringLiteral("Close"));
    close->setAccessibleDescription(
        QStringLiteral("Hides this explanation. Add Snippet stays in the toolbar."));
    close->setToolTip(QStringLiteral("Hide this explanation"));
    close_ = close;
    row->addWidget(close, 0, Qt::AlignTop);
    connect(add_, &QPushButton::clicked, this, [add = std::move(add)] { add(); });
    connect(close, &QToolButton::clicked, this, [dismiss = std::move(dismiss)] { dismiss(); });
}

void SnippetsBanner::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath card;
    card.addRoundedRect(QRectF(rect()).adjusted(10, 0, -10, -8), 10, 10);
    painter.fillPath(card, dictation_ui::roleColor(VellSurfaceRole::card, environment_));
}

// ---- Page -------------------------------------------------------------------------------------

SnippetsPage::SnippetsPage(DictationScreensModel& model, SettingsStore& defaults,
                           const design::DesignEnvironment& environment, QWidget* parent)
    : PageFrame(QStringLiteral("Snippets"), environment, parent), model_(model),
      defaults_(defaults),
      bannerDismissed_(settingsBool(defaults, SnippetsBannerText::dismissedKey)) {
    search_ = new design::CollapsibleSearchField(
        QStringLiteral("Search snippets"), [](bool) {}, this);
    search_->setAccessibleName(QStringLiteral("Search snippets"));
    connect(search_, &QLineEdit::textChanged, this, [this](const QString& text) {
        searchText_ = text.toStdString();
        rebuild();
    });
    toolbar()->addWidget(search_);
    add_ = new QPushButton(QStringLiteral("Add Snippet"), this);
    add_->setIcon(dictation_ui::symbolIcon(
        "plus", dictation_ui::roleColor(VellSurfaceRole::ink, environment_)));
    add_->setAccessibleName(QStringLiteral("Add Snippet"));
    const QKeySequence shortcut(Qt::CTRL | Qt::SHIFT | Qt::Key_N);
    add_->setToolTip(
        QStringLiteral("Add Snippet (%1)").arg(shortcut.toString(QKeySequence::NativeText)));
    toolbar()->addWidget(add_);
    connect(add_, &QPushButton::clicked, this, [this] { showSheet(SnippetSheetMode::add()); });
    auto* addShortcut = new QShortcut(shortcut, this);
    addShortcut->setContext(Qt::WidgetWithChildrenShortcut);
    connect(addShortcut, &QShortcut::activated, this,
            [this] { showSheet(SnippetSheetMode::add()); });
    dictation_ui::observeModel(model_, this, [this] {
        rebuild();
        if (sheet_) {
            sheet_->setExistingSnippets(model_.snippets());
        }
    });
    rebuild();
}

void SnippetsPage::rebuild() {
    clearContent();
    rows_.clear();
    banner_ = nullptr;
    const std::string message = model_.snippetMessage();
    if (!message.empty()) {
        content()->addWidget(dictation_ui::groupedCard(
            {dictation_ui::messageRow(qs(message), environment_)}, environment_));
    }
    const bool showsBanner = snippetsBannerShows(bannerDismissed_, searchText_);
    if (showsBanner) {
        banner_ = new SnippetsBanner([this] { showSheet(SnippetSheetMode::add()); },
                                     [this] { dismissBanner(); }, environment_);
        content()->addWidget(banner_);
    }
    const auto snippets = filteredSnippets(model_.snippets(), searchText_);
    const auto section = snippetsListSection(!snippets.empty(), searchText_, showsBanner);
    if (section.header) {
        content()->addWidget(dictation_ui::sectionHeader(qs(*section.header), environment_));
    }
    std::vector<QWidget*> rows;
    for (const Snippet& snippet : snippets) {
        auto* row = new design::EditRemoveRowWidget(
            snippet, [this, snippet] { showSheet(SnippetSheetMode::edit(snippet)); },
            [this, snippet] { requestRemoval(snippet); }, environment_);
        row->setAccessibleName(qs(snippet.trigger));
        rows.push_back(row);
    }
    rows_ = rows;
    if (rows.empty()) {
        rows.push_back(
            new design::EmptyRowWidget(*section.emptyTitle, *section.emptyMessage, environment_));
    }
    content()->addWidget(dictation_ui::groupedCard(rows, environment_));
    content()->addStretch(1);
}

void SnippetsPage::dismissBanner() {
    bannerDismissed_ = true;
    try {
        defaults_.set(SnippetsBannerText::dismissedKey, true);
    } catch (const SettingsWriteError&) {
        // Kept in memory by the store; the banner stays closed for this run.
    }
    rebuild();
}

void SnippetsPage::showSheet(SnippetSheetMode mode) {
    if (sheet_ && sheet_->mode().id() == mode.id()) {
        return;
    }
    closeSheet();
    QPointer<SnippetsPage> page = this;
    sheet_ = new SnippetSheet(
        mode, model_.snippets(),
        [page, mode](std::string trigger, std::string expansion, StoreCompletion done) {
            if (!page) {
                return;
            }
            QPointer<SnippetSheet> sheet = page->sheet_;
            auto finished = [page, sheet, done](const std::optional<std::string>& error) {
                if (!error && page && page->sheet_ == sheet) {
                    page->closeSheet();
                }
                done(error);
            };
            if (mode.snippet) {
                page->model_.updateSnippet(*mode.snippet, trigger, expansion, finished);
            } else {
                page->model_.addSnippet(trigger, expansion, finished);
            }
        },
        [this] { closeSheet(); }, environment_, this);
    sheet_->setWindowModality(Qt::WindowModal);
    sheet_->show();
}

void SnippetsPage::closeSheet() {
    if (!sheet_) {
        return;
    }
    SnippetSheet* sheet = std::exchange(sheet_, nullptr);
    sheet->hide();
    sheet->deleteLater();
}

void SnippetsPage::requestRemoval(const Snippet& snippet) {
    pendingDeletion_ = snippet;
    removal_ = dictation_ui::removalDialog(
        this, qs(snippetRemovalTitle(pendingDeletion_)),
        QStringLiteral("Vell One will stop replacing this phrase."),
        QStringLiteral("Remove Snippet"),
        [this] {
            if (pendingDeletion_) {
                model_.deleteSnippet(*pendingDeletion_);
            }
        },
        [this] {
            pendingDeletion_.reset();
            removal_ = nullptr;
        });
}

} // namespace vell
