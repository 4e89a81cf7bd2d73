#include "VellCore/Notes/AgentNoteMoment.hpp"

#include "VellCore/Meeting/MeetingTranscript.hpp"
#include "VellCore/Notes/NoteDocument.hpp"
#include "VellCore/Notes/NoteMoment.hpp"
#include "VellCore/Text/Graphemes.hpp"
#include "VellCore/Text/Normalization.hpp"

namespace vell {

std::vector<AgentNoteMoment> AgentNoteMoment::moments(const NoteDocument& note) {
    std::vector<AgentNoteMoment> result;
    for (const NoteMoment& moment : NoteMoment::resolve(note.noteMoments, note.userNotes())) {
        const std::string shown = NoteMoment::displayText(moment.text);
        result.push_back(
            AgentNoteMoment{moment.seconds, MeetingTranscript::timestamp(moment.seconds),
                            std::string(text::graphemePrefix(shown, maximumTextCharacters))});
    }
    return result;
}

bool operator==(const AgentNoteMoment& a, const AgentNoteMoment& b) {
    return a.seconds == b.seconds && text::canonicallyEqual(a.time, b.time) &&
           text::canonicallyEqual(a.text, b.text);
}

} // namespace vell
