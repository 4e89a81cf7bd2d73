#pragma once

// A recognition session prepared while the user was still speaking, kept with the dictionary
// and strength it was prepared with so that the dictation pipeline can tell whether it still
// matches the request it is given. In memory only; the session is shared, not owned alone, and
// every use of it goes through its own actor.

#include "VellCore/Dictation/DictionarySnapshot.hpp"
#include "VellCore/Dictation/DictionaryStrength.hpp"
#include "VellCore/Protocols/ASRTranscriptionSession.hpp"

#include <memory>

namespace vell {

struct PinnedASRSession {
    DictionarySnapshot dictionary;
    DictionaryStrength dictionaryStrength;
    std::shared_ptr<ASRTranscriptionSession> session;
};

} // namespace vell
