#pragma once

// Model identifiers: the key of a model everywhere (manifests, availability, events, errors,
// stored settings, queued jobs). Real models are "vell." and the model's name in lower case;
// placeholder models without a download are "test.fixture-" and the role. Compared exactly.

#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace vell {

namespace ASRModelIDs {
inline constexpr std::string_view cohereTranscribeMLX5Bit = "vell.cohere-transcribe-mlx-5bit";
inline constexpr std::string_view parakeetV2 = "vell.parakeet-tdt-0.6b-v2";
inline constexpr std::string_view parakeetV3 = "vell.parakeet-tdt-0.6b-v3";
inline constexpr std::string_view parakeetUltra = "vell.parakeet-ultra";
inline constexpr std::string_view parakeetTDTCTC110M = "vell.parakeet-tdt-ctc-110m";
inline constexpr std::string_view parakeetJapanese = "vell.parakeet-tdt-ja-0.6b";
// Retired: kept so that stored values naming them are recognised (see `successor`).
inline constexpr std::string_view cohereTranscribeMLX8Bit = "vell.cohere-transcribe-mlx-8bit";
inline constexpr std::string_view parakeetChinese = "vell.parakeet-ctc-zh-cn-0.6b";
inline constexpr std::string_view cohereTranscribe = "vell.cohere-transcribe-q8";
inline constexpr std::string_view qwen3ASRInt8 = "vell.qwen3-asr-0.6b-int8";
inline constexpr std::string_view qwen3ASRF32 = "vell.qwen3-asr-0.6b-f32";
inline constexpr std::string_view qwen3ASRZeroPoint6BMLX8Bit = "vell.qwen3-asr-0.6b-mlx-8bit";
inline constexpr std::string_view qwen3ASROnePoint7BMLX8Bit = "vell.qwen3-asr-1.7b-mlx-8bit";
inline constexpr std::string_view parakeetEOU160 = "vell.parakeet-eou-120m-160ms";
inline constexpr std::string_view parakeetEOU320 = "vell.parakeet-eou-120m-320ms";
inline constexpr std::string_view parakeetEOU1280 = "vell.parakeet-eou-120m-1280ms";
inline constexpr std::string_view nemotronStreaming560 = "vell.nemotron-streaming-0.6b-560ms";
inline constexpr std::string_view nemotronStreaming1120 = "vell.nemotron-streaming-0.6b-1120ms";
inline constexpr std::string_view nemotronStreaming80 = "vell.nemotron-streaming-0.6b-80ms";
inline constexpr std::string_view nemotronStreaming160 = "vell.nemotron-streaming-0.6b-160ms";
inline constexpr std::string_view fixture = "test.fixture-asr";

// The offered model that replaces a retired one when a stored value names it; nothing for an
// identifier that is not retired. The settings store applies it to the stored selection; the
// job store only to the two Qwen rows and the Cohere 8-bit row.
std::optional<std::string_view> successor(std::string_view retiredID);
} // namespace ASRModelIDs

// Resources coupled to a recognition model: manifests, no descriptor.
namespace VocabularyModelIDs {
inline constexpr std::string_view parakeetCTC110MBooster = "vell.parakeet-ctc-110m-booster";
inline constexpr std::string_view parakeetV2TurboBiasJoint = "vell.parakeet-v2-turbobias-joint";
} // namespace VocabularyModelIDs

namespace VADModelIDs {
inline constexpr std::string_view sileroV6 = "vell.silero-vad-v6";
inline constexpr std::string_view fixture = "test.fixture-vad";
} // namespace VADModelIDs

namespace AlignmentModelIDs {
inline constexpr std::string_view qwen3ForcedAligner = "vell.qwen3-forced-aligner-0.6b-8bit";
} // namespace AlignmentModelIDs

namespace DiarizationModelIDs {
inline constexpr std::string_view nemotron3Fast32 = "vell.nemotron-3-diarization-fast32";
inline constexpr std::string_view lsEENDDihard3 = "vell.ls-eend-dihard3-100ms";
inline constexpr std::string_view sortformer = "vell.sortformer-balanced";
inline constexpr std::string_view pyannoteOffline = "vell.pyannote-offline-vbx";
inline constexpr std::string_view pyannoteStreaming = "vell.pyannote-streaming";
inline constexpr std::string_view fixture = "test.fixture-diarization";
// The five models and the fixture.
const std::set<std::string, std::less<>>& all();
} // namespace DiarizationModelIDs

namespace CleanupModelIDs {
inline constexpr std::string_view s1MiniMLX4Bit = "vell.z1-eroz-mlx-4bit";
inline constexpr std::string_view fixture = "test.fixture-cleanup";
} // namespace CleanupModelIDs

} // namespace vell
