#include "VellMac/TextDelivery/TextDestinationResolver.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <set>

namespace vell {

std::string_view rawValue(TextDestinationQuery query) {
    static constexpr std::array<std::string_view, 16> names{"systemFocus",
                                                            "applicationFocus",
                                                            "processIdentifier",
                                                            "messagingTimeout",
                                                            "role",
                                                            "subrole",
                                                            "enabled",
                                                            "selectedTextCapability",
                                                            "valueCapability",
                                                            "editableAncestor",
                                                            "highestEditableAncestor",
                                                            "webParent",
                                                            "webMetadata",
                                                            "applicationRole",
                                                            "manualAccessibility",
                                                            "enhancedUserInterface"};
    return names[static_cast<std::size_t>(query)];
}

TextTargetRoleClassification
TextTargetClassificationPolicy::roleClassification(const std::optional<std::string>& role) {
    static const std::set<std::string> textRoles{"AXTextField", "AXTextArea", "AXComboBox"};
    static const std::set<std::string> opaqueContainerRoles{"AXUnknown", "AXGroup", "AXWebArea"};
    static const std::set<std::string> standardNonTextRoles{"AXApplication",
                                                            "AXSystemWide",
                                                            "AXWindow",
                                                            "AXSheet",
                                                            "AXDrawer",
                                                            "AXGrowArea",
                                                            "AXImage",
                                                            "AXButton",
                                                            "AXRadioButton",
                                                            "AXCheckBox",
                                                            "AXPopUpButton",
                                                            "AXMenuButton",
                                                            "AXTabGroup",
                                                            "AXTable",
                                                            "AXColumn",
                                                            "AXRow",
                                                            "AXOutline",
                                                            "AXBrowser",
                                                            "AXScrollArea",
                                                            "AXScrollBar",
                                                            "AXRadioGroup",
                                                            "AXList",
                                                            "AXValueIndicator",
                                                            "AXSlider",
                                                            "AXIncrementor",
                                                            "AXBusyIndicator",
                                                            "AXProgressIndicator",
                                                            "AXRelevanceIndicator",
                                                            "AXToolbar",
                                                            "AXDisclosureTriangle",
                                                            "AXStaticText",
                                                            "AXHeading",
                                                            "AXMenuBar",
                                                            "AXMenuBarItem",
                                                            "AXMenu",
                                                            "AXMenuItem",
                                                            "AXSplitGroup",
                                                            "AXSplitter",
                                                            "AXColorWell",
                                                            "AXTimeField",
                                                            "AXDateField",
                                                            "AXHelpTag",
                                                            "AXMatte",
                                                            "AXDockItem",
                                                            "AXRuler",
                                                            "AXRulerMarker",
                                                            "AXGrid",
                                                            "AXLevelIndicator",
                                                            "AXCell",
                                                            "AXLayoutArea",
                                                            "AXLayoutItem",
                                                            "AXHandle",
                                                            "AXPopover",
                                                            "AXLink",
                                                            "AXDateTimeArea",
                                                            "AXPage",
                                                            "AXListMarker",
                                                            "AXImageMap"};
    if (!role) {
        return TextTargetRoleClassification::unknown;
    }
    if (textRoles.count(*role)) {
        return TextTargetRoleClassification::text;
    }
    if (opaqueContainerRoles.count(*role)) {
        return TextTargetRoleClassification::unknown;
    }
    if (standardNonTextRoles.count(*role)) {
        return TextTargetRoleClassification::knownNonText;
    }
    return TextTargetRoleClassification::unknown;
}

namespace {

std::string_view caseName(TextTargetRoleClassification category) {
    switch (category) {
    case TextTargetRoleClassification::text:
        return "text";
    case TextTargetRoleClassification::knownNonText:
        return "knownNonText";
    case TextTargetRoleClassification::unknown:
        return "unknown";
    }
    return "unknown";
}

std::string fact(const std::optional<bool>& value) {
    return value ? (*value ? "true" : "false") : "unknown";
}

std::string statusText(const TextDestinationQueryStatus& status) {
    using Kind = TextDestinationQueryStatus::Kind;
    switch (status.kind) {
    case Kind::accessibility:
        return "ax_" + std::to_string(status.code);
    case Kind::missingValue:
        return "missing_value";
    case Kind::invalidValue:
        return "invalid_value";
    case Kind::differentProcess:
        return "different_process";
    case Kind::deadlineExceeded:
        return "deadline_exceeded";
    case Kind::depthLimit:
        return "depth_limit";
    }
    return "invalid_value";
}

using Kind = TextDestinationQueryStatus::Kind;
using Query = TextDestinationQuery;

enum class WebContent { yes, no, undetermined };

// The working state of one resolution.
class Resolution {
public:
    struct Metadata {
        TextTargetRoleClassification roleCategory = TextTargetRoleClassification::unknown;
        bool isWebArea = false;
        std::optional<bool> isSecure;
        std::optional<bool> isEnabled;
        bool selectedTextSettable = false;
        bool valueSettable = false;
    };

