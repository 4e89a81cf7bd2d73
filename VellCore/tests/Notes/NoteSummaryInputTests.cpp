#include "VellCore/Notes/NoteSummaryInput.hpp"

#include <gtest/gtest.h>

namespace vell {
namespace {

// The text, or "!empty" / "!tooLong:<count>" for a refusal.
template <class F> std::string outcome(F&& f) {
    try {
        return f();
    } catch (const NoteSummaryInputError& error) {
        return error.kind() == NoteSummaryInputError::Case::empty
                   ? "!empty"
                   : "!tooLong:" + std::to_string(error.characters());
    }
}

std::string repeated(const std::string& piece, int count) {
    std::string out;
    for (int i = 0; i < count; ++i)
        out += piece;
    return out;
}

TEST(NoteSummaryInput, Normalizes) {
    struct Case {
        std::string input, expected;
    } cases[] = {
        {"  \r\n# Notes\r\n\r\nDone.\r  ", "# Notes\n\nDone."},
        {"", "!empty"},
        {" \n\x07\t\uFEFF ", "!empty"},
        {"a\tb\x07\uFEFF c", "a\tb c"},
        {repeated("\U0001F600", 20000), repeated("\U0001F600", 20000)},
        {repeated("x", 20001), "!tooLong:20001"},
        // The joiner is a format character: the sequence falls apart into two characters.
        {repeated("\U0001F468\u200D\U0001F469", 10001), "!tooLong:20002"},
    };
    for (const Case& c : cases) {
        std::string got = outcome([&] { return NoteSummaryInput::normalizedMarkdown(c.input); });
        EXPECT_EQ(got, c.expected) << c.input.substr(0, 40);
    }
}

TEST(AIAppDisplayName, Names) {
    using O = std::optional<std::string>;
    struct Case {
        O name, title;
        std::string expected;
    } cases[] = {
        {"Claude-AI", std::nullopt, "Claude"},
        {"  Visual   Studio Code ", std::nullopt, "VS Code"},
        {"cursor", "My Agent", "My Agent"},
        {std::nullopt, "  ", "an AI app"},
        {"", std::nullopt, "an AI app"},
        {"Some\x07Tool", std::nullopt, "Some Tool"},
        {std::string(50, 'A'), std::nullopt, std::string(40, 'A')},
        {std::nullopt, std::string(50, 'b'), std::string(40, 'b')},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AIAppDisplayName::name(c.name, c.title), c.expected) << c.expected;
}

TEST(NoteSummaryFile, ReadsBackItsOwnRendering) {
    struct Case {
        std::string file, expected;
    } cases[] = {
        {"---\ntitle: x\n---\n_Written by Claude \u00B7 March 3, 2026 at 9:41 AM_\n\n## "
         "Summary\nDone.\n",
         "## Summary\nDone."},
        {"\uFEFF---\r\ntitle: x\r\n---\r\n_Written by Claude \u00B7 March 3, 2026 at 9:41 "
         "AM_\r\n\r\n## Summary\r\nDone.\r\n",
         "## Summary\nDone."},
        {"---\na: b\n...\nText", "Text"},
        {" ---  \na: b\n ---\nText", "Text"},
        {"----\na\n---\nText", "----\na\n---\nText"},
        {"---\nno closing line\nText", "---\nno closing line\nText"},
        {"\n\n_From summary.md \u00B7 yesterday_\nBody", "Body"},
        {"_Written by Claude_\nBody", "_Written by Claude_\nBody"},
        {"Intro\n_Written by Claude \u00B7 today_", "Intro\n_Written by Claude \u00B7 today_"},
        {"_Notes \u00B7 plan_\nBody", "_Notes \u00B7 plan_\nBody"},
        {"---\ntitle: x\n---\n", "!empty"},
        {"_Written by X \u00B7 now_", "!empty"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(outcome([&] { return NoteSummaryFile::markdown(c.file); }), c.expected) << c.file;
    }
}

} // namespace
} // namespace vell
