#include "VellMac/Shell/Sections.hpp"

#include <utility>

namespace vell {

namespace {

struct AppSectionRow {
    AppSection section;
    std::string_view title;
    std::string_view symbol;
};
constexpr AppSectionRow appSectionRows[] = {
    {AppSection::dictation, "Dictation", "mic"},
    {AppSection::notetaker, "Notetaker", "smallcircle.fill.circle"},
    {AppSection::commands, "Launcher", "arrow.up.forward.app"},
    {AppSection::style, "Style", "textformat"},
    {AppSection::dictionary, "Dictionary", "character.book.closed"},
    {AppSection::snippets, "Snippets", "scissors"},
};

struct SettingsSectionRow {
    SettingsSection section;
    std::string_view title;
    std::string_view symbol;
};
constexpr SettingsSectionRow settingsSectionRows[] = {
    {SettingsSection::general, "General", "gearshape"},
    {SettingsSection::shortcuts, "Shortcuts", "command"},
    {SettingsSection::dictation, "Dictation", "mic"},
    {SettingsSection::notetaker, "Notetaker", "smallcircle.fill.circle"},
    {SettingsSection::launcher, "Launcher", "arrow.up.forward.app"},
    {SettingsSection::models, "Models", "cpu"},
    {SettingsSection::storage, "Storage", "internaldrive"},
    {SettingsSection::connections, "Connections", "link"},
    {SettingsSection::permissions, "Permissions", "hand.raised"},
};

// Names earlier releases stored for panes that were merged or renamed; tested before the titles.
constexpr std::pair<std::string_view, SettingsSection> legacyPaneNames[] = {
    {"Calendar", SettingsSection::connections},
    {"Agent Access", SettingsSection::connections},
    {"Privacy", SettingsSection::permissions},
    {"Updates", SettingsSection::general},
};

template <class Rows, class Key> const auto& rowOf(const Rows& rows, Key key) {
    for (const auto& row : rows) {
        if (row.section == key) {
            return row;
        }
    }
    return rows[0];
}

} // namespace

std::string_view rawValue(AppSection section) {
    return rowOf(appSectionRows, section).title;
}

std::string_view symbol(AppSection section) {
    return rowOf(appSectionRows, section).symbol;
}

std::optional<AppSection> appSectionFromRawValue(std::string_view raw) {
    for (const auto& row : appSectionRows) {
        if (row.title == raw) {
            return row.section;
        }
    }
    return std::nullopt;
}

std::optional<design::VellProduct> orbProduct(AppSection section) {
    switch (section) {
    case AppSection::dictation:
        return design::VellProduct::dictation;
    case AppSection::notetaker:
        return design::VellProduct::notetaker;
    case AppSection::commands:
        return design::VellProduct::launcher;
    default:
        return std::nullopt;
    }
}

std::string_view rawValue(SettingsSection section) {
    return rowOf(settingsSectionRows, section).title;
}

std::string_view symbol(SettingsSection section) {
    return rowOf(settingsSectionRows, section).symbol;
}

std::optional<SettingsSection> settingsSectionFromRawValue(std::string_view raw) {
    for (const auto& row : settingsSectionRows) {
        if (row.title == raw) {
            return row.section;
        }
    }
    return std::nullopt;
}

std::optional<SettingsSection>
settingsSectionFromStoredValue(std::optional<std::string_view> stored) {
    if (!stored) {
        return std::nullopt;
    }
    for (const auto& [name, section] : legacyPaneNames) {
        if (name == *stored) {
            return section;
        }
    }
    return settingsSectionFromRawValue(*stored);
}

SettingsSection paneFor(SettingsDestination destination, SettingsSection selected) {
    switch (destination) {
    case SettingsDestination::permissions:
        return SettingsSection::permissions;
    case SettingsDestination::writingModels:
        return SettingsSection::models;
    case SettingsDestination::updates:
        return SettingsSection::general;
    case SettingsDestination::current:
        break;
    }
    return selected;
}

} // namespace vell
