#include "VellMac/SettingsPanes/ShortcutCaptureSheet.hpp"

#include "VellDesign/Assets/Symbols.hpp"
#include "VellDesign/Widgets/DesignWidgets.hpp"
#include "VellMac/SettingsPanes/SettingsForm.hpp"

#include <QAccessible>
#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace vell {

using namespace settingsui;

namespace {

struct KeyEntry {
    int qtKey;
    std::uint32_t code;
    const char* characters;
};

// Qt's keys and the virtual key codes of the stored bindings (the ANSI layout's positions).
constexpr KeyEntry keyTable[] = {
    {Qt::Key_A, 0, "a"},
    {Qt::Key_S, 1, "s"},
    {Qt::Key_D, 2, "d"},
    {Qt::Key_F, 3, "f"},
    {Qt::Key_H, 4, "h"},
    {Qt::Key_G, 5, "g"},
    {Qt::Key_Z, 6, "z"},
    {Qt::Key_X, 7, "x"},
    {Qt::Key_C, 8, "c"},
    {Qt::Key_V, 9, "v"},
    {Qt::Key_B, 11, "b"},
    {Qt::Key_Q, 12, "q"},
    {Qt::Key_W, 13, "w"},
    {Qt::Key_E, 14, "e"},
    {Qt::Key_R, 15, "r"},
    {Qt::Key_Y, 16, "y"},
    {Qt::Key_T, 17, "t"},
    {Qt::Key_1, 18, "1"},
    {Qt::Key_2, 19, "2"},
    {Qt::Key_3, 20, "3"},
    {Qt::Key_4, 21, "4"},
    {Qt::Key_6, 22, "6"},
    {Qt::Key_5, 23, "5"},
    {Qt::Key_Equal, 24, "="},
    {Qt::Key_9, 25, "9"},
    {Qt::Key_7, 26, "7"},
    {Qt::Key_Minus, 27, "-"},
    {Qt::Key_8, 28, "8"},
    {Qt::Key_0, 29, "0"},
    {Qt::Key_BracketRight, 30, "]"},
    {Qt::Key_O, 31, "o"},
    {Qt::Key_U, 32, "u"},
    {Qt::Key_BracketLeft, 33, "["},
    {Qt::Key_I, 34, "i"},
    {Qt::Key_P, 35, "p"},
    {Qt::Key_Return, 36, "\r"},
    {Qt::Key_L, 37, "l"},
    {Qt::Key_J, 38, "j"},
    {Qt::Key_Apostrophe, 39, "'"},
    {Qt::Key_K, 40, "k"},
    {Qt::Key_Semicolon, 41, ";"},
    {Qt::Key_Backslash, 42, "\\"},
    {Qt::Key_Comma, 43, ","},
    {Qt::Key_Slash, 44, "/"},
    {Qt::Key_N, 45, "n"},
    {Qt::Key_M, 46, "m"},
    {Qt::Key_Period, 47, "."},
    {Qt::Key_Tab, 48, "\t"},
    {Qt::Key_Space, 49, " "},
    {Qt::Key_QuoteLeft, 50, "`"},
    {Qt::Key_Backspace, 51, ""},
    {Qt::Key_Escape, 53, ""},
    {Qt::Key_Enter, 76, "\r"},
    {Qt::Key_F5, 96, ""},
    {Qt::Key_F6, 97, ""},
    {Qt::Key_F7, 98, ""},
    {Qt::Key_F3, 99, ""},
    {Qt::Key_F8, 100, ""},
    {Qt::Key_F9, 101, ""},
    {Qt::Key_F11, 103, ""},
    {Qt::Key_F10, 109, ""},
    {Qt::Key_F12, 111, ""},
    {Qt::Key_Home, 115, ""},
    {Qt::Key_PageUp, 116, ""},
    {Qt::Key_Delete, 117, ""},
    {Qt::Key_F4, 118, ""},
    {Qt::Key_End, 119, ""},
    {Qt::Key_F2, 120, ""},
    {Qt::Key_PageDown, 121, ""},
    {Qt::Key_F1, 122, ""},
    {Qt::Key_Left, 123, ""},
    {Qt::Key_Right, 124, ""},
    {Qt::Key_Down, 125, ""},
    {Qt::Key_Up, 126, ""},
    // The modifiers themselves, as modifier changes.
    {Qt::Key_Meta, 55, ""},
    {Qt::Key_Shift, 56, ""},
    {Qt::Key_Alt, 58, ""},
    {Qt::Key_Control, 59, ""},
};

} // namespace

