#pragma once
// The HUD capsule's rules: the phase on screen following the phase the host asks for, when the
// confirmation text may be seen, and what each look lays out and says to accessibility. Pure
// values and a small state machine; main thread.

#include "VellDesign/Motion/Motion.hpp"
#include "VellDesign/Orb/OrbMotion.hpp"
#include "VellDesign/Theme/Theme.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vell::design {

enum class HUDMode { dictation, command };

struct HUDPhase {
    enum class Case { recording, confirmation, processing };
    Case phaseCase = Case::recording;
    bool isLocked = false; // recording only
    std::string text;      // confirmation only, shown verbatim

    static HUDPhase recording(bool locked) { return {Case::recording, locked, {}}; }
    static HUDPhase confirmation(std::string t) {
        return {Case::confirmation, false, std::move(t)};
    }
    static HUDPhase processing() { return {Case::processing, false, {}}; }
    friend bool operator==(const HUDPhase& a, const HUDPhase& b) {
        if (a.phaseCase != b.phaseCase) {
            return false;
        }
        if (a.phaseCase == Case::recording) {
            return a.isLocked == b.isLocked;
        }
        return a.phaseCase != Case::confirmation || a.text == b.text;
    }
};

struct HUDCapsulePresentation {
    HUDPhase phase;
    std::int64_t revision = 0;
    bool confirmationIsVisible = true;
};

// The capsule's transient state: created with the phase it first shows (no change runs for it).
class HUDCapsuleState {
public:
    explicit HUDCapsuleState(HUDPhase initial) : presentation_{std::move(initial), 0, true} {}

    struct Change {
        std::optional<VellMotionCurve> animation; // none: applied at once
        std::int64_t revision;                    // hand back to `changeFinished`
    };
    // The host asked for `requested`; nothing when it equals the previous request.
    std::optional<Change> request(const HUDPhase& requested, bool reduceMotion);
    // The change's animation has fully finished; reveals the confirmation unless a newer change
    // has started since. Returns the reveal's animation when it revealed.
    bool changeFinished(std::int64_t revision);

    // Orb look only; returns the animation when the hover state changed.
    std::optional<std::optional<VellMotionCurve>> hover(bool inside, AppTheme theme,
                                                        bool reduceMotion);
    bool isHovered() const { return isHovered_; }
    const HUDCapsulePresentation& presentation() const { return presentation_; }

private:
    HUDCapsulePresentation presentation_;
    std::optional<HUDPhase> lastRequested_;
    bool isHovered_ = false;
};

// Everything the two looks draw, derived from the presented state.
struct HUDLayout {
    // Orb look
    double leadingPadding = 6;
    double trailingPadding = 8;
    double cancelSlotWidth = 0;
    double finishSlotWidth = 0;
    double orbRingOpacity = 0;
    OrbMode orbMode = OrbMode::listening;
    VellProduct orbProduct = VellProduct::dictation;
    bool meterActive = true;
    bool showsMeter = true;
    double textOpacity = 0;
    // Classic look
    bool showsLauncherSymbol = false;
    bool showsLoadingIndicator = false;
    bool finishEnabled = false;
    bool cancelEnabled = false;
};
HUDLayout hudLayout(const HUDCapsulePresentation& presentation, HUDMode mode, AppTheme theme,
                    bool hovered);

struct HUDAccessibilityAction {
    std::string name;
    enum class Kind { cancel, finish } kind;
    friend bool operator==(const HUDAccessibilityAction&, const HUDAccessibilityAction&) = default;
};
struct HUDAccessibility {
    std::string label;
    std::string value;
    std::vector<HUDAccessibilityAction> actions;
};
// The orb look's level element: one element with label, value and named actions.
HUDAccessibility hudOrbAccessibility(const HUDCapsulePresentation& presentation, HUDMode mode,
                                     float level);
std::string hudFinishLabel(HUDMode mode);
inline constexpr const char* hudCancelLabel = "Cancel and discard dictation";
// Slot width of a control in the orb look: gap + 20.
double hudControlSlot();

// A press on a round HUD control runs its action only if it ends within 12 points of its start.
bool hudPressCompletes(double dx, double dy);

} // namespace vell::design
