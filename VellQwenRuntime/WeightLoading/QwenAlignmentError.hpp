#pragma once

#include "VellQwenRuntime/Errors/QwenRuntimeError.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace vell {

// Errors of the forced aligner, its weight loading and the meeting word aligner. Like the
// platform's plain error enumerations it has no text of its own: `what()` is the generic
// "could not be completed" line naming the case, and the payload is in the accessors.
class QwenAlignmentError : public QwenRuntimeError {
public:
    enum class Case {
        weightMismatch,
        missingWeightKeys,
        invalidTiming,
        invalidInput,
        unencodableText,
        missingWeights,
        unloaded
    };

    // A tensor whose shape differs from its parameter's (`expected` the parameter's).
    static QwenAlignmentError weightMismatch(std::string key, std::vector<std::int64_t> expected,
                                             std::vector<std::int64_t> actual);
    // Parameters no weight file supplied: sorted, at most the first four.
    static QwenAlignmentError missingWeightKeys(std::vector<std::string> keys);
    static QwenAlignmentError invalidTiming(std::int64_t index, double start, double end,
                                            double duration);
    static QwenAlignmentError invalidInput();
    static QwenAlignmentError unencodableText();
    static QwenAlignmentError missingWeights();
    static QwenAlignmentError unloaded();

    Case errorCase() const noexcept { return case_; }
    const std::string& key() const noexcept { return key_; }
    const std::vector<std::int64_t>& expected() const noexcept { return expected_; }
    const std::vector<std::int64_t>& actual() const noexcept { return actual_; }
    const std::vector<std::string>& keys() const noexcept { return keys_; }
    std::int64_t index() const noexcept { return index_; }
    double start() const noexcept { return start_; }
    double end() const noexcept { return end_; }
    double duration() const noexcept { return duration_; }

private:
    explicit QwenAlignmentError(Case errorCase);

    Case case_;
    std::string key_;
    std::vector<std::int64_t> expected_, actual_;
    std::vector<std::string> keys_;
    std::int64_t index_ = 0;
    double start_ = 0, end_ = 0, duration_ = 0;
};

} // namespace vell
