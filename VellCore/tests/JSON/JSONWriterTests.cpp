// The exact bytes of the encoder: stored files and peers compare them.
#include "VellCore/JSON/JSON.hpp"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <nlohmann/json.hpp>

namespace vell {
namespace {

TEST(JSONWriter, StringsEscapeOnlyWhatTheyMust) {
    const struct {
        std::string value;
        const char* expected;
    } cases[] = {
        {"plain", R"("plain")"},
        {"Fn/Globe", R"("Fn\/Globe")"},
        {"https://x.org/a", R"("https:\/\/x.org\/a")"},
        {"\"quoted\" \\ back", R"("\"quoted\" \\ back")"},
        {"\n\r\t\b\f", R"("\n\r\t\b\f")"},
        {std::string("\x00\x01\x1f", 3), R"("\u0000\u0001\u001f")"},
        {"\x7f", "\"\x7f\""},
        {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80 \xE2\x80\xA8",
         "\"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80 \xE2\x80\xA8\""},
        {"", R"("")"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(encodeJSON(c.value), c.expected) << c.value;
    }
    EXPECT_EQ(encodeJSON(std::string("a/b"), {.escapeSlashes = false}), R"("a/b")");
}

TEST(JSONWriter, TextThatIsNotUTF8IsAnEncodingError) {
    EXPECT_THROW(encodeJSON(std::string("bad \xFF byte")), EncodingError);
    EXPECT_THROW(encodeJSON(std::string("\xED\xA0\x80")), EncodingError); // lone surrogate
}

TEST(JSONWriter, NumbersAreWrittenInTheirShortestForm) {
    const struct {
        double value;
        const char* expected;
    } doubles[] = {
        {7.0, "7"},
        {-3.0, "-3"},
        {0.0, "0"},
        {-0.0, "-0"},
        {0.1, "0.1"},
        {1.5, "1.5"},
        {0.30000000000000004, "0.30000000000000004"},
        {757382400.25, "757382400.25"},
        {123456.789, "123456.789"},
        {0.0001, "0.0001"},
        {0.00001, "1e-05"},
        {-2.5e-7, "-2.5e-07"},
        {1e16, "10000000000000000"},
        {1e17, "1e+17"},
        {1.5e300, "1.5e+300"},
        {5e-324, "5e-324"},
        {std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
    };
    for (const auto& c : doubles) {
        EXPECT_EQ(encodeJSON(c.value), c.expected);
        EXPECT_EQ(decodeJSON<double>(encodeJSON(c.value)), c.value) << c.expected;
    }
    EXPECT_EQ(encodeJSON(0.1f), "0.1");
    EXPECT_EQ(encodeJSON(1.0f / 3.0f), "0.33333334");
    EXPECT_EQ(encodeJSON(16777216.0f), "16777216");
    EXPECT_EQ(encodeJSON(std::numeric_limits<float>::max()), "3.4028235e+38");
    EXPECT_EQ(decodeJSON<float>("3.4028235e+38"), std::numeric_limits<float>::max());
    EXPECT_EQ(encodeJSON(std::numeric_limits<std::int64_t>::min()), "-9223372036854775808");
    EXPECT_EQ(encodeJSON(std::numeric_limits<std::uint64_t>::max()), "18446744073709551615");
    EXPECT_EQ(encodeJSON(std::int32_t{42}), "42");
}

TEST(JSONWriter, NonFiniteNumbersAreRefused) {
    const double values[] = {std::nan(""), INFINITY, -INFINITY};
    for (const double value : values) {
        EXPECT_THROW(encodeJSON(value), EncodingError);
        EXPECT_THROW(encodeJSON(static_cast<float>(value)), EncodingError);
        EXPECT_THROW(writeJSON(nlohmann::json(value)), EncodingError);
    }
}

TEST(JSONWriter, CompactWithKeysSortedByteWise) {
    const auto tree = nlohmann::json::parse(
        R"({"b":1,"a":[true,false,null,{"z":"","B":2,"_":3}],"A":{},"e":[]})");
    EXPECT_EQ(writeJSON(tree),
              R"({"A":{},"a":[true,false,null,{"B":2,"_":3,"z":""}],"b":1,"e":[]})");
}

TEST(JSONWriter, PrettyPrintingUsesTwoSpacesAndSpacedColons) {
    const auto tree = nlohmann::json::parse(R"({"b":{"c":[1,{"d":"x/y"}],"e":{}},"a":[]})");
    EXPECT_EQ(writeJSON(tree, {.prettyPrinted = true}), "{\n"
                                                        "  \"a\" : [],\n"
                                                        "  \"b\" : {\n"
                                                        "    \"c\" : [\n"
                                                        "      1,\n"
                                                        "      {\n"
                                                        "        \"d\" : \"x\\/y\"\n"
                                                        "      }\n"
                                                        "    ],\n"
                                                        "    \"e\" : {}\n"
                                                        "  }\n"
                                                        "}");
    EXPECT_EQ(writeJSON(tree, {.prettyPrinted = true, .escapeSlashes = false}).find("x/y") !=
                  std::string::npos,
              true);
}

} // namespace
} // namespace vell
