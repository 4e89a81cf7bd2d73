#include "VellCore/Notes/NoteSummaryUpdateError.hpp"

namespace vell {
namespace {

const char* caseName(NoteSummaryUpdateError::Case errorCase) {
    switch (errorCase) {
    case NoteSummaryUpdateError::Case::noteNotFound:
        return "noteNotFound";
    case NoteSummaryUpdateError::Case::summaryChanged:
        return "summaryChanged";
    }
    return "";
}

} // namespace

NoteSummaryUpdateError::NoteSummaryUpdateError(Case errorCase)
    : Error(caseName(errorCase)), case_(errorCase) {}

} // namespace vell
