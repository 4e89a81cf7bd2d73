#pragma once

// The two notifications through which the menus and the application reach the main window:
// "VellSelectSection" (its object a section's title) and "VellFocusSearch" (no object). Posted
// and delivered on the main thread; a receiver hears them while its context object lives.

#include "VellCore/Concurrency/Published.hpp"

#include <QObject>

#include <functional>
#include <optional>
#include <string>

namespace vell {

inline constexpr std::string_view vellSelectSection = "VellSelectSection";
inline constexpr std::string_view vellFocusSearch = "VellFocusSearch";

class AppNotifications {
public:
    static AppNotifications& defaultCenter();

    // `object`: the section's title; none stands for a notification without a text object.
    void postSelectSection(std::optional<std::string> object) {
        selectSection_.set(std::move(object));
    }
    void postFocusSearch() { focusSearch_.set(focusSearch_.value() + 1); }

    void observeSelectSection(QObject* context,
                              std::function<void(const std::optional<std::string>&)> handler);
    void observeFocusSearch(QObject* context, std::function<void()> handler);

private:
    Published<std::optional<std::string>> selectSection_;
    Published<std::uint64_t> focusSearch_{0};
};

} // namespace vell
