#pragma once

#include "VellCore/Concurrency/Executor.hpp"

namespace vell {

// The UI thread: controllers confined to the main thread run their work here. `schedule` from
// any thread; jobs run one at a time, in order, on the UI thread. The application supplies a
// Qt-backed one; tests use ManualExecutor.
class MainExecutor : public Executor {};

} // namespace vell
