#pragma once

// One event as the crash-reporting client sends it: a crash its handlers captured or an error
// report built from a failure record. Only the parts the scrubber reads or writes are modelled;
// an absent optional part is not sent.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace vell {

struct CrashReportEvent {
    enum class Level { debug, info, warning, error, fatal };

    using Value = std::variant<std::string, double, std::int64_t, bool>;
    using Context = std::map<std::string, Value>;

    struct Frame {
        std::optional<std::string> function;
        std::optional<std::uint64_t> instructionAddress;
        std::optional<std::string> fileName;
        std::optional<std::string> contextLine;
        std::vector<std::string> preContext;
        std::vector<std::string> postContext;
        std::optional<std::map<std::string, std::string>> variables;
        std::optional<std::string> module;
        std::optional<std::string> package;
        friend bool operator==(const Frame&, const Frame&) = default;
    };
    struct StackTrace {
        std::map<std::string, std::string> registers;
        std::vector<Frame> frames;
        friend bool operator==(const StackTrace&, const StackTrace&) = default;
    };
    struct Mechanism {
        std::string type;
        std::optional<std::string> description;
        std::optional<std::map<std::string, std::string>> data;
        std::optional<std::string> helpLink;
        friend bool operator==(const Mechanism&, const Mechanism&) = default;
    };
    struct Exception {
        std::string type;
        std::optional<std::string> value;
        std::optional<std::string> module;
        std::optional<Mechanism> mechanism;
        std::optional<StackTrace> stackTrace;
        friend bool operator==(const Exception&, const Exception&) = default;
    };
    struct Thread {
        std::int64_t threadID = 0;
        std::optional<std::string> name;
        std::optional<StackTrace> stackTrace;
        friend bool operator==(const Thread&, const Thread&) = default;
    };
    struct DebugImage {
        std::optional<std::string> codeFile;
        std::optional<std::string> debugID;
        std::optional<std::uint64_t> imageAddress;
        friend bool operator==(const DebugImage&, const DebugImage&) = default;
    };
    struct SDK {
        std::string name;
        std::string version;
        std::map<std::string, std::string> settings;
        friend bool operator==(const SDK&, const SDK&) = default;
    };

    std::string eventID;
    Level level = Level::error;
    std::optional<std::map<std::string, std::string>> user;
    std::optional<std::map<std::string, std::string>> request;
    std::optional<std::map<std::string, Value>> extra;
    std::optional<std::map<std::string, std::string>> tags;
    std::optional<std::string> serverName;
    std::optional<std::string> environment;
    std::optional<std::string> transaction;
    std::optional<std::map<std::string, std::string>> modules;
    std::optional<std::vector<std::string>> fingerprint;
    std::optional<std::vector<std::string>> breadcrumbs;
    std::optional<std::string> message;
    std::optional<std::string> error;
    std::optional<std::string> logger;
    std::optional<std::string> dist;
    std::optional<std::string> type;
    std::optional<double> startTimestamp;
    std::optional<SDK> sdk;
    std::optional<std::map<std::string, Context>> contexts;
    std::optional<std::vector<Exception>> exceptions;
    std::optional<std::vector<Thread>> threads;
    std::optional<StackTrace> stackTrace;
    std::optional<std::vector<DebugImage>> debugImages;
    std::optional<std::string> release;
    double timestamp = 0;
};

} // namespace vell
