#include "VellMac/TextDelivery/TextDestinationResolver.hpp"

#include <gtest/gtest.h>

#include <map>

namespace vell {
namespace {

using Status = TextDestinationQueryStatus;
using Kind = TextDestinationQueryStatus::Kind;

constexpr std::int32_t pid = 42;

// An accessibility tree of plain values; an attribute maps to a value or to an error code.
struct Tree {
    struct Node {
        std::int32_t pid = 42;
        std::map<std::string, TextDestinationAXValue> attributes;
        std::map<std::string, int> errors;
        std::map<std::string, bool> settable;
        std::vector<std::string> names;
    };
    std::map<std::string, Node> nodes;
    double now = 100;
    double tick = 0; // uptime added per read
    std::vector<std::string> requests;
    int requestResult = 0;

    static AccessibilityElement element(const std::string& id) { return {id, {}}; }

    TextDestinationResolverEnvironment environment() {
        TextDestinationResolverEnvironment e;
        e.systemWideElement = [] { return element("system"); };
        e.applicationElement = [](std::int32_t p) { return element("app" + std::to_string(p)); };
        e.copyAttribute = [this](const AccessibilityElement& el, const std::string& name) {
            TextDestinationAXRead<TextDestinationAXValue> read;
            auto& node = nodes[el.identity];
            if (node.errors.count(name)) {
                read.status = node.errors[name];
            } else if (node.attributes.count(name)) {
                read.value = node.attributes[name];
            } else {
                read.status = AXErrorCode::noValue;
            }
            return read;
        };
        e.copyAttributeNames = [this](const AccessibilityElement& el) {
            return TextDestinationAXRead<std::vector<std::string>>{nodes[el.identity].names, 0};
        };
        e.isSettable = [this](const AccessibilityElement& el, const std::string& name) {
            return TextDestinationAXRead<bool>{nodes[el.identity].settable[name], 0};
        };
        e.processIdentifier = [this](const AccessibilityElement& el) {
            return TextDestinationAXRead<std::int32_t>{nodes[el.identity].pid, 0};
        };
        e.setMessagingTimeout = [](const AccessibilityElement&, float) { return 0; };
        e.uptime = [this] {
            now += tick;
            return now;
        };
        e.requestAccessibility = [this](const AccessibilityElement&, const std::string& name) {
            requests.push_back(name);
            return requestResult;
        };
        return e;
    }

