#pragma once

// The main window's six sections and the settings window's nine panes: their titles (which are
// also their identifiers in notifications, menus and the stored last pane), groups and symbols.
// Pure; any thread.

#include "VellDesign/Theme/Theme.hpp"

#include <array>
#include <optional>
#include <string_view>

namespace vell {

enum class AppSection { dictation, notetaker, commands, style, dictionary, snippets };

namespace AppSections {
// The sidebar's two groups, in display order.
inline constexpr std::array<AppSection, 3> products{AppSection::dictation, AppSection::notetaker,
                                                    AppSection::commands};
inline constexpr std::array<AppSection, 3> shaping{AppSection::style, AppSection::dictionary,
                                                   AppSection::snippets};
// Declaration order: the order of the View menu's items (Ctrl+1 … Ctrl+6).
inline constexpr std::array<AppSection, 6> all{AppSection::dictation,  AppSection::notetaker,
                                               AppSection::commands,   AppSection::style,
                                               AppSection::dictionary, AppSection::snippets};
} // namespace AppSections

// The title the user sees and the identifier posted with "VellSelectSection" ("Launcher" for
// `commands`).
std::string_view rawValue(AppSection section);
// Exact, case-sensitive match of a whole title; anything else gives none.
std::optional<AppSection> appSectionFromRawValue(std::string_view raw);
// The symbol drawn when no orb stands for the section.
std::string_view symbol(AppSection section);
// The product whose orb stands for the section under the orb theme; none for the shaping group.
std::optional<design::VellProduct> orbProduct(AppSection section);

enum class SettingsSection {
    general,
    shortcuts,
    dictation,
    notetaker,
    launcher,
    models,
    storage,
    connections,
    permissions
};
// Declaration order: the order of the tabs.
inline constexpr std::array<SettingsSection, 9> allSettingsSections{
    SettingsSection::general,   SettingsSection::shortcuts,   SettingsSection::dictation,
    SettingsSection::notetaker, SettingsSection::launcher,    SettingsSection::models,
    SettingsSection::storage,   SettingsSection::connections, SettingsSection::permissions};

// The tab's title.
std::string_view rawValue(SettingsSection section);
std::string_view symbol(SettingsSection section);
std::optional<SettingsSection> settingsSectionFromRawValue(std::string_view raw);
// A stored pane: today's titles, and the names earlier releases stored ("Calendar" and
// "Agent Access" are Connections, "Privacy" is Permissions, "Updates" is General).
std::optional<SettingsSection>
settingsSectionFromStoredValue(std::optional<std::string_view> stored);

// The places other windows open the settings on.
enum class SettingsDestination { current, permissions, writingModels, updates };
// The pane a destination selects; `current` keeps `selected`.
SettingsSection paneFor(SettingsDestination destination, SettingsSection selected);

} // namespace vell
