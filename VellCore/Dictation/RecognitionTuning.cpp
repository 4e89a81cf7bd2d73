#include "VellCore/Dictation/RecognitionTuning.hpp"

namespace vell::RecognitionTuning {

SpeechChunkingConfiguration standardChunking() {
    SpeechChunkingConfiguration chunking;
    chunking.minimumContentDuration = 4;
    chunking.pauseConfirmationDuration = 0.75;
    chunking.longPauseDuration = 1.5;
    chunking.boundarySearchDuration = 3;
    chunking.speechPadding = 0.1;
    return chunking;
}

const std::map<std::string, LiveRecognitionProfile, std::less<>>& profiles() {
    static const std::map<std::string, LiveRecognitionProfile, std::less<>> table = [] {
        const auto profile = [](bool dictation, bool meetings, double runtimeLimit) {
            LiveRecognitionProfile made;
            made.enabledForDictation = dictation;
            made.enabledForMeetings = meetings;
            made.maximumRequestDuration = 14;
            made.runtimeRequestLimit = runtimeLimit;
            made.chunking = standardChunking();
            return made;
        };
        return std::map<std::string, LiveRecognitionProfile, std::less<>>{
            {"vell.parakeet-ultra", profile(false, false, 15)},
            {"vell.cohere-transcribe-mlx-5bit", profile(true, true, 35)},
            {"vell.qwen3-asr-0.6b-mlx-8bit", profile(true, true, 14)},
            {"vell.qwen3-asr-1.7b-mlx-8bit", profile(true, true, 14)},
        };
    }();
    return table;
}

namespace {

const LiveRecognitionProfile* find(std::string_view modelID) {
    const auto& table = profiles();
    const auto found = table.find(modelID);
    return found == table.end() ? nullptr : &found->second;
}

} // namespace

std::optional<LiveRecognitionProfile> dictationProfile(std::string_view modelID) {
    const LiveRecognitionProfile* profile = find(modelID);
    if (profile && profile->enabledForDictation) {
        return *profile;
    }
    return std::nullopt;
}

std::optional<LiveRecognitionProfile> meetingProfile(std::string_view modelID) {
    const LiveRecognitionProfile* profile = find(modelID);
    if (profile && profile->enabledForMeetings) {
        return *profile;
    }
    return std::nullopt;
}

double boundedRequestDuration(std::string_view modelID, double declared) {
    const LiveRecognitionProfile* profile = find(modelID);
    return (profile ? profile->runtimeRequestLimit : declared) + requestReaderSlack;
}

} // namespace vell::RecognitionTuning
