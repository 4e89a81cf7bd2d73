#pragma once

// Small pieces the dictation road's files share: the cancellable sleep of its timers, the event
// log call, and the formatting of its diagnostic details. Main thread apart from the pure
// functions.

#include "VellCore/Concurrency/Clock.hpp"
#include "VellCore/Concurrency/Task.hpp"
#include "VellMac/AppModel/EngineResidences.hpp"

#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace vell {
class SessionVocabularyResolver;
struct ScreenContextResult;
struct ScreenContextTarget;
} // namespace vell

namespace vell::dictationroad {

// A dictation's screen-vocabulary hand-over as its preparation context seals it.
class ScreenVocabularySealer final : public SessionVocabularySealing {
public:
    explicit ScreenVocabularySealer(std::shared_ptr<SessionVocabularyResolver> resolver)
        : resolver_(std::move(resolver)) {}
    void seal() override;
    const std::shared_ptr<SessionVocabularyResolver>& resolver() const { return resolver_; }

private:
    std::shared_ptr<SessionVocabularyResolver> resolver_;
};

// "app=…; state=…; candidates=…; walk_ms=…; selection_ms=…; elements=…; with_text=…;
// off_window=…; secure_skipped=…; truncated=…; stop=…".
std::string screenVocabularyDetail(const std::optional<ScreenContextTarget>& target,
                                   const ScreenContextResult& result);

// Sleeps `seconds` on `clock`; false when the task was cancelled meanwhile.
Task<bool> sleepUnlessCancelled(std::shared_ptr<Clock> clock, double seconds);

inline void recordOn(const std::function<void(std::string_view, std::string_view)>& log,
                     std::string_view kind, std::string_view detail) {
    if (log) {
        log(kind, detail);
    }
}

// Non-empty runs between whitespace (ASCII and the common Unicode spaces and line breaks).
std::size_t wordCount(std::string_view text);
// The shortest text that reads back as the same double, always with a fraction or an exponent.
std::string shortestDecimal(double value);
// Seconds as whole milliseconds, halves away from zero.
long long roundedMilliseconds(double seconds);
// "insertionDisabled" -> "insertion_disabled".
std::string snakeCase(std::string_view camelCase);
// The demangled type name of the error an exception pointer holds.
std::string errorTypeName(const std::exception_ptr& error);

} // namespace vell::dictationroad
