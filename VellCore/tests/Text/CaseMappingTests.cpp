#include "VellCore/Text/CaseMapping.hpp"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace vell::text {
namespace {

TEST(CaseMapping, FullCaseFolding) {
    struct Case {
        const char* name;
        std::string text;
        const char* locale;
        std::string folded;
    };
    const std::vector<Case> cases = {
        {"sharp s expands", "Stra\u00DFe", "", "strasse"},
        {"capital sharp s", "\u1E9E", "", "ss"},
        {"upper case", "STRASSE", "", "strasse"},
        {"accent kept", "CAF\u00C9", "", "caf\u00E9"},
        {"width kept", "\uFF21\uFF22", "", "\uFF41\uFF42"},
        {"final sigma folds with sigma", "\u039F\u0394\u039F\u03A3 \u03BF\u03B4\u03BF\u03C2", "",
         "\u03BF\u03B4\u03BF\u03C3 \u03BF\u03B4\u03BF\u03C3"},
        {"ligature", "\uFB01", "", "fi"},
        {"dotted capital I keeps its dot", "\u0130", "", "i\u0307"},
        {"dotless I, root", "I", "", "i"},
        {"dotless I, Turkish", "I", "tr", "\u0131"},
        {"dotted capital I, Turkish", "\u0130", "tr", "i"},
        {"dotless I, Azerbaijani tag", "I", "az-AZ", "\u0131"},
        {"English behaves as root", "I\u0130", "en_US", "ii\u0307"},
        {"ill-formed", "A\xFF", "", "a\uFFFD"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(caseFolded(c.text, Locale(c.locale)), c.folded);
    }
}

TEST(CaseMapping, LowerAndUpperFollowTheLocale) {
    struct Case {
        std::string text;
        const char* locale;
        std::string lower;
        std::string upper;
    };
    const std::vector<Case> cases = {
        {"i", "en", "i", "I"},
        {"i", "tr", "i", "\u0130"},
        {"I", "en", "i", "I"},
        {"I", "tr_TR", "\u0131", "I"},
        {"\u0130", "en", "i\u0307", "\u0130"},
        {"\u0130", "tr-TR", "i", "\u0130"},
        {"Stra\u00DFe", "de", "stra\u00DFe", "STRASSE"},
        {"\u039F\u0394\u039F\u03A3", "el", "\u03BF\u03B4\u03BF\u03C2", "\u039F\u0394\u039F\u03A3"},
        {"Caf\u00E9 \uFF21", "fr", "caf\u00E9 \uFF41", "CAF\u00C9 \uFF21"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text + " / " + c.locale);
        EXPECT_EQ(lowercased(c.text, Locale(c.locale)), c.lower);
        EXPECT_EQ(uppercased(c.text, Locale(c.locale)), c.upper);
    }
}

} // namespace
} // namespace vell::text
