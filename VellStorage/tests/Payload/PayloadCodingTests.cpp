#include "VellStorage/Payload/PayloadCoding.hpp"

#include "VellCore/Notes/NoteSummary.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace vell::storage {
namespace {

TEST(PayloadCodingTest, WritesSortedKeysAndDatesAsSecondsSince2001) {
    NoteSummary summary{.markdown = "a/b",
                        .writtenBy = "Claude",
                        .writtenAt = Date(736250400.5),
                        .origin = NoteSummary::Origin::aiApp};
    const std::string first = PayloadCoding::encode(summary);
    EXPECT_EQ(
        first,
        R"({"markdown":"a\/b","origin":"aiApp","writtenAt":736250400.5,"writtenBy":"Claude"})");
    EXPECT_EQ(PayloadCoding::encode(summary), first);
    EXPECT_EQ(PayloadCoding::decode<NoteSummary>(first), summary);
}

TEST(PayloadCodingTest, ReadsDatesAsNumbersOrEitherISO8601Form) {
    // 2024-05-01T10:00:00Z is 736250400 seconds after 2001-01-01.
    struct Case {
        const char* date;
        std::optional<double> seconds; // nullopt: decoding fails
    };
    const Case cases[] = {
        {"736250400", 736250400.0},
        {"-12.5", -12.5},
        {R"("2024-05-01T10:00:00Z")", 736250400.0},
        {R"("2024-05-01T10:00:00.250Z")", 736250400.25},
        {R"("2024-05-01T12:00:00+0200")", 736250400.0},
        {R"("2024-05-01 10:00:00")", std::nullopt},
        {R"("2024-05-01")", std::nullopt},
        {R"("")", std::nullopt},
        {"true", std::nullopt},
    };
    for (const auto& c : cases) {
        const std::string text =
            std::string(R"({"markdown":"m","writtenBy":"w","writtenAt":)") + c.date + "}";
        SCOPED_TRACE(text);
        if (c.seconds) {
            const auto summary = PayloadCoding::decode<NoteSummary>(text);
            EXPECT_DOUBLE_EQ(summary.writtenAt.timeIntervalSinceReferenceDate(), *c.seconds);
        } else {
            EXPECT_THROW(PayloadCoding::decode<NoteSummary>(text), DecodingError);
        }
    }
}

} // namespace
} // namespace vell::storage
