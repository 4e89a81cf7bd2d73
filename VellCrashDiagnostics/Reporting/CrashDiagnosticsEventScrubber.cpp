#include "VellCrashDiagnostics/Reporting/CrashDiagnosticsEventScrubber.hpp"

#include "VellCore/Diagnostics/DiagnosticFailure.hpp"

#include <array>
#include <utility>

namespace vell::CrashDiagnosticsEventScrubber {
namespace {

using Event = CrashReportEvent;

// The last path component; absent for an empty text.
std::optional<std::string> lastComponent(const std::optional<std::string>& path) {
    if (!path || path->empty()) {
        return std::nullopt;
    }
    std::string_view view = *path;
    while (view.size() > 1 && view.back() == '/') {
        view.remove_suffix(1);
    }
    const std::size_t slash = view.rfind('/');
    const std::string_view last = slash == std::string_view::npos ? view : view.substr(slash + 1);
    if (last.empty()) {
        return std::nullopt;
    }
    return std::string(last);
}

void scrubStackTrace(std::optional<Event::StackTrace>& trace) {
    if (!trace) {
        return;
    }
    trace->registers.clear();
    for (Event::Frame& frame : trace->frames) {
        frame.fileName.reset();
        frame.contextLine.reset();
        frame.preContext.clear();
        frame.postContext.clear();
        frame.variables.reset();
        frame.module = lastComponent(frame.module);
        frame.package = lastComponent(frame.package);
    }
}

std::optional<std::map<std::string, Event::Context>>
sanitizedContexts(const std::optional<std::map<std::string, Event::Context>>& contexts) {
    if (!contexts) {
        return std::nullopt;
    }
    struct Kept {
        const char* name;
        std::vector<const char*> keys;
    };
    static const std::array<Kept, 3> kept = {{
        {"app", {"app_identifier", "app_version", "app_build"}},
        {"os", {"name", "version"}},
        {"device", {"arch"}},
    }};
    std::map<std::string, Event::Context> result;
    for (const Kept& entry : kept) {
        const auto found = contexts->find(entry.name);
        if (found == contexts->end()) {
            continue;
        }
        Event::Context copy;
        for (const char* key : entry.keys) {
            if (const auto value = found->second.find(key); value != found->second.end()) {
                copy.emplace(key, value->second);
            }
        }
        if (!copy.empty()) {
            result.emplace(entry.name, std::move(copy));
        }
    }
    if (result.empty()) {
        return std::nullopt;
    }
    return result;
}

// The failure an error event carries, when it is a well-formed reportable one.
std::optional<DiagnosticFailure> carriedFailure(const Event& event) {
    if (!event.contexts || event.contexts->empty()) {
        return std::nullopt;
    }
    const auto found = event.contexts->find(std::string(failureContext));
    if (found == event.contexts->end()) {
        return std::nullopt;
    }
    std::map<std::string, std::string> fields;
    for (const auto& [key, value] : found->second) {
        const auto* text = std::get_if<std::string>(&value);
        if (!text) {
            return std::nullopt;
        }
        fields.emplace(key, *text);
    }
    auto failure = DiagnosticFailure::fromFields(fields);
    if (!failure || !failure->cause().isReportable()) {
        return std::nullopt;
    }
    return failure;
}

} // namespace

std::optional<CrashReportEvent> scrub(std::optional<CrashReportEvent> event, bool consent,
                                      bool includesErrorReports) {
    if (!consent || !event) {
        return std::nullopt;
    }
    std::optional<DiagnosticFailure> failure;
    if (event->level != Event::Level::fatal) {
        if (!includesErrorReports || event->level != Event::Level::error) {
            return std::nullopt;
        }
        failure = carriedFailure(*event);
        if (!failure) {
            return std::nullopt;
        }
        event->exceptions.reset();
        event->threads.reset();
        event->stackTrace.reset();
        event->debugImages.reset();
    }

    event->user.reset();
    event->request.reset();
    event->extra.reset();
    event->tags.reset();
    event->serverName.reset();
    event->environment.reset();
    event->transaction.reset();
    event->modules.reset();
    event->fingerprint.reset();
    event->breadcrumbs.reset();
    event->message.reset();
    event->error.reset();
    event->logger.reset();
    event->dist.reset();
    event->type.reset();
    event->startTimestamp.reset();

    // The service derives no network address of the sender.
    event->sdk =
        Event::SDK{std::string(clientName), std::string(clientVersion), {{"infer_ip", "never"}}};

    event->contexts = sanitizedContexts(event->contexts);

    if (failure) {
        const auto fields = failure->fields();
        event->message = failure->title();
        event->tags = fields;
        event->fingerprint =
            std::vector<std::string>{"vell-failure-v1", std::string(rawValue(failure->feature())),
                                     std::string(rawValue(failure->stage())),
                                     std::string(rawValue(failure->cause().reason())),
                                     std::string(rawValue(failure->model()))};
        Event::Context context;
        for (const auto& [key, value] : fields) {
            context.emplace(key, value);
        }
        if (!event->contexts) {
            event->contexts.emplace();
        }
        (*event->contexts)[std::string(failureContext)] = std::move(context);
    }

    if (event->exceptions) {
        for (Event::Exception& exception : *event->exceptions) {
            exception.value.reset();
            exception.module.reset();
            if (exception.mechanism) {
                exception.mechanism->description.reset();
                exception.mechanism->data.reset();
                exception.mechanism->helpLink.reset();
            }
            scrubStackTrace(exception.stackTrace);
        }
    }
    if (event->threads) {
        for (Event::Thread& thread : *event->threads) {
            thread.name.reset();
            scrubStackTrace(thread.stackTrace);
        }
    }
    scrubStackTrace(event->stackTrace);
    if (event->debugImages) {
        for (Event::DebugImage& image : *event->debugImages) {
            image.codeFile = lastComponent(image.codeFile);
        }
    }
    return event;
}

} // namespace vell::CrashDiagnosticsEventScrubber
