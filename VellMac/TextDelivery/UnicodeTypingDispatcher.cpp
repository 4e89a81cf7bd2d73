#include "VellMac/TextDelivery/UnicodeTypingDispatcher.hpp"

#include "VellCore/Text/UTF8.hpp"

#include <algorithm>

namespace vell {

ProcessTargetedUnicodeEventDispatcher::ProcessTargetedUnicodeEventDispatcher(
    int maximumChunkLength, Environment environment)
    : maximumChunkLength_(std::max(2, maximumChunkLength)), environment_(std::move(environment)) {}

std::vector<std::u16string>
ProcessTargetedUnicodeEventDispatcher::utf16Chunks(const std::string& text) const {
    const std::u16string units = text::toUTF16(text);
    std::vector<std::u16string> chunks;
    std::size_t start = 0;
    while (start < units.size()) {
        std::size_t end =
            std::min(units.size(), start + static_cast<std::size_t>(maximumChunkLength_));
        if (end < units.size() && units[end - 1] >= 0xD800 && units[end - 1] <= 0xDBFF &&
            units[end] >= 0xDC00 && units[end] <= 0xDFFF) {
            --end;
        }
        chunks.push_back(units.substr(start, end - start));
        start = end;
    }
    return chunks;
}

TextDispatchOutcome ProcessTargetedUnicodeEventDispatcher::dispatch(
    const std::string& text, std::int32_t processIdentifier,
    const std::function<bool()>& canStillDispatch) const {
    if (processIdentifier < 1 || text.empty()) {
        return TextDispatchOutcome::notDispatched;
    }
    std::vector<ProcessTargetedUnicodeEventPair> pairs;
    for (const std::u16string& chunk : utf16Chunks(text)) {
        auto pair = environment_.makeEventPair(chunk);
        if (!pair) {
            return TextDispatchOutcome::notDispatched;
        }
        pairs.push_back(std::move(*pair));
    }
    bool first = true;
    for (const ProcessTargetedUnicodeEventPair& pair : pairs) {
        const bool safe = canStillDispatch() && environment_.canPostEvents() &&
                          !environment_.isSecureEventInputEnabled() &&
                          environment_.modifiersReleased();
        if (!safe) {
            return first ? TextDispatchOutcome::notDispatched : TextDispatchOutcome::indeterminate;
        }
        pair.keyDown.postToProcess(processIdentifier);
        pair.keyUp.postToProcess(processIdentifier);
        first = false;
    }
    return TextDispatchOutcome::dispatched;
}

} // namespace vell
