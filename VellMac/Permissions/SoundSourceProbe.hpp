#pragma once

// Whether the sound server has a source to record from: this desktop's microphone (and
// system-audio) "permission". Asking the sound server takes a connection, so the question is
// never put on the main thread: the answer is kept, a read starts a fresh check in the
// background (one at a time), and a changed answer is announced so the app model can sample
// its permissions again. Main thread, except the check itself.

#include "VellCore/Concurrency/Executor.hpp"
#include "VellCore/Concurrency/MainExecutor.hpp"
#include "VellCore/Concurrency/Task.hpp"

#include <functional>
#include <memory>
#include <optional>

namespace vell {

class SoundSourceProbe : public std::enable_shared_from_this<SoundSourceProbe> {
public:
    // `check` runs on `background` and may block; both executors must outlive the probe's tasks.
    static std::shared_ptr<SoundSourceProbe> make(MainExecutor& main, Executor& background,
                                                  std::function<bool()> check);

    // The last answer (none before the first check has come back); starts a check.
    std::optional<bool> current();
    // A fresh answer, waited for off the main thread; resumes on the main executor.
    Task<bool> checkNow();

    // Called on the main thread when an answer differs from the one before.
    std::function<void()> onChange;

private:
    SoundSourceProbe(MainExecutor& main, Executor& background, std::function<bool()> check);
    void refresh();
    void store(bool answer);

    MainExecutor& main_;
    Executor& background_;
    std::function<bool()> check_;
    std::optional<bool> answer_;
    bool checking_ = false;
};

} // namespace vell
