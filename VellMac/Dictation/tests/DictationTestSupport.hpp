#pragma once

// What the dictation screens' widget tests share: the offscreen application (made before any
// test of the executable runs, so every test finds a widget application), settings over an
// in-memory store, the fake model, and screenshots saved under the build folder.

#include "VellDesign/Theme/Theme.hpp"
#include "VellMac/Dictation/tests/FakeDictationScreensModel.hpp"
#include "VellMac/Settings/AppSettings.hpp"
#include "VellMac/Settings/InMemorySettingsStore.hpp"
#include "VellMac/UI/tests/WidgetTestApplication.hpp"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QWidget>

#include <string>
#include <typeinfo>
#include <vector>

#include <gtest/gtest.h>

namespace vell::testing {

// Made before the first test, so a test elsewhere in the executable that wants a plain core
// application finds this widget application instead.
class WidgetApplicationEnvironment final : public ::testing::Environment {
public:
    void SetUp() override { widgetApplication(); }
};

// Lets queued rebuilds run and the widgets they add be shown.
inline void settle() {
    for (int i = 0; i < 3; ++i) {
        QApplication::processEvents();
    }
}

// The push button inside `widget` whose accessible name is `name`; null when none.
inline QAbstractButton* buttonNamed(QWidget* widget, const QString& name) {
    for (auto* button : widget->findChildren<QAbstractButton*>()) {
        if (button->accessibleName() == name) {
            return button;
        }
    }
    return nullptr;
}

// Whether a visible widget inside `widget` has the accessible name `name`.
inline bool showsAccessibleName(QWidget* widget, const QString& name) {
    for (auto* child : widget->findChildren<QWidget*>()) {
        if (child->isVisible() && child->accessibleName() == name) {
            return true;
        }
    }
    return false;
}

struct DictationScreensFixture : ::testing::Test {
    DictationScreensFixture() { widgetApplication(); }
    InMemorySettingsStore store;
    AppSettings settings{store};
    FakeDictationScreensModel model{settings};
};

inline design::DesignEnvironment environmentFor(design::ColorScheme scheme) {
    design::DesignEnvironment environment;
    environment.scheme = scheme;
    return environment;
}

// The controls inside `widget` that accessibility could not name.
inline std::vector<std::string> unnamedControls(QWidget* widget) {
    std::vector<std::string> unnamed;
    for (auto* control : widget->findChildren<QWidget*>()) {
        if (!control->isVisibleTo(widget) || control->focusPolicy() == Qt::NoFocus) {
            continue;
        }
        QString name = control->accessibleName();
        if (auto* button = qobject_cast<QAbstractButton*>(control); button && name.isEmpty()) {
            name = button->text();
        }
        if (name.isEmpty()) {
            unnamed.push_back(typeid(*control).name());
        }
    }
    return unnamed;
}

// Lays the widget out at `size` and saves it as <name>.png for looking at.
inline void saveScreenshot(QWidget& widget, const QString& name, QSize size = {640, 560}) {
    widget.resize(size);
    widget.show();
    QApplication::processEvents();
    QApplication::processEvents();
    const QString folder = QStringLiteral(VELL_DICTATION_SCREENSHOTS);
    QDir().mkpath(folder);
    EXPECT_TRUE(widget.grab().save(folder + "/" + name + ".png"));
    EXPECT_EQ(unnamedControls(&widget), std::vector<std::string>{}) << name.toStdString();
}

} // namespace vell::testing
