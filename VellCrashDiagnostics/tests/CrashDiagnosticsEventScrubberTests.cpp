#include "VellCrashDiagnostics/Reporting/CrashDiagnosticsEventScrubber.hpp"

#include "VellCore/Diagnostics/DiagnosticFailure.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace vell {
namespace {

using Event = CrashReportEvent;
using F = DiagnosticFailure;
using Reason = DiagnosticCause::Reason;
using Domain = DiagnosticCause::Domain;
namespace scrubber = CrashDiagnosticsEventScrubber;

Event::StackTrace trace() {
    Event::Frame frame;
    frame.function = "vell::NoteStore::save";
    frame.instructionAddress = 0x1234;
    frame.fileName = "/home/alice/src/NoteStore.cpp";
    frame.contextLine = "save(\"Alice's diary\")";
    frame.preContext = {"a"};
    frame.postContext = {"b"};
    frame.variables = std::map<std::string, std::string>{{"title", "Alice's diary"}};
    frame.module = "/home/alice/.local/lib/libVellCore.so";
    frame.package = "";
    return Event::StackTrace{{{"rip", "0x1"}}, {frame}};
}

// An event carrying everything a client might put in, including identifying details.
Event fullEvent(Event::Level level) {
    Event e;
    e.level = level;
    e.user = std::map<std::string, std::string>{{"id", "alice"}};
    e.request = std::map<std::string, std::string>{{"url", "x"}};
    e.tags = std::map<std::string, std::string>{{"host", "alice-laptop"}};
    e.serverName = "alice-laptop";
    e.environment = "production";
    e.fingerprint = std::vector<std::string>{"x"};
    e.breadcrumbs = std::vector<std::string>{"opened ~/diary.txt"};
    e.message = "could not save Alice's diary";
    e.logger = "app";
    e.contexts = std::map<std::string, Event::Context>{
        {"app", {{"app_identifier", std::string("vell")}, {"app_name", std::string("x")}}},
        {"os", {{"name", std::string("Debian")}, {"kernel_version", std::string("6.1")}}},
        {"device", {{"arch", std::string("x86_64")}, {"model", std::string("ThinkPad")}}},
        {"culture", {{"locale", std::string("en_GB")}}},
    };
    Event::Exception exception;
    exception.type = "SIGSEGV";
    exception.value = "at /home/alice/diary.txt";
    exception.module = "/home/alice/x";
    exception.mechanism =
        Event::Mechanism{"signalhandler", "d", std::map<std::string, std::string>{{"k", "v"}}, "h"};
    exception.stackTrace = trace();
    e.exceptions = std::vector<Event::Exception>{exception};
    e.threads = std::vector<Event::Thread>{{1, "Alice's import", trace()}};
    e.stackTrace = trace();
    e.debugImages = std::vector<Event::DebugImage>{
        {"/home/alice/opt/vell-one/bin/vell-one", "id", 0x1000}, {"", std::nullopt, std::nullopt}};
    return e;
}

F failure(Reason reason, Domain domain, std::optional<std::int64_t> code) {
    return F(F::Feature::notes, F::Stage::save, DiagnosticCause(reason, domain, code),
             std::string("vell.parakeet-tdt-0.6b-v3"), F::Outcome::textInMemory, F::Track::none);
}

Event errorReport(const F& f) {
    Event e = fullEvent(Event::Level::error);
    Event::Context context;
    for (const auto& [key, value] : f.fields()) {
        context.emplace(key, value);
    }
    (*e.contexts)["vell_failure"] = context;
    return e;
}

TEST(CrashDiagnosticsEventScrubber, AdmitsOnlyConsentedCrashesAndWellFormedReports) {
    const F good = failure(Reason::storageFull, Domain::posix, 28);
    struct Case {
        const char* name;
        std::function<Event()> event;
        bool consent;
        bool errors;
        bool admitted;
    };
    const Case cases[] = {
        {"crash without consent", [] { return fullEvent(Event::Level::fatal); }, false, true,
         false},
        {"crash with crash-only consent", [] { return fullEvent(Event::Level::fatal); }, true,
         false, true},
        {"report with crash-only consent", [&] { return errorReport(good); }, true, false, false},
        {"report", [&] { return errorReport(good); }, true, true, true},
        {"report without consent", [&] { return errorReport(good); }, false, true, false},
        {"warning",
         [&] {
             Event e = errorReport(good);
             e.level = Event::Level::warning;
             return e;
         },
         true, true, false},
        {"error without failure", [] { return fullEvent(Event::Level::error); }, true, true, false},
        {"error without contexts",
         [] {
             Event e = fullEvent(Event::Level::error);
             e.contexts.reset();
             return e;
         },
         true, true, false},
        {"failure with a number",
         [&] {
             Event e = errorReport(good);
             (*e.contexts)["vell_failure"]["code"] = std::int64_t(28);
             return e;
         },
         true, true, false},
        {"malformed failure",
         [&] {
             Event e = errorReport(good);
             (*e.contexts)["vell_failure"]["schema"] = std::string("2");
             return e;
         },
         true, true, false},
        {"cancelled transfer",
         [] { return errorReport(failure(Reason::transport, Domain::url, 42)); }, true, true,
         false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(scrubber::scrub(c.event(), c.consent, c.errors).has_value(), c.admitted)
            << c.name;
    }
    EXPECT_FALSE(scrubber::scrub(std::nullopt, true, true));
}

TEST(CrashDiagnosticsEventScrubber, CrashKeepsOnlyWhatFixingNeeds) {
    const auto scrubbed = scrubber::scrub(fullEvent(Event::Level::fatal), true, false);
    ASSERT_TRUE(scrubbed);
    const Event& e = *scrubbed;
    EXPECT_FALSE(e.user || e.request || e.tags || e.serverName || e.environment || e.fingerprint ||
                 e.breadcrumbs || e.message || e.logger);
    ASSERT_TRUE(e.sdk);
    EXPECT_EQ(e.sdk->settings, (std::map<std::string, std::string>{{"infer_ip", "never"}}));
    const std::map<std::string, Event::Context> contexts{
        {"app", {{"app_identifier", std::string("vell")}}},
        {"os", {{"name", std::string("Debian")}}},
        {"device", {{"arch", std::string("x86_64")}}}};
    EXPECT_EQ(e.contexts, contexts);

    ASSERT_TRUE(e.exceptions);
    const Event::Exception& exception = e.exceptions->front();
    EXPECT_EQ(exception.type, "SIGSEGV");
    EXPECT_FALSE(exception.value || exception.module);
    EXPECT_EQ(exception.mechanism, (Event::Mechanism{"signalhandler", {}, {}, {}}));
    for (const auto* t :
         {&*exception.stackTrace, &*e.threads->front().stackTrace, &*e.stackTrace}) {
        EXPECT_TRUE(t->registers.empty());
        Event::Frame expected;
        expected.function = "vell::NoteStore::save";
        expected.instructionAddress = 0x1234;
        expected.module = "libVellCore.so";
        EXPECT_EQ(t->frames, std::vector<Event::Frame>{expected});
    }
    EXPECT_FALSE(e.threads->front().name);
    EXPECT_EQ(e.debugImages->at(0).codeFile, "vell-one");
    EXPECT_FALSE(e.debugImages->at(1).codeFile);
}

TEST(CrashDiagnosticsEventScrubber, ErrorReportCarriesOnlyItsFailure) {
    const F f = failure(Reason::storageFull, Domain::posix, 28);
    Event event = errorReport(f);
    event.contexts->erase("app");
    auto scrubbed = scrubber::scrub(event, true, true);
    ASSERT_TRUE(scrubbed);
    EXPECT_EQ(scrubbed->message, "notes: save / storageFull");
    EXPECT_EQ(scrubbed->tags, f.fields());
    EXPECT_EQ(scrubbed->fingerprint,
              (std::vector<std::string>{"vell-failure-v1", "notes", "save", "storageFull",
                                        "vell.parakeet-tdt-0.6b-v3"}));
    EXPECT_FALSE(scrubbed->exceptions || scrubbed->threads || scrubbed->stackTrace ||
                 scrubbed->debugImages);
    EXPECT_EQ(scrubbed->contexts->size(), 3u); // os, device, vell_failure

    // No other context at all: the failure is the one context.
    Event bare = errorReport(f);
    bare.contexts =
        std::map<std::string, Event::Context>{{"vell_failure", bare.contexts->at("vell_failure")}};
    scrubbed = scrubber::scrub(bare, true, true);
    ASSERT_TRUE(scrubbed);
    EXPECT_EQ(scrubbed->contexts->size(), 1u);
    EXPECT_EQ(scrubbed->contexts->count("vell_failure"), 1u);
}

} // namespace
} // namespace vell
