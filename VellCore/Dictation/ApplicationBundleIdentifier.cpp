#include "VellCore/Dictation/ApplicationBundleIdentifier.hpp"

#include "VellCore/Text/CaseMapping.hpp"
#include "VellCore/Text/Whitespace.hpp"

namespace vell::ApplicationBundleIdentifier {

namespace {
constexpr std::string_view developmentPrefix = "com.korvane.vell.mac.dev.";
}

std::optional<std::string> normalized(const std::optional<std::string_view>& identifier) {
    if (!identifier) {
        return std::nullopt;
    }
    std::string lowered = text::lowercased(text::trimmingWhitespacesAndNewlines(*identifier));
    if (lowered.empty()) {
        return std::nullopt;
    }
    return lowered;
}

bool isVell(const std::optional<std::string_view>& identifier) {
    const std::optional<std::string> id = normalized(identifier);
    if (!id) {
        return false;
    }
    return *id == "com.korvane.vell.mac" || *id == "com.korvane.vell.mac.sandbox" ||
           *id == "com.korvane.vell.mac.dev" || id->starts_with(developmentPrefix);
}

} // namespace vell::ApplicationBundleIdentifier
