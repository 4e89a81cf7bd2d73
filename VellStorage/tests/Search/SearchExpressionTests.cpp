#include "VellStorage/Search/SearchExpression.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace vell::storage {
namespace {

TEST(SearchExpression, TurnsTypedTextIntoQuotedPrefixTerms) {
    struct Case {
        std::string text;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {"", std::nullopt},
        {"   \n\t\u3000", std::nullopt},
        {"?!", "\"__vell_no_match__\""},
        {" -- ", "\"__vell_no_match__\""},
        {"budget", R"("budget"*)"},
        {"e-mail", R"("e"* AND "mail"*)"},
        {"Caf\u00E9-au-lait 2024", "\"Caf\u00E9\"* AND \"au\"* AND \"lait\"* AND \"2024\"*"},
        {"Cafe\u0301", "\"Cafe\u0301\"*"},
        {"don't snake_case a.b", R"("don"* AND "t"* AND "snake"* AND "case"* AND "a"* AND "b"*)"},
        {"say \"hi\" NEAR title:x", R"("say"* AND "hi"* AND "NEAR"* AND "title"* AND "x"*)"},
        {"AND OR NOT", R"("AND"* AND "OR"* AND "NOT"*)"},
        {"\u4F1A\u8B70 \u2160", "\"\u4F1A\u8B70\"* AND \"\u2160\"*"},
        {"a\xFF"
         "b",
         R"("a"* AND "b"*)"},
        {"#1 \U0001F600 x", R"("1"* AND "x"*)"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ftsSearchExpression(c.text), c.expected) << c.text;
    }
}

} // namespace
} // namespace vell::storage
