#pragma once

// The one card layout of the floating panel: an icon, a title, a detail text, an optional
// action button and an optional dismiss button on a dark translucent rounded card 500 points
// wide. Used for dictation notices and failures; the meeting auto-stop notice is one with a
// countdown. Main thread.

#include "VellCore/Foundation/Date.hpp"
#include "VellMac/Panel/HUDViewRules.hpp"

#include <QColor>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>

class QLabel;
class QPushButton;
class QAbstractButton;
class QTimer;

namespace vell {

// sRGB 217, 168, 74: the accent of every error card of the panel.
QColor hudWarningColor();

class HUDNoticeCard final : public QWidget {
public:
    static constexpr const char* objectNameOfCards = "HUDNoticeCard";
    enum class Tone { error, status };
    struct Action {
        std::string title;
        std::function<void()> perform;
    };
    struct Content {
        std::string symbol;
        Tone tone = Tone::status;
        std::string title;
        std::string detail;
        std::optional<Action> action;
        // None: no close button.
        std::function<void()> dismiss;
        QColor warning = hudWarningColor();
    };

    explicit HUDNoticeCard(Content content, QWidget* parent = nullptr);
    // The detail changes in place (the countdown's timer).
    void setDetail(const std::string& detail);
    QAbstractButton* dismissButton() const { return dismissButton_; }
    QPushButton* actionButton() const { return actionButton_; }
    const Content& content() const { return content_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    Content content_;
    QLabel* detail_;
    QPushButton* actionButton_ = nullptr;
    QAbstractButton* dismissButton_ = nullptr;
};

// Shown above the meeting pill while a meeting is about to stop by itself: counts down to the
// stop, offers "Keep Recording", and announces itself once each time it appears.
class MeetingAutoStopNotice final : public QWidget {
public:
    MeetingAutoStopNotice(MeetingAutoStopCountdown countdown, std::function<void()> keepRecording,
                          std::function<Date()> now, QWidget* parent = nullptr);
    HUDNoticeCard* card() const { return card_; }
    // The text announced when it last appeared.
    const std::string& lastAnnouncement() const { return lastAnnouncement_; }
    QSize sizeHint() const override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void tick();
    MeetingAutoStopCountdown countdown_;
    std::function<Date()> now_;
    HUDNoticeCard* card_;
    QTimer* timer_;
    std::string lastAnnouncement_;
};

} // namespace vell
