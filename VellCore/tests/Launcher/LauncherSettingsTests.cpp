#include "../Records/RecordsTestSupport.hpp"
#include "VellCore/Commands/CommandError.hpp"
#include "VellCore/Launcher/LauncherHistoryEntry.hpp"
#include "VellCore/Launcher/LauncherSettings.hpp"

#include <gtest/gtest.h>

namespace vell {
namespace {

using testing::failsToDecode;
using testing::roundTrip;
using testing::tree;
using testing::with;
using testing::without;
using K = DecodingError::Kind;

LauncherQuicklink link(std::string name, std::string templateText, bool enabled = true) {
    return LauncherQuicklink{UUID::random(), std::move(name), std::move(templateText), enabled};
}

std::string destinationOrFailure(const LauncherQuicklink& quicklink, std::string_view input) {
    try {
        return quicklink.destination(input).absoluteString();
    } catch (const CommandError& error) {
        return "! " + error.message();
    }
}

TEST(LauncherQuicklinkTest, Destinations) {
    const std::string urlMessage =
        "! Use an HTTP or HTTPS URL. Put {query} where search text belongs.";
    const struct {
        LauncherQuicklink quicklink;
        std::string input;
        std::string expected;
    } cases[] = {
        {link("Search", "https://example.com/s?q={query}"), " a b&c ",
         "https://example.com/s?q=a%20b%26c"},
        {link("Search", "https://example.com/s?q={query}"), "-._~", "https://example.com/s?q=-._~"},
        {link("Search", "https://example.com/s?q={query}&again={query}"), "x",
         "https://example.com/s?q=x&again=x"},
        {link("Search", "https://example.com/s?q={query}"), "café",
         "https://example.com/s?q=caf%C3%A9"},
        {link("Search", "https://example.com/s?q={query}"), "   ", "! Enter a search query."},
        {link("Home", "https://example.com/"), "   ", "https://example.com/"},
        {link("Search", "HTTPS://example.com/?q={query}"), "x", "HTTPS://example.com/?q=x"},
        {link("Search", "https://example.com/?q={query"), "x", urlMessage},
        {link("Search", "ftp://example.com/?q={query}"), "x", urlMessage},
        {link("Search", "https://ada:secret@example.com/?q={query}"), "x", urlMessage},
        {link("Search", "https:///path?q={query}"), "x", urlMessage},
        {link(" \n", "https://example.com/?q={query}"), "x", urlMessage},
        {link("Search", "not a url {query}"), "x", urlMessage},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(destinationOrFailure(c.quicklink, c.input), c.expected)
            << c.quicklink.template_ << " with " << c.input;
    }
}

TEST(LauncherSettingsTest, DefaultsAndSearchQuicklink) {
    const LauncherSettings defaults;
    EXPECT_EQ(defaults.sources.size(), 5u);
    ASSERT_EQ(defaults.quicklinks.size(), 2u);
    EXPECT_EQ(defaults.quicklinks[0].id, *UUID::parse("ADFD2026-52E5-4B75-97B0-101101101101"));
    EXPECT_EQ(defaults.quicklinks[1].name, "DuckDuckGo");
    EXPECT_TRUE(defaults.folders.empty() && defaults.savedItems.empty() && defaults.usage.empty());
    EXPECT_EQ(defaults.searchQuicklinkID, std::nullopt);
    EXPECT_EQ(defaults.quicklinks[0].destination("cats").absoluteString(),
              "https://www.google.com/search?q=cats");

    LauncherSettings settings;
    const auto disabled = link("Off", "https://off.example/?q={query}", false);
    const auto noInput = link("Home", "https://example.com/");
    const auto chosen = link("Wiki", "https://wiki.example/?q={query}");
    settings.quicklinks = {disabled, noInput, chosen, link("Later", "https://l.example/{query}")};
    settings.searchQuicklinkID = disabled.id;
    EXPECT_EQ(settings.searchQuicklink(), chosen);
    settings.searchQuicklinkID = settings.quicklinks[3].id;
    EXPECT_EQ(settings.searchQuicklink(), settings.quicklinks[3]);
    settings.quicklinks = {disabled, noInput};
    EXPECT_EQ(settings.searchQuicklink(), std::nullopt);
}

TEST(LauncherSettingsTest, RecordUseCapsCountsAndEntries) {
    LauncherSettings settings;
    settings.usage["app:a"] = {9999, Date(1)};
    settings.usage["app:b"] = {10000, Date(1)};
    settings.recordUse("app:a", Date(50));
    settings.recordUse("app:b", Date(50));
    settings.recordUse("app:c", Date(60));
    EXPECT_EQ(settings.usage["app:a"], (LauncherUsage{10000, Date(50)}));
    EXPECT_EQ(settings.usage["app:b"].count, 10000);
    EXPECT_EQ(settings.usage["app:c"], (LauncherUsage{1, Date(60)}));

    LauncherSettings full;
    for (int i = 0; i < 500; ++i) {
        full.usage["file:" + std::to_string(i)] = {1, Date(1000 + i)};
    }
    full.recordUse("file:new", Date(5000));
    EXPECT_EQ(full.usage.size(), 500u);
    EXPECT_TRUE(full.usage.contains("file:new"));
    EXPECT_FALSE(full.usage.contains("file:0")); // the oldest
    EXPECT_TRUE(full.usage.contains("file:1"));
}

TEST(LauncherSettingsTest, JSONForm) {
    LauncherSettings settings;
    settings.sources = {LauncherSource::file, LauncherSource::command};
    settings.folders = {*URL::parse("file:///home/ada/Documents/")};
    settings.searchQuicklinkID = settings.quicklinks[1].id;
    settings.savedItems["app:x"] =
        LauncherItem{"app:x",
                     "X",
                     "",
                     LauncherSource::application,
                     LauncherTarget::application(*URL::parse("file:///apps/x")),
                     std::nullopt};
    settings.usage["app:x"] = {3, Date(757382400.5)};
    EXPECT_EQ(roundTrip(settings), settings);

    const auto json = tree(settings);
    auto withoutChoice = settings;
    withoutChoice.searchQuicklinkID.reset();
    EXPECT_EQ(decodeJSON<LauncherSettings>(without(json, "searchQuicklinkID")), withoutChoice);
    EXPECT_EQ(decodeJSON<LauncherSettings>(with(json, "sources", {"file", "file", "command"})),
              settings);
    EXPECT_EQ(decodeJSON<LauncherSettings>(with(json, "future", 1)), settings);
    const std::pair<std::string, K> failures[] = {
        {without(json, "usage"), K::keyNotFound},
        {without(json, "folders"), K::keyNotFound},
        {with(json, "sources", {"files"}), K::dataCorrupted},
        {with(json, "quicklinks",
              nlohmann::json::array({{{"id", "ADFD2026-52E5-4B75-97B0-101101101101"},
                                      {"name", "G"},
                                      {"template", "https://g/{query}"}}})),
         K::keyNotFound},
        {with(json, "folders", {"not a url"}), K::dataCorrupted},
    };
    for (const auto& [text, kind] : failures) {
        EXPECT_TRUE(failsToDecode<LauncherSettings>(text, kind)) << text;
    }
}

TEST(LauncherHistoryEntryTest, JSONForm) {
    const LauncherHistoryEntry entry{*UUID::parse("ADFD2026-52E5-4B75-97B0-101101101101"),
                                     Date(757382400),
                                     "open notes",
                                     URL::fileURL("/tmp/launcher/1.caf"),
                                     "Notes",
                                     LauncherHistoryEntry::Status::succeeded,
                                     "Opened Notes."};
    EXPECT_EQ(roundTrip(entry), entry);
    const auto json = tree(entry);
    EXPECT_EQ(json["status"], "succeeded");
    const auto bare = decodeJSON<LauncherHistoryEntry>(
        without(nlohmann::json::parse(without(json, "audioURL")), "itemName"));
    EXPECT_EQ(bare.audioURL, std::nullopt);
    EXPECT_EQ(bare.itemName, std::nullopt);
    EXPECT_TRUE(
        failsToDecode<LauncherHistoryEntry>(with(json, "status", "done"), K::dataCorrupted));
    EXPECT_TRUE(failsToDecode<LauncherHistoryEntry>(without(json, "detail"), K::keyNotFound));
    EXPECT_EQ(
        decodeJSON<LauncherHistoryEntry>(with(json, "createdAt", "2025-01-01T00:00:00Z")).createdAt,
        Date(757382400));
}

} // namespace
} // namespace vell
