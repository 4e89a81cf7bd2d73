#include "VellCore/Records/HistoryPage.hpp"

#include "VellCore/Text/Normalization.hpp"

namespace vell {

DictationHistoryRow DictationHistoryRow::of(const DictationRecord& record) {
    return DictationHistoryRow{record.id, record.createdAt, record.finalTranscript,
                               record.wordCount(), record.audioDuration};
}

bool operator==(const DictationHistoryRow& a, const DictationHistoryRow& b) {
    return a.id == b.id && a.createdAt == b.createdAt &&
           text::canonicallyEqual(a.finalTranscript, b.finalTranscript) &&
           a.wordCount == b.wordCount && a.audioDuration == b.audioDuration;
}

} // namespace vell
