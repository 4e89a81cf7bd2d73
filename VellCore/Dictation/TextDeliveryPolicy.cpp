#include "VellCore/Dictation/TextDeliveryPolicy.hpp"

#include "VellCore/Text/CharacterProperties.hpp"
#include "VellCore/Text/Graphemes.hpp"
#include "VellCore/Text/UTF8.hpp"

#include <algorithm>
#include <array>

namespace vell {

TextDeliveryMode
TextDeliveryPolicy::decide(bool autoInsertEnabled, bool accessibilityTrusted,
                           std::optional<TextDeliveryTargetClassification> capturedTarget,
                           TextInputEvidence inputEvidence, bool targetStillValid) {
    if (!autoInsertEnabled || !accessibilityTrusted || !capturedTarget ||
        inputEvidence != TextInputEvidence::textInput || !targetStillValid) {
        return TextDeliveryMode::copy;
    }
    switch (*capturedTarget) {
    case TextDeliveryTargetClassification::editable:
        return TextDeliveryMode::directInsertion;
    case TextDeliveryTargetClassification::unknown:
        return TextDeliveryMode::paste;
    case TextDeliveryTargetClassification::blocked:
        return TextDeliveryMode::copy;
    }
    return TextDeliveryMode::copy;
}

namespace {

// The straight quotes are left out on purpose: they open and close alike.
constexpr std::array<std::string_view, 7> openingDelimiters{"(",      "[",      "{",     "\u201C",
                                                            "\u2018", "\u00AB", "\u2039"};

// A character whose first scalar is White_Space (a CR LF pair included).
bool isWhitespaceCharacter(std::string_view character) {
    return !character.empty() && text::isWhiteSpace(text::decodeScalar(character, 0).scalar);
}

} // namespace

std::string TextInsertionSpacingPolicy::prepare(std::string_view text,
                                                const TextInsertionContext& context) {
    if (text.empty()) {
        return {};
    }
    std::string prepared;
    if (context.contextCase() == TextInsertionContext::Case::precededBy) {
        const std::string& before = context.character();
        const bool opening = std::find(openingDelimiters.begin(), openingDelimiters.end(),
                                       std::string_view(before)) != openingDelimiters.end();
        if (!isWhitespaceCharacter(text::graphemePrefix(text, 1)) &&
            !isWhitespaceCharacter(before) && !opening) {
            prepared += ' ';
        }
    }
    prepared += text;
    if (!isWhitespaceCharacter(text::graphemeSuffix(text, 1))) {
        prepared += ' ';
    }
    return prepared;
}

} // namespace vell
