#include "VellMac/Dictation/StylePresentation.hpp"

#include "VellCore/Dictation/DictationStyleRules.hpp"
#include "VellCore/Text/Collation.hpp"
#include "VellCore/Text/Locale.hpp"

#include <algorithm>
#include <cmath>

namespace vell {
namespace {

struct StyleText {
    DictationStyle style;
    std::string_view title;
    std::string_view description;
    std::string_view example;
};

constexpr StyleText styleTexts[] = {
    {DictationStyle::none, "None", "Keep your words as spoken",
     "so uh im gonna send the the report friday no wait make that thursday and i cant be late"},
    {DictationStyle::casual, "Casual", "Relaxed messages",
     "so im gonna send the report thursday and i cant be late"},
    {DictationStyle::semiCasual, "Semi-casual", "Polished everyday writing",
     "so I'm gonna send the report Thursday and I can't be late"},
    {DictationStyle::semiFormal, "Semi-formal", "Clear professional writing",
     "So I'm going to send the report Thursday and I can't be late."},
    {DictationStyle::formal, "Formal", "Formal, precise writing",
     "So I am going to send the report Thursday and I cannot be late."},
    {DictationStyle::lists, "Structured", "Clear sentences and readable lists",
     "Before launch, we need to finish three things:\n\n• Finalize the report\n• Update the "
     "budget\n• Confirm the launch date"},
    {DictationStyle::email, "Email", "Email with readable lists",
     "Hi Nadia,\n\nHere’s what we need:\n• Budget\n• Timeline\n• Launch notes\n\nThanks,\nTobias"},
};

const StyleText& textOf(DictationStyle style) {
    for (const StyleText& entry : styleTexts) {
        if (entry.style == style) {
            return entry;
        }
    }
    return styleTexts[0];
}

std::string_view trimmedSpacesAndTabs(std::string_view line) {
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) {
        line.remove_prefix(1);
    }
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) {
        line.remove_suffix(1);
    }
    return line;
}

constexpr std::string_view bulletPrefix = "• ";

} // namespace

std::string_view styleTitle(DictationStyle style) {
    return textOf(style).title;
}
std::string_view styleDescription(DictationStyle style) {
    return textOf(style).description;
}
std::string_view styleExample(DictationStyle style) {
    return textOf(style).example;
}

StyleExample StyleExample::of(std::string_view exampleText) {
    StyleExample example;
    std::vector<std::string_view> leadLines;
    std::size_t start = 0;
    while (start <= exampleText.size()) {
        std::size_t end = exampleText.find('\n', start);
        if (end == std::string_view::npos) {
            end = exampleText.size();
        }
        const std::string_view line = trimmedSpacesAndTabs(exampleText.substr(start, end - start));
        if (line.starts_with(bulletPrefix)) {
            example.bullets.emplace_back(line.substr(bulletPrefix.size()));
        } else if (!line.empty() && example.bullets.empty()) {
            leadLines.push_back(line);
        }
        start = end + 1;
    }
    for (std::size_t i = 0; i < leadLines.size(); ++i) {
        if (i > 0) {
            example.lead += ' ';
        }
        example.lead += leadLines[i];
    }
    return example;
}

namespace StyleCardGridRules {

int columnCount(double width) {
    return std::max(1, static_cast<int>(std::floor((width + 10) / 150)));
}

std::optional<DictationStyle> move(const std::vector<StyleOption>& options,
                                   DictationStyle selection, int offset) {
    auto current = std::find_if(options.begin(), options.end(),
                                [&](const StyleOption& o) { return o.id == selection; });
    if (current == options.end()) {
        return std::nullopt;
    }
    long target = long(current - options.begin()) + offset;
    const long step = offset >= 1 ? 1 : -1;
    while (target >= 0 && target < long(options.size())) {
        if (!options[std::size_t(target)].unavailableReason) {
            return options[std::size_t(target)].id;
        }
        target += step;
    }
    return std::nullopt;
}

std::string helpText(const StyleOption& option) {
    std::string text(styleExample(option.id));
    if (option.id != DictationStyle::none) {
        text += "\n\nAdds processing time.";
    }
    if (option.unavailableReason) {
        text += "\n\n" + *option.unavailableReason;
    }
    return text;
}

std::string accessibilityValue(const StyleOption& option) {
    return option.unavailableReason ? *option.unavailableReason : option.subtitle.value_or("");
}

std::string accessibilityHint(const StyleOption& option) {
    return "Example: " + std::string(styleExample(option.id));
}

} // namespace StyleCardGridRules

StylePageState stylePageState(const std::string& transcriptionLanguage,
                              const ModelAssetState& writingModel) {
    StylePageState state;
    state.englishTranscription =
        isAvailable(DictationStyle::casual, std::optional<std::string_view>(transcriptionLanguage));
    state.writingModelReady = writingModel.isInstalled();
    state.showsModelStatus = state.englishTranscription && !state.writingModelReady;
    state.showsAvailabilitySection = !state.englishTranscription || state.showsModelStatus;
    for (DictationStyle style : allDictationStyles) {
        StyleOption option{style,
                           std::string(styleTitle(style)),
                           std::string(styleDescription(style)),
                           std::nullopt,
                           std::nullopt,
                           std::nullopt};
        if (style != DictationStyle::none) {
            if (!state.englishTranscription) {
                option.unavailableReason = "Available only in English";
            } else if (!state.writingModelReady) {
                option.unavailableReason = "Writing style model isn’t ready";
            }
        }
        state.options.push_back(std::move(option));
    }
    state.availabilityFooter = state.englishTranscription
                                   ? "Writing styles require their local model."
                                   : "Available for English dictation.";
    return state;
}

