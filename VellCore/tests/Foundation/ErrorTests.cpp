#include "VellCore/Foundation/Error.hpp"

#include <gtest/gtest.h>
#include <stdexcept>

namespace vell {
namespace {

TEST(Error, CancellationIsRecognisedOnlyForCancellationErrors) {
    EXPECT_TRUE(isCancellation(std::make_exception_ptr(CancellationError())));
    EXPECT_FALSE(isCancellation(std::make_exception_ptr(Error("disk full"))));
    EXPECT_FALSE(isCancellation(std::make_exception_ptr(std::runtime_error("x"))));
    EXPECT_FALSE(isCancellation(nullptr));
}

TEST(Error, MessageIsWhat) {
    Error error("The model is missing.");
    EXPECT_STREQ(error.what(), "The model is missing.");
    EXPECT_EQ(error.message(), "The model is missing.");
}

} // namespace
} // namespace vell
