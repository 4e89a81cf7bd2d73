#include "../Records/RecordsTestSupport.hpp"
#include "VellCore/Launcher/LauncherAction.hpp"
#include "VellCore/Launcher/LauncherItem.hpp"
#include "VellCore/Launcher/LauncherSearchResponse.hpp"

#include <gtest/gtest.h>

namespace vell {
namespace {

using testing::failsToDecode;
using testing::roundTrip;
using testing::tree;
using testing::with;
using testing::without;
using K = DecodingError::Kind;
using S = LauncherSource;

const UUID someID = *UUID::parse("94D8F55A-A695-4301-B879-1DB9EF200003");

TEST(LauncherTargetTest, EveryVariantRoundTrips) {
    const LauncherTarget targets[] = {
        LauncherTarget::application(*URL::parse("file:///usr/share/applications/firefox.desktop")),
        LauncherTarget::file(*URL::parse("file:///home/ada/Notes/"), true),
        LauncherTarget::file(*URL::parse("file:///home/ada/a.txt"), false),
        LauncherTarget::shortcut(someID),
        LauncherTarget::quicklink(someID),
        LauncherTarget::command(someID),
    };
    for (const auto& target : targets) {
        EXPECT_EQ(roundTrip(target), target) << encodeJSON(target);
    }
    EXPECT_NE(targets[1], targets[2]);
    EXPECT_NE(LauncherTarget::shortcut(someID), LauncherTarget::command(someID));
    EXPECT_EQ(encodeJSON(LauncherTarget::command(someID)),
              R"({"command":{"_0":"94D8F55A-A695-4301-B879-1DB9EF200003"}})");
}

TEST(LauncherTargetTest, StoredForms) {
    EXPECT_EQ(decodeJSON<LauncherTarget>(
                  R"({"file":{"_0":"file:\/\/\/tmp\/","isDirectory":true},"other":{}})"),
              LauncherTarget::file(*URL::parse("file:///tmp/"), true));
    const std::pair<const char*, K> failures[] = {
        {R"({"file":{"_0":"file:///tmp/","isDirectory":true},"application":{"_0":"file:///a"}})",
         K::typeMismatch},
        {R"({})", K::typeMismatch},
        {R"({"file":{"_0":"file:///tmp/"}})", K::keyNotFound},
        {R"({"shortcut":{"_0":"not a uuid"}})", K::dataCorrupted},
        {R"({"application":{"_0":"no scheme"}})", K::dataCorrupted},
    };
    for (const auto& [json, kind] : failures) {
        EXPECT_TRUE(failsToDecode<LauncherTarget>(json, kind));
    }
}

LauncherItem item(S source, LauncherTarget target, std::optional<std::string> input = {}) {
    return LauncherItem{"command:" + someID.description(),
                        "Weather",
                        "",
                        source,
                        std::move(target),
                        std::move(input)};
}

TEST(LauncherItemTest, PresentationFollowsTargetAndSource) {
    const auto app = LauncherTarget::application(*URL::parse("file:///apps/x.desktop"));
    const auto folder = LauncherTarget::file(*URL::parse("file:///tmp/"), true);
    const auto textFile = LauncherTarget::file(*URL::parse("file:///tmp/a.txt"), false);
    const FileTypeDescriber describe =
        [](std::string_view extension) -> std::optional<std::string> {
        if (extension == "txt") {
            return "plain text document";
        }
        return std::nullopt;
    };
    const struct {
        LauncherItem item;
        std::string_view symbol;
        std::string kind;
        std::string_view action;
        bool review;
    } cases[] = {
        {item(S::command, app), "app", "Application", "Review", true},
        {item(S::command, LauncherTarget::command(someID), ""), "applescript", "Script", "Run",
         false},
        {item(S::shortcut, LauncherTarget::shortcut(someID)), "square.stack.3d.up", "Shortcut",
         "Run", false},
        {item(S::file, folder), "folder", "Folder", "Open", false},
        {item(S::file, textFile), "doc", "Plain text document", "Open", false},
        {item(S::quicklink, LauncherTarget::quicklink(someID), "x"), "link", "Quicklink", "Open",
         false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.item.symbol(), c.symbol);
        EXPECT_EQ(c.item.kind(describe), c.kind);
        EXPECT_EQ(c.item.actionTitle(), c.action);
        EXPECT_EQ(c.item.needsReview(), c.review);
    }
    EXPECT_EQ(LauncherItem::documentKind(*URL::parse("file:///tmp/README"), describe), "Document");
    EXPECT_EQ(LauncherItem::documentKind(*URL::parse("file:///tmp/a.zzz"), describe), "Document");
    EXPECT_EQ(LauncherItem::documentKind(*URL::parse("file:///tmp/a.txt")), "Document");
}

TEST(LauncherItemTest, JSONForm) {
    const auto withInput = item(S::quicklink, LauncherTarget::quicklink(someID), "cats");
    EXPECT_EQ(roundTrip(withInput), withInput);
    const auto json = tree(withInput);
    EXPECT_EQ(decodeJSON<LauncherItem>(without(json, "input")).input, std::nullopt);
    EXPECT_TRUE(failsToDecode<LauncherItem>(with(json, "source", "quicklinks"), K::dataCorrupted));
    EXPECT_TRUE(failsToDecode<LauncherItem>(without(json, "subtitle"), K::keyNotFound));
}

TEST(LauncherSourceTest, TitlesAndScopes) {
    EXPECT_EQ(fromRawValue<LauncherSource>("application"), S::application);
    EXPECT_EQ(fromRawValue<LauncherSource>("Application"), std::nullopt);
    const std::pair<std::set<LauncherSource>, std::string> cases[] = {
        {{S::shortcut, S::command}, "Shortcuts and scripts"},
        {{S::file}, "Files"},
        {{S::application}, "Apps"},
        {{}, ""},
        {{S::application, S::quicklink}, "Applications, Quicklinks"},
        {{S::command, S::application, S::shortcut, S::file, S::quicklink},
         "Applications, Files and folders, Apple Shortcuts, Quicklinks, Custom scripts"},
    };
    for (const auto& [sources, expected] : cases) {
        EXPECT_EQ(LauncherScope::title(sources), expected);
    }
    EXPECT_EQ(title(LauncherAction::reveal), "Show in Folder");
    EXPECT_EQ(fromRawValue<LauncherAction>("copyPath"), LauncherAction::copyPath);
    EXPECT_EQ(fromRawValue<LauncherAction>("copypath"), std::nullopt);
}

} // namespace
} // namespace vell
