#pragma once

// Small known values shared by the meeting capture tests.

#include "VellCore/Foundation/URL.hpp"
#include "VellCore/Foundation/UUID.hpp"
#include "VellCore/Records/CapturedAudioArtifact.hpp"
#include "VellCore/Records/Identifiers.hpp"

#include <cstdint>
#include <string>

namespace vell::testing {

// A fixed UUID whose last byte is `n`, so that fixtures are stable and distinct.
inline UUID fixedUUID(std::uint8_t n) {
    UUID::Bytes bytes{};
    bytes[0] = 0xE6;
    bytes[15] = n;
    return UUID(bytes);
}

inline CapturedAudioArtifact audioFixture(std::uint8_t n, const std::string& name) {
    CapturedAudioArtifact audio;
    audio.id = ArtifactID{fixedUUID(n)};
    audio.sessionID = SessionID{fixedUUID(200)};
    audio.fileURL = URL::fileURL("/tmp/Vell One/Sessions/" + name + ".caf");
    audio.startedAt = Date(757382400.5);
    audio.duration = 90.25;
    audio.sampleRate = 48000;
    audio.channelCount = 1;
    return audio;
}

} // namespace vell::testing
