#include "../Records/RecordsTestSupport.hpp"
#include "VellCore/Dictation/AppDictationStyleOverride.hpp"
#include "VellCore/Dictation/ApplicationBundleIdentifier.hpp"
#include "VellCore/Dictation/DictationStyleRules.hpp"

#include <gtest/gtest.h>

namespace vell {
namespace {

using S = DictationStyle;
using Source = DictationStyleSource;
using Opt = std::optional<std::string_view>;

TEST(DictationStyleRulesTests, BundleIdentifiers) {
    const struct {
        Opt input;
        std::optional<std::string> normalized;
        bool isVell;
    } cases[] = {
        {std::nullopt, std::nullopt, false},
        {" \n\t", std::nullopt, false},
        {" Com.Example.Mail\n", "com.example.mail", false},
        {"COM.KORVANE.VELL.MAC", "com.korvane.vell.mac", true},
        {"com.korvane.vell.mac.sandbox", "com.korvane.vell.mac.sandbox", true},
        {"com.korvane.vell.mac.dev", "com.korvane.vell.mac.dev", true},
        {"com.korvane.vell.mac.dev.feature", "com.korvane.vell.mac.dev.feature", true},
        {"com.korvane.vell.macx", "com.korvane.vell.macx", false},
        {"com.korvane.vell.mac.helper", "com.korvane.vell.mac.helper", false},
        {"com.korvane.vell.mac.devx", "com.korvane.vell.mac.devx", false},
    };
    for (const auto& c : cases) {
        const std::string label(c.input.value_or("<absent>"));
        EXPECT_EQ(ApplicationBundleIdentifier::normalized(c.input), c.normalized) << label;
        EXPECT_EQ(ApplicationBundleIdentifier::isVell(c.input), c.isVell) << label;
    }
}

TEST(DictationStyleRulesTests, BuildingDropsEmptyAndOwnIdentifiers) {
    const DictationStyleRules rules(S::formal, {{"  ", S::casual},
                                                {"COM.KORVANE.VELL.MAC", S::casual},
                                                {"com.korvane.vell.mac.dev.x", S::casual},
                                                {"com.korvane.vell.mac.helper", S::lists},
                                                {" Com.Slack ", S::none}});
    const std::map<std::string, S> expected{{"com.korvane.vell.mac.helper", S::lists},
                                            {"com.slack", S::none}};
    EXPECT_EQ(rules.appOverrides(), expected);
}

TEST(DictationStyleRulesTests, Resolution) {
    const DictationStyleRules rules(S::formal,
                                    {{"com.example.mail", S::email}, {"com.slack", S::none}});
    const struct {
        const char* name;
        Opt destination;
        Opt language;
        bool model;
        ResolvedDictationStyle expected;
    } cases[] = {
        {"override in any spelling",
         " COM.Example.Mail\n",
         "English",
         true,
         {S::email, S::email, Source::application}},
        {"blank destination", "  ", "english", true, {S::formal, S::formal, Source::defaultStyle}},
        {"absent destination",
         std::nullopt,
         "ENGLISH",
         true,
         {S::formal, S::formal, Source::defaultStyle}},
        {"own application uses default",
         "com.korvane.vell.mac",
         "English",
         true,
         {S::formal, S::formal, Source::defaultStyle}},
        {"other language",
         "com.example.mail",
         "German",
         true,
         {S::email, S::none, Source::application}},
        {"language code", "x", "en", true, {S::formal, S::none, Source::defaultStyle}},
        {"language with region",
         "x",
         "English (US)",
         true,
         {S::formal, S::none, Source::defaultStyle}},
        {"no model", "x", "english", false, {S::formal, S::none, Source::defaultStyle}},
        {"absent language", "x", std::nullopt, true, {S::formal, S::none, Source::defaultStyle}},
        {"none override wins",
         "com.slack",
         "English",
         true,
         {S::none, S::none, Source::application}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(rules.resolve(c.destination, c.language, c.model), c.expected) << c.name;
    }
    EXPECT_TRUE(isAvailable(S::none, std::nullopt));
    EXPECT_EQ(DictationStyleRules(S::none, {}).resolve("x", "English", true),
              (ResolvedDictationStyle{S::none, S::none, Source::defaultStyle}));
}

TEST(DictationStyleRulesTests, OverrideRecord) {
    const AppDictationStyleOverride override{" Com.Example ", "Example", S::semiCasual};
    EXPECT_EQ(override.id(), " com.example ");
    EXPECT_EQ(
        encodeJSON(override),
        R"({"bundleIdentifier":" Com.Example ","fallbackDisplayName":"Example","style":"semi-casual"})");
    EXPECT_EQ(testing::roundTrip(override), override);
    const auto tree = testing::tree(override);
    for (const char* key : {"bundleIdentifier", "fallbackDisplayName", "style"}) {
        EXPECT_THROW(decodeJSON<AppDictationStyleOverride>(testing::without(tree, key)),
                     DecodingError)
            << key;
    }
    EXPECT_THROW(decodeJSON<AppDictationStyleOverride>(testing::with(tree, "style", "loud")),
                 DecodingError);
}

} // namespace
} // namespace vell
