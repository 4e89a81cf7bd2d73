#pragma once

// One pending decision about the audio of a finished recording: keep it (compacted) or remove
// it. The key tells whether two decisions concern the same recording.

#include "VellCore/Foundation/UUID.hpp"
#include "VellCore/MeetingCapture/MeetingCaptureArtifact.hpp"
#include "VellCore/Notes/NoteDocument.hpp"
#include "VellCore/Records/DictationRecord.hpp"

#include <string_view>
#include <variant>

namespace vell {

struct AudioStorageFinalization {
    struct Dictation {
        DictationRecord record;
        bool wantsRetention = false;
    };
    struct VoiceNote {
        NoteDocument note;
        bool wantsRetention = false;
    };
    struct Meeting {
        MeetingCaptureArtifact capture;
        NoteDocument note;
        bool wantsRetention = false;
    };

    struct Key {
        enum class Case { dictation, note, meeting };
        Case keyCase;
        UUID id;
        friend bool operator==(const Key&, const Key&) = default;
    };

    std::variant<Dictation, VoiceNote, Meeting> work;

    Key key() const;
    bool wantsRetention() const;
    // "dictation", "voiceNote" or "meeting".
    std::string_view caseName() const;
};

struct PendingAudioStorageFinalization {
    UUID id;
    AudioStorageFinalization work;
};

} // namespace vell