    Resolution(std::int32_t pid, const TextDestinationResolverEnvironment& environment,
               const TextDestinationResolver::Limits& limits,
               TextDestinationAccessibility& accessibility)
        : pid_(pid), environment_(environment), limits_(limits), accessibility_(accessibility),
          started_(environment.uptime()), deadline_(started_ + std::max(0.0, limits.totalTimeout)) {
    }

    TextDestinationSnapshot resolve();

private:
    void record(Query query, TextDestinationQueryStatus status) {
        queries_.push_back({query, status});
    }
    bool budgetSpent() const {
        return !(deadline_ > environment_.uptime()) || !(limits_.queryTimeout > 0);
    }

    template <class Value, class Read>
    std::optional<Value> read(const AccessibilityElement& element, Query query, bool bounded,
                              Read makeRead) {
        if (budgetSpent()) {
            record(query, TextDestinationQueryStatus::of(Kind::deadlineExceeded));
            return std::nullopt;
        }
        if (bounded) {
            const int result = environment_.setMessagingTimeout(element, limits_.queryTimeout);
            if (result != AXErrorCode::success) {
                record(Query::messagingTimeout, TextDestinationQueryStatus::ax(result));
                return std::nullopt;
            }
        }
        TextDestinationAXRead<Value> result = makeRead();
        record(query, TextDestinationQueryStatus::ax(result.status));
        if (result.status != AXErrorCode::success) {
            return std::nullopt;
        }
        if (!result.value) {
            record(query, TextDestinationQueryStatus::of(Kind::missingValue));
            return std::nullopt;
        }
        return std::move(result.value);
    }

    template <class Value>
    std::optional<Value> typed(const AccessibilityElement& element, const std::string& attribute,
                               Query query, bool bounded = true) {
        auto value = read<TextDestinationAXValue>(element, query, bounded, [&] {
            return environment_.copyAttribute(element, attribute);
        });
        if (!value) {
            return std::nullopt;
        }
        if (const Value* held = std::get_if<Value>(&*value)) {
            return *held;
        }
        record(query, TextDestinationQueryStatus::of(Kind::invalidValue));
        return std::nullopt;
    }

    std::optional<std::int32_t> processOf(const AccessibilityElement& element) {
        return read<std::int32_t>(element, Query::processIdentifier, true,
                                  [&] { return environment_.processIdentifier(element); });
    }

    // Whether the element belongs to the target process, recording how that was found out.
    bool ownedByTarget(const AccessibilityElement& element) {
        if (budgetSpent()) {
            record(Query::processIdentifier,
                   TextDestinationQueryStatus::of(Kind::deadlineExceeded));
            return false;
        }
        const int timeout = environment_.setMessagingTimeout(element, limits_.queryTimeout);
        if (timeout != AXErrorCode::success) {
            record(Query::messagingTimeout, TextDestinationQueryStatus::ax(timeout));
        }
        const auto owner = environment_.processIdentifier(element);
        record(Query::processIdentifier, TextDestinationQueryStatus::ax(owner.status));
        if (owner.status == AXErrorCode::success && !owner.value) {
            record(Query::processIdentifier, TextDestinationQueryStatus::of(Kind::missingValue));
        }
        if (owner.status != AXErrorCode::success || !owner.value) {
            return false;
        }
        if (*owner.value != pid_) {
            record(Query::processIdentifier,
                   TextDestinationQueryStatus::of(Kind::differentProcess));
            return false;
        }
        return true;
    }

    std::optional<AccessibilityElement> focus();
    Metadata metadata(const AccessibilityElement& element);
    static TextInputEvidence evidence(const Metadata& metadata);
    TextDeliveryTargetClassification classification(const AccessibilityElement& element,
                                                    const Metadata& metadata);
    WebContent isWebContent(const AccessibilityElement& element);
    bool hasUnresolvedQueries(std::size_t since) const;
    TextDestinationSnapshot finish(TextDestinationSnapshot snapshot);

