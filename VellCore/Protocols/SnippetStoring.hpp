#pragma once

// Where the user's snippets are kept. Conformer: an actor (the database store). Every
// operation is async, runs on the conformer's executor and may fail with the conformer's own
// error.

#include "VellCore/Concurrency/Task.hpp"
#include "VellCore/Dictation/Snippet.hpp"
#include "VellCore/Foundation/UUID.hpp"
#include "VellCore/Protocols/Actor.hpp"

#include <vector>

namespace vell {

class SnippetStoring : public virtual Actor {
public:
    virtual Task<std::vector<Snippet>> snippets() = 0;
    // Stores `snippet`, replacing one with the same id.
    virtual Task<void> saveSnippet(Snippet snippet) = 0;
    virtual Task<void> deleteSnippet(UUID id) = 0;
};

} // namespace vell
