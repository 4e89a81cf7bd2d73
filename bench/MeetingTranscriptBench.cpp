// The projection and plain text of a long meeting, as the live view and the note store ask for
// them: an hour of committed live windows on both tracks with diarized system audio.
#include "VellCore/Meeting/MeetingTranscript.hpp"
#include "VellCore/Meeting/MeetingTranscriptProjection.hpp"

#include <benchmark/benchmark.h>

namespace vell {
namespace {

MeetingTranscript hourLongMeeting() {
    const SessionID session{UUID::random()};
    const Date start(1000);
    MeetingTranscript transcript({.sessionID = session,
                                  .startedAt = start,
                                  .speakerStatus = MeetingSpeakerStatus::complete,
                                  .transcriptionStatus = MeetingTranscriptionStatus::complete});
    std::vector<SpeakerTurn> evidence;
    for (int window = 0; window < 360; ++window) {
        for (const auto track :
             {MeetingAudioTrackKind::system, MeetingAudioTrackKind::microphone}) {
            MeetingLiveTranscriptSegment segment;
            segment.id = ArtifactID{UUID::random()};
            segment.recognition =
                MeetingRecognitionRevision{.utteranceID = ArtifactID{UUID::random()},
                                           .number = 1,
                                           .state = MeetingTextState::committed,
                                           .content = {0, 10},
                                           .isUtteranceEnd = true};
            segment.sessionID = session;
            segment.track = track;
            segment.startedAt =
                start + window * 10.0 + (track == MeetingAudioTrackKind::system ? 0 : 5);
            segment.duration = 10;
            for (int word = 0; word < 12; ++word) {
                TranscriptToken token;
                token.text = word == 0 ? "word" : " word";
                token.text.append(std::to_string(word));
                token.startTime = word * 0.4;
                token.endTime = word * 0.4 + 0.3;
                segment.transcript.text += token.text;
                segment.transcript.tokens.push_back(token);
            }
            segment.transcript.unmodifiedText = segment.transcript.text;
            transcript.accept(segment);
        }
        std::string speaker = "S";
        speaker.append(std::to_string(window % 3));
        evidence.push_back({speaker, window * 10.0, window * 10.0 + 5});
    }
    transcript.applySpeakerEvidence(evidence, MeetingSpeakerStatus::complete, std::nullopt);
    return transcript;
}

void BM_TurnsOfAnHourLongMeeting(benchmark::State& state) {
    const MeetingTranscript transcript = hourLongMeeting();
    for (auto _ : state) {
        benchmark::DoNotOptimize(transcript.turns());
    }
}
BENCHMARK(BM_TurnsOfAnHourLongMeeting)->Unit(benchmark::kMillisecond);

// The live view's call after one more window arrived (and, to come back, after it went again):
// the cached projection builds only the newest window and the paragraphs around it.
void BM_CachedTurnsOfAGrowingHourLongMeeting(benchmark::State& state) {
    const MeetingTranscript grown = hourLongMeeting();
    MeetingTranscript before = grown;
    before.sources.pop_back();
    MeetingTranscriptProjection projection;
    projection.turns(before, std::nullopt);
    for (auto _ : state) {
        benchmark::DoNotOptimize(projection.turns(grown, std::nullopt));
        benchmark::DoNotOptimize(projection.turns(before, std::nullopt));
    }
}
BENCHMARK(BM_CachedTurnsOfAGrowingHourLongMeeting)->Unit(benchmark::kMillisecond);

void BM_PlainTextOfAnHourLongMeeting(benchmark::State& state) {
    const MeetingTranscript transcript = hourLongMeeting();
    for (auto _ : state) {
        benchmark::DoNotOptimize(transcript.plainText());
    }
}
BENCHMARK(BM_PlainTextOfAnHourLongMeeting)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace vell
