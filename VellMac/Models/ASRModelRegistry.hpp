#pragma once

// The application's one list of the recognition models it offers, joined from the recognisers'
// catalogs (on-device, Qwen, Cohere, in that order; streaming models left out), and its factory
// from a model identifier to an engine. A model whose engine cannot run on this desktop keeps
// its place: its descriptor carries the host's reason, its engine refuses to load, and the
// picker shows it as not available here. A recogniser not built into this release contributes
// no descriptor and no engine, so its models read as not installed here.
//
// Beside it, the labels and sort key the model picker shows. Immutable once built: any thread.

#include "VellCore/Models/ASRModelDescriptor.hpp"
#include "VellMac/AppModel/EngineFactories.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vell {

class ASRModelRegistry {
public:
    struct Catalogs {
        std::vector<ASRModelDescriptor> onDevice;
        std::vector<ASRModelDescriptor> qwen;
        std::vector<ASRModelDescriptor> cohere;
        // The recognisers' engine functions; an empty one makes no engine.
        RecognitionCatalogs engines;
    };

    explicit ASRModelRegistry(Catalogs catalogs);

    const std::vector<ASRModelDescriptor>& descriptors() const { return descriptors_; }
    // The first descriptor with exactly this id.
    std::optional<ASRModelDescriptor> descriptor(std::string_view id) const;
    // A new engine on every call: the on-device catalog's with all four arguments; without a
    // model folder nothing more; then the Qwen catalog's; then the Cohere catalog's, only for an
    // id the Cohere catalog describes. The vocabulary folders reach only the on-device engines.
    std::shared_ptr<ASREngine> makeEngine(const std::string& modelID, const OptionalFolder& model,
                                          const OptionalFolder& auxiliaryVocabulary,
                                          const OptionalFolder& turboBiasVocabulary) const;
    // `makeEngine` as the app model's factory; the registry's state is shared with it.
    ASREngineFactory engineFactory() const;

    // Problems, in order: duplicate ids (ascending), then models without any language.
    std::vector<std::string> validate() const { return validate(descriptors_); }
    static std::vector<std::string> validate(const std::vector<ASRModelDescriptor>& descriptors);

private:
    std::vector<ASRModelDescriptor> descriptors_;
    ASREngineFactory factory_;
};

// ---- Picker labels ------------------------------------------------------------------------------

// Ascending sort key: the five on-device models 0 to 4, any other 5.
std::int64_t pickerOrder(const ASRModelDescriptor& descriptor);
// "English · Small", …; any other model its display name.
std::string pickerName(const ASRModelDescriptor& descriptor);
// "Parakeet"; any other model the first space-separated part of its display name.
std::string pickerFamily(const ASRModelDescriptor& descriptor);
// The exact checkpoint of the on-device models; absent for any other.
std::optional<std::string> checkpointName(const ASRModelDescriptor& descriptor);

// One row of the model picker.
struct ModelPickerEntry {
    std::string modelID;
    std::string name;
    std::string family;
    std::optional<std::string> checkpoint;
    // Why the model cannot run on this desktop: shown in place of any download action.
    std::optional<std::string> notAvailableHere;

    bool isDownloadable() const { return !notAvailableHere.has_value(); }
    friend bool operator==(const ModelPickerEntry&, const ModelPickerEntry&) = default;
};

// The picker's rows, stably sorted by `pickerOrder`.
std::vector<ModelPickerEntry>
modelPickerEntries(const std::vector<ASRModelDescriptor>& descriptors);

} // namespace vell
