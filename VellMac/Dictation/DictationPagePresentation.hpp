#pragma once

// The rules of the Dictation page: which history rows offer expansion, the history section's
// texts, the shortcut notice, the keycap legends of the page title and how model preparation
// feeds the page's two presence holders. Pure; main thread.

#include "VellCore/Dictation/DictationShortcutBinding.hpp"
#include "VellDesign/GroupedCard/GroupedCard.hpp"
#include "VellDesign/Keycaps/KeycapLegend.hpp"
#include "VellMac/AppModel/AppModelRecords.hpp"
#include "VellModelStore/Summary/PreparationSummary.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vell {

namespace TranscriptDisclosurePolicy {
// 43 words or more, more than 80 characters, or three line breaks or more.
bool shouldOfferExpansion(std::string_view text, std::int64_t wordCount);
} // namespace TranscriptDisclosurePolicy

design::PaginatedCardCopy transcriptCopy(const std::string& searchText);

// The shortcut notice's status line for a listener status.
std::string shortcutStatusText(const HotkeyListenerStatus& status);
// Whether the shortcut notice is wanted (before settling).
bool shortcutNeedsSetup(const HotkeyListenerStatus& status);

// The page title's keycaps: push-to-talk held, then the recording shortcut pressed (a key
// combination) or double-tapped (Fn alone); disabled bindings left out.
std::vector<design::KeycapLegend> dictationLegends(const DictationShortcutBinding& pushToTalk,
                                                   const DictationShortcutBinding& recording);

// What the preparation holders are fed: downloads, checks and failures settle normally; a
// warm-up shows only when it blocks dictation and lasts.
std::optional<PreparationSummary> preparationFeed(const std::optional<PreparationSummary>& ambient);
std::optional<PreparationSummary> slowWarmUpFeed(const std::optional<PreparationSummary>& ambient);

namespace DictationPageText {
inline constexpr std::string_view deletionTitle = "Delete this dictation?";
inline constexpr std::string_view deletionMessage =
    "The transcript and its saved audio are removed from this Mac.";
inline constexpr std::string_view microphoneHelp =
    "Choose the microphone Vell One uses for dictation";
} // namespace DictationPageText

} // namespace vell
