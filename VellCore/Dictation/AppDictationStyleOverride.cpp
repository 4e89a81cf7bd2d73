#include "VellCore/Dictation/AppDictationStyleOverride.hpp"

#include "VellCore/Foundation/RecordValues.hpp"
#include "VellCore/JSON/JSON.hpp"
#include "VellCore/Text/CaseMapping.hpp"

namespace vell {

std::string AppDictationStyleOverride::id() const {
    return text::lowercased(bundleIdentifier);
}

bool operator==(const AppDictationStyleOverride& a, const AppDictationStyleOverride& b) {
    return equalValues(a.bundleIdentifier, b.bundleIdentifier) &&
           equalValues(a.fallbackDisplayName, b.fallbackDisplayName) && a.style == b.style;
}

void encode(JSONEncoder& encoder, const AppDictationStyleOverride& override) {
    encoder.field("bundleIdentifier", override.bundleIdentifier);
    encoder.field("fallbackDisplayName", override.fallbackDisplayName);
    encoder.field("style", override.style);
}

void decode(const JSONDecoder& decoder, AppDictationStyleOverride& override) {
    AppDictationStyleOverride result;
    decoder.field("bundleIdentifier", result.bundleIdentifier);
    decoder.field("fallbackDisplayName", result.fallbackDisplayName);
    decoder.field("style", result.style);
    override = std::move(result);
}

} // namespace vell

std::size_t std::hash<vell::AppDictationStyleOverride>::operator()(
    const vell::AppDictationStyleOverride& override) const noexcept {
    return vell::hashValues(override.bundleIdentifier, override.fallbackDisplayName,
                            static_cast<int>(override.style));
}
