#pragma once

// Types text into the frontmost application as synthetic key events carrying the characters
// themselves, short pieces at a time, checking before every piece that typing is still safe and
// still wanted (the display server offers no per-process posting, so the check includes that
// the target is still the frontmost application).

#include "VellMac/TextDelivery/TextDeliveryRecords.hpp"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vell {

struct ProcessTargetedUnicodeEvent {
    std::function<void(std::int32_t processIdentifier)> postToProcess;
};

struct ProcessTargetedUnicodeEventPair {
    ProcessTargetedUnicodeEvent keyDown;
    ProcessTargetedUnicodeEvent keyUp;
};

class ProcessTargetedUnicodeEventDispatcher {
public:
    struct Environment {
        std::function<bool()> canPostEvents;
        std::function<bool()> isSecureEventInputEnabled;
        std::function<bool()> modifiersReleased;
        std::function<std::optional<ProcessTargetedUnicodeEventPair>(const std::u16string& chunk)>
            makeEventPair;
    };

    // `maximumChunkLength` is at least 2, so a surrogate pair always fits.
    ProcessTargetedUnicodeEventDispatcher(int maximumChunkLength, Environment environment);

    TextDispatchOutcome dispatch(const std::string& text, std::int32_t processIdentifier,
                                 const std::function<bool()>& canStillDispatch) const;

    std::vector<std::u16string> utf16Chunks(const std::string& text) const;

private:
    int maximumChunkLength_;
    Environment environment_;
};

} // namespace vell
