#include "VellCore/testing/InMemoryStore.hpp"

#include "VellCore/Concurrency/ManualExecutor.hpp"
#include "VellCore/Concurrency/TaskHandle.hpp"

#include <gtest/gtest.h>

namespace vell::testing {
namespace {

template <class T> T run(ManualExecutor& executor, Task<T> task) {
    auto handle = spawn(executor, std::move(task));
    executor.runUntilIdle();
    return handle.result();
}

TEST(InMemoryStore, DictionaryRevisionChangesWithEveryChange) {
    ManualExecutor pool;
    InMemoryStore store(pool);
    const std::string empty = run(pool, store.revision());
    DictionaryTerm term{UUID::random(), "Vell", Date(1), Date(1)};
    run(pool, store.upsert(term));
    const std::string afterInsert = run(pool, store.revision());
    EXPECT_NE(afterInsert, empty);
    term.canonical = "Vell One";
    run(pool, store.upsert(term));
    EXPECT_EQ(run(pool, store.terms()), std::vector<DictionaryTerm>{term});
    EXPECT_NE(run(pool, store.revision()), afterInsert);
    run(pool, store.deleteTerm(term.id));
    EXPECT_TRUE(run(pool, store.terms()).empty());
}

} // namespace
} // namespace vell::testing
