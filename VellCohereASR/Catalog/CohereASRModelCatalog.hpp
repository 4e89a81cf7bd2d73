#pragma once

// The one Cohere model the application offers: its descriptor, the languages the engine
// accepts (every Cohere language but Japanese), and the engine for a model identifier. The
// static lists are built once and never change; any thread.

#include "VellCohereRuntime/Language/CohereLanguage.hpp"
#include "VellCore/Models/ASRModelDescriptor.hpp"

#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace vell {

class ASREngine;

namespace CohereASRModelCatalog {

const std::vector<CohereLanguage>& supportedLanguages();
const std::vector<ASRModelDescriptor>& descriptors();
// Exact identifier match; the retired Cohere identifiers find nothing.
std::optional<ASRModelDescriptor> descriptor(std::string_view id);
// A new engine for the folder (neither checked nor opened); nullptr for an unknown identifier.
std::shared_ptr<ASREngine> makeEngine(std::string_view modelID,
                                      const std::filesystem::path& modelDirectory);

} // namespace CohereASRModelCatalog

} // namespace vell
