#pragma once

// The routing-model choices: which downloadable (or built-in) language model routes spoken
// requests to commands, with their titles, descriptions and the two flags the routing model
// reads. Constant values; any thread.

#include <array>
#include <optional>
#include <string_view>

namespace vell {

// Identifiers of the two downloadable routing models.
namespace CommandModelIDs {
inline constexpr std::string_view miniCPM5MLX4Bit = "vell.minicpm5-2b-mlx-4bit";
inline constexpr std::string_view lfm25MLX4Bit = "vell.lfm2.5-2.6b-mlx-4bit";
} // namespace CommandModelIDs

enum class CommandLanguageModel { miniCPM, miniCPMReasoning, liquid, apple };

namespace command_language_model {

// Exact, case-sensitive.
std::optional<CommandLanguageModel> fromRawValue(std::string_view rawValue);
std::string_view rawValue(CommandLanguageModel model);
// The model a choice downloads (both MiniCPM choices share one).
std::string_view modelID(CommandLanguageModel model);
std::string_view title(CommandLanguageModel model);
std::string_view detail(CommandLanguageModel model);
std::optional<std::string_view> strength(CommandLanguageModel model);
// Picks the routing model's prompt and output format.
bool usesMiniCPM(CommandLanguageModel model);
// Turns the routing model's reasoning step on.
bool reasoningEnabled(CommandLanguageModel model);

inline constexpr std::array<CommandLanguageModel, 4> allCases = {
    CommandLanguageModel::miniCPM, CommandLanguageModel::miniCPMReasoning,
    CommandLanguageModel::liquid, CommandLanguageModel::apple};
// The choices offered for selection (the reasoning variant of MiniCPM is not among them).
inline constexpr std::array<CommandLanguageModel, 3> selectableCases = {
    CommandLanguageModel::miniCPM, CommandLanguageModel::liquid, CommandLanguageModel::apple};

} // namespace command_language_model
} // namespace vell
