#include "VellPlatform/CrashReporting/CrashReportEventJSON.hpp"

#include <nlohmann/json.hpp>

#include <variant>

namespace vell::platform {
namespace {

nlohmann::json toJSON(const CrashReportEvent::StackTrace& trace) {
    nlohmann::json frames = nlohmann::json::array();
    for (const auto& frame : trace.frames) {
        nlohmann::json f = nlohmann::json::object();
        if (frame.function)
            f["function"] = *frame.function;
        if (frame.instructionAddress)
            f["instruction_addr"] = *frame.instructionAddress;
        if (frame.fileName)
            f["filename"] = *frame.fileName;
        if (frame.contextLine)
            f["context_line"] = *frame.contextLine;
        if (!frame.preContext.empty())
            f["pre_context"] = frame.preContext;
        if (!frame.postContext.empty())
            f["post_context"] = frame.postContext;
        if (frame.variables)
            f["vars"] = *frame.variables;
        if (frame.module)
            f["module"] = *frame.module;
        if (frame.package)
            f["package"] = *frame.package;
        frames.push_back(f);
    }
    return {{"frames", frames}, {"registers", trace.registers}};
}

nlohmann::json toJSON(const CrashReportEvent::Value& value) {
    return std::visit([](const auto& v) { return nlohmann::json(v); }, value);
}

const char* levelName(CrashReportEvent::Level level) {
    switch (level) {
    case CrashReportEvent::Level::debug:
        return "debug";
    case CrashReportEvent::Level::info:
        return "info";
    case CrashReportEvent::Level::warning:
        return "warning";
    case CrashReportEvent::Level::error:
        return "error";
    case CrashReportEvent::Level::fatal:
        return "fatal";
    }
    return "error";
}

nlohmann::json toJSON(const std::map<std::string, CrashReportEvent::Context>& contexts) {
    nlohmann::json out = nlohmann::json::object();
    for (const auto& [name, context] : contexts) {
        nlohmann::json c = nlohmann::json::object();
        for (const auto& [key, value] : context)
            c[key] = toJSON(value);
        out[name] = c;
    }
    return out;
}

nlohmann::json toJSON(const std::vector<CrashReportEvent::Exception>& exceptions) {
    nlohmann::json out = nlohmann::json::array();
    for (const auto& e : exceptions) {
        nlohmann::json x = {{"type", e.type}};
        if (e.value)
            x["value"] = *e.value;
        if (e.module)
            x["module"] = *e.module;
        if (e.mechanism) {
            x["mechanism"] = {{"type", e.mechanism->type}};
            if (e.mechanism->description)
                x["mechanism"]["description"] = *e.mechanism->description;
            if (e.mechanism->data)
                x["mechanism"]["data"] = *e.mechanism->data;
            if (e.mechanism->helpLink)
                x["mechanism"]["help_link"] = *e.mechanism->helpLink;
        }
        if (e.stackTrace)
            x["stacktrace"] = toJSON(*e.stackTrace);
        out.push_back(x);
    }
    return out;
}

nlohmann::json toJSON(const std::vector<CrashReportEvent::Thread>& threads) {
    nlohmann::json out = nlohmann::json::array();
    for (const auto& t : threads) {
        nlohmann::json x = {{"id", t.threadID}};
        if (t.name)
            x["name"] = *t.name;
        if (t.stackTrace)
            x["stacktrace"] = toJSON(*t.stackTrace);
        out.push_back(x);
    }
    return out;
}

nlohmann::json toJSON(const std::vector<CrashReportEvent::DebugImage>& images) {
    nlohmann::json out = nlohmann::json::array();
    for (const auto& image : images) {
        nlohmann::json x = nlohmann::json::object();
        if (image.codeFile)
            x["code_file"] = *image.codeFile;
        if (image.debugID)
            x["debug_id"] = *image.debugID;
        if (image.imageAddress)
            x["image_addr"] = *image.imageAddress;
        out.push_back(x);
    }
    return out;
}

} // namespace

// The stored and uploaded form of an event: absent parts are left out.
nlohmann::json crashReportEventJSON(const CrashReportEvent& event) {
    nlohmann::json j = {{"event_id", event.eventID},
                        {"level", levelName(event.level)},
                        {"timestamp", event.timestamp}};
    auto put = [&j](const char* key, const auto& optional) {
        if (optional)
            j[key] = *optional;
    };
    put("user", event.user);
    put("request", event.request);
    put("tags", event.tags);
    put("server_name", event.serverName);
    put("environment", event.environment);
    put("transaction", event.transaction);
    put("modules", event.modules);
    put("fingerprint", event.fingerprint);
    put("breadcrumbs", event.breadcrumbs);
    put("message", event.message);
    put("error", event.error);
    put("logger", event.logger);
    put("dist", event.dist);
    put("type", event.type);
    put("start_timestamp", event.startTimestamp);
    put("release", event.release);
    if (event.extra) {
        for (const auto& [key, value] : *event.extra)
            j["extra"][key] = toJSON(value);
    }
    if (event.sdk) {
        j["sdk"] = {{"name", event.sdk->name},
                    {"version", event.sdk->version},
                    {"settings", event.sdk->settings}};
    }
    if (event.contexts)
        j["contexts"] = toJSON(*event.contexts);
    if (event.exceptions)
        j["exception"] = toJSON(*event.exceptions);
    if (event.threads)
        j["threads"] = toJSON(*event.threads);
    if (event.stackTrace)
        j["stacktrace"] = toJSON(*event.stackTrace);
    if (event.debugImages)
        j["debug_meta"]["images"] = toJSON(*event.debugImages);
    return j;
}

} // namespace vell::platform
