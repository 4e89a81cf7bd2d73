#pragma once

// The record of one failure as an error report carries it: where it happened, why, the model
// involved, what became of the user's work and the meeting track concerned. Every field is a
// closed value (the cause's code aside), so a record holds no text, file name or identifier of
// a note, a recording or a user. Reports carry its field dictionary; the scrubber rebuilds the
// record from that dictionary and refuses anything that is not exactly one.

#include "VellCore/Diagnostics/DiagnosticCause.hpp"
#include "VellCore/Foundation/RawValueEnum.hpp"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace vell {

class DiagnosticFailure {
public:
    enum class Feature : std::uint8_t {
        startup,
        models,
        notes,
        dictation,
        voiceNote,
        meeting,
        updates,
        calendar
    };
    enum class Stage : std::uint8_t {
        initialize,
        download,
        verify,
        load,
        capture,
        finalize,
        recognize,
        cleanup,
        save,
        deliver,
        align,
        speakers,
        checkUpdate,
        downloadUpdate,
        installUpdate,
        connect,
        refresh
    };
    enum class Outcome : std::uint8_t {
        failed,
        recordingRetained,
        textInMemory,
        transcriptSaved,
        partial,
        recovered,
        unknown
    };
    enum class Track : std::uint8_t { none, microphone, system };
    // The models a report may name; any other identifier is `unknown`.
    enum class Model : std::uint8_t {
        none,
        unknown,
        cohere,
        parakeetUltra,
        parakeetV2,
        parakeetV3,
        parakeetCTC,
        parakeetJapanese,
        parakeetBooster,
        turboBias,
        qwenSmall,
        qwenLarge,
        aligner,
        cleanup,
        silero,
        lsEend,
        pyannote,
        nemotron,
        miniCPM,
        lfm
    };

    DiagnosticFailure(Feature feature, Stage stage, DiagnosticCause cause,
                      const std::optional<std::string>& modelID, Outcome outcome, Track track);
    // The record whose field dictionary `fields` is exactly; nullopt for anything else.
    static std::optional<DiagnosticFailure>
    fromFields(const std::map<std::string, std::string>& fields);

    Feature feature() const { return feature_; }
    Stage stage() const { return stage_; }
    const DiagnosticCause& cause() const { return cause_; }
    Model model() const { return model_; }
    Outcome outcome() const { return outcome_; }
    Track track() const { return track_; }

    // "mlx", "coreML", "none" or "unknown".
    std::string_view runtime() const;
    // "dictation: recognize / asrFailure".
    std::string title() const;
    // "schema", "feature", "stage", "reason", "domain", "model", "outcome", "track", "runtime",
    // and "code" when the cause has one.
    std::map<std::string, std::string> fields() const;

    static Model modelFor(const std::optional<std::string>& modelID);
    static std::string_view runtime(Model model);

    friend bool operator==(const DiagnosticFailure&, const DiagnosticFailure&) = default;

private:
    Feature feature_;
    Stage stage_;
    DiagnosticCause cause_;
    Model model_;
    Outcome outcome_;
    Track track_;
};

// What crash and error reporting may send, as the user chose it.
enum class DiagnosticsConsent : std::uint8_t { disabled, crashOnly, crashesAndErrors };

// From the two stored settings: the sharing switch and the version of the consent text the
// user agreed to (only version 2 covers error reports).
DiagnosticsConsent deriveDiagnosticsConsent(std::optional<bool> shareCrashDiagnostics,
                                            std::optional<std::int64_t> consentVersion);

// {"feature","stage","cause","model","outcome","track"}; never read back.
void encode(JSONEncoder& encoder, const DiagnosticFailure& failure);

