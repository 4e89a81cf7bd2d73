// Recognition with an installed Qwen3-ASR 0.6B model, for machines that have one:
// VELL_MODEL_ROOT names a folder that holds the model folder under its model identifier,
// $VELL_MODEL_ROOT/vell.qwen3-asr-0.6b-mlx-8bit (model.safetensors, vocab.json, merges.txt).
// The speech is made on the spot with espeak-ng and sox. Skipped when any of it is missing.

#include "VellCore/Concurrency/TaskHandle.hpp"
#include "VellCore/Models/ModelIDs.hpp"
#include "VellCore/testing/TemporaryFolder.hpp"
#include "VellQwenASR/Catalog/QwenASRModelCatalog.hpp"
#include "VellQwenASR/Engine/QwenASREngine.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace vell::testing {
namespace {

// Runs a program found on PATH with `arguments` (no shell); false when it cannot start or fails.
bool run(std::vector<std::string> arguments) {
    std::vector<char*> argv;
    for (auto& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t child = 0;
    if (::posix_spawnp(&child, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return false;
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::string lowercased(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    return text;
}

TEST(QwenRealModel, RecognisesASpokenSentence) {
    const char* root = std::getenv("VELL_MODEL_ROOT");
    if (root == nullptr || *root == '\0')
        GTEST_SKIP() << "VELL_MODEL_ROOT is not set: no installed Qwen model to run.";
    const std::string id(ASRModelIDs::qwen3ASRZeroPoint6BMLX8Bit);
    const std::filesystem::path directory = std::filesystem::path(root) / id;
    if (!std::filesystem::exists(directory / "model.safetensors")) {
        GTEST_SKIP() << directory.string() << " holds no installed Qwen3-ASR 0.6B model.";
    }
    TemporaryFolder folder;
    const std::string spoken = (folder / "spoken.wav").string();
    const std::string speech = (folder / "speech.wav").string();
    if (!run({"espeak-ng", "-w", spoken, "The weather is lovely today."}) ||
        !run({"sox", spoken, "-r", "16000", "-c", "1", "-b", "16", speech})) {
        GTEST_SKIP() << "espeak-ng and sox are needed to make the speech (scripts/install-deps.sh "
                        "installs them).";
    }

    const auto engine = QwenASRModelCatalog::makeEngine(id, directory);
    ASSERT_NE(engine, nullptr);
    ASRSessionConfiguration configuration(
        VocabularyInputSnapshot::savedDictionaryOnly(DictionarySnapshot::empty()),
        VocabularyPolicy::automatic, DictionaryStrength::balanced(), "English");
    const auto session = blockingWait(engine->prepareSession(configuration, {}));
    CapturedAudioArtifact audio;
    audio.fileURL = URL::fileURL(speech);
    audio.duration = 2;
    audio.sampleRate = 16000;
    audio.channelCount = 1;
    const TranscriptArtifact result = blockingWait(session->transcribe(audio, {}));
    EXPECT_NE(lowercased(result.text).find("weather"), std::string::npos) << result.text;
    blockingWait(engine->releaseResources());
}

} // namespace
} // namespace vell::testing
