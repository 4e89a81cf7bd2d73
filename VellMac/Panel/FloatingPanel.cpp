#include "VellMac/Panel/FloatingPanel.hpp"

#include "VellPlatform/FloatingWindows/FloatingWindows.hpp"

#include <QClipboard>
#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include <cmath>

namespace vell {

namespace {

// The shrink waits this long, so a panel in use does not jump while its content changes.
constexpr int shrinkDelayMilliseconds = 300;

} // namespace

HUDContentWindow::HUDContentWindow(HUDView* rootView, std::function<bool()> windowIgnoresMouse,
                                   std::function<void(bool)> setWindowIgnoresMouse, QWidget* parent)
    : QWidget(parent), view_(rootView), windowIgnoresMouse_(std::move(windowIgnoresMouse)),
      setWindowIgnoresMouse_(std::move(setWindowIgnoresMouse)), shrink_(new QTimer(this)) {
    setAttribute(Qt::WA_TranslucentBackground);
    setMouseTracking(true);
    view_->setParent(this);
    shrink_->setSingleShot(true);
    shrink_->setInterval(shrinkDelayMilliseconds);
    connect(shrink_, &QTimer::timeout, this, [this] { resizeWindow(requestedSize_); });
    resize(1, 1);
    placeCanvas();
}

bool HUDContentWindow::hasPendingShrink() const {
    return shrink_->isActive();
}

void HUDContentWindow::placeCanvas() {
    view_->setGeometry((width() - int(hudCanvas.width)) / 2, height() - int(hudCanvas.height),
                       int(hudCanvas.width), int(hudCanvas.height));
}

void HUDContentWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeCanvas();
}

void HUDContentWindow::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    if (pointerInsideChanged) {
        pointerInsideChanged(true);
    }
}

void HUDContentWindow::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    if (pointerInsideChanged) {
        pointerInsideChanged(false);
    }
}

void HUDContentWindow::fit(HUDSize contentSize, bool reduceMotion) {
    if (!(contentSize.width > 0) || !(contentSize.height > 0) || window() == this) {
        return;
    }
    requestedSize_ = hudRequestedSize(contentSize);
    shrink_->stop();
    const QWidget* panel = window();
    const HUDSize current{double(panel->width()), double(panel->height())};
    const HUDSize target = hudFitTarget(current, requestedSize_, panel->isVisible(),
                                        windowIgnoresMouse_ && windowIgnoresMouse_(), reduceMotion);
    resizeWindow(target);
    if (setWindowIgnoresMouse_) {
        setWindowIgnoresMouse_(false);
    }
    if (!(target == requestedSize_)) {
        shrink_->start();
    }
}

void HUDContentWindow::resizeWindow(HUDSize size) {
    QWidget* panel = window();
    if (panel == this) {
        return;
    }
    const QSize target(int(std::lround(size.width)), int(std::lround(size.height)));
    const QRect frame = panel->geometry();
    if (frame.size() != target) {
        // Keeps its horizontal centre and its bottom edge.
        const int centre = frame.x() + frame.width() / 2;
        const int bottom = frame.y() + frame.height();
        panel->setGeometry(centre - target.width() / 2, bottom - target.height(), target.width(),
                           target.height());
    }
    placeCanvas();
}

FloatingPanel::FloatingPanel(HUDViewModel model, HUDPresentation& presentation,
                             const design::DesignEnvironment& environment,
                             platform::FloatingWindows* floating)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                           Qt::WindowDoesNotAcceptFocus | Qt::NoDropShadowWindowHint),
      floating_(floating) {
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::StrongFocus);
    auto* view = new HUDView(std::move(model), presentation, environment);
    content_ = new HUDContentWindow(
        view, [this] { return ignoresMouse_; },
        [this](bool ignores) { setIgnoresMouseEvents(ignores); }, this);
    resize(2, 2);
}

void FloatingPanel::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    content_->setGeometry(rect());
}

bool FloatingPanel::isOnActiveDesktop() {
    if (!floating_ || !testAttribute(Qt::WA_WState_Created)) {
        return true;
    }
    return floating_->isOnCurrentDesktop(winId());
}

void FloatingPanel::orderFront() {
    show();
    raise();
    if (floating_) {
        floating_->makeFloating(winId());
    }
}

void FloatingPanel::orderOut() {
    hide();
}

HUDRect FloatingPanel::frame() {
    const QRect g = geometry();
    return {double(g.x()), double(g.y()), double(g.width()), double(g.height())};
}

void FloatingPanel::setFrame(const HUDRect& frame) {
    setGeometry(int(std::lround(frame.x)), int(std::lround(frame.y)), int(std::lround(frame.width)),
                int(std::lround(frame.height)));
}

void FloatingPanel::setTitle(const std::string& title) {
    setWindowTitle(QString::fromStdString(title));
    setAccessibleName(QString::fromStdString(title));
}

