#include "VellDesign/Rows/RowActions.hpp"

namespace vell::design {

CopyConfirmation::CopyConfirmation(Scheduler& scheduler, std::function<void()> action,
                                   std::function<void(std::optional<VellMotionCurve>)> changed)
    : scheduler_(scheduler), action_(std::move(action)), state_(std::make_shared<State>()) {
    state_->changed = std::move(changed);
}

// The timer holds the state weakly: a control that is gone is left alone.
CopyConfirmation::~CopyConfirmation() = default;

void CopyConfirmation::click(bool reduceMotion) {
    action_();
    const std::int64_t token = ++state_->confirmation;
    const auto animation = VellMotion::animation(VellMotion::quick, reduceMotion);
    state_->confirmed = true;
    state_->reduceMotion = reduceMotion;
    if (state_->changed) {
        state_->changed(animation);
    }
    std::weak_ptr<State> weak = state_;
    scheduler_.after(duration, [weak, token] {
        auto state = weak.lock();
        if (!state || state->confirmation != token) {
            return;
        }
        state->confirmed = false;
        if (state->changed) {
            state->changed(VellMotion::animation(VellMotion::quick, state->reduceMotion));
        }
    });
}

CopyConfirmation::GlyphLook CopyConfirmation::glyph(bool shown, bool reduceMotion) {
    if (shown) {
        return {1, 1, 0};
    }
    return {reduceMotion ? 1.0 : 0.25, 0, reduceMotion ? 0.0 : 4.0};
}

} // namespace vell::design
