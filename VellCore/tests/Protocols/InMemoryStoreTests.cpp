#include "VellCore/testing/InMemoryStore.hpp"

#include "VellCore/tests/Protocols/ProtocolTestSupport.hpp"

#include <gtest/gtest.h>

namespace vell::testing {
namespace {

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
