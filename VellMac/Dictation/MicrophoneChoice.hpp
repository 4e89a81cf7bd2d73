#pragma once

// The chosen microphone over the device list: its label, whether it is missing, whether it
// rules out echo cancellation, and the entries of the microphone menu built from it. Used by
// the dictation page and the note window's microphone control. Pure; main thread.

#include "VellMac/AppModel/AppModel.hpp"

#include <optional>
#include <string>
#include <vector>

namespace vell {

struct MicrophoneChoice {
    std::vector<MicrophoneDevice> devices;
    // Absent: the system default input.
    std::optional<std::string> selectedUID;

    const MicrophoneDevice* defaultDevice() const;
    std::string systemDefaultTitle() const;
    std::string selectionName() const;
    bool selectionIsUnavailable() const;
    bool skipsEchoCancellation() const;
};

// One line of the microphone menu.
struct MicrophoneMenuEntry {
    enum class Kind { choice, divider, note, refresh };
    Kind kind = Kind::choice;
    std::string title;
    // Choices: the uid stored when chosen (absent: the system default) and whether checked.
    std::optional<std::string> candidate;
    bool isChecked = false;
    friend bool operator==(const MicrophoneMenuEntry&, const MicrophoneMenuEntry&) = default;
};

// The menu from top to bottom; `notesEchoCancellation` where the menu serves a note's
// recording.
std::vector<MicrophoneMenuEntry> microphoneMenuEntries(const MicrophoneChoice& choice,
                                                       bool notesEchoCancellation);

} // namespace vell
