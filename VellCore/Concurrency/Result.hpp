#pragma once

#include <exception>
#include <utility>
#include <variant>

namespace vell::detail {

// The outcome of a task: nothing yet, a value, or an exception.
template <class T> class Result {
public:
    template <class U> void setValue(U&& value) {
        storage_.template emplace<1>(std::forward<U>(value));
    }
    void setException(std::exception_ptr error) noexcept {
        storage_.template emplace<2>(std::move(error));
    }
    bool isSet() const noexcept { return storage_.index() != 0; }

    // The value, or the exception rethrown.
    T get() const& {
        rethrowIfError();
        return std::get<1>(storage_);
    }
    T get() && {
        rethrowIfError();
        return std::move(std::get<1>(storage_));
    }

private:
    void rethrowIfError() const {
        if (storage_.index() == 2) {
            std::rethrow_exception(std::get<2>(storage_));
        }
    }
    std::variant<std::monostate, T, std::exception_ptr> storage_;
};

template <> class Result<void> {
public:
    void setValue() noexcept { set_ = true; }
    void setException(std::exception_ptr error) noexcept {
        error_ = std::move(error);
        set_ = true;
    }
    bool isSet() const noexcept { return set_; }
    void get() const {
        if (error_) {
            std::rethrow_exception(error_);
        }
    }

private:
    std::exception_ptr error_;
    bool set_ = false;
};

} // namespace vell::detail