    std::int32_t pid_;
    const TextDestinationResolverEnvironment& environment_;
    const TextDestinationResolver::Limits& limits_;
    TextDestinationAccessibility& accessibility_;
    double started_;
    double deadline_;
    std::vector<TextDestinationQueryDiagnostic> queries_;
};

std::optional<AccessibilityElement> Resolution::focus() {
    if (pid_ < 1) {
        record(Query::processIdentifier, TextDestinationQueryStatus::of(Kind::invalidValue));
        return std::nullopt;
    }
    const AccessibilityElement application = environment_.applicationElement(pid_);
    const std::array<std::pair<AccessibilityElement, Query>, 2> candidates{
        std::pair(environment_.systemWideElement(), Query::systemFocus),
        std::pair(application, Query::applicationFocus)};
    for (const auto& [candidate, query] : candidates) {
        const bool bounded = query == Query::applicationFocus;
        auto focused = typed<AccessibilityElement>(candidate, "AXFocusedUIElement", query, bounded);
        if (focused && ownedByTarget(*focused)) {
            return focused;
        }
    }
    if (typed<std::string>(application, "AXRole", Query::applicationRole)) {
        auto focused =
            typed<AccessibilityElement>(application, "AXFocusedUIElement", Query::applicationFocus);
        if (focused) {
            const auto owner = processOf(*focused);
            if (owner == pid_) {
                return focused;
            }
            if (owner) {
                record(Query::processIdentifier,
                       TextDestinationQueryStatus::of(Kind::differentProcess));
            }
        }
    }
    auto requested = accessibility_.request(application, pid_, deadline_);
    queries_.insert(queries_.end(), requested.begin(), requested.end());
    return std::nullopt;
}

Resolution::Metadata Resolution::metadata(const AccessibilityElement& element) {
    Metadata metadata;
    const auto role = typed<std::string>(element, "AXRole", Query::role);
    metadata.roleCategory = TextTargetClassificationPolicy::roleClassification(role);
    metadata.isWebArea = role == std::optional<std::string>("AXWebArea");
    if (const auto subrole = typed<std::string>(element, "AXSubrole", Query::subrole)) {
        metadata.isSecure = *subrole == "AXSecureTextField";
    }
    metadata.isEnabled = typed<bool>(element, "AXEnabled", Query::enabled);
    if (metadata.isSecure == std::optional<bool>(true) ||
        metadata.isEnabled == std::optional<bool>(false) ||
        metadata.roleCategory == TextTargetRoleClassification::knownNonText) {
        return metadata;
    }
    const auto settable = [&](const char* attribute, Query query) {
        return read<bool>(element, query, true,
                          [&] { return environment_.isSettable(element, attribute); })
            .value_or(false);
    };
    metadata.selectedTextSettable = settable("AXSelectedText", Query::selectedTextCapability);
    metadata.valueSettable = settable("AXValue", Query::valueCapability);
    return metadata;
}

TextInputEvidence Resolution::evidence(const Metadata& metadata) {
    if (metadata.isSecure == std::optional<bool>(true) ||
        metadata.isEnabled == std::optional<bool>(false)) {
        return TextInputEvidence::nonInput;
    }
    if (metadata.roleCategory == TextTargetRoleClassification::text ||
        (metadata.isWebArea && metadata.valueSettable) ||
        (metadata.roleCategory == TextTargetRoleClassification::unknown &&
         metadata.selectedTextSettable)) {
        return TextInputEvidence::textInput;
    }
    return metadata.roleCategory == TextTargetRoleClassification::knownNonText
               ? TextInputEvidence::nonInput
               : TextInputEvidence::unresolved;
}

TextDeliveryTargetClassification Resolution::classification(const AccessibilityElement& element,
                                                            const Metadata& metadata) {
    bool candidate = false;
    if (metadata.roleCategory == TextTargetRoleClassification::text) {
        candidate = metadata.selectedTextSettable || metadata.valueSettable;
    } else {
        candidate = (metadata.roleCategory == TextTargetRoleClassification::unknown ||
                     (metadata.isWebArea && metadata.valueSettable)) &&
                    metadata.selectedTextSettable;
    }
    // Text inside web content is pasted, not set directly.
    return candidate && isWebContent(element) == WebContent::no
               ? TextDeliveryTargetClassification::editable
               : TextDeliveryTargetClassification::unknown;
}

WebContent Resolution::isWebContent(const AccessibilityElement& element) {
    const std::size_t start = queries_.size();
    std::vector<AccessibilityElement> visited;
    AccessibilityElement current = element;
    for (int level = 0; level < limits_.maximumParentDepth; ++level) {
        if (std::find(visited.begin(), visited.end(), current) != visited.end()) {
            return WebContent::undetermined;
        }
        visited.push_back(current);
        if (typed<std::string>(current, "AXRole", Query::role) ==
            std::optional<std::string>("AXWebArea")) {
            return WebContent::yes;
        }
        const auto names = read<std::vector<std::string>>(current, Query::webMetadata, true, [&] {
            return environment_.copyAttributeNames(current);
        });
        if (names && std::any_of(names->begin(), names->end(), [](const std::string& name) {
                return name == "AXDOMClassList" || name == "AXDOMIdentifier";
            })) {
            return WebContent::yes;
        }
        if (budgetSpent()) {
            record(Query::webParent, TextDestinationQueryStatus::of(Kind::deadlineExceeded));
            return WebContent::undetermined;
        }
        auto parent = typed<AccessibilityElement>(current, "AXParent", Query::webParent);
        if (!parent) {
            return hasUnresolvedQueries(start) ? WebContent::undetermined : WebContent::no;
        }
        if (processOf(*parent) != pid_) {
            return WebContent::undetermined;
        }
        current = std::move(*parent);
    }
    record(Query::webParent, TextDestinationQueryStatus::of(Kind::depthLimit));
    return WebContent::undetermined;
}

bool Resolution::hasUnresolvedQueries(std::size_t since) const {
    for (std::size_t i = since; i < queries_.size(); ++i) {
        const auto& status = queries_[i].status;
        const bool benign =
            (status.kind == Kind::accessibility &&
             (status.code == AXErrorCode::success || status.code == AXErrorCode::noValue ||
              status.code == AXErrorCode::notImplemented ||
              status.code == AXErrorCode::attributeUnsupported)) ||
            status.kind == Kind::differentProcess;
        if (!benign) {
            return true;
        }
    }
    return false;
}

TextDestinationSnapshot Resolution::finish(TextDestinationSnapshot snapshot) {
    snapshot.processIdentifier = pid_;
    snapshot.diagnostics.queries = std::move(queries_);
    const double elapsed = (environment_.uptime() - started_) * 1000.0;
    snapshot.diagnostics.elapsedMilliseconds =
        elapsed > 0 ? static_cast<int>(std::floor(elapsed)) : 0;
    return snapshot;
}

TextDestinationSnapshot Resolution::resolve() {
    TextDestinationSnapshot snapshot;
    const auto focused = focus();
    if (!focused) {
        return finish(std::move(snapshot));
    }
    const Metadata raw = metadata(*focused);
    auto& diagnostics = snapshot.diagnostics;
    diagnostics.rawRoleCategory = diagnostics.insertionRoleCategory = raw.roleCategory;
    diagnostics.rawIsSecure = diagnostics.insertionIsSecure = raw.isSecure;
    diagnostics.rawIsEnabled = diagnostics.insertionIsEnabled = raw.isEnabled;
    snapshot.rawFocusedElement = snapshot.insertionElement = focused;
    if (raw.isSecure == std::optional<bool>(true) || raw.isEnabled == std::optional<bool>(false)) {
        snapshot.classification = TextDeliveryTargetClassification::blocked;
        snapshot.inputEvidence = TextInputEvidence::nonInput;
        return finish(std::move(snapshot));
    }
    const std::size_t count = queries_.size();
    const TextInputEvidence focusedEvidence = evidence(raw);
    if (focusedEvidence == TextInputEvidence::textInput) {
        snapshot.classification = classification(*focused, raw);
        snapshot.inputEvidence = TextInputEvidence::textInput;
        return finish(std::move(snapshot));
    }
    const std::array<std::pair<const char*, Query>, 2> ancestors{
        std::pair("AXEditableAncestor", Query::editableAncestor),
        std::pair("AXHighestEditableAncestor", Query::highestEditableAncestor)};
    for (const auto& [attribute, query] : ancestors) {
        auto ancestor = typed<AccessibilityElement>(*focused, attribute, query);
        if (!ancestor || !ownedByTarget(*ancestor)) {
            continue;
        }
        const Metadata taken = metadata(*ancestor);
        if (taken.roleCategory == TextTargetRoleClassification::knownNonText &&
            taken.isEnabled != std::optional<bool>(false)) {
            continue;
        }
        snapshot.insertionElement = ancestor;
        diagnostics.insertionRoleCategory = taken.roleCategory;
        diagnostics.insertionIsSecure = taken.isSecure;
        diagnostics.insertionIsEnabled = taken.isEnabled;
        if (taken.isSecure == std::optional<bool>(true) ||
            taken.isEnabled == std::optional<bool>(false)) {
            snapshot.classification = TextDeliveryTargetClassification::blocked;
            snapshot.inputEvidence = TextInputEvidence::nonInput;
        } else {
            snapshot.classification = classification(*ancestor, taken);
            snapshot.inputEvidence = TextInputEvidence::textInput;
        }
        return finish(std::move(snapshot));
    }
    if (focusedEvidence == TextInputEvidence::nonInput && !hasUnresolvedQueries(count)) {
        snapshot.classification = TextDeliveryTargetClassification::blocked;
        snapshot.inputEvidence = TextInputEvidence::nonInput;
        return finish(std::move(snapshot));
    }
    snapshot.classification = classification(*focused, raw);
    snapshot.inputEvidence = focusedEvidence == TextInputEvidence::nonInput
                                 ? TextInputEvidence::unresolved
                                 : focusedEvidence;
    return finish(std::move(snapshot));
}

} // namespace

std::string TextDestinationDiagnostics::diagnosticValue() const {
    std::string line = "raw_role=";
    line += caseName(rawRoleCategory);
    line += ",insertion_role=";
    line += caseName(insertionRoleCategory);
    line += ",raw_secure=" + fact(rawIsSecure) + ",raw_enabled=" + fact(rawIsEnabled) +
            ",insertion_secure=" + fact(insertionIsSecure) +
            ",insertion_enabled=" + fact(insertionIsEnabled) +
            ",elapsed_ms=" + std::to_string(elapsedMilliseconds) + ",";
    bool first = true;
    for (const auto& diagnostic : queries) {
        if (diagnostic.status == TextDestinationQueryStatus::ax(AXErrorCode::success)) {
            continue;
        }
        line += first ? "" : ",";
        line += rawValue(diagnostic.query);
        line += ":" + statusText(diagnostic.status);
        first = false;
    }
    return line;
}

TextDestinationAccessibility::TextDestinationAccessibility(
    TextDestinationResolverEnvironment environment, float queryTimeout)
    : environment_(std::move(environment)), queryTimeout_(queryTimeout) {}

std::vector<TextDestinationQueryDiagnostic>
TextDestinationAccessibility::request(const AccessibilityElement& application,
                                      std::int32_t processIdentifier, double deadline) {
    std::vector<TextDestinationQueryDiagnostic> diagnostics;
    if (!environment_.requestAccessibility || processIdentifier < 1 ||
        !(deadline > environment_.uptime())) {
        return diagnostics;
    }
    const double now = environment_.uptime();
    std::erase_if(requests_,
                  [now](const auto& entry) { return now - entry.second >= retrySeconds; });
    if (requests_.count(processIdentifier)) {
        return diagnostics;
    }
    const int timeout = environment_.setMessagingTimeout(application, queryTimeout_);
    if (timeout != AXErrorCode::success) {
        diagnostics.push_back({Query::messagingTimeout, TextDestinationQueryStatus::ax(timeout)});
        return diagnostics;
    }
    requests_[processIdentifier] = now;
    const int manual = environment_.requestAccessibility(application, "AXManualAccessibility");
    diagnostics.push_back({Query::manualAccessibility, TextDestinationQueryStatus::ax(manual)});
    if (manual != AXErrorCode::success && deadline > environment_.uptime()) {
        const int enhanced =
            environment_.requestAccessibility(application, "AXEnhancedUserInterface");
        diagnostics.push_back(
            {Query::enhancedUserInterface, TextDestinationQueryStatus::ax(enhanced)});
    }
    requests_[processIdentifier] = environment_.uptime();
    return diagnostics;
}

std::optional<double>
TextDestinationAccessibility::settlingDelay(std::int32_t processIdentifier) const {
    const auto found = requests_.find(processIdentifier);
    if (found == requests_.end()) {
        return std::nullopt;
    }
    const double left = found->second + settlingSeconds - environment_.uptime();
    return left > 0 ? std::optional(left) : std::nullopt;
}

TextDestinationResolver::TextDestinationResolver(
    TextDestinationResolverEnvironment environment, Limits limits,
    std::shared_ptr<TextDestinationAccessibility> accessibility)
    : environment_(std::move(environment)), limits_(limits),
      accessibility_(std::move(accessibility)) {}

TextDestinationSnapshot TextDestinationResolver::resolve(std::int32_t processIdentifier) const {
    Resolution resolution(processIdentifier, environment_, limits_, *accessibility_);
    return resolution.resolve();
}

} // namespace vell
