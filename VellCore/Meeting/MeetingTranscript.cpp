#include "VellCore/Meeting/MeetingTranscript.hpp"

#include "VellCore/Foundation/RecordValues.hpp"
#include "VellCore/JSON/JSON.hpp"
#include "VellCore/Text/Normalization.hpp"
#include "VellCore/Text/Whitespace.hpp"

#include <algorithm>

namespace vell {

MeetingTranscript::MeetingTranscript(Contents contents)
    : configuration(std::move(contents.configuration)),
      speakerEvidence(std::move(contents.speakerEvidence)),
      speakerNames(std::move(contents.speakerNames)),
      speakerOrder(std::move(contents.speakerOrder)),
      transcriptionStatus(contents.transcriptionStatus), speakerStatus(contents.speakerStatus),
      diarizationModelID(std::move(contents.diarizationModelID)), revision(contents.revision),
      sessionID_(contents.sessionID), startedAt_(contents.startedAt),
      speakerEvidenceRevision_(contents.speakerEvidenceRevision) {
    if (contents.pauses && !contents.pauses->empty()) {
        pauses_ = std::move(contents.pauses);
    }
    speakerOrder = orderedSpeakerIDs();
    for (const auto& segment : contents.sources) {
        accept(segment);
    }
    revision = contents.revision;
}

// ---- accept -------------------------------------------------------------------------------

namespace {

std::int64_t expectedTextRevision(const MeetingLiveTranscriptSegment& segment) {
    return segment.recognition ? segment.recognition->number : 0;
}

MeetingWordAlignment failedAlignment(const MeetingLiveTranscriptSegment& segment,
                                     const MeetingWordAlignment& replaced) {
    return MeetingWordAlignment{.textRevision = expectedTextRevision(segment),
                                .status = MeetingAlignmentStatus::failed,
                                .modelID = replaced.modelID,
                                .tokens = {}};
}

// Replaces an alignment that cannot belong to the segment's text by a failed one; returns
// whether it did.
bool normaliseAlignment(MeetingLiveTranscriptSegment& segment) {
    if (!segment.alignment) {
        return false;
    }
    const MeetingWordAlignment& alignment = *segment.alignment;
    const std::int64_t expected = expectedTextRevision(segment);
    bool unusable = false;
    if (alignment.textRevision != expected) {
        unusable = true;
    } else if (alignment.status == MeetingAlignmentStatus::complete) {
        unusable = !alignment.isUsable(segment.transcript.text, segment.duration, expected);
    }
    if (unusable) {
        segment.alignment = failedAlignment(segment, alignment);
    }
    return unusable;
}

bool matches(const MeetingLiveTranscriptSegment& held,
             const MeetingLiveTranscriptSegment& incoming) {
    if (held.recognition && incoming.recognition) {
        return held.track == incoming.track &&
               held.recognition->utteranceID == incoming.recognition->utteranceID;
    }
    return held.id == incoming.id;
}

bool hasCompleteAlignment(const MeetingLiveTranscriptSegment& segment) {
    return segment.alignment && segment.alignment->status == MeetingAlignmentStatus::complete;
}

// Whether the incoming segment takes the held one's place.
bool replaces(const MeetingLiveTranscriptSegment& held,
              const MeetingLiveTranscriptSegment& incoming, bool alignmentReplaced) {
    if (alignmentReplaced && held.transcript == incoming.transcript &&
        held.recognition == incoming.recognition) {
        return false; // the held segment may still carry its good alignment
    }
    if (held == incoming) {
        return false;
    }
    if (!held.recognition || !incoming.recognition) {
        return true;
    }
    const auto& heldRevision = *held.recognition;
    const auto& incomingRevision = *incoming.recognition;
    if (incomingRevision.number < heldRevision.number) {
        return false;
    }
    if (heldRevision.state == MeetingTextState::committed) {
        const bool alignmentUpdate =
            incomingRevision.state == MeetingTextState::committed &&
            incomingRevision == heldRevision && incoming.transcript == held.transcript &&
            incoming.startedAt == held.startedAt && incoming.duration == held.duration;
        if (!alignmentUpdate) {
            return false;
        }
    }
    if (incomingRevision.number == heldRevision.number && hasCompleteAlignment(held)) {
        return hasCompleteAlignment(incoming);
    }
    return true;
}

} // namespace

void MeetingTranscript::accept(const MeetingLiveTranscriptSegment& segment) {
    if (segment.sessionID != sessionID_) {
        return;
    }
    MeetingLiveTranscriptSegment incoming = segment;
    const bool alignmentReplaced = normaliseAlignment(incoming);
    const auto held = std::find_if(sources.begin(), sources.end(),
                                   [&](const auto& source) { return matches(source, incoming); });
    if (held == sources.end()) {
        sources.push_back(std::move(incoming));
        ++revision;
        return;
    }
    if (replaces(*held, incoming, alignmentReplaced)) {
        *held = std::move(incoming);
        ++revision;
    }
}

// ---- speakers -----------------------------------------------------------------------------

namespace {

bool holds(const std::vector<std::string>& keys, const std::string& key) {
    return std::any_of(keys.begin(), keys.end(),
                       [&](const std::string& held) { return text::canonicallyEqual(held, key); });
}

} // namespace

std::vector<std::string> MeetingTranscript::orderedSpeakerIDs() const {
    std::vector<std::string> order = speakerOrder;
    std::vector<SpeakerTurn> evidence = speakerEvidence;
    std::stable_sort(evidence.begin(), evidence.end(),
                     [](const SpeakerTurn& a, const SpeakerTurn& b) {
                         if (a.startTime != b.startTime) {
                             return a.startTime < b.startTime;
                         }
                         return text::canonicalLess(a.speakerID, b.speakerID);
                     });
    for (const auto& turn : evidence) {
        std::string key = "system:" + turn.speakerID;
        if (!holds(order, key)) {
            order.push_back(std::move(key));
        }
    }
    return order;
}

void MeetingTranscript::applySpeakerEvidence(std::vector<SpeakerTurn> evidence,
                                             MeetingSpeakerStatus status,
                                             std::optional<std::int64_t> evidenceRevision) {
    std::int64_t next = speakerEvidenceRevision_.value_or(0) + 1;
    if (evidenceRevision) {
        if (speakerEvidenceRevision_ && *speakerEvidenceRevision_ >= *evidenceRevision) {
            return; // stale evidence
        }
        next = *evidenceRevision;
    }
    speakerEvidenceRevision_ = next;
    speakerEvidence = std::move(evidence);
    speakerOrder = orderedSpeakerIDs();
    speakerStatus = status;
    ++revision;
}

void MeetingTranscript::preserveSpeakerNames(const MeetingTranscript& from) {
    if (from.sessionID_ != sessionID_) {
        return;
    }
    revision = std::max(revision, from.revision + 1);
    speakerEvidenceRevision_ =
        std::max(speakerEvidenceRevision_.value_or(0), from.speakerEvidenceRevision_.value_or(0));
    speakerNames = from.speakerNames;
    std::vector<std::string> order = from.speakerOrder;
    for (const auto& key : speakerOrder) {
        if (!holds(from.speakerOrder, key)) {
            order.push_back(key);
        }
    }
    speakerOrder = std::move(order);
    speakerOrder = orderedSpeakerIDs();
}

void MeetingTranscript::rebase(Date to) {
    const double delta = startedAt_ - to;
    for (auto& turn : speakerEvidence) {
        turn.startTime += delta;
        turn.endTime += delta;
    }
    startedAt_ = to;
    ++revision;
}

void MeetingTranscript::recordPauses(const std::vector<MeetingRecordingPause>& pauses) {
    if (pauses.empty()) {
        if (!pauses_) {
            return;
        }
        pauses_.reset();
        ++revision;
        return;
    }
    if (pauses_ && *pauses_ == pauses) {
        return;
    }
    pauses_ = pauses;
    ++revision;
}

void MeetingTranscript::renameSpeaker(const std::string& speakerID, std::string_view name) {
    const std::string_view trimmed = text::trimmingWhitespacesAndNewlines(name);
    if (!trimmed.empty()) {
        speakerNames.insert_or_assign(speakerID, std::string(trimmed));
    } else {
        speakerNames.erase(speakerID);
    }
    ++revision;
}

// ---- state checks -------------------------------------------------------------------------

bool MeetingTranscript::isFinished() const {
    if (transcriptionStatus != MeetingTranscriptionStatus::complete) {
        return false;
    }
    if (speakerStatus != MeetingSpeakerStatus::off &&
        speakerStatus != MeetingSpeakerStatus::complete) {
        return false;
    }
    return std::none_of(sources.begin(), sources.end(), [](const auto& source) {
        const bool draft =
            source.recognition && source.recognition->state == MeetingTextState::draft;
        const bool pending =
            source.alignment && source.alignment->status == MeetingAlignmentStatus::pending;
        return draft || pending;
    });
}

MeetingTimingStatus MeetingTranscript::timingStatus() const {
    if (sources.empty()) {
        return MeetingTimingStatus::complete;
    }
    const auto anyAlignment = [&](auto predicate) {
        return std::any_of(sources.begin(), sources.end(), [&](const auto& source) {
            return source.alignment && predicate(source.alignment->status);
        });
    };
    if (anyAlignment([](MeetingAlignmentStatus s) {
            return s == MeetingAlignmentStatus::failed || s == MeetingAlignmentStatus::interrupted;
        })) {
        return MeetingTimingStatus::incomplete;
    }
    if (anyAlignment(
            [](MeetingAlignmentStatus s) { return s == MeetingAlignmentStatus::pending; })) {
        return MeetingTimingStatus::refining;
    }
    const bool approximate = std::any_of(sources.begin(), sources.end(), [](const auto& source) {
        return source.transcript.tokens.empty() &&
               (!source.alignment || source.alignment->status != MeetingAlignmentStatus::complete);
    });
    return approximate ? MeetingTimingStatus::approximate : MeetingTimingStatus::complete;
}

// ---- equality, hash, JSON -----------------------------------------------------------------

namespace {

bool equalNames(const std::map<std::string, std::string>& a,
                const std::map<std::string, std::string>& b) {
    if (a.size() != b.size()) {
        return false;
    }
    return std::all_of(a.begin(), a.end(), [&](const auto& entry) {
        return std::any_of(b.begin(), b.end(), [&](const auto& other) {
            return text::canonicallyEqual(entry.first, other.first) &&
                   text::canonicallyEqual(entry.second, other.second);
        });
    });
}

} // namespace

bool operator==(const MeetingTranscript& a, const MeetingTranscript& b) {
    return a.configuration == b.configuration && a.sessionID_ == b.sessionID_ &&
           a.startedAt_ == b.startedAt_ && a.sources == b.sources &&
           a.speakerEvidence == b.speakerEvidence && equalNames(a.speakerNames, b.speakerNames) &&
           equalValues(a.speakerOrder, b.speakerOrder) &&
           a.transcriptionStatus == b.transcriptionStatus && a.speakerStatus == b.speakerStatus &&
           equalValues(a.diarizationModelID, b.diarizationModelID) && a.revision == b.revision &&
           a.speakerEvidenceRevision_ == b.speakerEvidenceRevision_ && a.pauses_ == b.pauses_;
}

void encode(JSONEncoder& encoder, const MeetingTranscript& value) {
    encoder.field("configuration", value.configuration);
    encoder.field("sessionID", value.sessionID());
    encoder.field("startedAt", value.startedAt());
    encoder.field("sources", value.sources);
    encoder.field("speakerEvidence", value.speakerEvidence);
    encoder.field("speakerNames", value.speakerNames);
    encoder.field("speakerOrder", value.speakerOrder);
    encoder.field("transcriptionStatus", value.transcriptionStatus);
    encoder.field("speakerStatus", value.speakerStatus);
    encoder.field("diarizationModelID", value.diarizationModelID);
    encoder.field("revision", value.revision);
    encoder.field("speakerEvidenceRevision", value.speakerEvidenceRevision());
    encoder.field("pauses", value.pauses());
}

// Decoding takes every field as written: sources are not merged again, the speaker order is
// not recomputed and an empty "pauses" array stays a present empty list.
void decode(const JSONDecoder& decoder, MeetingTranscript& value) {
    MeetingTranscript result;
    decoder.field("configuration", result.configuration);
    decoder.field("sessionID", result.sessionID_);
    decoder.field("startedAt", result.startedAt_);
    decoder.field("sources", result.sources);
    decoder.field("speakerEvidence", result.speakerEvidence);
    decoder.field("speakerNames", result.speakerNames);
    decoder.field("speakerOrder", result.speakerOrder);
    decoder.field("transcriptionStatus", result.transcriptionStatus);
    decoder.field("speakerStatus", result.speakerStatus);
    decoder.field("diarizationModelID", result.diarizationModelID);
    decoder.field("revision", result.revision);
    decoder.field("speakerEvidenceRevision", result.speakerEvidenceRevision_);
    decoder.field("pauses", result.pauses_);
    value = std::move(result);
}

} // namespace vell

std::size_t
std::hash<vell::MeetingTranscript>::operator()(const vell::MeetingTranscript& value) const {
    // Names hash independently of map order, so that canonically equal keys agree.
    std::size_t names = value.speakerNames.size();
    for (const auto& [key, name] : value.speakerNames) {
        names += vell::hashValues(key, name);
    }
    return vell::ValueHasher()
        .addAll(value.configuration, value.sessionID(), value.startedAt(), value.sources,
                value.speakerEvidence)
        .combine(names)
        .addAll(value.speakerOrder, value.transcriptionStatus, value.speakerStatus,
                value.diarizationModelID, value.revision, value.speakerEvidenceRevision(),
                value.pauses())
        .result();
}
