#pragma once

// One selectable recognition model, as the engine catalogs describe it to the screens and the
// selection logic. Identified by `id`; equal only when every field is equal.

#include "VellCore/JSON/JSONFwd.hpp"
#include "VellCore/Models/ASRPerformanceProfile.hpp"
#include "VellCore/Models/VocabularyCapabilities.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vell {

// How a recognition model takes the user's vocabulary. Raw values are the case names.
enum class VocabularySupport {
    nativeBatchCTC,
    nativePromptBiasing,
    nativeDecoderBiasing,
    unsupported
};

std::string_view rawValue(VocabularySupport support);
// "Native acoustic vocabulary", "Prompt vocabulary", "Decoder vocabulary", "Unsupported".
std::string_view displayName(VocabularySupport support);
template <class E> std::optional<E> fromRawValue(std::string_view text);
template <> std::optional<VocabularySupport> fromRawValue<VocabularySupport>(std::string_view text);
void encode(JSONEncoder& encoder, VocabularySupport support);
void decode(const JSONDecoder& decoder, VocabularySupport& support);

struct ASRModelDescriptor {
    // An `ASRModelIDs` member; the record's identity.
    std::string id;
    // "Parakeet English".
    std::string displayName;
    // One sentence ("Fast, accurate English transcription.").
    std::string detail;
    // Short badge text ("Fastest"), when the model has one.
    std::optional<std::string> highlight;
    // Where and on what the model runs, as shown ("On-device · MLX/Metal").
    std::string runtime;
    // Language labels shown with the model (["25 European languages"]).
    std::vector<std::string> languages;
    VocabularySupport vocabularySupport = VocabularySupport::unsupported;
    // Absent means none declared; read through `resolvedVocabularyCapabilities`.
    std::optional<VocabularyCapabilities> vocabularyCapabilities;
    // Recognises a live stream rather than a finished recording.
    bool isStreaming = false;
    // Approximate download size in decimal bytes.
    std::int64_t approximateDownloadBytes = 0;
    std::optional<ASRPerformanceProfile> performanceProfile;
    // Language names a capture may ask for; `languages` serves when absent.
    std::optional<std::vector<std::string>> supportedLanguages;
    std::optional<bool> isRecommended;
    std::optional<std::int64_t> minimumMacOSMajorVersion;
    std::optional<std::int64_t> recommendedMemoryBytes;
    // When present the model may not be used here; the text says why.
    std::optional<std::string> unavailableReason;

    // `vocabularyCapabilities`, else the shared unsupported value.
    const VocabularyCapabilities& resolvedVocabularyCapabilities() const;

    friend bool operator==(const ASRModelDescriptor&, const ASRModelDescriptor&) = default;
};

// Keys are the field names; absent optionals are left out; non-optional keys are required.
void encode(JSONEncoder& encoder, const ASRModelDescriptor& descriptor);
void decode(const JSONDecoder& decoder, ASRModelDescriptor& descriptor);

} // namespace vell

template <> struct std::hash<vell::ASRModelDescriptor> {
    std::size_t operator()(const vell::ASRModelDescriptor& descriptor) const noexcept;
};
