#include "VellMac/Dictation/DictionaryPage.hpp"

#include "VellDesign/Assets/Symbols.hpp"
#include "VellDesign/Widgets/CollapsibleSearchField.hpp"
#include "VellDesign/Widgets/ListWidgets.hpp"
#include "VellDesign/Widgets/RowWidgets.hpp"
#include "VellMac/Dictation/DictationScreensModel.hpp"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

namespace vell {

using design::VellSurfaceRole;
using dictation_ui::qs;

namespace {

// The notice keeps its line in the layout while hidden, and is then no element at all.
void setNoticeShown(dictation_ui::SymbolLabel* notice, bool shown) {
    auto* effect = static_cast<QGraphicsOpacityEffect*>(notice->graphicsEffect());
    effect->setOpacity(shown ? 1 : 0);
    notice->setAccessibleName(shown ? notice->label()->text() : QString());
}

QString elidedMiddle(const QLabel* label, const QString& text, int width) {
    return label->fontMetrics().elidedText(text, Qt::ElideMiddle, width);
}

} // namespace

DictionaryTermSheet::DictionaryTermSheet(
    DictionaryTermSheetMode mode, std::vector<DictionaryTerm> existingTerms,
    const std::string& initialText, std::function<void(std::string)> onSave,
    std::function<void()> onCancel, const design::DesignEnvironment& environment, QWidget* parent)
    : QDialog(parent), mode_(std::move(mode)), existingTerms_(std::move(existingTerms)),
      onSave_(std::move(onSave)), onCancel_(std::move(onCancel)), environment_(environment) {
    design::loadDesignFonts();
    dictation_ui::applyEnvironmentPalette(this, environment);
    const QString title = mode_.isAdd() ? QStringLiteral("Add Term") : QStringLiteral("Edit Term");
    setWindowTitle(title);
    setFixedWidth(360);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(12);
    auto* heading =
        dictation_ui::textLabel(title, design::designFont(13, QFont::DemiBold),
                                dictation_ui::roleColor(VellSurfaceRole::ink, environment), this);
    column->addWidget(heading);

    field_ = new QLineEdit(qs(initialText), this);
    field_->setPlaceholderText(QStringLiteral("Preferred spelling"));
    field_->setAccessibleName(QStringLiteral("Preferred spelling"));
    column->addWidget(field_);

    notice_ = new dictation_ui::SymbolLabel(
        "exclamationmark.circle", QString(), design::designFont(12),
        dictation_ui::roleColor(VellSurfaceRole::secondary, environment), this);
    notice_->label()->setWordWrap(false);
    notice_->setGraphicsEffect(new QGraphicsOpacityEffect(notice_));
    column->addWidget(notice_);

    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 4, 0, 0);
    buttons->addStretch(1);
    cancel_ = new QPushButton(QStringLiteral("Cancel"), this);
    cancel_->setAccessibleName(QStringLiteral("Cancel"));
    cancel_->setAutoDefault(false);
    save_ = new QPushButton(mode_.isAdd() ? QStringLiteral("Add") : QStringLiteral("Save"), this);
    save_->setAccessibleName(save_->text());
    save_->setDefault(true);
    buttons->addWidget(cancel_);
    buttons->addWidget(save_);
    column->addLayout(buttons);

    connect(field_, &QLineEdit::textEdited, this, [this] {
        saveError_.reset();
        refresh();
    });
    connect(field_, &QLineEdit::returnPressed, this, [this] { save(); });
    connect(save_, &QPushButton::clicked, this, [this] { save(); });
    connect(cancel_, &QPushButton::clicked, this, [this] {
        if (onCancel_) {
            onCancel_();
        }
    });
    refresh();
}

void DictionaryTermSheet::setExistingTerms(std::vector<DictionaryTerm> terms) {
    existingTerms_ = std::move(terms);
    refresh();
}

void DictionaryTermSheet::setSaving(bool saving) {
    saving_ = saving;
    refresh();
}

void DictionaryTermSheet::setSaveError(std::optional<std::string> error) {
    saveError_ = std::move(error);
    refresh();
}

QString DictionaryTermSheet::noticeText() const {
    return noticeIsVisible() ? notice_->label()->text() : QString();
}

bool DictionaryTermSheet::noticeIsVisible() const {
    return static_cast<QGraphicsOpacityEffect*>(notice_->graphicsEffect())->opacity() > 0;
}

void DictionaryTermSheet::refresh() {
    const auto validation = validateTerm(mode_, existingTerms_, field_->text().toStdString());
    save_->setEnabled(validation.canSave && !saving_);
    QString text;
    if (validation.duplicate) {
        text = qs(validation.notice);
    } else if (saveError_) {
        text = qs(*saveError_);
    }
    notice_->setText(text.isEmpty() ? QStringLiteral(" ")
                                    : elidedMiddle(notice_->label(), text, 320 - 20));
    setNoticeShown(notice_, !text.isEmpty());
}

void DictionaryTermSheet::save() {
    const auto validation = validateTerm(mode_, existingTerms_, field_->text().toStdString());
    if (!validation.canSave || saving_) {
        return;
    }
    if (onSave_) {
        onSave_(validation.trimmed);
    }
}

