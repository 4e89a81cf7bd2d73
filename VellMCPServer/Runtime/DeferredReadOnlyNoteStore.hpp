#pragma once

// The helper's notes reader: opens the read-only note store on first use rather than at start,
// so a helper that never reads notes never opens the database, and a database that is missing
// or of another version fails each note call (and is tried again on the next) instead of the
// start. Once opened, the store is kept for the life of the process.
//
// Threading: an actor; both requests open the store on its serial executor without suspending,
// so two first calls open the database once.

#include "VellCore/Concurrency/SerialExecutor.hpp"
#include "VellCore/Protocols/AgentNoteReading.hpp"

#include <filesystem>
#include <memory>

namespace vell::storage {
class ReadOnlyNoteStore;
}

namespace vell::mcp {

class DeferredReadOnlyNoteStore final : public AgentNoteReading {
public:
    explicit DeferredReadOnlyNoteStore(std::filesystem::path databaseURL);
    ~DeferredReadOnlyNoteStore() override;

    Executor& executor() override { return executor_; }

    Task<AgentNoteSearchPage> searchNotes(AgentNoteSearchRequest request) override;
    Task<AgentNoteReadPage> readNote(AgentNoteReadRequest request) override;

private:
    // On the executor: the store, opened now if it is not yet; throws the opening's error.
    storage::ReadOnlyNoteStore& store();

    SerialExecutor executor_;
    std::filesystem::path databaseURL_;
    std::unique_ptr<storage::ReadOnlyNoteStore> store_;
};

} // namespace vell::mcp
