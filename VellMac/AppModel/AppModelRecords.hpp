#pragma once

// The small values the app model publishes to the screens: where a dictation and a meeting
// capture are, why a meeting cannot record, the shortcut listener's state, note-window requests,
// download metrics and the live meeting frontier. Plain values; main thread.

#include "VellCore/Dictation/DictationPipelineOutput.hpp"
#include "VellCore/Foundation/Date.hpp"
#include "VellCore/Foundation/URL.hpp"
#include "VellCore/Foundation/UUID.hpp"
#include "VellCore/Notes/NoteKind.hpp"
#include "VellCore/Records/CapturedAudioArtifact.hpp"
#include "VellCore/Records/Identifiers.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace vell {

class DictationPhase {
public:
    enum class Case { idle, arming, recording, processing, succeeded, failed };

    static constexpr std::string_view copiedToClipboard = "Copied to clipboard";
    static constexpr std::string_view transcriptSaved = "Transcript saved";

    DictationPhase() = default;
    static DictationPhase idle() { return DictationPhase(Case::idle); }
    static DictationPhase arming() { return DictationPhase(Case::arming); }
    static DictationPhase recording() { return DictationPhase(Case::recording); }
    static DictationPhase processing(std::string label) {
        return DictationPhase(Case::processing, std::move(label));
    }
    static DictationPhase succeeded(std::string text) {
        return DictationPhase(Case::succeeded, std::move(text));
    }
    static DictationPhase failed(std::string message) {
        return DictationPhase(Case::failed, std::move(message));
    }

    Case phaseCase() const { return case_; }
    // The label, confirmation or message of `processing`, `succeeded` and `failed`.
    const std::string& text() const { return text_; }
    bool isCopyConfirmation() const {
        return case_ == Case::succeeded && text_ == copiedToClipboard;
    }
    // `arming`, `recording` or `processing`.
    bool isBusy() const {
        return case_ == Case::arming || case_ == Case::recording || case_ == Case::processing;
    }

    friend bool operator==(const DictationPhase&, const DictationPhase&) = default;

private:
    explicit DictationPhase(Case c, std::string text = {}) : case_(c), text_(std::move(text)) {}
    Case case_ = Case::idle;
    std::string text_;
};

// Why a meeting note cannot start recording.
enum class MeetingPermissionRequirement { systemAudio, microphone, relaunchForSystemAudio };

std::string_view title(MeetingPermissionRequirement requirement);
std::string guidanceDetail(MeetingPermissionRequirement requirement);
std::string_view symbol(MeetingPermissionRequirement requirement);
std::string_view actionTitle(MeetingPermissionRequirement requirement);
std::optional<std::string_view> privacyPane(MeetingPermissionRequirement requirement);

namespace SystemAudioPermissionGuidance {
// The application's display name the guidance uses when none is given.
inline constexpr std::string_view defaultAppName = "Vell One";
std::string detail(std::string_view appName = defaultAppName);
} // namespace SystemAudioPermissionGuidance

class MeetingCapturePhase {
public:
    enum class Case {
        idle,
        requestingPermissions,
        permissionsNeeded,
        recording,
        saving,
        completed,
        failed
    };

    MeetingCapturePhase() = default;
    static MeetingCapturePhase idle() { return MeetingCapturePhase(Case::idle); }
    static MeetingCapturePhase requestingPermissions() {
        return MeetingCapturePhase(Case::requestingPermissions);
    }
    static MeetingCapturePhase permissionsNeeded(MeetingPermissionRequirement requirement) {
        MeetingCapturePhase phase(Case::permissionsNeeded);
        phase.requirement_ = requirement;
        return phase;
    }
    static MeetingCapturePhase recording(Date start) {
        MeetingCapturePhase phase(Case::recording);
        phase.start_ = start;
        return phase;
    }
    static MeetingCapturePhase saving() { return MeetingCapturePhase(Case::saving); }
    static MeetingCapturePhase completed(std::string text) {
        return MeetingCapturePhase(Case::completed, std::move(text));
    }
    static MeetingCapturePhase failed(std::string text) {
        return MeetingCapturePhase(Case::failed, std::move(text));
    }

