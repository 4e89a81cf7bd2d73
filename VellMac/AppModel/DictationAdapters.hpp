#pragma once

// The application's services behind the dictation road's seams: the microphone recorder and the
// dictation pipeline. Kept apart from the road so the road's headers stay light.

#include "VellMac/AppModel/DictationServices.hpp"

#include <memory>

#include <filesystem>

namespace vell {

class Clock;
class DictationPipeline;
class Executor;
class MicrophoneRecorder;
class ProgressiveDictationRecognition;
namespace platform {
class AudioCapture;
class AudioFiles;
} // namespace platform

// Main thread, as the recorder is.
std::shared_ptr<DictationRecording>
makeMicrophoneDictationRecording(std::shared_ptr<MicrophoneRecorder> recorder);
// The application's recorder over the sound server, recording into `folder`; everything passed
// must outlive it.
std::shared_ptr<DictationRecording>
makeApplicationDictationRecorder(std::filesystem::path folder, platform::AudioCapture& capture,
                                 platform::AudioFiles& files, Clock& clock, Executor& timers);
std::shared_ptr<DictationProcessing>
makePipelineProcessing(std::shared_ptr<DictationPipeline> pipeline);

} // namespace vell
