#pragma once

// What the application knows about the two Qwen3 speech models before one is loaded: their
// descriptors for the model picker, store and recommender, and the hub repository an engine is
// built for. Pure; any thread.

#include "VellCore/Models/ASRModelDescriptor.hpp"

#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace vell {
class ASREngine;
}

namespace vell::QwenASRModelCatalog {

// The hub repositories of the 8-bit conversions. The runtime derives the size ("1.7B") and the
// bit width ("8bit") from these ids.
inline constexpr std::string_view smallRepository = "mlx-community/Qwen3-ASR-0.6B-8bit";
inline constexpr std::string_view largeRepository = "mlx-community/Qwen3-ASR-1.7B-8bit";

// The 0.6B descriptor, then the 1.7B descriptor; built once.
const std::vector<ASRModelDescriptor>& descriptors();

// The descriptor with exactly this id; nothing otherwise (retired Qwen ids included).
std::optional<ASRModelDescriptor> descriptor(std::string_view id);

// The repository an engine for `modelID` is built with: the large one for the 1.7B id, the
// small one for the other catalogued id; nothing for an id without a descriptor.
std::optional<std::string_view> engineRepository(std::string_view modelID);

// A Qwen engine for the catalogued model `modelID` installed in `modelDirectory`, built with the
// model's repository; nothing (a null pointer) for an id without a descriptor. Reads nothing
// from the folder.
std::shared_ptr<ASREngine> makeEngine(std::string_view modelID,
                                      const std::filesystem::path& modelDirectory);

} // namespace vell::QwenASRModelCatalog