    Case phaseCase() const { return case_; }
    const std::string& text() const { return text_; }
    std::optional<Date> recordingStart() const { return start_; }
    std::optional<MeetingPermissionRequirement> requirement() const { return requirement_; }
    // `requestingPermissions`, `recording` or `saving`.
    bool isBusy() const {
        return case_ == Case::requestingPermissions || case_ == Case::recording ||
               case_ == Case::saving;
    }

    friend bool operator==(const MeetingCapturePhase&, const MeetingCapturePhase&) = default;

private:
    explicit MeetingCapturePhase(Case c, std::string text = {})
        : case_(c), text_(std::move(text)) {}
    Case case_ = Case::idle;
    std::string text_;
    std::optional<Date> start_;
    std::optional<MeetingPermissionRequirement> requirement_;
};

class HotkeyListenerStatus {
public:
    enum class Case { notStarted, listening, needsAccessibility, stopped, failed };

    HotkeyListenerStatus() = default;
    explicit HotkeyListenerStatus(Case c) : case_(c) {}
    static HotkeyListenerStatus failed(std::string message) {
        HotkeyListenerStatus status(Case::failed);
        status.message_ = std::move(message);
        return status;
    }

    Case statusCase() const { return case_; }
    bool isReady() const { return case_ == Case::listening; }
    std::string displayName() const;
    std::string guidance() const;

    friend bool operator==(const HotkeyListenerStatus&, const HotkeyListenerStatus&) = default;

private:
    Case case_ = Case::notStarted;
    std::string message_;
};

struct NoteWindowSource {
    ArtifactID id;
    NoteKind kind = NoteKind::voiceNote;
    ArtifactID noteID() const { return id; }
    friend bool operator==(const NoteWindowSource&, const NoteWindowSource&) = default;
};

enum class NoteWindowPresentation { recording, review };
inline bool minimizesMainWindow(NoteWindowPresentation presentation) {
    return presentation == NoteWindowPresentation::recording;
}

// Each request carries a fresh identity, so a repeated request is a new value.
struct NoteWindowRequest {
    NoteWindowRequest(NoteWindowSource source, NoteWindowPresentation presentation)
        : id(UUID::random()), source(std::move(source)), presentation(presentation) {}
    UUID id;
    NoteWindowSource source;
    NoteWindowPresentation presentation;
    friend bool operator==(const NoteWindowRequest&, const NoteWindowRequest&) = default;
};

struct ModelDownloadMetrics {
    std::int64_t downloadedBytes = 0;
    std::int64_t totalBytes = 0;
    std::optional<double> bytesPerSecond;

    // Absent without a positive speed; the remaining bytes (never negative) over the speed.
    std::optional<double> estimatedSecondsRemaining() const;
    friend bool operator==(const ModelDownloadMetrics&, const ModelDownloadMetrics&) = default;
};

struct MeetingLiveFrontier {
    explicit MeetingLiveFrontier(ArtifactID noteID) : noteID(noteID) {}
    ArtifactID noteID;
    std::optional<Date> settled;
    std::optional<Date> speakerSettled;
    friend bool operator==(const MeetingLiveFrontier&, const MeetingLiveFrontier&) = default;
};

// What the analysis of a dictation's release checkpoint gave while the key might still be held.
struct SpeculativeDictationResult {
    struct Analyzed {
        CapturedAudioArtifact checkpoint;
        DictationPipelineOutput output;
    };
    struct Unavailable {
        // The checkpoint file, when one was written.
        std::optional<URL> checkpointURL;
        // "checkpoint or local analysis unavailable (<error type>)".
        std::string detail;
    };
    std::variant<Analyzed, Unavailable> outcome;

    // The checkpoint file, whichever way the speculation ended.
    std::optional<URL> checkpointURL() const {
        if (const auto* analyzed = std::get_if<Analyzed>(&outcome)) {
            return analyzed->checkpoint.fileURL;
        }
        return std::get<Unavailable>(outcome).checkpointURL;
    }
    static std::string unavailableDetail(std::string_view errorTypeName) {
        return "checkpoint or local analysis unavailable (" + std::string(errorTypeName) + ")";
    }
};

} // namespace vell
