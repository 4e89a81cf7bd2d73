#include "VellCore/Diagnostics/DiagnosticCause.hpp"

#include "VellCore/Foundation/RecordValues.hpp"
#include "VellCore/JSON/JSON.hpp"

#include <algorithm>
#include <array>
#include <limits>
#include <string>

namespace vell {

namespace {

using Reason = DiagnosticCause::Reason;
using Domain = DiagnosticCause::Domain;

#define VELL_DIAGNOSTIC_CAUSE_NAME(name) std::string_view(#name),
constexpr std::array reasonNames{VELL_DIAGNOSTIC_CAUSE_REASONS(VELL_DIAGNOSTIC_CAUSE_NAME)};
constexpr std::array domainNames{VELL_DIAGNOSTIC_CAUSE_DOMAINS(VELL_DIAGNOSTIC_CAUSE_NAME)};
#undef VELL_DIAGNOSTIC_CAUSE_NAME

#define VELL_DIAGNOSTIC_CAUSE_REASON_VALUE(name) Reason::name,
constexpr std::array allReasonValues{
    VELL_DIAGNOSTIC_CAUSE_REASONS(VELL_DIAGNOSTIC_CAUSE_REASON_VALUE)};
#undef VELL_DIAGNOSTIC_CAUSE_REASON_VALUE
#define VELL_DIAGNOSTIC_CAUSE_DOMAIN_VALUE(name) Domain::name,
constexpr std::array allDomainValues{
    VELL_DIAGNOSTIC_CAUSE_DOMAINS(VELL_DIAGNOSTIC_CAUSE_DOMAIN_VALUE)};
#undef VELL_DIAGNOSTIC_CAUSE_DOMAIN_VALUE

static_assert(reasonNames.size() == allReasonValues.size());
static_assert(domainNames.size() == allDomainValues.size());

// The failures of the machine's own disk and audio files.
constexpr std::array localIOReasons{
    Reason::storage,
    Reason::storageFull,
    Reason::storagePermissionDenied,
    Reason::storageFileMissing,
    Reason::storageReadFailed,
    Reason::storageWriteFailed,
    Reason::storageOpenFailed,
    Reason::storageCorrupt,
    Reason::storageBusy,
    Reason::storageIOFailed,
    Reason::storageConstraintFailed,
    Reason::storageDestinationMissing,
    Reason::storageRecordMissing,
    Reason::storagePathRejected,
    Reason::storageSchemaUnsupported,
    Reason::persistenceFailure,
    Reason::audioReadFailed,
    Reason::audioWriteFailed,
    Reason::audioBufferAllocationFailed,
    Reason::audioTrackMissing,
    Reason::audioWriterInputRejected,
    Reason::audioWriterStartFailed,
    Reason::audioWriterFinalizeFailed,
    Reason::sourceDiscontinuity,
};
static_assert(localIOReasons.size() == 24);

constexpr bool inRange(std::int64_t code, std::int64_t low, std::int64_t high) {
    return code >= low && code <= high;
}

template <class E, std::size_t N>
std::optional<E> lookup(const std::array<std::string_view, N>& names,
                        const std::array<E, N>& values, std::string_view text) {
    const auto found = std::find(names.begin(), names.end(), text);
    if (found == names.end()) {
        return std::nullopt;
    }
    return values[static_cast<std::size_t>(found - names.begin())];
}

} // namespace

DiagnosticCause::DiagnosticCause(Reason reason, Domain domain, std::optional<std::int64_t> code)
    : reason_(reason), domain_(domain) {
    if (code && validCode(*code, domain)) {
        code_ = code;
    }
}

bool DiagnosticCause::validCode(std::int64_t code, Domain domain) {
    switch (domain) {
    case Domain::none:
        return false;
    case Domain::osStatus:
        return inRange(code, std::numeric_limits<std::int32_t>::min(),
                       std::numeric_limits<std::int32_t>::max());
    case Domain::sqlite:
        return inRange(code, 1, 65535);
    case Domain::http:
        return inRange(code, 100, 599);
    case Domain::url:
    case Domain::cocoa:
    case Domain::updater:
    case Domain::posix:
    case Domain::avFoundation:
    case Domain::coreML:
    case Domain::screenCapture:
        return inRange(code, -100000, 100000);
    }
    return false;
}

bool DiagnosticCause::isReportable() const {
    if (reason_ == Reason::expectedOutcome) {
        return false;
    }
    if (!code_) {
        return true;
    }
    const std::int64_t code = *code_;
    switch (domain_) {
    case Domain::url:
        return code != 42; // libcurl: the application aborted the transfer
    case Domain::screenCapture:
        return code != -3801; // the user stopped the stream
    case Domain::avFoundation:
        return code != -11836 && code != -11852;
    default:
        return true;
    }
}

bool DiagnosticCause::isLocalIO() const {
    return std::find(localIOReasons.begin(), localIOReasons.end(), reason_) != localIOReasons.end();
}

std::span<const Reason> DiagnosticCause::allReasons() {
    return allReasonValues;
}

std::span<const Domain> DiagnosticCause::allDomains() {
    return allDomainValues;
}

template <> std::optional<Reason> fromRawValue<Reason>(std::string_view text) {
    return lookup(reasonNames, allReasonValues, text);
}

template <> std::optional<Domain> fromRawValue<Domain>(std::string_view text) {
    return lookup(domainNames, allDomainValues, text);
}

std::string_view rawValue(Reason reason) {
    return reasonNames.at(static_cast<std::size_t>(reason));
}

std::string_view rawValue(Domain domain) {
    return domainNames.at(static_cast<std::size_t>(domain));
}

void encode(JSONEncoder& encoder, const DiagnosticCause& cause) {
    encoder.field("reason", rawValue(cause.reason()));
    encoder.field("domain", rawValue(cause.domain()));
    encoder.field("code", cause.code());
}

void decode(const JSONDecoder& decoder, DiagnosticCause& cause) {
    const auto reason = fromRawValue<Reason>(decoder.field<std::string>("reason"));
    if (!reason) {
        cause = DiagnosticCause(Reason::unknown, Domain::none, std::nullopt);
        return;
    }
    const auto domain = fromRawValue<Domain>(decoder.field<std::string>("domain"));
    const auto code = decoder.fieldIfValid<std::int64_t>("code");
    cause = DiagnosticCause(*reason, domain.value_or(Domain::none), code);
}

} // namespace vell

std::size_t
std::hash<vell::DiagnosticCause>::operator()(const vell::DiagnosticCause& cause) const noexcept {
    return vell::hashValues(cause.reason(), cause.domain(), cause.code());
}
