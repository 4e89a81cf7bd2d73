#include "VellMac/Panel/HUDView.hpp"

#include "VellCore/Records/AudioMeterState.hpp"
#include "VellDesign/Widgets/DesignWidgets.hpp"
#include "VellMac/AppModel/AppModel.hpp"
#include "VellMac/Panel/HUDNoticeCard.hpp"
#include "VellMac/Settings/AppSettings.hpp"
#include "VellMac/UI/PublishedSignal.hpp"

#include <QGraphicsOpacityEffect>
#include <QPropertyAnimation>
#include <QVBoxLayout>

#include <fmt/format.h>

namespace vell {

namespace {

constexpr int bottomPadding = 8;

design::HUDPhase capsulePhase(const HUDCapsuleLook& look) {
    switch (look.kind) {
    case HUDCapsuleLook::Kind::recording:
        return design::HUDPhase::recording(look.isLocked);
    case HUDCapsuleLook::Kind::confirmation:
        return design::HUDPhase::confirmation(look.text);
    case HUDCapsuleLook::Kind::processing:
        break;
    }
    return design::HUDPhase::processing();
}

HUDNoticeCard::Tone tone(DictationFailureCopy::Tone tone) {
    return tone == DictationFailureCopy::Tone::error ? HUDNoticeCard::Tone::error
                                                     : HUDNoticeCard::Tone::status;
}

void call(const std::function<void()>& action) {
    if (action) {
        action();
    }
}

} // namespace

HUDViewModel HUDViewModel::of(AppModel& model, AppSettings& settings, AudioMeterState& audioMeter) {
    return HUDViewModel{model.phase,
                        model.lastTranscript,
                        settings.showHUD,
                        audioMeter,
                        nullptr,
                        nullptr,
                        {},
                        {},
                        {},
                        {},
                        {},
                        {},
                        {},
                        {},
                        {}};
}

HUDView::HUDView(HUDViewModel model, HUDPresentation& presentation,
                 const design::DesignEnvironment& environment, QWidget* parent)
    : QWidget(parent), model_(std::move(model)), presentation_(presentation),
      environment_(environment) {
    setFixedSize(int(hudCanvas.width), int(hudCanvas.height));
    setAttribute(Qt::WA_TranslucentBackground);
    capsule_ = new design::HUDCapsuleWidget(
        capsulePhase(hudCapsuleLook(presentation_.phase.get(), presentation_.isLocked.get())),
        model_.audioMeter, design::HUDMode::dictation, true,
        [this] { call(model_.cancelDictation); }, [this] { finish(); },
        design::applicationScheduler(), this);
    capsule_->hide();
    setEnvironment(environment);
    const auto later = [this] { refresh(); };
    observeChanges(presentation_.objectWillChange, this, later);
    observe(
        model_.lastTranscript, this, [this](const std::string&) { refresh(); }, false);
    observe(
        model_.showHUD, this, [this](const bool&) { refresh(); }, false);
    if (model_.meetingAutoStop) {
        observe(
            *model_.meetingAutoStop, this,
            [this](const std::optional<MeetingAutoStopCountdown>&) {
                QMetaObject::invokeMethod(
                    this, [this] { refresh(); }, Qt::QueuedConnection);
            },
            false);
    }
    refresh();
}

HUDView::~HUDView() = default;

void HUDView::setEnvironment(const design::DesignEnvironment& environment) {
    environment_ = environment;
    // The panel floats over every application: always the dark scheme inside.
    environment_.scheme = design::ColorScheme::dark;
    capsule_->setEnvironment(environment_);
}

std::vector<HUDNoticeCard*> HUDView::noticeCards() const {
    std::vector<HUDNoticeCard*> cards;
    if (!content_ || content_ == capsule_) {
        return cards;
    }
    if (auto* card = dynamic_cast<HUDNoticeCard*>(content_)) {
        cards.push_back(card);
    }
    for (QWidget* child :
         content_->findChildren<QWidget*>(QString::fromLatin1(HUDNoticeCard::objectNameOfCards))) {
        cards.push_back(static_cast<HUDNoticeCard*>(child));
    }
    return cards;
}

HUDNoticeCard* HUDView::noticeCard() const {
    const auto cards = noticeCards();
    return cards.empty() ? nullptr : cards.front();
}

void HUDView::finish() {
    switch (hudFinishAction(model_.phase.get())) {
    case HUDFinishAction::beginLockedDictation:
        call(model_.beginLockedDictation);
        break;
    case HUDFinishAction::stopAndProcess:
        call(model_.stopAndProcess);
        break;
    case HUDFinishAction::nothing:
        break;
    }
}

void HUDView::refresh() {
    const auto& p = presentation_;
    setAccessibleName(QString::fromUtf8(
        hudAccessibilityLabel(p.commandState.get(), p.meetingPhase.get()).data()));
    if (!p.isVisible.get()) {
        if (shown_) {
            shown_ = false;
            fade(false);
        }
        return;
    }
    rebuild();
    if (!shown_) {
        shown_ = true;
        fade(true);
    }
    measure();
}

void HUDView::rebuild() {
    const auto& p = presentation_;
    surface_ = hudSurface(p.commandState.get(), model_.commands != nullptr, p.meetingPhase.get(),
                          p.notice.get(), p.phase.get());
    const auto countdown = model_.meetingAutoStop ? model_.meetingAutoStop->get() : std::nullopt;
    // What the shown content was built from; the capsule changes in place.
    const std::string key = fmt::format(
        "{}|{}|{}|{}|{}|{}|{}|{}", static_cast<int>(surface_),
        static_cast<int>(p.commandState.get()), static_cast<int>(p.meetingPhase.get().phaseCase()),
        p.notice.get() ? static_cast<int>(*p.notice.get()) : -1,
        surface_ == HUDSurface::failure ? p.phase.get().text() : std::string(),
        model_.lastTranscript.get().empty(), model_.showHUD.get(),
        countdown ? countdown->title() +
                        std::to_string(countdown->deadline.timeIntervalSinceReferenceDate())
                  : std::string());
    // The panel knows the pointer even while the application is in the background.
    capsule_->setPointerOverride(p.isPointerInside.get());
    if (surface_ == HUDSurface::capsule) {
        capsule_->setPhase(capsulePhase(hudCapsuleLook(p.phase.get(), p.isLocked.get())));
    }
    if (key == builtKey_ && content_) {
        placeContent();
        return;
    }
    builtKey_ = key;
    if (content_ && content_ != capsule_) {
        content_->deleteLater();
    }
    if (content_ == capsule_) {
        capsule_->hide();
        capsule_->setGraphicsEffect(nullptr);
    }
    content_ = surface_ == HUDSurface::capsule ? capsule_ : buildSurface();
    if (content_) {
        content_->show();
        placeContent();
    }
}

QWidget* HUDView::buildSurface() {
    const auto& p = presentation_;
    switch (surface_) {
    case HUDSurface::launcher:
        return model_.makeLauncherPill ? model_.makeLauncherPill(p.commandState.get(), this)
                                       : nullptr;
    case HUDSurface::meeting:
        return buildMeetingStack();
    case HUDSurface::notice: {
        const auto notice = *p.notice.get();
        std::function<void()> copyAction;
        if (noticeOffersCopy(notice, model_.lastTranscript.get())) {
            copyAction = [this] {
                if (model_.copyTranscript) {
                    model_.copyTranscript(model_.lastTranscript.get());
                }
            };
        }
        return buildCard(
            copy(notice), [this] { call(model_.dismissDictationStatusNotice); }, copyAction, this);
    }
    case HUDSurface::failure: {
        const std::string message = p.phase.get().text();
        std::function<void()> copyAction;
        if (failureOffersCopy(message, model_.lastTranscript.get())) {
            copyAction = [this] {
                if (model_.copyTranscript) {
                    model_.copyTranscript(model_.lastTranscript.get());
                }
            };
        }
        return buildCard(
            DictationFailureCopy::fromMessage(message, failureFallbackTitle),
            [this] { call(model_.cancelDictation); }, copyAction, this);
    }
    case HUDSurface::capsule:
        break;
    }
    return capsule_;
}

HUDNoticeCard* HUDView::buildCard(const DictationFailureCopy& copy, std::function<void()> dismiss,
                                  std::function<void()> copyTranscript, QWidget* parent) {
    std::optional<HUDNoticeCard::Action> action;
    if (copyTranscript) {
        action = HUDNoticeCard::Action{std::string(copyLatestTranscriptTitle),
                                       std::move(copyTranscript)};
    }
    return new HUDNoticeCard(
        HUDNoticeCard::Content{
            .symbol = copy.symbol,
            .tone = tone(copy.tone),
            .title = copy.title,
            .detail = copy.detail,
            .action = std::move(action),
            .dismiss = std::move(dismiss),
        },
        parent);
}

QWidget* HUDView::buildMeetingStack() {
    const auto& p = presentation_;
    auto* stack = new QWidget(this);
    stack->setAttribute(Qt::WA_TranslucentBackground);
    auto* layout = new QVBoxLayout(stack);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    const auto countdown = model_.meetingAutoStop ? model_.meetingAutoStop->get() : std::nullopt;
    if (countdown && p.meetingPhase.get().phaseCase() == MeetingCapturePhase::Case::recording) {
        layout->addWidget(new MeetingAutoStopNotice(
                              *countdown, [this] { call(model_.keepMeetingRecording); },
                              model_.now ? model_.now : [] { return Date::now(); }, stack),
                          0, Qt::AlignHCenter);
    }
    if (p.notice.get() && model_.showHUD.get()) {
        layout->addWidget(buildCard(
                              copy(*p.notice.get()),
                              [this] { call(model_.dismissDictationStatusNotice); }, {}, stack),
                          0, Qt::AlignHCenter);
    }
    if (model_.makeMeetingPill) {
        if (QWidget* pill = model_.makeMeetingPill(p.meetingPhase.get(), stack)) {
            layout->addWidget(pill, 0, Qt::AlignHCenter);
        }
    }
    return stack;
}

void HUDView::placeContent() {
    if (!content_) {
        return;
    }
    // Laid out now, so the measured size is the one it will be drawn at.
    content_->ensurePolished();
    if (QLayout* layout = content_->layout()) {
        layout->activate();
    }
    QSize size = content_->sizeHint().expandedTo(content_->minimumSize());
    if (content_->hasHeightForWidth()) {
        size.setHeight(content_->heightForWidth(size.width()));
    }
    size = size.boundedTo(QSize(int(hudCanvas.width), int(hudCanvas.height) - bottomPadding));
    content_->resize(size);
    content_->move((width() - size.width()) / 2, height() - bottomPadding - size.height());
}

void HUDView::measure() {
    if (!content_ || !contentSizeChanged_) {
        return;
    }
    // Laid out at once on every change, so a measurement always belongs to the current sizing
    // revision; none is reported while the content is not to be shown.
    if (!presentation_.isVisible.get()) {
        return;
    }
    contentSizeChanged_({double(content_->width()), double(content_->height())},
                        environment_.reduceMotion);
}

void HUDView::fade(bool in) {
    if (!content_) {
        return;
    }
    QWidget* target = content_;
    if (environment_.reduceMotion) {
        target->setGraphicsEffect(nullptr);
        target->setVisible(in);
        return;
    }
    auto* effect = new QGraphicsOpacityEffect(target);
    target->setGraphicsEffect(effect);
    auto* animation = new QPropertyAnimation(effect, "opacity", effect);
    animation->setDuration(in ? 220 : 160);
    animation->setStartValue(in ? 0.0 : 1.0);
    animation->setEndValue(in ? 1.0 : 0.0);
    animation->setEasingCurve(in ? QEasingCurve::OutCubic : QEasingCurve::OutQuad);
    target->show();
    connect(animation, &QPropertyAnimation::finished, target, [this, target, in] {
        target->setGraphicsEffect(nullptr);
        if (!in && !shown_) {
            target->hide();
        }
    });
    animation->start();
}

} // namespace vell