std::optional<RecorderKeyEvent> recorderKeyEvent(const QKeyEvent& event) {
    const KeyEntry* entry = nullptr;
    for (const KeyEntry& candidate : keyTable) {
        if (candidate.qtKey == event.key()) {
            entry = &candidate;
            break;
        }
    }
    if (!entry) {
        return std::nullopt;
    }
    RecorderKeyEvent result;
    const Qt::KeyboardModifiers modifiers = event.modifiers();
    result.flags.command = modifiers.testFlag(Qt::MetaModifier);
    result.flags.shift = modifiers.testFlag(Qt::ShiftModifier);
    result.flags.option = modifiers.testFlag(Qt::AltModifier);
    result.flags.control = modifiers.testFlag(Qt::ControlModifier);
    result.keyCode = entry->code;
    const bool isModifier =
        entry->code == 55 || entry->code == 56 || entry->code == 58 || entry->code == 59;
    result.type =
        isModifier ? RecorderKeyEvent::Type::flagsChanged : RecorderKeyEvent::Type::keyDown;
    result.isRepeat = event.isAutoRepeat();
    result.charactersIgnoringModifiers = entry->characters;
    return result;
}

ShortcutCaptureSheet::ShortcutCaptureSheet(ShortcutEditorTarget target,
                                           DictationShortcutBinding currentShortcut,
                                           std::vector<ShortcutConflict> conflicts,
                                           ShortcutCaptureState::Callbacks callbacks,
                                           const design::DesignEnvironment& environment,
                                           QWidget* parent)
    : QDialog(parent), environment_(environment),
      state_(target, std::move(currentShortcut), std::move(conflicts), [this, callbacks]() mutable {
          auto announce = std::move(callbacks.announce);
          callbacks.announce = [this, announce](const std::string& text) {
              announcements_.push_back(text);
              if (announce) {
                  announce(text);
              }
              QAccessibleEvent alert(this, QAccessible::Alert);
              QAccessible::updateAccessibility(&alert);
          };
          return callbacks;
      }()) {
    setModal(true);
    setWindowTitle(q(sheetTitle(target)));
    setFixedWidth(440);
    applyWindowColors(this, environment_);
    refresh();
}

ShortcutCaptureSheet::~ShortcutCaptureSheet() {
    stopCapturing();
}

void ShortcutCaptureSheet::startCapturing() {
    stopCapturing();
    qApp->installEventFilter(this);
    capturing_ = true;
}

void ShortcutCaptureSheet::stopCapturing() {
    if (capturing_) {
        qApp->removeEventFilter(this);
        capturing_ = false;
    }
    state_.stopCapturing();
}

void ShortcutCaptureSheet::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    startCapturing();
}

void ShortcutCaptureSheet::hideEvent(QHideEvent* event) {
    stopCapturing();
    QDialog::hideEvent(event);
}

// The sheet is closed only by its caller (through Save or Cancel).
void ShortcutCaptureSheet::reject() {
    state_.cancel();
}

