#pragma once

#include <cstdint>
#include <vector>

namespace vell::QwenTimestampCorrection {

// Repairs the time classes the aligner read at its timestamp slots (start, end, start, end, …)
// so that they never decrease. The longest non-decreasing chain is kept (the earliest one on a
// tie); every other entry is an anomaly and takes a neighbour's value: a lone anomaly its left
// neighbour, a pair left then right, a run at either end the only neighbour it has.
//
// Times that are too broken to trust are refused with QwenAlignmentError::invalidInput rather
// than smoothed over: more than 2 anomalies in fewer than 20 classes, more than n / 10 in n ≥ 20,
// or any run of more than 2 anomalies in a row. Pure; any thread.
std::vector<std::int64_t> correct(const std::vector<std::int64_t>& classes);

} // namespace vell::QwenTimestampCorrection
