#pragma once

// The rules of the Writing-style page: each style's title, description and example, the style
// cards' samples, columns and arrow-key moves, the options with their unavailable reasons, the
// writing model's status, and the per-application rows with the pending application. Pure;
// main thread.

#include "VellCore/Dictation/AppDictationStyleOverride.hpp"
#include "VellCore/Dictation/DictationStyle.hpp"
#include "VellCore/Models/ModelAssetState.hpp"
#include "VellDesign/Applications/ApplicationCatalog.hpp"
#include "VellDesign/Chooser/Chooser.hpp"
#include "VellDesign/Readouts/Readouts.hpp"

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vell {

using StyleOption = design::ChooserOption<DictationStyle>;

std::string_view styleTitle(DictationStyle style);
std::string_view styleDescription(DictationStyle style);
std::string_view styleExample(DictationStyle style);

// A card's sample: the lead lines joined, then the bullets.
struct StyleExample {
    std::string lead;
    std::vector<std::string> bullets;
    static StyleExample of(std::string_view exampleText);
    friend bool operator==(const StyleExample&, const StyleExample&) = default;
};

namespace StyleCardGridRules {
// As many 140-point columns with 10 points between them as fit; at least 1.
int columnCount(double width);
// The selection after an arrow move by `offset`; none when nothing changes.
std::optional<DictationStyle> move(const std::vector<StyleOption>& options,
                                   DictationStyle selection, int offset);
// The example, "Adds processing time." for a style other than none, the reason: blank-line
// separated.
std::string helpText(const StyleOption& option);
std::string accessibilityValue(const StyleOption& option);
std::string accessibilityHint(const StyleOption& option);
} // namespace StyleCardGridRules

// ---- The page -----------------------------------------------------------------------------

struct StylePageState {
    bool englishTranscription = false;
    bool writingModelReady = false;
    bool showsModelStatus = false;
    bool showsAvailabilitySection = false;
    std::vector<StyleOption> options;
    std::string availabilityFooter;
};
StylePageState stylePageState(const std::string& transcriptionLanguage,
                              const ModelAssetState& writingModel);

// The writing model's status in the availability section.
struct WritingModelStatus {
    enum class Kind { statusLine, spinner, progressBar };
    Kind kind = Kind::statusLine;
    std::string text;
    std::string symbol;
    design::BadgeTone tone = design::BadgeTone::neutral;
    std::optional<std::string> tooltip;
    double fraction = 0;
    friend bool operator==(const WritingModelStatus&, const WritingModelStatus&) = default;
};
WritingModelStatus writingModelStatus(bool englishTranscription,
                                      const ModelAssetState& writingModel);

// ---- Per-application styles -----------------------------------------------------------------

struct StyleApplicationRow {
    std::string bundleIdentifier;
    std::string displayName;
    std::string icon;
    DictationStyle style = DictationStyle::none;
    bool isPending = false;
    friend bool operator==(const StyleApplicationRow&, const StyleApplicationRow&) = default;
};

// The section's view state over the stored rules: the presentations found for them, the
// running applications offered, and the one application added but not stored yet.
class AppStylesState {
public:
    std::map<std::string, design::ApplicationPresentation> applicationPresentations;
    std::vector<design::ApplicationPresentation> runningApplications;
    std::optional<design::ApplicationPresentation> pendingApplication;

    // Re-reads presentations for the stored rules (pending kept) and the applications.
    void refresh(const std::vector<AppDictationStyleOverride>& rules,
                 const design::ApplicationCatalog& catalog);
    std::vector<StyleApplicationRow> rows(const std::vector<AppDictationStyleOverride>& rules,
                                          DictationStyle defaultStyle) const;
    std::vector<design::ApplicationPresentation>
    availableRunningApplications(const std::vector<AppDictationStyleOverride>& rules) const;
    // An application with a rule clears the pending one; any other becomes pending.
    void add(const design::ApplicationPresentation& application,
             const std::vector<AppDictationStyleOverride>& rules);
};

} // namespace vell
