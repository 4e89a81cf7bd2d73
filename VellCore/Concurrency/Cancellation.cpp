#include "VellCore/Concurrency/Cancellation.hpp"

#include "VellCore/Concurrency/Task.hpp"
#include "VellCore/Foundation/Error.hpp"

#include <optional>
#include <stop_token>

namespace vell {

namespace {
struct Forward {
    std::stop_source child;
    void operator()() noexcept { child.request_stop(); }
};
} // namespace

struct CancellationToken::State {
    std::stop_source source;
    // Keeps this token linked to its parent for as long as this token exists.
    std::optional<std::stop_callback<Forward>> parentLink;
};

struct CancellationRegistration::Impl {
    Impl(std::stop_token token, std::function<void()> callback)
        : registration(std::move(token), std::move(callback)) {}
    std::stop_callback<std::function<void()>> registration;
};

CancellationToken CancellationToken::create() {
    CancellationToken token;
    token.state_ = std::make_shared<State>();
    return token;
}

CancellationToken CancellationToken::childOf(const CancellationToken& parent) {
    CancellationToken token = create();
    if (parent.state_) {
        token.state_->parentLink.emplace(parent.state_->source.get_token(),
                                         Forward{token.state_->source});
    }
    return token;
}

void CancellationToken::cancel() const {
    if (state_) {
        state_->source.request_stop();
    }
}

bool CancellationToken::isCancelled() const noexcept {
    return state_ && state_->source.stop_requested();
}

CancellationRegistration CancellationToken::onCancel(std::function<void()> callback) const {
    CancellationRegistration result;
    if (state_) {
        result.impl_ = std::make_unique<CancellationRegistration::Impl>(state_->source.get_token(),
                                                                        std::move(callback));
    }
    return result;
}

CancellationRegistration::CancellationRegistration() noexcept = default;
CancellationRegistration::CancellationRegistration(CancellationRegistration&&) noexcept = default;
CancellationRegistration&
CancellationRegistration::operator=(CancellationRegistration&&) noexcept = default;
CancellationRegistration::~CancellationRegistration() = default;

void CancellationRegistration::reset() noexcept {
    impl_.reset();
}

CancellationToken currentCancellationToken() {
    auto* promise = detail::currentPromise();
    return promise ? promise->token : CancellationToken();
}

bool isCancelled() noexcept {
    auto* promise = detail::currentPromise();
    return promise && promise->token.isCancelled();
}

void checkCancellation() {
    if (isCancelled()) {
        throw CancellationError();
    }
}

CancellationRegistration onCancel(std::function<void()> callback) {
    return currentCancellationToken().onCancel(std::move(callback));
}

} // namespace vell