void FloatingPanel::setAcceptsCommandKeys(bool accepts) {
    accepts_ = accepts;
    if (QWindow* handle = windowHandle()) {
        handle->setFlag(Qt::WindowDoesNotAcceptFocus, !accepts);
    } else {
        setWindowFlag(Qt::WindowDoesNotAcceptFocus, !accepts);
    }
}

bool FloatingPanel::isKeyWindow() {
    return isActiveWindow();
}

void FloatingPanel::makeKey() {
    if (!accepts_) {
        return;
    }
    raise();
    activateWindow();
    setFocus(Qt::OtherFocusReason);
}

void FloatingPanel::resignKey() {
    clearFocus();
    if (QWindow* handle = windowHandle()) {
        handle->setFlag(Qt::WindowDoesNotAcceptFocus, true);
    }
}

void FloatingPanel::setIgnoresMouseEvents(bool ignores) {
    ignoresMouse_ = ignores;
    setAttribute(Qt::WA_TransparentForMouseEvents, ignores);
    // The window lets clicks through to the application below while it ignores the mouse.
    if (QWindow* handle = windowHandle()) {
        handle->setFlag(Qt::WindowTransparentForInput, ignores);
    } else {
        setWindowFlag(Qt::WindowTransparentForInput, ignores);
    }
}

void FloatingPanel::setContentActions(std::function<void(HUDSize, bool)> sizeChanged,
                                      std::function<void(bool)> pointerInsideChanged) {
    content_->view()->setContentSizeChanged(std::move(sizeChanged));
    content_->pointerInsideChanged = std::move(pointerInsideChanged);
}

void FloatingPanel::fitContent(HUDSize size, bool reduceMotion) {
    content_->fit(size, reduceMotion);
}

void FloatingPanel::keyPressEvent(QKeyEvent* event) {
    if (accepts_ && routeKey(event)) {
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool FloatingPanel::routeKey(QKeyEvent* event) {
    const auto modifiers = event->modifiers() & ~Qt::KeypadModifier;
    const auto handle = [event](const std::function<void()>& action) {
        // Auto-repeats of confirm and cancel are swallowed.
        if (!event->isAutoRepeat() && action) {
            action();
        }
        return true;
    };
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return handle(keys_.confirm);
    case Qt::Key_Escape:
        return handle(keys_.cancel);
    case Qt::Key_Down:
        return keys_.moveSelection && keys_.moveSelection(1);
    case Qt::Key_Up:
        return keys_.moveSelection && keys_.moveSelection(-1);
    case Qt::Key_Left:
        return keys_.goBack && keys_.goBack();
    case Qt::Key_BracketLeft:
        if (modifiers == Qt::ControlModifier) {
            return keys_.goBack && keys_.goBack();
        }
        break;
    case Qt::Key_V:
        if (modifiers == Qt::ControlModifier) {
            return keys_.typeQuery &&
                   keys_.typeQuery(QGuiApplication::clipboard()->text().toStdString());
        }
        break;
    default:
        break;
    }
    const QString text = event->text();
    if (!text.isEmpty() && text.at(0).isPrint() &&
        (modifiers == Qt::NoModifier || modifiers == Qt::ShiftModifier)) {
        return keys_.typeQuery && keys_.typeQuery(text.toStdString());
    }
    return false;
}

HUDPanelEnvironment
makeDesktopPanelEnvironment(MainExecutor& main, platform::GlobalHotkeys& hotkeys,
                            std::function<bool()> reduceMotion,
                            std::function<void(std::string_view, std::string_view)> recordEvent) {
    const auto rectOf = [](const QRect& r) {
        return HUDRect{double(r.x()), double(r.y()), double(r.width()), double(r.height())};
    };
    return HUDPanelEnvironment{
        .main = main,
        .afterAnimation =
            [](double seconds, std::function<void()> job) {
                QTimer::singleShot(int(std::lround(seconds * 1000)), QCoreApplication::instance(),
                                   std::move(job));
            },
        .reduceMotion = std::move(reduceMotion),
        .pointer = []() -> std::optional<std::pair<double, double>> {
            const QPoint at = QCursor::pos();
            return std::pair{double(at.x()), double(at.y())};
        },
        .screens =
            [rectOf] {
                std::vector<HUDScreen> screens;
                const QScreen* primary = QGuiApplication::primaryScreen();
                for (const QScreen* screen : QGuiApplication::screens()) {
                    screens.push_back({rectOf(screen->geometry()),
                                       rectOf(screen->availableGeometry()), screen == primary});
                }
                return screens;
            },
        .installEscapeMonitor = makeEscapeMonitor(hotkeys),
        .recordEvent = std::move(recordEvent),
    };
}

HUDPanelController::PanelFactory
makeFloatingPanelFactory(HUDViewModel model, const design::DesignEnvironment& environment,
                         platform::FloatingWindows* floating) {
    return [model = std::move(model), environment,
            floating](HUDPresentation& presentation) -> std::unique_ptr<HUDPanelWindow> {
        return std::make_unique<FloatingPanel>(model, presentation, environment, floating);
    };
}

} // namespace vell