void DictionaryTermSheet::reject() {
    // Escape is the Cancel button's shortcut: the presenter decides.
    if (onCancel_) {
        onCancel_();
    }
}

void DictionaryTermSheet::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    field_->setFocus(Qt::OtherFocusReason);
}

DictionaryPage::DictionaryPage(DictationScreensModel& model,
                               const design::DesignEnvironment& environment, QWidget* parent)
    : PageFrame(QStringLiteral("Dictionary"), environment, parent), model_(model) {
    search_ = new design::CollapsibleSearchField(
        QStringLiteral("Search terms"), [](bool) {}, this);
    search_->setAccessibleName(QStringLiteral("Search terms"));
    connect(search_, &QLineEdit::textChanged, this, [this](const QString& text) {
        searchText_ = text.toStdString();
        rebuild();
    });
    toolbar()->addWidget(search_);
    add_ = new QPushButton(QStringLiteral("Add Term"), this);
    add_->setIcon(dictation_ui::symbolIcon(
        "plus", dictation_ui::roleColor(VellSurfaceRole::ink, environment_)));
    add_->setAccessibleName(QStringLiteral("Add Term"));
    const QKeySequence shortcut(Qt::CTRL | Qt::SHIFT | Qt::Key_N);
    add_->setToolTip(
        QStringLiteral("Add Term (%1)").arg(shortcut.toString(QKeySequence::NativeText)));
    toolbar()->addWidget(add_);
    connect(add_, &QPushButton::clicked, this,
            [this] { showSheet(DictionaryTermSheetMode::add()); });
    auto* addShortcut = new QShortcut(shortcut, this);
    addShortcut->setContext(Qt::WidgetWithChildrenShortcut);
    connect(addShortcut, &QShortcut::activated, this,
            [this] { showSheet(DictionaryTermSheetMode::add()); });

    dictation_ui::observeModel(model_, this, [this] {
        rebuild();
        if (sheet_) {
            sheet_->setExistingTerms(model_.dictionaryTerms());
        }
    });
    rebuild();
}

void DictionaryPage::rebuild() {
    clearContent();
    rows_.clear();
    const std::string message = model_.dictionaryMessage();
    if (!message.empty()) {
        content()->addWidget(dictation_ui::groupedCard(
            {dictation_ui::messageRow(qs(message), environment_)}, environment_));
    }
    const auto terms = filteredTerms(model_.dictionaryTermsForDisplay(), searchText_);
    const auto section = dictionaryListSection(!terms.empty(), searchText_);
    if (section.header) {
        content()->addWidget(dictation_ui::sectionHeader(qs(*section.header), environment_));
    }
    std::vector<QWidget*> rows;
    for (const DictionaryTerm& term : terms) {
        auto* row = new design::EditRemoveRowWidget(
            term, [this, term] { showSheet(DictionaryTermSheetMode::edit(term)); },
            [this, term] { requestRemoval(term); }, design::TextLocale::current(), environment_);
        row->setAccessibleName(qs(term.canonical));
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

void DictionaryPage::showSheet(DictionaryTermSheetMode mode) {
    if (sheet_ && sheet_->mode().id() == mode.id()) {
        return;
    }
    closeSheet();
    const std::string initial = mode.term ? mode.term->canonical : std::string();
    sheet_ = new DictionaryTermSheet(
        mode, model_.dictionaryTerms(), initial,
        [this](std::string spelling) { saveFromSheet(std::move(spelling)); },
        [this] { closeSheet(); }, environment_, this);
    sheet_->setWindowModality(Qt::WindowModal);
    sheet_->show();
}

void DictionaryPage::saveFromSheet(std::string spelling) {
    QPointer<DictionaryTermSheet> sheet = sheet_;
    QPointer<DictionaryPage> page = this;
    sheet->setSaving(true);
    // The sheet stays up until the store has answered: a failed write keeps what was typed.
    auto done = [page, sheet](const std::optional<std::string>& error) {
        if (!page || !sheet || page->sheet_ != sheet) {
            return;
        }
        if (error) {
            sheet->setSaving(false);
            sheet->setSaveError(*error);
        } else {
            page->closeSheet();
        }
    };
    const DictionaryTermSheetMode mode = sheet->mode();
    if (mode.term) {
        model_.updateDictionaryTerm(*mode.term, spelling, done);
    } else {
        model_.addDictionaryTerm(spelling, done);
    }
}

void DictionaryPage::closeSheet() {
    if (!sheet_) {
        return;
    }
    DictionaryTermSheet* sheet = std::exchange(sheet_, nullptr);
    sheet->hide();
    sheet->deleteLater();
}

void DictionaryPage::requestRemoval(const DictionaryTerm& term) {
    pendingDeletion_ = term;
    removal_ = dictation_ui::removalDialog(
        this, qs(termRemovalTitle(pendingDeletion_)),
        QStringLiteral("Vell One will stop preferring this spelling in new transcripts."),
        QStringLiteral("Remove Term"),
        [this] {
            if (pendingDeletion_) {
                model_.deleteDictionaryTerm(*pendingDeletion_);
            }
        },
        [this] {
            pendingDeletion_.reset();
            removal_ = nullptr;
        });
}

} // namespace vell
