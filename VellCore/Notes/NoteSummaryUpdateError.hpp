#pragma once

// Why the note store refused to change a note's summary. It carries no user-facing text: the
// application's save handler and the helper's save tool each turn the case into their own
// error code and message. `what()` names the case, for logs only.

#include "VellCore/Foundation/Error.hpp"

#include <cstddef>
#include <functional>

namespace vell {

class NoteSummaryUpdateError : public Error {
public:
    enum class Case {
        noteNotFound,   // no note has the given identifier
        summaryChanged, // the note's summary revision differs from the expected one
    };

    explicit NoteSummaryUpdateError(Case errorCase);
    static NoteSummaryUpdateError noteNotFound() {
        return NoteSummaryUpdateError(Case::noteNotFound);
    }
    static NoteSummaryUpdateError summaryChanged() {
        return NoteSummaryUpdateError(Case::summaryChanged);
    }

    Case errorCase() const noexcept { return case_; }

    friend bool operator==(const NoteSummaryUpdateError& a, const NoteSummaryUpdateError& b) {
        return a.case_ == b.case_;
    }

private:
    Case case_;
};

} // namespace vell

template <> struct std::hash<vell::NoteSummaryUpdateError> {
    std::size_t operator()(const vell::NoteSummaryUpdateError& error) const noexcept {
        return std::hash<int>{}(static_cast<int>(error.errorCase()));
    }
};
