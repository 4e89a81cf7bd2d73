#include "VellCore/Text/Locale.hpp"

#include <cstdlib>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace vell::text {
namespace {

// Sets the locale variables for one test and restores them afterwards.
class LocaleEnvironment : public ::testing::Test {
protected:
    static constexpr const char* names[] = {"LC_ALL", "LC_COLLATE", "LC_CTYPE", "LANG"};

    void SetUp() override {
        for (const char* name : names) {
            const char* value = std::getenv(name);
            saved_.emplace_back(value ? std::optional<std::string>(value) : std::nullopt);
            unsetenv(name);
        }
    }
    void TearDown() override {
        for (std::size_t i = 0; i < saved_.size(); ++i) {
            if (saved_[i]) {
                setenv(names[i], saved_[i]->c_str(), 1);
            } else {
                unsetenv(names[i]);
            }
        }
    }

private:
    std::vector<std::optional<std::string>> saved_;
};

TEST_F(LocaleEnvironment, CurrentLocaleFollowsThePosixPrecedence) {
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, const char*>> variables;
        std::string identifier;
        std::string language;
    };
    const std::vector<Case> cases = {
        {"nothing set", {}, "", ""},
        {"LANG with codeset", {{"LANG", "tr_TR.UTF-8"}}, "tr_TR", "tr"},
        {"modifier dropped", {{"LANG", "de_DE@euro"}}, "de_DE", "de"},
        {"LC_ALL wins", {{"LANG", "de_DE.UTF-8"}, {"LC_ALL", "sv_SE.UTF-8"}}, "sv_SE", "sv"},
        {"empty LC_ALL is skipped", {{"LC_ALL", ""}, {"LC_COLLATE", "fr_FR"}}, "fr_FR", "fr"},
        {"C locale", {{"LANG", "C.UTF-8"}}, "en_US_POSIX", "en"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const char* name : names) {
            unsetenv(name);
        }
        for (const auto& [name, value] : c.variables) {
            setenv(name, value, 1);
        }
        const Locale current = Locale::current();
        EXPECT_EQ(current.identifier(), c.identifier);
        EXPECT_EQ(current.language(), c.language);
    }
    EXPECT_EQ(Locale("az-Latn-AZ").language(), "az");
}

} // namespace
} // namespace vell::text
