#include "VellCore/Meeting/CallApp.hpp"

#include <gtest/gtest.h>

#include <set>

namespace vell {
namespace {

TEST(CallAppCatalog, BundleIdentifierLookup) {
    const struct {
        const char* input;
        const char* expected; // nullptr: no entry
    } cases[] = {
        {"", nullptr},
        {" ", nullptr},
        {"us.zoom", "zoom"},
        {"US.Zoom", "zoom"},
        {"us.zoom.xos", "zoom"},
        {"us.zoomer", nullptr},
        {"us.zoom ", nullptr},
        {"com.microsoft.teams2", "teams"},
        {"com.microsoft.teams2.extension", "teams"},
        {"com.microsoft.teams3", nullptr},
        {"com.google.Chrome.renderer", "chrome"},
        {"com.apple.WebKit.GPU", "safari"},
        {"org.mozilla.firefoxdeveloperedition", "firefox"},
        {"Cisco-Systems.Spark", "webex"},
        // This desktop's identifiers for the same applications.
        {"us.zoom.Zoom", "zoom"},
        {"zoom", "zoom"},
        {"com.slack.Slack", "slack"},
        {"com.discordapp.Discord", "discord"},
        {"Discord", "discord"},
        {"teams-for-linux", "teams"},
        {"google-chrome", "chrome"},
        {"firefox-esr", "firefox"},
        {"org.mozilla.firefox", "firefox"},
        {"brave-browser", "brave"},
        {"msedge", "edge"},
        {"chromium", nullptr},
        {"firefoxy", nullptr},
    };
    for (const auto& c : cases) {
        const CallApp* found = CallAppCatalog::appForBundleIdentifier(c.input);
        if (c.expected == nullptr) {
            EXPECT_EQ(found, nullptr) << c.input << " gave " << found->id;
        } else {
            ASSERT_NE(found, nullptr) << c.input;
            EXPECT_EQ(found->id, c.expected) << c.input;
        }
    }
}

TEST(CallAppCatalog, TableAndIDLookup) {
    const auto& all = CallAppCatalog::all();
    ASSERT_EQ(all.size(), 13u);
    std::set<std::string> ids;
    std::set<std::string> browsers;
    for (const auto& entry : all) {
        ids.insert(entry.id);
        if (entry.isBrowser) {
            browsers.insert(entry.id);
        }
        for (const auto& identifier : entry.bundleIdentifiers) {
            // Every stored identifier leads back to its own entry, so no earlier entry shadows it.
            EXPECT_EQ(CallAppCatalog::appForBundleIdentifier(identifier), &entry) << identifier;
        }
    }
    EXPECT_EQ(ids.size(), all.size());
    EXPECT_EQ(browsers,
              (std::set<std::string>{"arc", "brave", "chrome", "edge", "firefox", "safari"}));
    EXPECT_EQ(all.front().id, "zoom");
    EXPECT_EQ(all.back().id, "firefox");
    ASSERT_NE(CallAppCatalog::app("zoom"), nullptr);
    EXPECT_EQ(CallAppCatalog::app("zoom")->name, "Zoom");
    EXPECT_EQ(CallAppCatalog::app("facetime")->name, "FaceTime");
    EXPECT_EQ(CallAppCatalog::app("Zoom"), nullptr);
    EXPECT_EQ(CallAppCatalog::app(""), nullptr);
}

TEST(CallAppCatalog, RecordsStoreLowerCaseAndCompareInOrder) {
    const CallApp app("x", "X", false, {"Com.Example.App", "B"});
    EXPECT_EQ(app.bundleIdentifiers, (std::vector<std::string>{"com.example.app", "b"}));
    EXPECT_EQ(app, CallApp("x", "X", false, {"com.example.app", "b"}));
    EXPECT_EQ(std::hash<CallApp>{}(app),
              std::hash<CallApp>{}(CallApp("x", "X", false, {"com.example.app", "b"})));
    EXPECT_NE(app, CallApp("x", "X", false, {"b", "com.example.app"}));
    EXPECT_NE(app, CallApp("x", "X", true, {"com.example.app", "b"}));
    EXPECT_EQ((AudioInputProcess{12, "us.zoom.xos"}), (AudioInputProcess{12, "us.zoom.xos"}));
    EXPECT_NE((AudioInputProcess{12, "us.zoom.xos"}), (AudioInputProcess{12, "US.zoom.xos"}));
}

} // namespace
} // namespace vell
