#include "VellCore/Diagnostics/DiagnosticFailure.hpp"
#include "VellCore/JSON/JSON.hpp"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>

namespace vell {
namespace {

using F = DiagnosticFailure;
using Reason = DiagnosticCause::Reason;
using Domain = DiagnosticCause::Domain;
using Fields = std::map<std::string, std::string>;

F loadFailure(std::optional<std::int64_t> code) {
    return F(F::Feature::models, F::Stage::load,
             DiagnosticCause(Reason::coreMLLoadFailed, Domain::coreML, code),
             std::string("vell.parakeet-tdt-0.6b-v2"), F::Outcome::failed, F::Track::none);
}

TEST(DiagnosticFailure, ModelAndRuntimeComeFromTheIdentifier) {
    struct Case {
        std::optional<std::string> id;
        F::Model model;
        const char* runtime;
    };
    const Case cases[] = {
        {std::nullopt, F::Model::none, "none"},
        {"vell.parakeet-tdt-0.6b-v3", F::Model::parakeetV3, "coreML"},
        {"vell.minicpm5-2b-mlx-4bit", F::Model::miniCPM, "mlx"},
        {"vell.sortformer-balanced", F::Model::unknown, "unknown"},
        {"unknown", F::Model::unknown, "unknown"},
        {"none", F::Model::none, "none"},
    };
    for (const Case& c : cases) {
        const F f(F::Feature::dictation, F::Stage::recognize, DiagnosticCause(), c.id,
                  F::Outcome::failed, F::Track::none);
        EXPECT_EQ(f.model(), c.model) << c.id.value_or("(none)");
        EXPECT_EQ(f.runtime(), c.runtime) << c.id.value_or("(none)");
    }
}

TEST(DiagnosticFailure, FieldDictionaryAndTitle) {
    const Fields expected{{"schema", "1"},       {"feature", "models"},
                          {"stage", "load"},     {"reason", "coreMLLoadFailed"},
                          {"domain", "coreML"},  {"model", "vell.parakeet-tdt-0.6b-v2"},
                          {"outcome", "failed"}, {"track", "none"},
                          {"runtime", "coreML"}, {"code", "-4"}};
    EXPECT_EQ(loadFailure(-4).fields(), expected);
    EXPECT_EQ(loadFailure(std::nullopt).fields().size(), 9u);
    EXPECT_EQ(loadFailure(-4).title(), "models: load / coreMLLoadFailed");
    EXPECT_NE(loadFailure(-4), loadFailure(-5));
    EXPECT_NE(std::hash<F>{}(loadFailure(-4)), std::hash<F>{}(loadFailure(std::nullopt)));
}

TEST(DiagnosticFailure, RebuildsOnlyExactFieldDictionaries) {
    const Fields base = loadFailure(-4).fields();
    EXPECT_EQ(F::fromFields(base), loadFailure(-4));
    const F noCode = loadFailure(std::nullopt);
    EXPECT_EQ(F::fromFields(noCode.fields()), noCode);

    struct Case {
        const char* name;
        std::function<void(Fields&)> change;
        bool accepted;
    };
    const Case cases[] = {
        {"no runtime", [](Fields& f) { f.erase("runtime"); }, false},
        {"extra key", [](Fields& f) { f["note"] = "x"; }, false},
        {"schema 2", [](Fields& f) { f["schema"] = "2"; }, false},
        {"wrong runtime", [](Fields& f) { f["runtime"] = "mlx"; }, false},
        {"plus sign", [](Fields& f) { f["code"] = "+5"; }, false},
        {"leading zero", [](Fields& f) { f["code"] = "05"; }, false},
        {"negative zero", [](Fields& f) { f["code"] = "-0"; }, false},
        {"trailing text", [](Fields& f) { f["code"] = "5x"; }, false},
        {"empty code", [](Fields& f) { f["code"] = ""; }, false},
        {"too wide", [](Fields& f) { f["code"] = "99999999999999999999"; }, false},
        {"code with domain none", [](Fields& f) { f["domain"] = "none"; }, false},
        {"sqlite out of range",
         [](Fields& f) {
             f["domain"] = "sqlite";
             f["code"] = "70000";
         },
         false},
        {"model not listed", [](Fields& f) { f["model"] = "vell.sortformer-balanced"; }, false},
        {"unknown reason", [](Fields& f) { f["reason"] = "nope"; }, false},
        {"unknown model",
         [](Fields& f) {
             f["model"] = "unknown";
             f["runtime"] = "unknown";
         },
         true},
        {"url code",
         [](Fields& f) {
             f["domain"] = "url";
             f["code"] = "-1001";
         },
         true},
    };
    for (const Case& c : cases) {
        Fields fields = base;
        c.change(fields);
        const auto rebuilt = F::fromFields(fields);
        EXPECT_EQ(rebuilt.has_value(), c.accepted) << c.name;
        if (rebuilt) {
            EXPECT_EQ(rebuilt->fields(), fields) << c.name;
        }
    }
}

TEST(DiagnosticFailure, JSONLeavesOutSchemaAndRuntime) {
    const auto json = nlohmann::json::parse(encodeJSON(loadFailure(std::nullopt)));
    EXPECT_EQ(json, nlohmann::json::parse(R"({"feature":"models","stage":"load",
        "cause":{"reason":"coreMLLoadFailed","domain":"coreML"},
        "model":"vell.parakeet-tdt-0.6b-v2","outcome":"failed","track":"none"})"));
}

TEST(DiagnosticsConsent, DerivedFromTheStoredChoice) {
    struct Case {
        std::optional<bool> share;
        std::optional<std::int64_t> version;
        DiagnosticsConsent expected;
    };
    const Case cases[] = {
        {std::nullopt, 2, DiagnosticsConsent::disabled},
        {false, 2, DiagnosticsConsent::disabled},
        {true, 2, DiagnosticsConsent::crashesAndErrors},
        {true, std::nullopt, DiagnosticsConsent::crashOnly},
        {true, 1, DiagnosticsConsent::crashOnly},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(deriveDiagnosticsConsent(c.share, c.version), c.expected);
    }
    EXPECT_EQ(fromRawValue<DiagnosticsConsent>("crashOnly"), DiagnosticsConsent::crashOnly);
    EXPECT_EQ(fromRawValue<DiagnosticsConsent>("all"), std::nullopt);
}

} // namespace
} // namespace vell
