#pragma once
// The trailing controls list rows share: the reveal rule and the copy button's confirmation,
// which lasts 1.2 s after the last click (a stale timer never ends a newer confirmation).
// Main thread.

#include "VellDesign/Motion/Motion.hpp"
#include "VellDesign/Motion/Scheduler.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace vell::design {

// Unrevealed controls keep their place and focus, almost (not entirely) transparent.
inline double rowControlOpacity(bool isRevealed) {
    return isRevealed ? 1.0 : 0.001;
}

class CopyConfirmation {
public:
    // `changed` runs after `confirmed` changes, with the animation to change it with.
    CopyConfirmation(Scheduler& scheduler, std::function<void()> action,
                     std::function<void(std::optional<VellMotionCurve>)> changed = {});
    ~CopyConfirmation();
    CopyConfirmation(const CopyConfirmation&) = delete;
    CopyConfirmation& operator=(const CopyConfirmation&) = delete;

    void click(bool reduceMotion);
    bool confirmed() const { return state_->confirmed; }
    std::int64_t confirmation() const { return state_->confirmation; }
    double opacity(bool isRevealed) const { return rowControlOpacity(isRevealed || confirmed()); }
    std::string accessibilityLabel() const { return confirmed() ? "Copied" : "Copy Transcript"; }
    static constexpr const char* toolTip = "Copy Transcript";
    static constexpr double duration = 1.2;

    // Scale, opacity and blur of one of the two glyphs (doc below, checkmark above).
    struct GlyphLook {
        double scale;
        double opacity;
        double blur;
    };
    static GlyphLook glyph(bool shown, bool reduceMotion);

private:
    struct State {
        bool confirmed = false;
        std::int64_t confirmation = 0;
        bool reduceMotion = false;
        std::function<void(std::optional<VellMotionCurve>)> changed;
    };
    Scheduler& scheduler_;
    std::function<void()> action_;
    std::shared_ptr<State> state_;
};

} // namespace vell::design
