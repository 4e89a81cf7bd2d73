#pragma once

// A loaded Qwen3 recogniser as the engine keeps it. The preparation task hands the model over in
// this box and the engine holds the box by shared pointer, so a recognition pass that took the
// box keeps the model alive even when the engine forgets it meanwhile (the unload that follows a
// release waits for the pass's runtime lease).
//
// Threading: the model inside is used only while its user holds a tensor-runtime lease.

#include "VellQwenRuntime/Transcription/Qwen3ASRModel.hpp"

#include <memory>
#include <utility>

namespace vell {

class LoadedQwenModel {
public:
    explicit LoadedQwenModel(std::unique_ptr<Qwen3ASRModel> model) : model_(std::move(model)) {}

    Qwen3ASRModel& value() const { return *model_; }

private:
    std::unique_ptr<Qwen3ASRModel> model_;
};

} // namespace vell
