#pragma once

#include <exception>
#include <string>

namespace vell {

// Base of every error the system throws. A subsystem's error enumeration derives from it and
// passes its user-facing text up as the message.
class Error : public std::exception {
public:
    explicit Error(std::string message) : message_(std::move(message)) {}
    const char* what() const noexcept override { return message_.c_str(); }
    const std::string& message() const noexcept { return message_; }

private:
    std::string message_;
};

// Thrown when a task notices it was cancelled. Callers treat it as "stopped", never as a failure.
class CancellationError : public Error {
public:
    CancellationError();
};

// True when `error` is a cancellation (used where a failure report must skip cancellations).
bool isCancellation(const std::exception_ptr& error) noexcept;

// The message of the error `error` holds, or `fallback` when it holds something that is not a
// `std::exception` (or nothing).
std::string errorMessage(const std::exception_ptr& error, const char* fallback = "Unknown error");

} // namespace vell
