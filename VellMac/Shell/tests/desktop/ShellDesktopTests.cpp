#include <gtest/gtest.h>
TEST(ShellDesktopTest, placeholder) {}
int main(int argc, char** argv) { ::testing::InitGoogleTest(&argc, argv); return RUN_ALL_TESTS(); }
