#pragma once

// Finds, classifies and diagnoses the element with keyboard focus in one application, within a
// fixed time budget: every query first sets a short messaging timeout and none is made once the
// resolution's deadline has passed. Nothing is thrown: every problem becomes a status in the
// diagnostics, and the snapshot then says `unknown` or `blocked`. The accessibility service is
// reached only through `TextDestinationResolverEnvironment`, whose attribute names are the
// service-neutral ones a binding maps onto its own ("AXRole", "AXFocusedUIElement", ...).
// Main thread only.

#include "VellMac/TextDelivery/TextDeliveryRecords.hpp"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace vell {

namespace AXErrorCode {
inline constexpr int success = 0;
inline constexpr int failure = -25200;
inline constexpr int cannotComplete = -25204;
inline constexpr int attributeUnsupported = -25205;
inline constexpr int notImplemented = -25208;
inline constexpr int noValue = -25212;
} // namespace AXErrorCode

enum class TextDestinationQuery {
    systemFocus,
    applicationFocus,
    processIdentifier,
    messagingTimeout,
    role,
    subrole,
    enabled,
    selectedTextCapability,
    valueCapability,
    editableAncestor,
    highestEditableAncestor,
    webParent,
    webMetadata,
    applicationRole,
    manualAccessibility,
    enhancedUserInterface,
};
std::string_view rawValue(TextDestinationQuery query);

struct TextDestinationQueryStatus {
    enum class Kind {
        accessibility,
        missingValue,
        invalidValue,
        differentProcess,
        deadlineExceeded,
        depthLimit
    };
    Kind kind = Kind::accessibility;
    int code = 0; // with `accessibility`

    static TextDestinationQueryStatus ax(int code) { return {Kind::accessibility, code}; }
    static TextDestinationQueryStatus of(Kind kind) { return {kind, 0}; }
    friend bool operator==(const TextDestinationQueryStatus&,
                           const TextDestinationQueryStatus&) = default;
};

struct TextDestinationQueryDiagnostic {
    TextDestinationQuery query;
    TextDestinationQueryStatus status;
    friend bool operator==(const TextDestinationQueryDiagnostic&,
                           const TextDestinationQueryDiagnostic&) = default;
};

template <class Value> struct TextDestinationAXRead {
    std::optional<Value> value;
    int status = AXErrorCode::success;
};

// What an attribute can hold.
using TextDestinationAXValue =
    std::variant<std::string, bool, AccessibilityElement, std::vector<std::string>>;

struct TextDestinationResolverEnvironment {
    std::function<AccessibilityElement()> systemWideElement;
    std::function<AccessibilityElement(std::int32_t)> applicationElement;
    std::function<TextDestinationAXRead<TextDestinationAXValue>(const AccessibilityElement&,
                                                                const std::string&)>
        copyAttribute;
    std::function<TextDestinationAXRead<std::vector<std::string>>(const AccessibilityElement&)>
        copyAttributeNames;
    std::function<TextDestinationAXRead<bool>(const AccessibilityElement&, const std::string&)>
        isSettable;
    std::function<TextDestinationAXRead<std::int32_t>(const AccessibilityElement&)>
        processIdentifier;
    std::function<int(const AccessibilityElement&, float)> setMessagingTimeout;
    std::function<double()> uptime;
    // Optional: asks the application to switch its accessibility tree on.
    std::function<int(const AccessibilityElement&, const std::string&)> requestAccessibility;
};

enum class TextTargetRoleClassification { text, knownNonText, unknown };

namespace TextTargetClassificationPolicy {
TextTargetRoleClassification roleClassification(const std::optional<std::string>& role);
}

struct TextDestinationDiagnostics {
    TextTargetRoleClassification rawRoleCategory = TextTargetRoleClassification::unknown;
    TextTargetRoleClassification insertionRoleCategory = TextTargetRoleClassification::unknown;
    std::optional<bool> rawIsSecure;
    std::optional<bool> rawIsEnabled;
    std::optional<bool> insertionIsSecure;
    std::optional<bool> insertionIsEnabled;
    std::vector<TextDestinationQueryDiagnostic> queries;
    int elapsedMilliseconds = 0;

    friend bool operator==(const TextDestinationDiagnostics&,
                           const TextDestinationDiagnostics&) = default;
    std::string diagnosticValue() const;
};

struct TextDestinationSnapshot {
    std::int32_t processIdentifier = 0;
    std::optional<AccessibilityElement> rawFocusedElement;
    std::optional<AccessibilityElement> insertionElement;
    TextDeliveryTargetClassification classification = TextDeliveryTargetClassification::unknown;
    TextInputEvidence inputEvidence = TextInputEvidence::unresolved;
    TextDestinationDiagnostics diagnostics;

    bool hasSameFocus(const TextDestinationSnapshot& other) const {
        return processIdentifier == other.processIdentifier &&
               rawFocusedElement == other.rawFocusedElement &&
               insertionElement == other.insertionElement;
    }
};

// Asks an application without focus to switch its accessibility tree on, at most once within
// `retrySeconds`, and tells the inserter how long that application should still get.
class TextDestinationAccessibility {
public:
    static constexpr double settlingSeconds = 2.2;
    static constexpr double retrySeconds = 5.0;

    TextDestinationAccessibility(TextDestinationResolverEnvironment environment,
                                 float queryTimeout);

    std::vector<TextDestinationQueryDiagnostic> request(const AccessibilityElement& application,
                                                        std::int32_t processIdentifier,
                                                        double deadline);
    std::optional<double> settlingDelay(std::int32_t processIdentifier) const;

private:
    TextDestinationResolverEnvironment environment_;
    float queryTimeout_;
    std::map<std::int32_t, double> requests_;
};

class TextDestinationResolver {
public:
    struct Limits {
        float queryTimeout = 0.1f;
        double totalTimeout = 0.25;
        int maximumParentDepth = 12;
    };

    TextDestinationResolver(TextDestinationResolverEnvironment environment, Limits limits,
                            std::shared_ptr<TextDestinationAccessibility> accessibility);

    TextDestinationSnapshot resolve(std::int32_t processIdentifier) const;
    TextDestinationAccessibility& accessibility() const { return *accessibility_; }

private:
    TextDestinationResolverEnvironment environment_;
    Limits limits_;
    std::shared_ptr<TextDestinationAccessibility> accessibility_;
};

} // namespace vell
