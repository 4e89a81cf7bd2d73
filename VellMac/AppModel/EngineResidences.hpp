#pragma once

// The loaded engines the app model keeps, one per kind and keyed by model identifier, so every
// dictation, note, meeting and job asking for the same model shares one engine, and a replaced
// engine is told to release what it loaded. Also the per-dictation hand-over that decides which
// recognition session a dictation uses, and the context that seals it. Residences: main thread.

#include "VellCore/Concurrency/MainExecutor.hpp"
#include "VellCore/Concurrency/OneShot.hpp"
#include "VellCore/Concurrency/TaskHandle.hpp"
#include "VellCore/Dictation/PinnedASRSession.hpp"
#include "VellCore/Foundation/UUID.hpp"
#include "VellCore/Models/ASRModelDescriptor.hpp"
#include "VellCore/Models/VocabularyCapabilities.hpp"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace vell {

class ASREngine;
class DiarizationEngine;
class DictationCleanupEngine;
class ModelResourceReleasing;

template <class Engine> struct EngineResidence {
    std::string modelID;
    std::shared_ptr<Engine> engine;
};
using ASREngineResidence = EngineResidence<ASREngine>;
using DiarizationEngineResidence = EngineResidence<DiarizationEngine>;

struct CleanupEnginePreparation {
    UUID id;
    TaskHandle<void> task;
    // True until the task has succeeded; storage work waits while it is.
    bool isRunning = true;
};

struct CleanupEngineResidence {
    std::string modelID;
    std::shared_ptr<DictationCleanupEngine> engine;
    std::optional<CleanupEnginePreparation> preparation;
};

namespace detail {
// Asks `engine` on the main executor to release its resources.
void releaseEngine(MainExecutor& main, std::shared_ptr<ModelResourceReleasing> engine);
} // namespace detail

// The engine for `modelID`: the resident one when the identifiers match; otherwise what
// `makeEngine` gives, which then takes the residence (the replaced engine, when another object,
// is released on `main`). Nothing when the factory has no engine; the residence stays.
template <class Residence, class Engine = typename decltype(Residence::engine)::element_type>
std::shared_ptr<Engine>
residentEngine(std::optional<Residence>& residence, const std::string& modelID,
               const std::function<std::shared_ptr<Engine>()>& makeEngine, MainExecutor& main) {
    if (residence && residence->modelID == modelID) {
        return residence->engine;
    }
    std::shared_ptr<Engine> engine = makeEngine ? makeEngine() : nullptr;
    if (!engine) {
        return nullptr;
    }
    std::shared_ptr<Engine> replaced = residence ? residence->engine : nullptr;
    residence = Residence{modelID, engine};
    if (replaced && replaced != engine) {
        detail::releaseEngine(main, replaced);
    }
    return engine;
}

// Which recognition session a dictation uses.
struct PreparedASRSessionChoice {
    // Absent: the session prepared with the saved dictionary alone.
    std::optional<PinnedASRSession> screenEnhanced;
    static PreparedASRSessionChoice savedDictionary() { return {}; }
    bool isSavedDictionary() const { return !screenEnhanced.has_value(); }
};

// The first choice given wins; later ones are ignored. Any thread.
class PreparedASRSessionChoiceResolver {
public:
    // Open, or already settled on the saved dictionary.
    explicit PreparedASRSessionChoiceResolver(bool settledOnSavedDictionary = false);
    // The choice in force after the call (the first ever given).
    PreparedASRSessionChoice finish(PreparedASRSessionChoice choice);
    std::optional<PreparedASRSessionChoice> terminalChoice() const;
    // Waits for the choice.
    Task<PreparedASRSessionChoice> resolve() const;

private:
    mutable std::mutex mutex_;
    std::optional<PreparedASRSessionChoice> terminal_;
    OneShot<PreparedASRSessionChoice> settled_;
};

// What the context needs of the dictation's screen-vocabulary hand-over.
class SessionVocabularySealing {
public:
    virtual ~SessionVocabularySealing() = default;
    // Settles the screen vocabulary as timed out unless a result has already arrived.
    virtual void seal() = 0;
};

// One dictation's screen-vocabulary work. Any thread; no lock is held while another is taken.
class ScreenVocabularyPreparationContext {
public:
    ScreenVocabularyPreparationContext(std::shared_ptr<SessionVocabularySealing> vocabularyResolver,
                                       std::shared_ptr<PreparedASRSessionChoiceResolver> choice);
    // Cancels the task at once when the context is sealed.
    void track(TaskHandle<void> task);
    // Settles the choice on the saved dictionary (unless made), seals the vocabulary and
    // cancels every tracked task. Once.
    void seal();

    const std::shared_ptr<PreparedASRSessionChoiceResolver>& sessionChoiceResolver() const {
        return choice_;
    }
    const std::shared_ptr<SessionVocabularySealing>& vocabularyResolver() const {
        return vocabularyResolver_;
    }
    bool isSealed() const;
    std::size_t trackedCount() const;

private:
    std::shared_ptr<SessionVocabularySealing> vocabularyResolver_;
    std::shared_ptr<PreparedASRSessionChoiceResolver> choice_;
    mutable std::mutex mutex_;
    bool sealed_ = false;
    std::vector<TaskHandle<void>> tasks_;
};

// The strategy of the model's preferred vocabulary mechanism: the first available strategy of
// that mechanism; none without a descriptor, a preferred mechanism or such a strategy.
std::optional<VocabularyStrategyDescriptor>
preferredVocabularyStrategy(const std::optional<ASRModelDescriptor>& descriptor);

} // namespace vell