    // The application whose focus is `focused`; the system-wide focus points there too.
    void focus(const std::string& focused) {
        nodes["system"].attributes["AXFocusedUIElement"] = element(focused);
        nodes["app42"].attributes["AXFocusedUIElement"] = element(focused);
        nodes["app42"].attributes["AXRole"] = std::string("AXApplication");
    }
    Node& add(const std::string& id, const std::string& role,
              const std::string& parent = "window") {
        Node& node = nodes[id];
        node.attributes["AXRole"] = role;
        node.attributes["AXEnabled"] = true;
        node.attributes["AXParent"] = element(parent);
        return node;
    }
};

TextDestinationResolver resolverOver(Tree& tree) {
    auto environment = tree.environment();
    return TextDestinationResolver(
        environment, {}, std::make_shared<TextDestinationAccessibility>(environment, 0.1f));
}

void addWindow(Tree& tree) {
    tree.add("window", "AXWindow", "app42").errors["AXParent"] = AXErrorCode::noValue;
}

TEST(TextDestinationResolver, ClassifiesTheFocusedElement) {
    struct Case {
        std::string name;
        std::function<void(Tree&)> arrange;
        TextDeliveryTargetClassification classification;
        TextInputEvidence evidence;
        std::string insertion;
    };
    using C = TextDeliveryTargetClassification;
    using E = TextInputEvidence;
    const Case cases[] = {
        {"text field with settable value",
         [](Tree& t) {
             t.add("field", "AXTextField").settable["AXValue"] = true;
             t.focus("field");
         },
         C::editable, E::textInput, "field"},
        {"secure field: no capability read",
         [](Tree& t) {
             t.add("field", "AXTextField").attributes["AXSubrole"] =
                 std::string("AXSecureTextField");
             t.focus("field");
         },
         C::blocked, E::nonInput, "field"},
        {"text area inside a web area",
         [](Tree& t) {
             t.add("web", "AXWebArea");
             t.add("area", "AXTextArea", "web").settable["AXSelectedText"] = true;
             t.focus("area");
         },
         C::unknown, E::textInput, "area"},
        {"group with an editable ancestor",
         [](Tree& t) {
             t.add("area", "AXTextArea").settable["AXSelectedText"] = true;
             t.add("group", "AXGroup", "area").attributes["AXEditableAncestor"] =
                 Tree::element("area");
             t.focus("group");
         },
         C::editable, E::textInput, "area"},
        {"button with benign answers only",
         [](Tree& t) {
             t.add("button", "AXButton");
             t.focus("button");
         },
         C::blocked, E::nonInput, "button"},
        {"button with one query that could not complete",
         [](Tree& t) {
             t.add("button", "AXButton").errors["AXEditableAncestor"] = AXErrorCode::cannotComplete;
             t.focus("button");
         },
         C::unknown, E::unresolved, "button"},
        {"disabled field",
         [](Tree& t) {
             t.add("field", "AXTextField").attributes["AXEnabled"] = false;
             t.focus("field");
         },
         C::blocked, E::nonInput, "field"},
    };
    for (const Case& c : cases) {
        Tree tree;
        addWindow(tree);
        c.arrange(tree);
        const auto snapshot = resolverOver(tree).resolve(pid);
        EXPECT_EQ(snapshot.classification, c.classification) << c.name;
        EXPECT_EQ(snapshot.inputEvidence, c.evidence) << c.name;
        EXPECT_EQ(snapshot.insertionElement, Tree::element(c.insertion)) << c.name;
        EXPECT_TRUE(tree.requests.empty()) << c.name;
    }
}

TEST(TextDestinationResolver, DiagnosticsOfFailedAndSkippedQueries) {
    {
        Tree tree;
        const auto snapshot = resolverOver(tree).resolve(0);
        EXPECT_EQ(snapshot.rawFocusedElement, std::nullopt);
        EXPECT_EQ(snapshot.diagnostics.queries,
                  (std::vector<TextDestinationQueryDiagnostic>{
                      {TextDestinationQuery::processIdentifier, Status::of(Kind::invalidValue)}}));
        EXPECT_EQ(snapshot.diagnostics.diagnosticValue(),
                  "raw_role=unknown,insertion_role=unknown,raw_secure=unknown,raw_enabled=unknown,"
                  "insertion_secure=unknown,insertion_enabled=unknown,elapsed_ms=0,"
                  "processIdentifier:invalid_value");
    }
    {
        // The system-wide focus belongs to another application; the application's own is used.
        Tree tree;
        addWindow(tree);
        tree.add("field", "AXTextField").settable["AXValue"] = true;
        tree.focus("field");
        tree.add("other", "AXTextField").pid = 7;
        tree.nodes["system"].attributes["AXFocusedUIElement"] = Tree::element("other");
        const auto snapshot = resolverOver(tree).resolve(pid);
        EXPECT_EQ(snapshot.rawFocusedElement, Tree::element("field"));
        EXPECT_NE(
            snapshot.diagnostics.diagnosticValue().find("processIdentifier:different_process"),
            std::string::npos);
    }
    {
        // Successful queries are not listed: without failures the line ends with a comma.
        TextDestinationDiagnostics diagnostics;
        diagnostics.queries = {{TextDestinationQuery::role, Status::ax(0)}};
        diagnostics.elapsedMilliseconds = 3;
        EXPECT_EQ(diagnostics.diagnosticValue(),
                  "raw_role=unknown,insertion_role=unknown,raw_secure=unknown,raw_enabled=unknown,"
                  "insertion_secure=unknown,insertion_enabled=unknown,elapsed_ms=3,");
    }
    {
        // The budget runs out after a few reads: everything after is skipped, nothing enabled.
        Tree tree;
        tree.tick = 0.1;
        const auto snapshot = resolverOver(tree).resolve(pid);
        EXPECT_EQ(snapshot.diagnostics.queries.back().status, Status::of(Kind::deadlineExceeded));
        EXPECT_TRUE(tree.requests.empty());
    }
}

TEST(TextDestinationAccessibility, AsksAnApplicationWithoutFocusOnceInFiveSeconds) {
    Tree tree;
    tree.nodes["app42"].attributes["AXRole"] = std::string("AXApplication");
    tree.requestResult = AXErrorCode::failure;
    auto resolver = resolverOver(tree);
    resolver.resolve(pid);
    EXPECT_EQ(tree.requests,
              (std::vector<std::string>{"AXManualAccessibility", "AXEnhancedUserInterface"}));
    EXPECT_NEAR(*resolver.accessibility().settlingDelay(pid), 2.2, 1e-9);
    tree.now += 2.3;
    EXPECT_EQ(resolver.accessibility().settlingDelay(pid), std::nullopt);
    resolver.resolve(pid);
    EXPECT_EQ(tree.requests.size(), 2u); // within 5 s: not asked again
    tree.now += 3;
    tree.requestResult = 0;
    resolver.resolve(pid);
    EXPECT_EQ(tree.requests.size(), 3u); // only the first request, which now succeeds
}

TEST(TextTargetClassificationPolicy, RoleCategories) {
    using R = TextTargetRoleClassification;
    const std::pair<std::optional<std::string>, R> cases[] = {
        {"AXComboBox", R::text},    {"AXStaticText", R::knownNonText},
        {"AXWebArea", R::unknown},  {"AXSomethingNew", R::unknown},
        {std::nullopt, R::unknown},
    };
    for (const auto& [role, category] : cases) {
        EXPECT_EQ(TextTargetClassificationPolicy::roleClassification(role), category)
            << role.value_or("(none)");
    }
}

} // namespace
} // namespace vell
