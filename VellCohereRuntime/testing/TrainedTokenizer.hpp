#pragma once

// Small SentencePiece models trained by the tests with the SentencePiece library (the oracle the
// reader and encoder are compared with), and the Cohere tokenizer files around them.

#include "VellCohereRuntime/Language/CohereLanguage.hpp"

#include <sentencepiece_processor.h>
#include <sentencepiece_trainer.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

namespace vell::testing {

// The special tokens of the Cohere prompt and end of text, as control pieces.
inline std::vector<std::string> cohereSpecialTokens() {
    std::vector<std::string> tokens = {
        "<|endoftext|>", "<|startofcontext|>", "<|startoftranscript|>", "<|emo:undefined|>",
        "<|pnc|>",       "<|noitn|>",          "<|notimestamp|>",       "<|nodiarize|>"};
    for (auto language : cohere_language::allCases) {
        tokens.push_back("<|" + std::string(cohere_language::rawValue(language)) + "|>");
    }
    return tokens;
}

struct TrainedTokenizer {
    std::filesystem::path directory;
    std::string serialized; // the bytes of tokenizer.model
    std::shared_ptr<sentencepiece::SentencePieceProcessor> processor;
    std::map<std::string, std::int64_t> specialIDs;
};

// Trains a byte-fallback BPE model on a fixed word corpus into `directory` (created), and writes
// tokenizer_config.json naming the special tokens. `extra` adds trainer flags.
inline TrainedTokenizer trainTokenizer(const std::filesystem::path& directory,
                                       const std::string& extra = "") {
    std::filesystem::create_directories(directory);
    const auto corpus = directory / "corpus.txt";
    {
        const char* words[] = {"hello",   "world",  "cohere", "speech", "vell",       "dictation",
                               "meeting", "notes",  "the",    "quick",  "brown",      "fox",
                               "jumps",   "over",   "lazy",   "dog",    "kubernetes", "café",
                               "naïve",   "Straße", "ÀÉÎ",    "ﬁne",    "１２３",     "data"};
        std::mt19937 random(7);
        std::ofstream out(corpus);
        for (int line = 0; line < 400; ++line) {
            for (int w = 0; w < 8; ++w) {
                out << words[random() % std::size(words)] << (w == 7 ? "\n" : " ");
            }
        }
    }
    std::string controls;
    for (const auto& token : cohereSpecialTokens()) {
        controls += (controls.empty() ? "" : ",") + token;
    }
    const auto prefix = directory / "trained";
    const std::string args = "--input=" + corpus.string() + " --model_prefix=" + prefix.string() +
                             " --model_type=bpe --vocab_size=420 --byte_fallback=true"
                             " --hard_vocab_limit=false --minloglevel=2 --control_symbols=" +
                             controls + " " + extra;
    const auto status = sentencepiece::SentencePieceTrainer::Train(args);
    EXPECT_TRUE(status.ok()) << status.ToString();
    TrainedTokenizer trained;
    trained.directory = directory;
    {
        std::ifstream in(prefix.string() + ".model", std::ios::binary);
        trained.serialized.assign(std::istreambuf_iterator<char>(in), {});
    }
    std::ofstream(directory / "tokenizer.model", std::ios::binary) << trained.serialized;
    trained.processor = std::make_shared<sentencepiece::SentencePieceProcessor>();
    EXPECT_TRUE(trained.processor->LoadFromSerializedProto(trained.serialized).ok());
    std::string json = "{\"added_tokens_decoder\": {";
    bool first = true;
    for (const auto& token : cohereSpecialTokens()) {
        const auto id = trained.processor->PieceToId(token);
        trained.specialIDs[token] = id;
        json += std::string(first ? "" : ",") + "\"" + std::to_string(id) + "\": {\"content\": \"" +
                token + "\", \"special\": true}";
        first = false;
    }
    json += "}}";
    std::ofstream(directory / "tokenizer_config.json") << json;
    return trained;
}

// A fresh folder under the test temporary directory, removed when the test program ends.
inline std::filesystem::path scratchFolder(const std::string& name) {
    struct Folders {
        std::vector<std::filesystem::path> made;
        ~Folders() {
            for (const auto& path : made) {
                std::error_code ignored;
                std::filesystem::remove_all(path, ignored);
            }
        }
    };
    static Folders folders;
    const auto path = std::filesystem::temp_directory_path() /
                      ("vell-cohere-" + std::to_string(::getpid()) + "-" + name);
    std::filesystem::remove_all(path);
    std::filesystem::create_directories(path);
    folders.made.push_back(path);
    return path;
}

} // namespace vell::testing
