#pragma once

// Keeps the last Fn state the event tap reported, so that each real change of the Fn key is
// reported (and swallowed) once while changes of other modifiers pass through. Owned by the
// event-tap callback.

namespace vell {

class FunctionModifierEventFilter {
public:
    enum class Decision { passThrough, suppressPress, suppressRelease };

    explicit FunctionModifierEventFilter(bool functionIsDown = false)
        : functionIsDown_(functionIsDown) {}

    bool functionIsDown() const { return functionIsDown_; }

    // Given the Fn state of the current event.
    Decision process(bool functionIsDown) {
        if (functionIsDown == functionIsDown_) {
            return Decision::passThrough;
        }
        functionIsDown_ = functionIsDown;
        return functionIsDown ? Decision::suppressPress : Decision::suppressRelease;
    }

    // Takes over the real key state (after the tap was switched off and on) without a decision.
    void synchronize(bool functionIsDown) { functionIsDown_ = functionIsDown; }

private:
    bool functionIsDown_;
};

} // namespace vell
