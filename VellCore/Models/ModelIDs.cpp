#include "VellCore/Models/ModelIDs.hpp"

#include <utility>

namespace vell {

std::optional<std::string_view> ASRModelIDs::successor(std::string_view retiredID) {
    static constexpr std::pair<std::string_view, std::string_view> successors[] = {
        {cohereTranscribeMLX8Bit, cohereTranscribeMLX5Bit},
        {parakeetChinese, parakeetV2},
        {cohereTranscribe, parakeetV2},
        {qwen3ASRInt8, qwen3ASRZeroPoint6BMLX8Bit},
        {qwen3ASRF32, qwen3ASRZeroPoint6BMLX8Bit},
        {parakeetEOU160, parakeetV2},
        {parakeetEOU320, parakeetV2},
        {parakeetEOU1280, parakeetV2},
        {nemotronStreaming560, parakeetV2},
        {nemotronStreaming1120, parakeetV2},
        {nemotronStreaming80, parakeetV2},
        {nemotronStreaming160, parakeetV2},
    };
    for (const auto& [retired, next] : successors) {
        if (retired == retiredID) {
            return next;
        }
    }
    return std::nullopt;
}

const std::set<std::string, std::less<>>& DiarizationModelIDs::all() {
    static const std::set<std::string, std::less<>> ids = {
        std::string(nemotron3Fast32), std::string(lsEENDDihard3),     std::string(sortformer),
        std::string(pyannoteOffline), std::string(pyannoteStreaming), std::string(fixture)};
    return ids;
}

} // namespace vell
