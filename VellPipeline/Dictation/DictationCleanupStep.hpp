#pragma once

// The clean-up step of the dictation pipeline: asks the local clean-up model to rewrite the
// trimmed transcript in the dictation's style. It never fails a dictation: every failure of the
// model comes back as the given text with a provenance, a reason and a cause; only cancellation
// is thrown. Runs inside the caller's task (the pipeline actor).

#include "VellCore/Concurrency/Clock.hpp"
#include "VellCore/Diagnostics/DiagnosticCause.hpp"
#include "VellCore/Dictation/DictationCleanupError.hpp"
#include "VellCore/Dictation/DictationCleanupProvenance.hpp"
#include "VellCore/Dictation/DictationPipelineOutput.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace vell {

class DictationCleanupEngine;

struct DictationCleanupStepResult {
    std::string text;
    // Absent only for style `none`.
    std::optional<DictationCleanupProvenance> provenance;
    std::optional<DictationCleanupFailureReason> failureReason;
    std::optional<DiagnosticCause> cause;
};

Task<DictationCleanupStepResult> applyDictationCleanup(
    std::string text, DictationStyle style, std::shared_ptr<DictationCleanupEngine> engine,
    std::function<Task<void>()> preparation, std::string requestedModelID,
    std::string requestedRevision, std::function<void(const PipelineProgress&)> progress,
    const Clock& wallClock);

} // namespace vell
