#pragma once

// Where the user's dictionary terms are kept. Conformer: an actor (the database store).
// Every operation is async, runs on the conformer's executor and may fail with the
// conformer's own error.

#include "VellCore/Concurrency/Task.hpp"
#include "VellCore/Foundation/UUID.hpp"
#include "VellCore/Protocols/Actor.hpp"
#include "VellCore/Records/DictionaryTerm.hpp"

#include <string>
#include <vector>

namespace vell {

class DictionaryStoring : public virtual Actor {
public:
    virtual Task<std::vector<DictionaryTerm>> terms() = 0;
    // A text that identifies the current contents of the term list: it changes whenever the
    // list changes, so a caller can tell whether vocabulary it prepared earlier is current.
    virtual Task<std::string> revision() = 0;
    // Stores `term`, replacing a stored term with the same id.
    virtual Task<void> upsert(DictionaryTerm term) = 0;
    virtual Task<void> deleteTerm(UUID id) = 0;
};

} // namespace vell