bool ShortcutCaptureSheet::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride) {
        if (event->type() == QEvent::KeyPress) {
            if (auto recorded = recorderKeyEvent(*static_cast<QKeyEvent*>(event))) {
                handle(*recorded);
            }
        }
        return true;
    }
    if (event->type() == QEvent::KeyRelease) {
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void ShortcutCaptureSheet::handle(const RecorderKeyEvent& event) {
    // Any answer may close the sheet (and destroy it); refresh only if it is still ours.
    QPointer<ShortcutCaptureSheet> self(this);
    state_.handle(event);
    if (self) {
        refresh();
    }
}

void ShortcutCaptureSheet::refresh() {
    delete layout();
    for (QObject* child : children()) {
        if (auto* widget = qobject_cast<QWidget*>(child)) {
            // A button of the old face may be running its click handler right now.
            widget->hide();
            widget->deleteLater();
        }
    }
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* top = new QWidget(this);
    auto* topLayout = new QVBoxLayout(top);
    topLayout->setContentsMargins(20, 20, 20, 20);
    topLayout->setSpacing(16);
    auto* heading = new QVBoxLayout;
    heading->setSpacing(4);
    auto* title =
        textLabel(q(sheetTitle(state_.target())), environment_, TextRole::primary, 14, top);
    title->setFont(design::designFont(14, QFont::DemiBold));
    heading->addWidget(title);
    heading->addWidget(
        textLabel(q(ShortcutCaptureState::prompt), environment_, TextRole::secondary, 13, top));
    topLayout->addLayout(heading);

    box_ = new QFrame(top);
    box_->setMinimumHeight(64);
    box_->setAutoFillBackground(true);
    QPalette boxPalette = box_->palette();
    boxPalette.setColor(QPalette::Window,
                        design::toQColor(design::systemColor(design::SystemColor::controlBackground,
                                                             environment_.scheme)));
    box_->setPalette(boxPalette);
    auto* boxLayout = new QHBoxLayout(box_);
    if (auto legend = state_.candidateLegend()) {
        auto* caps =
            new design::ShortcutKeycapsWidget(*legend, true, false, false, environment_, box_);
        boxLayout->addWidget(caps, 0, Qt::AlignCenter);
    } else {
        auto* display =
            textLabel(q(state_.candidateDisplayText()), environment_,
                      state_.candidate() ? TextRole::primary : TextRole::tertiary, 22, box_);
        display->setFont(design::designFont(22, QFont::DemiBold));
        display->setAlignment(Qt::AlignCenter);
        boxLayout->addWidget(display);
    }
    box_->setAccessibleName("New shortcut");
    box_->setAccessibleDescription(q(state_.candidateAccessibilityValue()));
    auto* candidate = new QVBoxLayout;
    candidate->setSpacing(8);
    candidate->addWidget(box_);
    const auto line = state_.messageLine();
    message_ = textLabel(q(line.text), environment_,
                         line.kind == ShortcutCaptureState::MessageKind::hint ? TextRole::secondary
                                                                              : TextRole::primary,
                         11, top);
    if (line.kind != ShortcutCaptureState::MessageKind::hint) {
        QPalette palette = message_->palette();
        palette.setColor(
            QPalette::WindowText,
            design::toQColor(design::systemColor(
                line.kind == ShortcutCaptureState::MessageKind::error ? design::SystemColor::red
                                                                      : design::SystemColor::orange,
                environment_.scheme)));
        message_->setPalette(palette);
    }
    candidate->addWidget(message_);
    topLayout->addLayout(candidate);
    auto* current = new QHBoxLayout;
    current->setSpacing(5);
    current->addWidget(textLabel("Current:", environment_, TextRole::secondary, 11, top));
    current->addWidget(
        textLabel(q(state_.currentText()), environment_, TextRole::primary, 11, top));
    current->addStretch(1);
    topLayout->addLayout(current);
    column->addWidget(top);

    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    column->addWidget(divider);

    auto* buttons = new QWidget(this);
    auto* buttonLayout = new QHBoxLayout(buttons);
    buttonLayout->setContentsMargins(16, 16, 16, 16);
    buttonLayout->setSpacing(8);
    clear_ = borderedButton("Clear", false, environment_, [this] {
        state_.clear();
        refresh();
    });
    clear_->setEnabled(state_.clearEnabled());
    cancel_ = borderedButton("Cancel", false, environment_, [this] { state_.cancel(); });
    save_ = borderedButton("Save", false, environment_, [this] {
        QPointer<ShortcutCaptureSheet> self(this);
        state_.save();
        if (self) {
            refresh();
        }
    });
    save_->setEnabled(state_.saveEnabled());
    save_->setDefault(true);
    for (QPushButton* button : {clear_, cancel_, save_}) {
        button->setFocusPolicy(Qt::NoFocus);
    }
    buttonLayout->addWidget(clear_);
    buttonLayout->addStretch(1);
    buttonLayout->addWidget(cancel_);
    buttonLayout->addWidget(save_);
    column->addWidget(buttons);
}

} // namespace vell
