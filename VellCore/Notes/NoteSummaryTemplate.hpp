#pragma once

// The six built-in shapes in which the user can ask a connected agent application to summarise
// a note, and the prompts, in the user's voice, that hand the note over: by the helper's tools,
// by the note folder's files, or pasted whole. The system never writes the summary itself; the
// agent application follows the prompt, writes the Markdown and saves it back.
// Pure text building; values, callable from any thread.

#include "VellCore/Records/Identifiers.hpp"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace vell {

// Which note a tools prompt is about.
struct NoteSummaryNoteReference {
    // A known note, by identifier and/or title.
    struct Note {
        std::optional<ArtifactID> id;
        std::optional<std::string> title;
    };
    // The note that best matches the user's words; the agent application has to find it.
    struct Described {
        std::string text;
    };
    // The user's most recent meeting note; the agent application has to find it.
    struct MostRecent {};

    std::variant<Note, Described, MostRecent> value;

    static NoteSummaryNoteReference note(std::optional<ArtifactID> id,
                                         std::optional<std::string> title) {
        return {Note{id, std::move(title)}};
    }
    static NoteSummaryNoteReference described(std::string text) {
        return {Described{std::move(text)}};
    }
    static NoteSummaryNoteReference mostRecent() { return {MostRecent{}}; }

    // Same case and equal payload; texts by canonical equivalence.
    friend bool operator==(const NoteSummaryNoteReference& a, const NoteSummaryNoteReference& b);
};

// How a note is handed to an agent application.
struct NoteSummaryHandoff {
    // Read and save through the helper's tools; `folder` is the note folder's path when the
    // application offers the file road as a fallback.
    struct Tools {
        ArtifactID id;
        std::optional<std::string> title;
        std::optional<std::string> folder;
    };
    // Read and write the files in the note's folder.
    struct Files {
        std::optional<std::string> title;
        std::string folder;
    };
    // The whole note in its hand-off document form (NoteMarkdown::handoffDocument).
    struct Pasted {
        std::string document;
    };

    std::variant<Tools, Files, Pasted> value;

    static NoteSummaryHandoff tools(ArtifactID id, std::optional<std::string> title,
                                    std::optional<std::string> folder) {
        return {Tools{id, std::move(title), std::move(folder)}};
    }
    static NoteSummaryHandoff files(std::optional<std::string> title, std::string folder) {
        return {Files{std::move(title), std::move(folder)}};
    }
    static NoteSummaryHandoff pasted(std::string document) { return {Pasted{std::move(document)}}; }

    friend bool operator==(const NoteSummaryHandoff& a, const NoteSummaryHandoff& b);
};

struct NoteSummaryTemplate {
    // Stable identifier, used to find the template again.
    std::string id;
    // The name shown to the user.
    std::string title;
    // One sentence shown with the title.
    std::string description;
    // The opening words of every prompt; the note's description follows them.
    std::string task;
    // The lines of the Markdown shape the agent application must write, in order.
    std::vector<std::string> format;
    // One further rule, placed among the common rules.
    std::optional<std::string> extraRule;

    // The six templates, in the order they are offered.
    static const std::vector<NoteSummaryTemplate>& builtIn();
    // The first built-in template whose id is exactly `id` (case-sensitive), or none.
    static std::optional<NoteSummaryTemplate> templateWithID(std::string_view id);

    // The tools prompt about a note: read it with read_note, save with save_note_summary.
    std::string prompt(const NoteSummaryNoteReference& note) const;
    // The prompt for one way of handing a note over.
    std::string prompt(const NoteSummaryHandoff& handoff) const;

    // All six fields; texts by canonical equivalence.
    friend bool operator==(const NoteSummaryTemplate& a, const NoteSummaryTemplate& b);

private:
    std::string shape() const;
    std::string rules(std::optional<std::string_view> last) const;
};

} // namespace vell

template <> struct std::hash<vell::NoteSummaryTemplate> {
    std::size_t operator()(const vell::NoteSummaryTemplate& value) const noexcept;
};
template <> struct std::hash<vell::NoteSummaryNoteReference> {
    std::size_t operator()(const vell::NoteSummaryNoteReference& value) const noexcept;
};
template <> struct std::hash<vell::NoteSummaryHandoff> {
    std::size_t operator()(const vell::NoteSummaryHandoff& value) const noexcept;
};
