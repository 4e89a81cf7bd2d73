#include "VellMac/Permissions/SoundSourceProbe.hpp"

#include "VellCore/Concurrency/TaskHandle.hpp"

namespace vell {

std::shared_ptr<SoundSourceProbe> SoundSourceProbe::make(MainExecutor& main, Executor& background,
                                                         std::function<bool()> check) {
    return std::shared_ptr<SoundSourceProbe>(
        new SoundSourceProbe(main, background, std::move(check)));
}

SoundSourceProbe::SoundSourceProbe(MainExecutor& main, Executor& background,
                                   std::function<bool()> check)
    : main_(main), background_(background), check_(std::move(check)) {}

std::optional<bool> SoundSourceProbe::current() {
    refresh();
    return answer_;
}

void SoundSourceProbe::refresh() {
    if (checking_) {
        return;
    }
    checking_ = true;
    spawn(main_, [weak = weak_from_this()]() -> Task<void> {
        const auto self = weak.lock();
        if (!self) {
            co_return;
        }
        bool answer = false;
        try {
            answer = co_await spawn(self->background_, [check = self->check_]() -> Task<bool> {
                         co_return check&& check();
                     }).value();
        } catch (const std::exception&) {
            answer = false; // a sound server that cannot be asked has no source to offer
        }
        self->checking_ = false;
        self->store(answer);
    });
}

Task<bool> SoundSourceProbe::checkNow() {
    const auto self = shared_from_this();
    bool answer = false;
    try {
        answer = co_await spawn(background_, [check = check_]() -> Task<bool> {
                     co_return check&& check();
                 }).value();
    } catch (const std::exception&) {
        answer = false;
    }
    self->store(answer);
    co_return answer;
}

void SoundSourceProbe::store(bool answer) {
    const bool changed = answer_ != answer;
    answer_ = answer;
    if (changed && onChange) {
        onChange();
    }
}

} // namespace vell
