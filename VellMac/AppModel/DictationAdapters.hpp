#pragma once

// The application's services behind the dictation road's seams: the microphone recorder and the
// dictation pipeline. Kept apart from the road so the road's headers stay light.

#include "VellMac/AppModel/DictationServices.hpp"

#include <memory>

namespace vell {

class DictationPipeline;
class MicrophoneRecorder;

// Main thread, as the recorder is.
std::shared_ptr<DictationRecording>
makeMicrophoneDictationRecording(std::shared_ptr<MicrophoneRecorder> recorder);
std::shared_ptr<DictationProcessing> makePipelineProcessing(std::shared_ptr<DictationPipeline> pipeline);

} // namespace vell
