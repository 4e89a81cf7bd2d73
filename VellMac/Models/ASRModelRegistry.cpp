#include "VellMac/Models/ASRModelRegistry.hpp"

#include "VellCore/Models/ModelIDs.hpp"

#include <algorithm>
#include <array>
#include <map>

namespace vell {
namespace {

struct PickerLabel {
    std::string_view id;
    std::string_view name;
    std::string_view checkpoint;
};

// In picker order.
constexpr std::array<PickerLabel, 5> onDeviceLabels = {{
    {ASRModelIDs::parakeetTDTCTC110M, "English \u00B7 Small", "Parakeet TDT-CTC 110M"},
    {ASRModelIDs::parakeetV2, "English \u00B7 Standard", "Parakeet TDT 0.6B v2"},
    {ASRModelIDs::parakeetV3, "Multilingual \u00B7 Standard", "Parakeet TDT 0.6B v3"},
    {ASRModelIDs::parakeetUltra, "Multilingual \u00B7 Ultra", "Parakeet Ultra"},
    {ASRModelIDs::parakeetJapanese, "Japanese \u00B7 Standard", "Parakeet TDT 0.6B Japanese"},
}};

const PickerLabel* onDeviceLabel(const ASRModelDescriptor& descriptor) {
    for (const auto& label : onDeviceLabels) {
        if (descriptor.id == label.id) {
            return &label;
        }
    }
    return nullptr;
}

bool contains(const std::vector<ASRModelDescriptor>& descriptors, const std::string& id) {
    return std::any_of(descriptors.begin(), descriptors.end(),
                       [&](const ASRModelDescriptor& d) { return d.id == id; });
}

} // namespace

ASRModelRegistry::ASRModelRegistry(Catalogs catalogs) {
    for (const auto* list : {&catalogs.onDevice, &catalogs.qwen, &catalogs.cohere}) {
        for (const auto& descriptor : *list) {
            if (!descriptor.isStreaming) {
                descriptors_.push_back(descriptor);
            }
        }
    }
    RecognitionCatalogs engines = std::move(catalogs.engines);
    if (engines.cohere) {
        // Only what the Cohere catalog describes reaches its engine function.
        engines.cohere = [cohere = std::move(engines.cohere),
                          described = std::move(catalogs.cohere)](
                             const std::string& id,
                             const std::filesystem::path& folder) -> std::shared_ptr<ASREngine> {
            return contains(described, id) ? cohere(id, folder) : nullptr;
        };
    }
    factory_ = defaultRecognitionFactory(std::move(engines));
}

std::optional<ASRModelDescriptor> ASRModelRegistry::descriptor(std::string_view id) const {
    for (const auto& descriptor : descriptors_) {
        if (descriptor.id == id) {
            return descriptor;
        }
    }
    return std::nullopt;
}

std::shared_ptr<ASREngine> ASRModelRegistry::makeEngine(const std::string& modelID,
                                                        const OptionalFolder& model,
                                                        const OptionalFolder& auxiliaryVocabulary,
                                                        const OptionalFolder& turboBias) const {
    return factory_(modelID, model, auxiliaryVocabulary, turboBias);
}

ASREngineFactory ASRModelRegistry::engineFactory() const {
    return factory_;
}

std::vector<std::string>
ASRModelRegistry::validate(const std::vector<ASRModelDescriptor>& descriptors) {
    std::vector<std::string> problems;
    std::map<std::string, int> counts;
    for (const auto& descriptor : descriptors) {
        ++counts[descriptor.id];
    }
    for (const auto& [id, count] : counts) {
        if (count > 1) {
            problems.push_back("Duplicate ASR model ID: " + id);
        }
    }
    for (const auto& descriptor : descriptors) {
        const auto& languages =
            descriptor.supportedLanguages ? *descriptor.supportedLanguages : descriptor.languages;
        if (languages.empty()) {
            problems.push_back(descriptor.id + " has no supported languages");
        }
    }
    return problems;
}

std::int64_t pickerOrder(const ASRModelDescriptor& descriptor) {
    if (const auto* label = onDeviceLabel(descriptor)) {
        return label - onDeviceLabels.data();
    }
    return static_cast<std::int64_t>(onDeviceLabels.size());
}

std::string pickerName(const ASRModelDescriptor& descriptor) {
    if (const auto* label = onDeviceLabel(descriptor)) {
        return std::string(label->name);
    }
    return descriptor.displayName;
}

std::string pickerFamily(const ASRModelDescriptor& descriptor) {
    if (onDeviceLabel(descriptor)) {
        return "Parakeet";
    }
    return descriptor.displayName.substr(0, descriptor.displayName.find(' '));
}

std::optional<std::string> checkpointName(const ASRModelDescriptor& descriptor) {
    if (const auto* label = onDeviceLabel(descriptor)) {
        return std::string(label->checkpoint);
    }
    return std::nullopt;
}

std::vector<ModelPickerEntry>
modelPickerEntries(const std::vector<ASRModelDescriptor>& descriptors) {
    std::vector<const ASRModelDescriptor*> sorted;
    for (const auto& descriptor : descriptors) {
        sorted.push_back(&descriptor);
    }
    std::stable_sort(sorted.begin(), sorted.end(), [](const auto* a, const auto* b) {
        return pickerOrder(*a) < pickerOrder(*b);
    });
    std::vector<ModelPickerEntry> entries;
    for (const auto* descriptor : sorted) {
        entries.push_back({descriptor->id, pickerName(*descriptor), pickerFamily(*descriptor),
                           checkpointName(*descriptor), descriptor->unavailableReason});
    }
    return entries;
}

} // namespace vell