WritingModelStatus writingModelStatus(bool englishTranscription,
                                      const ModelAssetState& writingModel) {
    using Kind = WritingModelStatus::Kind;
    using Tone = design::BadgeTone;
    if (!englishTranscription) {
        return {Kind::statusLine, "Unavailable", "globe", Tone::neutral, std::nullopt, 0};
    }
    switch (writingModel.kind()) {
    case ModelAssetState::Case::downloading: {
        const DownloadProgress progress = writingModel.progress().value_or(DownloadProgress{});
        if (progress.totalBytes < 1) {
            return {Kind::spinner, {}, {}, Tone::neutral, std::nullopt, 0};
        }
        const double fraction =
            std::clamp(double(progress.completedBytes) / double(progress.totalBytes), 0.0, 1.0);
        return {Kind::progressBar, {}, {}, Tone::neutral, std::nullopt, fraction};
    }
    case ModelAssetState::Case::staged:
        return {Kind::spinner, {}, {}, Tone::neutral, std::nullopt, 0};
    case ModelAssetState::Case::failed: {
        std::optional<std::string> tooltip;
        if (auto error = writingModel.error()) {
            tooltip = error->what();
        }
        return {Kind::statusLine, "Download failed", "exclamationmark.triangle.fill",
                Tone::danger,     tooltip,           0};
    }
    case ModelAssetState::Case::absent:
        return {Kind::statusLine, "Not downloaded", "arrow.down.circle",
                Tone::neutral,    std::nullopt,     0};
    case ModelAssetState::Case::cold:
    case ModelAssetState::Case::warming:
    case ModelAssetState::Case::warm:
        break;
    }
    return {Kind::statusLine, "Ready", "checkmark.circle.fill", Tone::success, std::nullopt, 0};
}

namespace {

std::string lowercasedASCII(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) {
        return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : char(c);
    });
    return text;
}

bool hasRule(const std::vector<AppDictationStyleOverride>& rules, const std::string& identifier) {
    return std::any_of(rules.begin(), rules.end(), [&](const AppDictationStyleOverride& rule) {
        return lowercasedASCII(rule.bundleIdentifier) == identifier;
    });
}

} // namespace

void AppStylesState::refresh(const std::vector<AppDictationStyleOverride>& rules,
                             const design::ApplicationCatalog& catalog) {
    std::map<std::string, design::ApplicationPresentation> map;
    for (const AppDictationStyleOverride& rule : rules) {
        design::ApplicationPresentation presentation =
            catalog.presentation(rule.bundleIdentifier, rule.fallbackDisplayName);
        map[lowercasedASCII(rule.bundleIdentifier)] = std::move(presentation);
    }
    if (pendingApplication) {
        map[pendingApplication->bundleIdentifier] = *pendingApplication;
    }
    applicationPresentations = std::move(map);
    runningApplications = catalog.applications();
}

std::vector<StyleApplicationRow>
AppStylesState::rows(const std::vector<AppDictationStyleOverride>& rules,
                     DictationStyle defaultStyle) const {
    std::vector<StyleApplicationRow> result;
    for (const AppDictationStyleOverride& rule : rules) {
        StyleApplicationRow row;
        row.bundleIdentifier = lowercasedASCII(rule.bundleIdentifier);
        auto found = applicationPresentations.find(row.bundleIdentifier);
        row.displayName = found != applicationPresentations.end() ? found->second.displayName
                                                                  : rule.fallbackDisplayName;
        row.icon = found != applicationPresentations.end() ? found->second.icon : std::string();
        row.style = rule.style;
        result.push_back(std::move(row));
    }
    if (pendingApplication &&
        std::none_of(result.begin(), result.end(), [&](const StyleApplicationRow& row) {
            return row.bundleIdentifier == pendingApplication->bundleIdentifier;
        })) {
        result.push_back({pendingApplication->bundleIdentifier, pendingApplication->displayName,
                          pendingApplication->icon, defaultStyle, true});
    }
    const text::Locale& locale = text::Locale::current();
    std::stable_sort(result.begin(), result.end(), [&](const auto& a, const auto& b) {
        const auto byName =
            text::localizedCaseInsensitiveCompare(a.displayName, b.displayName, locale);
        if (byName != 0) {
            return byName < 0;
        }
        return text::localizedStandardCompare(a.bundleIdentifier, b.bundleIdentifier, locale) < 0;
    });
    return result;
}

std::vector<design::ApplicationPresentation> AppStylesState::availableRunningApplications(
    const std::vector<AppDictationStyleOverride>& rules) const {
    std::vector<design::ApplicationPresentation> result;
    for (const design::ApplicationPresentation& application : runningApplications) {
        const bool taken = hasRule(rules, application.bundleIdentifier) ||
                           (pendingApplication &&
                            pendingApplication->bundleIdentifier == application.bundleIdentifier);
        if (!taken) {
            result.push_back(application);
        }
    }
    return result;
}

void AppStylesState::add(const design::ApplicationPresentation& application,
                         const std::vector<AppDictationStyleOverride>& rules) {
    applicationPresentations[application.bundleIdentifier] = application;
    if (hasRule(rules, application.bundleIdentifier)) {
        pendingApplication.reset();
    } else {
        pendingApplication = application;
    }
}

} // namespace vell
