#include "VellMac/Dictation/DictationPagePresentation.hpp"

#include "VellCore/Text/Graphemes.hpp"
#include "VellCore/Text/UTF8.hpp"
#include "VellDesign/Keycaps/KeycapLegend.hpp"

namespace vell {

namespace TranscriptDisclosurePolicy {

bool shouldOfferExpansion(std::string_view text, std::int64_t wordCount) {
    if (wordCount >= 43) {
        return true;
    }
    std::size_t characters = 0;
    bool longText = false;
    int lineBreaks = 0;
    text::forEachGrapheme(text, [&](std::string_view grapheme) {
        if (++characters > 80) {
            longText = true;
            return false;
        }
        const char32_t first = text::decodeScalar(grapheme, 0).scalar;
        if ((first >= 0x0A && first <= 0x0D) || first == 0x85 || first == 0x2028 ||
            first == 0x2029) {
            ++lineBreaks;
        }
        return true;
    });
    return longText || lineBreaks >= 3;
}

} // namespace TranscriptDisclosurePolicy

design::PaginatedCardCopy transcriptCopy(const std::string& searchText) {
    if (searchText.empty()) {
        return {"Recent",
                "Loading dictations…",
                "No dictations yet",
                "Hold " + design::functionKeyLabel().cap + " and talk.",
                "Loading more…",
                "Search to reach older dictations."};
    }
    return {"Search results",         "Searching…",
            "No matching dictations", "Try a different word or phrase.",
            "Loading more…",          "Search to reach older dictations."};
}

std::string shortcutStatusText(const HotkeyListenerStatus& status) {
    // The listener's own guidance is the notice's status line, a failure's message included.
    return status.guidance();
}

bool shortcutNeedsSetup(const HotkeyListenerStatus& status) {
    return status.statusCase() == HotkeyListenerStatus::Case::needsAccessibility ||
           status.statusCase() == HotkeyListenerStatus::Case::failed;
}

std::vector<design::KeycapLegend> dictationLegends(const DictationShortcutBinding& pushToTalk,
                                                   const DictationShortcutBinding& recording) {
    std::vector<design::KeycapLegend> legends;
    if (auto legend = design::KeycapLegend::resolve(pushToTalk, design::KeycapGesture::hold)) {
        legends.push_back(*legend);
    }
    const auto gesture = recording.bindingCase() == DictationShortcutBinding::Case::keyboard
                             ? design::KeycapGesture::press
                             : design::KeycapGesture::doubleTap;
    if (auto legend = design::KeycapLegend::resolve(recording, gesture)) {
        legends.push_back(*legend);
    }
    return legends;
}

std::optional<PreparationSummary>
preparationFeed(const std::optional<PreparationSummary>& ambient) {
    if (!ambient || ambient->kind == PreparationSummary::Kind::warming) {
        return std::nullopt;
    }
    return ambient;
}

std::optional<PreparationSummary> slowWarmUpFeed(const std::optional<PreparationSummary>& ambient) {
    if (ambient && ambient->kind == PreparationSummary::Kind::warming && ambient->blocksDictation) {
        return ambient;
    }
    return std::nullopt;
}

} // namespace vell
