#include "../Records/RecordsTestSupport.hpp"
#include "VellCore/Dictation/DictationShortcutBinding.hpp"
#include "VellCore/Dictation/HotkeyChoice.hpp"
#include "VellCore/Dictation/MeetingHotkeyChoice.hpp"

#include <gtest/gtest.h>

namespace vell {
namespace {

using M = ActivationModifiers;
using B = DictationShortcutBinding;

B keys(std::uint32_t code, M modifiers, std::string label) {
    return B::keyboard({code, modifiers, std::move(label)});
}

TEST(ActivationBindingTests, ModifierSetsKeepUnknownBits) {
    M set{M::command, M::shift};
    EXPECT_EQ(set.rawValue(), 3);
    EXPECT_TRUE(set.insert(M::function));
    EXPECT_FALSE(set.insert(M::function));
    EXPECT_TRUE(set.remove(M::command));
    EXPECT_FALSE(set.remove(M::command));
    EXPECT_EQ(set, (M{M::shift, M::function}));
    EXPECT_TRUE(M::shift.isSubset(set));
    EXPECT_TRUE(set.isSuperset(M::shift));
    EXPECT_TRUE(set.isDisjoint(M{M::command, M::option}));
    EXPECT_EQ(set.symmetricDifference(M{M::shift, M::control}), (M{M::control, M::function}));
    EXPECT_TRUE(M().isEmpty());

    EXPECT_EQ(decodeJSON<M>("32").rawValue(), 32);
    EXPECT_EQ(encodeJSON(M(M::RawValue{0xA3})), "163");
    EXPECT_THROW(decodeJSON<M>("300"), DecodingError);
    EXPECT_THROW(decodeJSON<M>("-1"), DecodingError);
}

TEST(ActivationBindingTests, DisplayNameOrdersGlyphs) {
    const struct {
        M modifiers;
        const char* label;
        const char* expected;
    } cases[] = {
        {M(), "Space", "Space"},
        {M::function, "Space", "fn Space"},
        {M{M::command, M::shift}, "Space", "\u21E7\u2318Space"},
        {M{M::command, M::shift, M::option, M::control, M::function}, "M",
         "fn\u2303\u2325\u21E7\u2318 M"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ((KeyboardShortcutBinding{49, c.modifiers, c.label}.displayName()), c.expected)
            << c.expected;
    }
}

TEST(ActivationBindingTests, CaptureConflictsAreSymmetric) {
    const B fnSpace = keys(49, M::function, "Space");
    const B cmdSpace = keys(49, M::command, "Space");
    const struct {
        const char* name;
        B a;
        B b;
        bool collides;
    } cases[] = {
        {"disabled vs disabled", B::disabled(), B::disabled(), false},
        {"disabled vs fn", B::disabled(), B::function(), false},
        {"fn vs fn", B::function(), B::function(), false},
        {"fn vs shortcut holding fn", B::function(), fnSpace, true},
        {"fn vs shortcut without fn", B::function(), cmdSpace, false},
        {"same shortcut", cmdSpace, keys(49, M::command, "Space"), true},
        {"other label", cmdSpace, keys(49, M::command, "Spc"), false},
        {"other modifiers", cmdSpace, keys(49, M::option, "Space"), false},
        {"other key", cmdSpace, keys(50, M::command, "Space"), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.a.conflictsForCapture(c.b), c.collides) << c.name;
        EXPECT_EQ(c.b.conflictsForCapture(c.a), c.collides) << c.name;
    }
    EXPECT_FALSE(fnSpace.usesFunctionKey());
    EXPECT_TRUE(B::function().usesFunctionKey());
    EXPECT_NE(cmdSpace, keys(49, M::command, "Spc"));
    EXPECT_FALSE(B::function().keyboardShortcut());
}

TEST(ActivationBindingTests, JSONFormOfBindings) {
    EXPECT_EQ(encodeJSON(keys(49, M::function, "Space")),
              R"({"keyboard":{"_0":{"keyCode":49,"keyLabel":"Space","modifiers":16}}})");
    EXPECT_EQ(encodeJSON(B::function()), R"({"function":{}})");
    EXPECT_EQ(encodeJSON(B::disabled()), R"({"disabled":{}})");

    const struct {
        const char* json;
        std::optional<B> expected;
    } cases[] = {
        {R"({"keyboard":{"_0":{"keyCode":46,"modifiers":32,"keyLabel":"M"}}})",
         keys(46, M(M::RawValue{32}), "M")},
        {R"({"function":{},"other":1})", B::function()},
        {R"({"disabled":{"ignored":true}})", B::disabled()},
        {R"({"keyboard":{"_0":{"keyCode":46,"modifiers":300,"keyLabel":"M"}}})", std::nullopt},
        {R"({"keyboard":{"_0":{"keyCode":-1,"modifiers":3,"keyLabel":"M"}}})", std::nullopt},
        {R"({"keyboard":{"_0":{"keyCode":46,"modifiers":3}}})", std::nullopt},
        {R"({"keyboard":{"_0":{"keyCode":46,"modifiers":3,"keyLabel":7}}})", std::nullopt},
        {R"({"keyboard":{}})", std::nullopt},
        {R"({"function":[]})", std::nullopt},
        {R"([])", std::nullopt},
    };
    for (const auto& c : cases) {
        if (c.expected) {
            EXPECT_EQ(decodeJSON<B>(c.json), *c.expected) << c.json;
        } else {
            EXPECT_THROW(decodeJSON<B>(c.json), DecodingError) << c.json;
        }
    }
    for (const char* json : {R"({"keyboard":{"_0":{}},"function":{}})", "{}", R"({"x":{}})"}) {
        try {
            decodeJSON<B>(json);
            ADD_FAILURE() << json;
        } catch (const DecodingError& error) {
            EXPECT_EQ(error.kind(), DecodingError::Kind::typeMismatch) << json;
            EXPECT_NE(
                error.detailedDescription().find("Invalid number of keys found, expected one."),
                std::string::npos)
                << json;
        }
    }
}

TEST(ActivationBindingTests, LegacyChoices) {
    EXPECT_EQ(fromRawValue<HotkeyChoice>("fn"), HotkeyChoice::function);
    EXPECT_EQ(fromRawValue<HotkeyChoice>("FN"), std::nullopt);
    EXPECT_EQ(fromRawValue<MeetingHotkeyChoice>("control-option-m"),
              MeetingHotkeyChoice::controlOptionM);
    EXPECT_EQ(shortcutBinding(HotkeyChoice::commandShiftSpace),
              keys(49, M(M::RawValue{3}), "Space"));
    EXPECT_EQ(shortcutBinding(HotkeyChoice::optionSpace), keys(49, M::option, "Space"));
    EXPECT_EQ(shortcutBinding(HotkeyChoice::function), B::function());
    EXPECT_EQ(shortcutBinding(HotkeyChoice::disabled), B::disabled());
    EXPECT_EQ(displayName(HotkeyChoice::commandShiftSpace), "\u2318\u21E7Space");
    EXPECT_EQ(hotkeyModifiers(MeetingHotkeyChoice::controlOptionM).rawValue(), 12);
    EXPECT_EQ(displayName(MeetingHotkeyChoice::commandShiftM), "\u21E7\u2318M");
}

} // namespace
} // namespace vell
