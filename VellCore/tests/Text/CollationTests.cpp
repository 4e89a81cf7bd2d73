#include "VellCore/Text/Collation.hpp"

#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace vell::text {
namespace {

struct Case {
    const char* name;
    std::string a;
    std::string b;
    const char* locale;
    std::weak_ordering expected;
};

constexpr auto less = std::weak_ordering::less;
constexpr auto equal = std::weak_ordering::equivalent;
constexpr auto greater = std::weak_ordering::greater;

void check(const std::vector<Case>& cases,
           std::weak_ordering (*compare)(std::string_view, std::string_view, const Locale&)) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(compare(c.a, c.b, Locale(c.locale)), c.expected);
        const std::weak_ordering reversed = c.expected == less      ? greater
                                            : c.expected == greater ? less
                                                                    : equal;
        EXPECT_EQ(compare(c.b, c.a, Locale(c.locale)), reversed);
    }
}

TEST(Collation, CaseInsensitiveCompareIgnoresOnlyCase) {
    check(
        {
            {"case only", "api", "API", "en", equal},
            {"case-insensitive order", "a", "B", "en", less},
            {"digits one by one", "Term10", "Term2", "en", less},
            {"accents matter", "r\u00E9sum\u00E9", "resume", "en", greater},
            {"widths matter", "\uFF21", "a", "en", greater},
            {"canonical forms are equal", "Caf\u00E9", "CAFE\u0301", "en", equal},
            {"sharp s folds to ss", "Stra\u00DFe", "STRASSE", "de", equal},
            {"Turkish dotless I is the capital of dotless i", "I", "\u0131", "tr", equal},
            {"Turkish I is not the capital of i", "I", "i", "tr", less},
            {"Turkish decomposed dotted I", "I\u0307", "i", "tr", equal},
            {"marks in either order", "\u03B1\u0345\u0301", "\u0391\u0301\u0345", "el", equal},
            {"Turkish dotted I is the capital of i", "\u0130", "i", "tr", equal},
            {"English I is the capital of i", "I", "i", "en", equal},
            {"English dotted I keeps its dot", "\u0130", "i", "en", greater},
            {"German sorts a-umlaut with a", "\u00E4", "b", "de", less},
            {"Swedish sorts a-umlaut after z", "\u00E4", "z", "sv", greater},
        },
        &localizedCaseInsensitiveCompare);
}

TEST(Collation, StandardCompareIsTheFileBrowserOrder) {
    check(
        {
            {"numbers by value", "file2", "file10", "en", less},
            {"numbers by value ignoring case", "File2", "file10", "en", less},
            {"case only", "file10", "FILE10", "en", equal},
            {"width only", "\uFF21", "a", "en", equal},
            {"accents matter", "\u00E9", "e", "en", greater},
            {"leading zeros", "item002", "item10", "en", less},
        },
        &localizedStandardCompare);

    std::vector<std::string> names = {"item10", "Item2", "item1", "ITEM20"};
    std::stable_sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        return localizedStandardCompare(a, b, Locale("en_US")) < 0;
    });
    EXPECT_EQ(names, (std::vector<std::string>{"item1", "Item2", "item10", "ITEM20"}));
}

} // namespace
} // namespace vell::text
