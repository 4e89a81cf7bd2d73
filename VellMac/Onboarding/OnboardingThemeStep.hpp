#pragma once

// The theme step: two cards, each a still miniature of the main window in its own theme above
// the theme's name and a line about it. Choosing a card writes the theme setting at once; the
// arrow keys move the choice while the row has focus. Also the frozen recording capsule the
// miniature and the download strip show. Main thread.

#include "VellCore/Records/AudioMeterState.hpp"
#include "VellDesign/Theme/Theme.hpp"
#include "VellMac/Settings/SettingsChoices.hpp"

#include <QAbstractButton>
#include <QWidget>

#include <array>

namespace vell {

class AppSettings;

// The recording capsule frozen at level 0.55; a picture only.
class OnboardingPillPicture final : public QWidget {
public:
    explicit OnboardingPillPicture(const design::DesignEnvironment& environment,
                                   QWidget* parent = nullptr);
    QSize sizeHint() const override;
    const AudioMeterState& meter() const { return meter_; }

private:
    AudioMeterState meter_{0.55f};
    QWidget* capsule_;
};

// The main window in miniature, drawn in `theme` whatever the current setting: 212 points high.
class OnboardingThemePreview final : public QWidget {
public:
    OnboardingThemePreview(AppTheme theme, const design::DesignEnvironment& environment,
                           QWidget* parent = nullptr);
    QSize sizeHint() const override { return {300, 212}; }
    AppTheme theme() const { return theme_; }

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    AppTheme theme_;
    design::DesignEnvironment environment_;
    OnboardingPillPicture* pill_;
};

// One card: the preview, the title and the description; a button to accessibility.
class OnboardingThemeCard final : public QAbstractButton {
public:
    OnboardingThemeCard(AppTheme theme, const design::DesignEnvironment& environment,
                        QWidget* parent = nullptr);
    AppTheme theme() const { return theme_; }
    void setState(bool isSelected, bool showsFocus);
    bool isSelected() const { return isSelected_; }
    bool showsFocus() const { return showsFocus_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    AppTheme theme_;
    design::DesignEnvironment environment_;
    bool isSelected_ = false;
    bool showsFocus_ = false;
};

// The row of the two cards over the theme setting, labelled "Theme".
class OnboardingThemeChoice final : public QWidget {
    Q_OBJECT

public:
    OnboardingThemeChoice(AppSettings& settings, const design::DesignEnvironment& environment,
                          QWidget* parent = nullptr);
    // Moves the selection by `offset` places, clamped at both ends.
    void move(int offset);
    OnboardingThemeCard* card(std::size_t index) const { return cards_[index]; }
    bool isFocused() const { return isFocused_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void choose(AppTheme theme);
    void refresh();

    AppSettings& settings_;
    std::array<OnboardingThemeCard*, 2> cards_{};
    bool isFocused_ = false;
};

} // namespace vell
