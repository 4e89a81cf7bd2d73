#pragma once

// The shortcut recorder as a modal sheet. While it is shown it takes every key press and
// release of the application, before any other widget, turns them into recorder events and
// shows the candidate as keycaps, the message line and the current binding. Desktops do not
// pass the Fn/Globe key to applications; whoever reads it (the global key listener) forwards
// its changes through `handle`. Main thread.

#include "VellDesign/Theme/Theme.hpp"
#include "VellMac/SettingsPanes/ShortcutRecorder.hpp"

#include <QDialog>

#include <optional>

class QKeyEvent;
class QLabel;
class QPushButton;

namespace vell {

// The recorder event of a Qt key event; none for a key the bindings cannot hold.
std::optional<RecorderKeyEvent> recorderKeyEvent(const QKeyEvent& event);

class ShortcutCaptureSheet final : public QDialog {
public:
    ShortcutCaptureSheet(ShortcutEditorTarget target, DictationShortcutBinding currentShortcut,
                         std::vector<ShortcutConflict> conflicts,
                         ShortcutCaptureState::Callbacks callbacks,
                         const design::DesignEnvironment& environment, QWidget* parent = nullptr);
    ~ShortcutCaptureSheet() override;

    void handle(const RecorderKeyEvent& event);
    const ShortcutCaptureState& state() const { return state_; }
    QPushButton* clearButton() const { return clear_; }
    QPushButton* cancelButton() const { return cancel_; }
    QPushButton* saveButton() const { return save_; }
    QWidget* candidateBox() const { return box_; }
    const std::vector<std::string>& announcements() const { return announcements_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void reject() override;

private:
    void refresh();
    void startCapturing();
    void stopCapturing();

    design::DesignEnvironment environment_;
    std::vector<std::string> announcements_;
    ShortcutCaptureState state_;
    QWidget* box_ = nullptr;
    QLabel* message_ = nullptr;
    QPushButton* clear_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QPushButton* save_ = nullptr;
    bool capturing_ = false;
};

} // namespace vell
