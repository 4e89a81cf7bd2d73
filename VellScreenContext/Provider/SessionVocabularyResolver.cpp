#include "VellScreenContext/Provider/SessionVocabularyResolver.hpp"

#include <utility>

namespace vell {

SessionVocabularyResolver::SessionVocabularyResolver(std::optional<ScreenContextResult> initial)
    : terminalResult_(std::move(initial)) {
    if (terminalResult_) {
        decided_.resolve(*terminalResult_);
    }
}

ScreenContextResult SessionVocabularyResolver::offer(ScreenContextResult result) {
    {
        std::lock_guard lock(mutex_);
        if (terminalResult_) {
            return *terminalResult_;
        }
        terminalResult_ = result;
    }
    // The waiter, if any, is resumed outside the lock.
    decided_.resolve(result);
    return result;
}

void SessionVocabularyResolver::submit(ScreenContextResult result) {
    offer(std::move(result));
}

ScreenContextResult SessionVocabularyResolver::seal() {
    return offer(ScreenContextResult::empty(ScreenContextState::timedOut));
}

void SessionVocabularyResolver::cancel() {
    offer(ScreenContextResult::empty(ScreenContextState::cancelled));
}

Task<ScreenContextResult> SessionVocabularyResolver::resolve() {
    co_return co_await decided_.value();
}

} // namespace vell