#define VELL_RAW_CASE(E, name)                                                                     \
    { E::name, #name }
template <> struct RawValues<DiagnosticFailure::Feature> {
    using E = DiagnosticFailure::Feature;
    static constexpr std::pair<E, std::string_view> table[] = {
        VELL_RAW_CASE(E, startup),   VELL_RAW_CASE(E, models),    VELL_RAW_CASE(E, notes),
        VELL_RAW_CASE(E, dictation), VELL_RAW_CASE(E, voiceNote), VELL_RAW_CASE(E, meeting),
        VELL_RAW_CASE(E, updates),   VELL_RAW_CASE(E, calendar)};
};
template <> struct RawValues<DiagnosticFailure::Stage> {
    using E = DiagnosticFailure::Stage;
    static constexpr std::pair<E, std::string_view> table[] = {
        VELL_RAW_CASE(E, initialize),    VELL_RAW_CASE(E, download),
        VELL_RAW_CASE(E, verify),        VELL_RAW_CASE(E, load),
        VELL_RAW_CASE(E, capture),       VELL_RAW_CASE(E, finalize),
        VELL_RAW_CASE(E, recognize),     VELL_RAW_CASE(E, cleanup),
        VELL_RAW_CASE(E, save),          VELL_RAW_CASE(E, deliver),
        VELL_RAW_CASE(E, align),         VELL_RAW_CASE(E, speakers),
        VELL_RAW_CASE(E, checkUpdate),   VELL_RAW_CASE(E, downloadUpdate),
        VELL_RAW_CASE(E, installUpdate), VELL_RAW_CASE(E, connect),
        VELL_RAW_CASE(E, refresh)};
};
template <> struct RawValues<DiagnosticFailure::Outcome> {
    using E = DiagnosticFailure::Outcome;
    static constexpr std::pair<E, std::string_view> table[] = {
        VELL_RAW_CASE(E, failed),       VELL_RAW_CASE(E, recordingRetained),
        VELL_RAW_CASE(E, textInMemory), VELL_RAW_CASE(E, transcriptSaved),
        VELL_RAW_CASE(E, partial),      VELL_RAW_CASE(E, recovered),
        VELL_RAW_CASE(E, unknown)};
};
template <> struct RawValues<DiagnosticFailure::Track> {
    using E = DiagnosticFailure::Track;
    static constexpr std::pair<E, std::string_view> table[] = {
        VELL_RAW_CASE(E, none), VELL_RAW_CASE(E, microphone), VELL_RAW_CASE(E, system)};
};
template <> struct RawValues<DiagnosticsConsent> {
    using E = DiagnosticsConsent;
    static constexpr std::pair<E, std::string_view> table[] = {VELL_RAW_CASE(E, disabled),
                                                               VELL_RAW_CASE(E, crashOnly),
                                                               VELL_RAW_CASE(E, crashesAndErrors)};
};
#undef VELL_RAW_CASE
template <> struct RawValues<DiagnosticFailure::Model> {
    using E = DiagnosticFailure::Model;
    static constexpr std::pair<E, std::string_view> table[] = {
        {E::none, "none"},
        {E::unknown, "unknown"},
        {E::cohere, "vell.cohere-transcribe-mlx-5bit"},
        {E::parakeetUltra, "vell.parakeet-ultra"},
        {E::parakeetV2, "vell.parakeet-tdt-0.6b-v2"},
        {E::parakeetV3, "vell.parakeet-tdt-0.6b-v3"},
        {E::parakeetCTC, "vell.parakeet-tdt-ctc-110m"},
        {E::parakeetJapanese, "vell.parakeet-tdt-ja-0.6b"},
        {E::parakeetBooster, "vell.parakeet-ctc-110m-booster"},
        {E::turboBias, "vell.parakeet-v2-turbobias-joint"},
        {E::qwenSmall, "vell.qwen3-asr-0.6b-mlx-8bit"},
        {E::qwenLarge, "vell.qwen3-asr-1.7b-mlx-8bit"},
        {E::aligner, "vell.qwen3-forced-aligner-0.6b-8bit"},
        {E::cleanup, "vell.z1-eroz-mlx-4bit"},
        {E::silero, "vell.silero-vad-v6"},
        {E::lsEend, "vell.ls-eend-dihard3-100ms"},
        {E::pyannote, "vell.pyannote-offline-vbx"},
        {E::nemotron, "vell.nemotron-3-diarization-fast32"},
        {E::miniCPM, "vell.minicpm5-2b-mlx-4bit"},
        {E::lfm, "vell.lfm2.5-2.6b-mlx-4bit"},
    };
};

} // namespace vell

template <> struct std::hash<vell::DiagnosticFailure> {
    std::size_t operator()(const vell::DiagnosticFailure& failure) const noexcept;
};
