#pragma once

// A window tree of plain elements for screen-context reads. Every query is counted and passed to
// `onQuery` first, so a test can spend time on a manual clock per query (a slow application),
// cancel, or change the tree between two queries. An element whose `fails` is set answers no
// batched read.

#include "VellPlatform/Accessibility/AccessibleTree.hpp"

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace vell::platform::testing {

class FakeAccessibleTree final : public AccessibleTree {
public:
    struct Element {
        AccessibleElementAttributes attributes;
        std::vector<std::string> children;
        bool fails = false;
        bool visibleRange = false;
        // Children fetched one by one, as over a service that charges a call per child.
        bool lazyChildren = false;
    };

    bool enabled = true;
    // Process → application element id; application id → focused window and window list.
    std::map<std::int32_t, std::string> applications;
    std::map<std::string, std::string> focusedWindows;
    std::map<std::string, std::vector<std::string>> windowLists;
    std::map<std::string, Element> elements;
    // The query about to be answered: "application", "focusedWindow", "windows", "attributes",
    // "child" (with the parent's id) or "visibleRange", with the element's id.
    std::function<void(const std::string& query, const std::string& id)> onQuery;
    std::vector<double> timeouts;
    int queries = 0;

    static AccessibleElement handle(const std::string& id) { return AccessibleElement{id, {}}; }

    bool isEnabled() override { return enabled; }

    std::optional<AccessibleElement> application(std::int32_t pid) override {
        query("application", std::to_string(pid));
        const auto found = applications.find(pid);
        if (found == applications.end()) {
            return std::nullopt;
        }
        return handle(found->second);
    }
    void setMessagingTimeout(double seconds) override { timeouts.push_back(seconds); }
    std::optional<AccessibleElement> focusedWindow(const AccessibleElement& app) override {
        query("focusedWindow", app.identity);
        const auto found = focusedWindows.find(app.identity);
        if (found == focusedWindows.end()) {
            return std::nullopt;
        }
        return handle(found->second);
    }
    std::optional<std::vector<AccessibleElement>> windows(const AccessibleElement& app) override {
        query("windows", app.identity);
        const auto found = windowLists.find(app.identity);
        if (found == windowLists.end()) {
            return std::nullopt;
        }
        std::vector<AccessibleElement> result;
        for (const auto& id : found->second) {
            result.push_back(handle(id));
        }
        return result;
    }
    std::optional<AccessibleElementAttributes>
    attributes(const AccessibleElement& element) override {
        query("attributes", element.identity);
        const auto found = elements.find(element.identity);
        if (found == elements.end() || found->second.fails) {
            return std::nullopt;
        }
        auto attributes = found->second.attributes;
        attributes.children.clear();
        if (found->second.lazyChildren) {
            attributes.unfetchedChildCount =
                static_cast<std::int64_t>(found->second.children.size());
            return attributes;
        }
        for (const auto& id : found->second.children) {
            attributes.children.push_back(handle(id));
        }
        return attributes;
    }
    std::optional<AccessibleElement> child(const AccessibleElement& parent,
                                           std::int64_t index) override {
        query("child", parent.identity);
        const auto found = elements.find(parent.identity);
        if (found == elements.end() || index < 0 ||
            index >= static_cast<std::int64_t>(found->second.children.size())) {
            return std::nullopt;
        }
        return handle(found->second.children[static_cast<std::size_t>(index)]);
    }
    bool hasVisibleCharacterRange(const AccessibleElement& element) override {
        query("visibleRange", element.identity);
        const auto found = elements.find(element.identity);
        return found != elements.end() && found->second.visibleRange;
    }

private:
    void query(const std::string& name, const std::string& id) {
        ++queries;
        if (onQuery) {
            onQuery(name, id);
        }
    }
};

} // namespace vell::platform::testing
