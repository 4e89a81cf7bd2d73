#include "VellCore/Foundation/RawValueEnum.hpp"
#include "VellCore/JSON/JSON.hpp"

#include <gtest/gtest.h>

namespace vell {
namespace {

enum class Shade { light, semiDark, dark };

} // namespace

template <> struct RawValues<Shade> {
    static constexpr std::pair<Shade, std::string_view> table[] = {
        {Shade::light, "light"}, {Shade::semiDark, "semi-dark"}, {Shade::dark, "dark"}};
};

namespace {

TEST(RawValueEnum, TextsRoundTripAndOnlyExactTextsAreCases) {
    for (Shade shade : allCases<Shade>()) {
        EXPECT_EQ(fromRawValue<Shade>(rawValue(shade)), shade);
    }
    EXPECT_EQ(rawValue(Shade::semiDark), "semi-dark");
    for (std::string_view text : {"Light", "semiDark", " light", ""}) {
        EXPECT_FALSE(fromRawValue<Shade>(text)) << text;
    }
    EXPECT_EQ(allCases<Shade>().size(), 3U);
    EXPECT_EQ(allCases<Shade>().front(), Shade::light);
}

TEST(RawValueEnum, JSONFormIsTheRawTextAndUnknownTextIsCorrupted) {
    EXPECT_EQ(encodeJSON(std::vector<Shade>{Shade::dark, Shade::semiDark}),
              R"(["dark","semi-dark"])");
    EXPECT_EQ(decodeJSON<std::vector<Shade>>(R"(["light"])"), std::vector<Shade>{Shade::light});
    try {
        decodeJSON<std::vector<Shade>>(R"(["light","dim"])");
        FAIL() << "an unknown text must not decode";
    } catch (const DecodingError& error) {
        EXPECT_EQ(error.kind(), DecodingError::Kind::dataCorrupted);
        EXPECT_EQ(describeCodingPath(error.codingPath()), "[1]");
    }
    EXPECT_THROW(decodeJSON<std::vector<Shade>>("[3]"), DecodingError);
    EXPECT_THROW(encodeJSON(std::vector<Shade>{static_cast<Shade>(9)}), EncodingError);
}

} // namespace
} // namespace vell
