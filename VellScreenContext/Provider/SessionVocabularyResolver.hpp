#pragma once

// The one-shot hand-over of a dictation's screen vocabulary: the task running the provider
// submits, the recognition preparation waits in `resolve()`, and the dictation seals the
// resolver when it stops waiting. The first result offered is the one every party sees; later
// ones are ignored. Shared by the tasks of one dictation; at most one `resolve()` waits at a
// time.

#include "VellCore/Concurrency/OneShot.hpp"
#include "VellScreenContext/Records/ScreenContextRecords.hpp"

#include <mutex>
#include <optional>

namespace vell {

class SessionVocabularyResolver final {
public:
    // With a result the resolver starts decided (screen vocabulary turned off).
    explicit SessionVocabularyResolver(std::optional<ScreenContextResult> initialResult = {});

    void submit(ScreenContextResult result);
    // Offers the empty `timedOut` result and returns what was decided.
    ScreenContextResult seal();
    // Offers the empty `cancelled` result.
    void cancel();
    Task<ScreenContextResult> resolve();

private:
    ScreenContextResult offer(ScreenContextResult result);

    std::mutex mutex_;
    std::optional<ScreenContextResult> terminalResult_;
    OneShot<ScreenContextResult> decided_;
};

} // namespace vell
