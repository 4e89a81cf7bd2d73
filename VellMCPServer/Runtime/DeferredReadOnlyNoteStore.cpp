#include "VellMCPServer/Runtime/DeferredReadOnlyNoteStore.hpp"

#include "VellStorage/AgentNotes/ReadOnlyNoteStore.hpp"

namespace vell::mcp {

DeferredReadOnlyNoteStore::DeferredReadOnlyNoteStore(std::filesystem::path databaseURL)
    : databaseURL_(std::move(databaseURL)) {}

DeferredReadOnlyNoteStore::~DeferredReadOnlyNoteStore() = default;

storage::ReadOnlyNoteStore& DeferredReadOnlyNoteStore::store() {
    if (!store_)
        store_ = std::make_unique<storage::ReadOnlyNoteStore>(databaseURL_);
    return *store_;
}

Task<AgentNoteSearchPage> DeferredReadOnlyNoteStore::searchNotes(AgentNoteSearchRequest request) {
    co_await resumeOn(executor_);
    storage::ReadOnlyNoteStore& opened = store();
    AgentNoteSearchPage page = co_await opened.searchNotes(std::move(request));
    co_return page;
}

Task<AgentNoteReadPage> DeferredReadOnlyNoteStore::readNote(AgentNoteReadRequest request) {
    co_await resumeOn(executor_);
    storage::ReadOnlyNoteStore& opened = store();
    AgentNoteReadPage page = co_await opened.readNote(std::move(request));
    co_return page;
}

} // namespace vell::mcp
