#pragma once

// Read-only note search and reading for agent applications (the helper program's note tools).
// Conformer: an actor (the read-only note store). Both operations are async and may fail with
// the conformer's own error. No defaults.

#include "VellCore/Concurrency/Task.hpp"
#include "VellCore/Notes/AgentNoteReadPage.hpp"
#include "VellCore/Notes/AgentNoteReadRequest.hpp"
#include "VellCore/Notes/AgentNoteSearchPage.hpp"
#include "VellCore/Notes/AgentNoteSearchRequest.hpp"
#include "VellCore/Protocols/Actor.hpp"

namespace vell {

class AgentNoteReading : public virtual Actor {
public:
    virtual Task<AgentNoteSearchPage> searchNotes(AgentNoteSearchRequest request) = 0;
    virtual Task<AgentNoteReadPage> readNote(AgentNoteReadRequest request) = 0;
};

} // namespace vell
