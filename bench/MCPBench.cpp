// The helper program as an agent application meets it: from starting the process to its answer
// to "initialize", a "search_notes" call over the 10,000-note library (storage/NoteLibrary.hpp),
// and a "read_note" page of a note of one megabyte, both through the tool service as the server
// calls it.
//
// Targets: start to initialise answer below 50 ms; search below 30 ms; read below 20 ms.

#include "storage/NoteLibrary.hpp"

#include "VellCore/Concurrency/TaskHandle.hpp"
#include "VellMCPServer/Runtime/DeferredReadOnlyNoteStore.hpp"
#include "VellMCPServer/Tools/VellMCPService.hpp"

#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

using namespace vell;
using nlohmann::json;
namespace fs = std::filesystem;

// Starts the built helper on `database`, sends "initialize", and waits for its answer line.
void startAndInitialize(const fs::path& database, const fs::path& marker) {
    int input[2], output[2];
    if (::pipe(input) != 0 || ::pipe(output) != 0)
        std::abort();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input[0], 0);
    posix_spawn_file_actions_adddup2(&actions, output[1], 1);
    for (int fd : {input[0], input[1], output[0], output[1]})
        posix_spawn_file_actions_addclose(&actions, fd);
    std::string texts[] = {VELL_MCP_EXECUTABLE, "--database", database.string(), "--access-marker",
                           marker.string()};
    char* argv[] = {texts[0].data(), texts[1].data(), texts[2].data(),
                    texts[3].data(), texts[4].data(), nullptr};
    pid_t pid = -1;
    if (::posix_spawn(&pid, VELL_MCP_EXECUTABLE, &actions, nullptr, argv, environ) != 0)
        std::abort();
    posix_spawn_file_actions_destroy(&actions);
    ::close(input[0]);
    ::close(output[1]);
    const std::string request =
        R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2025-06-18","capabilities":{},"clientInfo":{"name":"bench","version":"1"}}})"
        "\n";
    if (::write(input[1], request.data(), request.size()) != static_cast<ssize_t>(request.size()))
        std::abort();
    char byte = 0;
    while (::read(output[0], &byte, 1) == 1 && byte != '\n') {
    }
    ::close(input[1]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ::close(output[0]);
}

void BM_HelperStartToInitializeAnswer(benchmark::State& state) {
    const fs::path& database = bench::library().database;
    for (auto _ : state)
        startAndInitialize(database, database.parent_path() / "Agent Access" / "enabled");
}
BENCHMARK(BM_HelperStartToInitializeAnswer)->Unit(benchmark::kMillisecond);

std::unique_ptr<mcp::VellMCPService> service(const fs::path& database) {
    return std::make_unique<mcp::VellMCPService>(
        std::make_shared<mcp::DeferredReadOnlyNoteStore>(database), [] { return true; }, nullptr,
        [] { return std::nullopt; });
}

json callTool(mcp::VellMCPService& tools, const std::string& name, json arguments) {
    json result = blockingWait(tools.call({{"name", name}, {"arguments", std::move(arguments)}}));
    if (result.value("isError", false))
        std::abort();
    return result;
}

void runSearch(benchmark::State& state, const json& arguments) {
    auto tools = service(bench::library().database);
    callTool(*tools, "search_notes", arguments); // opens the store
    for (auto _ : state)
        benchmark::DoNotOptimize(callTool(*tools, "search_notes", arguments));
}

void BM_SearchNotesToolCommonWord(benchmark::State& state) {
    runSearch(state, {{"query", "budget"}});
}
BENCHMARK(BM_SearchNotesToolCommonWord)->Unit(benchmark::kMillisecond);

void BM_SearchNotesToolRecent(benchmark::State& state) {
    runSearch(state, {{"limit", 50}});
}
BENCHMARK(BM_SearchNotesToolRecent)->Unit(benchmark::kMillisecond);

// A library of one voice note whose transcript is one megabyte of words.
struct LargeNote {
    LargeNote() {
        std::string pattern = (fs::temp_directory_path() / "vell-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            std::abort();
        root = pattern;
        storage::SQLiteDatabase db(root / "vell.sqlite", [](std::string, std::string) {});
        storage::migrateSchema(db);
        std::mt19937 random{7};
        NoteDocument note = bench::makeNote(random, 1);
        while (note.transcript.size() < 1024 * 1024)
            note.transcript += bench::words(random, 200);
        bench::writeNote(db, note);
        id = note.id.rawValue.description();
    }
    ~LargeNote() {
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }
    fs::path root;
    std::string id;
};

void BM_ReadNoteToolOneMegabyteNote(benchmark::State& state) {
    static LargeNote large;
    auto tools = service(large.root / "vell.sqlite");
    const json arguments = {{"note_id", large.id}, {"max_characters", 50000}};
    callTool(*tools, "read_note", arguments);
    for (auto _ : state)
        benchmark::DoNotOptimize(callTool(*tools, "read_note", arguments));
}
BENCHMARK(BM_ReadNoteToolOneMegabyteNote)->Unit(benchmark::kMillisecond);

} // namespace
