#include "VellMac/Permissions/SoundSourceProbe.hpp"

#include "VellCore/Concurrency/TaskHandle.hpp"

namespace vell {
namespace {

// The check, on the background executor; a missing check finds no source.
TaskHandle<bool> ask(Executor& background, std::function<bool()> check) {
    return spawn(background,
                 [check = std::move(check)]() -> Task<bool> { co_return check&& check(); });
}

} // namespace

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
            const TaskHandle<bool> asked = ask(self->background_, self->check_);
            answer = co_await asked.value();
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
        const TaskHandle<bool> asked = ask(background_, check_);
        answer = co_await asked.value();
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
