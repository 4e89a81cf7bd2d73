#include "VellCore/Commands/CommandLanguageModel.hpp"

namespace vell::command_language_model {
namespace {

struct Choice {
    CommandLanguageModel model;
    std::string_view rawValue;
    std::string_view modelID;
    std::string_view title;
    std::optional<std::string_view> strength;
    std::string_view detail;
    bool usesMiniCPM;
    bool reasoningEnabled;
};

constexpr Choice choices[] = {
    {CommandLanguageModel::miniCPM, CommandModelIDs::miniCPM5MLX4Bit,
     CommandModelIDs::miniCPM5MLX4Bit, "MiniCPM5-2B (no reasoning)", "Fast",
     "MiniCPM5 \u00B7 2B \u00B7 4-bit. Runs commands without a reasoning step.", true, false},
    {CommandLanguageModel::miniCPMReasoning, "vell.minicpm5-2b-mlx-4bit.reasoning",
     CommandModelIDs::miniCPM5MLX4Bit, "MiniCPM5-2B (reasoning)", "Smart",
     "MiniCPM5 \u00B7 2B \u00B7 4-bit. Reasons before choosing a command. Uses the same download "
     "as no reasoning.",
     true, true},
    {CommandLanguageModel::liquid, CommandModelIDs::lfm25MLX4Bit, CommandModelIDs::lfm25MLX4Bit,
     "LFM2.5-2.6B (reasoning)", std::nullopt,
     "LFM2.5 \u00B7 2.6B \u00B7 4-bit. Reasons before choosing a command.", false, true},
    {CommandLanguageModel::apple, "vell.apple-system-language-model",
     "vell.apple-system-language-model", "Apple Intelligence", "Built-in",
     "Apple\u2019s on-device model. Managed by macOS. No separate download.", false, false},
};

const Choice& choice(CommandLanguageModel model) {
    return choices[static_cast<int>(model)];
}

} // namespace

std::optional<CommandLanguageModel> fromRawValue(std::string_view rawValue) {
    for (const auto& c : choices) {
        if (c.rawValue == rawValue) {
            return c.model;
        }
    }
    return std::nullopt;
}

std::string_view rawValue(CommandLanguageModel model) {
    return choice(model).rawValue;
}
std::string_view modelID(CommandLanguageModel model) {
    return choice(model).modelID;
}
std::string_view title(CommandLanguageModel model) {
    return choice(model).title;
}
std::string_view detail(CommandLanguageModel model) {
    return choice(model).detail;
}
std::optional<std::string_view> strength(CommandLanguageModel model) {
    return choice(model).strength;
}
bool usesMiniCPM(CommandLanguageModel model) {
    return choice(model).usesMiniCPM;
}
bool reasoningEnabled(CommandLanguageModel model) {
    return choice(model).reasoningEnabled;
}

} // namespace vell::command_language_model
