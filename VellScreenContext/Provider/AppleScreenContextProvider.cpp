#include "VellScreenContext/Provider/AppleScreenContextProvider.hpp"

#include "VellCore/Concurrency/Cancellation.hpp"
#include "VellCore/Concurrency/TaskHandle.hpp"
#include "VellCore/Concurrency/ThreadPoolExecutor.hpp"
#include "VellScreenContext/Selector/ScreenVocabularySelector.hpp"
#include "VellScreenContext/Selector/WordCommonness.hpp"

#include <map>

namespace vell {

AppleScreenContextProvider::AppleScreenContextProvider(AccessibilityReadEnvironment environment)
    : environment_(environment), executor_(sharedThreadPool()) {
    // The word lists are read once per process; reading the default one now keeps that cost
    // out of the first dictation's selection.
    spawn(blockingWorkPool(), []() -> Task<void> {
        const WordCommonness english(std::string("en"));
        co_return;
    });
}

AccessibilityReadLimits AppleScreenContextProvider::limits() {
    AccessibilityReadLimits limits;
    limits.maximumElements = 3000;
    limits.maximumDepth = 48;
    limits.deadline = 0.35;
    limits.messagingTimeout = 0.15F;
    limits.checkpointInterval = 250;
    limits.maximumCharactersPerElement = 16000;
    return limits;
}

std::optional<std::string>
AppleScreenContextProvider::languageCode(const std::optional<std::string>& name) {
    static const std::map<std::string, std::string> codes = {
        {"Arabic", "ar"},     {"Bulgarian", "bg"},  {"Chinese", "zh-Hans"}, {"Croatian", "hr"},
        {"Czech", "cs"},      {"Danish", "da"},     {"Dutch", "nl"},        {"English", "en"},
        {"Korean", "ko"},     {"Swedish", "sv"},    {"Estonian", "et"},     {"Finnish", "fi"},
        {"French", "fr"},     {"German", "de"},     {"Greek", "el"},        {"Hungarian", "hu"},
        {"Italian", "it"},    {"Japanese", "ja"},   {"Latvian", "lv"},      {"Ukrainian", "uk"},
        {"Lithuanian", "lt"}, {"Maltese", "mt"},    {"Polish", "pl"},       {"Portuguese", "pt"},
        {"Romanian", "ro"},   {"Russian", "ru"},    {"Slovak", "sk"},       {"Slovenian", "sl"},
        {"Spanish", "es"},    {"Vietnamese", "vi"},
    };
    if (!name) {
        return std::nullopt;
    }
    const auto found = codes.find(*name);
    if (found == codes.end()) {
        return std::nullopt;
    }
    return found->second;
}

Task<ScreenContextResult>
AppleScreenContextProvider::vocabulary(std::optional<ScreenContextTarget> target,
                                       std::optional<std::string> transcriptionLanguage) {
    co_await resumeOn(executor_);
    const bool permitted = co_await AccessibilityScreenTextReader::isPermitted(environment_.tree);
    if (!permitted) {
        co_return ScreenContextResult::empty(ScreenContextState::permissionUnavailable);
    }
    if (!target) {
        co_return ScreenContextResult::empty(ScreenContextState::targetUnavailable);
    }
    if (isCancelled()) {
        co_return ScreenContextResult::empty(ScreenContextState::cancelled);
    }
    const auto& clock = environment_.clock;
    const double captureStart = clock.now();
    const std::optional<ScreenRect> frame =
        target->frame == ScreenRect{} ? std::nullopt : std::optional(target->frame);
    const auto reading = co_await AccessibilityScreenTextReader::read(
        environment_, target->processIdentifier, target->windowID, frame, limits());
    const double captureDuration = clock.now() - captureStart;
    if (isCancelled()) {
        co_return ScreenContextResult::empty(ScreenContextState::cancelled);
    }

    ScreenContextResult result;
    const auto& walk = reading.statistics;
    result.statistics = ScreenReadStatistics{
        walk.elementsVisited,     walk.elementsWithText,  walk.elementsOutsideWindow,
        walk.secureFieldsSkipped, walk.elementsTruncated, std::string(rawValue(walk.stop))};
    result.timing.captureDuration = captureDuration;
    if (reading.observations.empty()) {
        result.state = walk.stop == AccessibilityWalkStatistics::Stop::noWindow
                           ? ScreenContextState::targetUnavailable
                           : ScreenContextState::noCandidates;
        co_return result;
    }
    if (isCancelled()) {
        co_return ScreenContextResult::empty(ScreenContextState::cancelled);
    }
    const double selectionStart = clock.now();
    const auto code = languageCode(transcriptionLanguage);
    auto terms = ScreenVocabularySelector::select(reading.observations,
                                                  ScreenVocabularySelector::Options::shipping(),
                                                  code, [] { return isCancelled(); });
    if (isCancelled()) {
        co_return ScreenContextResult::empty(ScreenContextState::cancelled);
    }
    result.timing.selectionDuration = clock.now() - selectionStart;
    result.state = terms.empty() ? ScreenContextState::noCandidates : ScreenContextState::ready;
    result.terms = std::move(terms);
    co_return result;
}

} // namespace vell
