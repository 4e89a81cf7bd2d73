#pragma once

// The engine's handle on a loaded Cohere model, through which sessions decode. The seam lets a
// loader hand back any implementation; LoadedCohereModel is the production one.
//
// Threading: `decode` is synchronous and runs only while its caller holds a runtime lease.

#include "VellCohereRuntime/Model/CohereTranscribeModel.hpp"

#include <functional>
#include <memory>
#include <vector>

namespace vell {

class CoherePreparedDictionary;

class CohereTranscribing {
public:
    virtual ~CohereTranscribing() = default;
    // One buffer of 16 kHz mono samples, as CohereTranscribeModel::transcribe.
    virtual CohereDecodeResult decode(const std::vector<float>& samples, CohereLanguage language,
                                      std::shared_ptr<const CoherePreparedDictionary> dictionary,
                                      std::int64_t maximumTokens,
                                      const std::function<bool()>& shouldCancel) = 0;
};

class LoadedCohereModel final : public CohereTranscribing {
public:
    explicit LoadedCohereModel(std::unique_ptr<CohereTranscribeModel> model)
        : model_(std::move(model)) {}
    CohereDecodeResult decode(const std::vector<float>& samples, CohereLanguage language,
                              std::shared_ptr<const CoherePreparedDictionary> dictionary,
                              std::int64_t maximumTokens,
                              const std::function<bool()>& shouldCancel) override {
        return model_->transcribe(samples, language, std::move(dictionary), maximumTokens,
                                  shouldCancel);
    }
    CohereTranscribeModel& model() { return *model_; }

private:
    std::unique_ptr<CohereTranscribeModel> model_;
};

} // namespace vell
