#include "VellTensor/Core/CpuBudget.hpp"

#include "VellCore/testing/TemporaryFolder.hpp"

#include <gtest/gtest.h>

#include <fstream>

namespace vell::tensor {
namespace {

TEST(CpuBudget, ThreadsFollowTheMaskTheQuotaAndTheVariable) {
    struct Case {
        const char* name;
        CpuBudget budget;
        int threads;
    };
    const Case cases[] = {
        {"the machine alone", {8, std::nullopt, std::nullopt, std::nullopt}, 8},
        {"taskset -c 0,1", {8, 2, std::nullopt, std::nullopt}, 2},
        {"a quota of two CPUs", {8, 8, 2.0, std::nullopt}, 2},
        {"a fractional quota rounds up", {8, 8, 1.5, std::nullopt}, 2},
        {"a quota below one CPU", {8, 8, 0.25, std::nullopt}, 1},
        {"the tighter of mask and quota", {16, 3, 6.0, std::nullopt}, 3},
        {"a quota above the mask", {8, 4, 32.0, std::nullopt}, 4},
        {"the variable overrides both", {8, 2, 1.0, "6"}, 6},
        {"the variable with white space", {8, 8, std::nullopt, " 3\n"}, 3},
        {"a zero variable is ignored", {8, 2, std::nullopt, "0"}, 2},
        {"a negative variable is ignored", {8, 2, std::nullopt, "-4"}, 2},
        {"a variable that is no number", {8, 2, std::nullopt, "four"}, 2},
        {"a variable with a tail", {8, 2, std::nullopt, "4x"}, 2},
        {"a variable beyond the cap", {8, 2, std::nullopt, "100000"}, 2},
        {"an unknown machine with a mask", {0, 4, std::nullopt, std::nullopt}, 4},
        {"nothing known", {0, std::nullopt, std::nullopt, std::nullopt}, 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(threadsFor(c.budget), c.threads) << c.name;
    }
}

TEST(CpuBudget, ParsesCpuMax) {
    struct Case {
        const char* contents;
        std::optional<double> cpus;
    };
    const Case cases[] = {
        {"max 100000\n", std::nullopt},
        {"200000 100000\n", 2.0},
        {"150000 100000", 1.5},
        {"50000 100000", 0.5},
        {"", std::nullopt},
        {"200000", std::nullopt},
        {"200000 0", std::nullopt},
        {"-1 100000", std::nullopt},
        {"abc 100000", std::nullopt},
        {"200000 100000 7", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parseCpuMax(c.contents), c.cpus) << c.contents;
    }
}

// The quota of any cgroup on the way to the root limits the process; the tightest one holds.
TEST(CpuBudget, TheTightestQuotaOnThePathToTheRootHolds) {
    const testing::TemporaryFolder root;
    const auto write = [&](const std::filesystem::path& relative, const std::string& contents) {
        std::filesystem::create_directories(root.path() / relative);
        std::ofstream(root.path() / relative / "cpu.max") << contents;
    };
    write("user.slice", "300000 100000\n");
    write("user.slice/app.scope", "max 100000\n");
    write("other.slice", "100000 100000\n");
    std::filesystem::create_directories(root.path() / "user.slice/app.scope/inner");

    struct Case {
        const char* selfCgroup;
        std::optional<double> cpus;
    };
    const Case cases[] = {
        {"0::/user.slice/app.scope/inner\n", 3.0},
        {"0::/user.slice\n", 3.0},
        {"4:memory:/x\n0::/other.slice\n", 1.0},
        {"0::/\n", std::nullopt},
        {"0::/no.such.slice\n", std::nullopt},
        {"1:cpu:/user.slice\n", std::nullopt}, // cgroup v1 only: no cpu.max
        {"0::/../other.slice\n", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(cgroupQuota(c.selfCgroup, root.path()), c.cpus) << c.selfCgroup;
    }
}

} // namespace
} // namespace vell::tensor
