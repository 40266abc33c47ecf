// The Crop, Caption and Fields tool bodies on their own, against a real controller on a fresh
// settings file: at the side stage's width and at two bottom-stage widths; the text colour
// dialog over the Caption tab; the Crop tab's and the Caption tab's drop-down lists open; the
// tone curve with its Mids point held after a drag.
#include "screen_states.h"

#include "app/theme.h"
#include "data/settings_store.h"
#include "features/workspace/tabs/crop_tab.h"
#include "features/workspace/tabs/fields_tab.h"
#include "features/workspace/tabs/overlay_tab.h"
#include "features/workspace/tone_curve_preview.h"
#include "features/workspace/workspace_controller.h"
#include "platform/async/detach.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include <functional>

namespace quilra::screens {
namespace {

using TabFactory = std::function<QWidget*(WorkspaceController&)>;

// A stage body of the panel colour holding one tab in a scrolling area, as the stage does.
class TabState : public QWidget {
public:
    // The constructor only sets the panel background and an empty layout, then starts `_start`
    // detached. The tab appears later, and `settled()` reports when it has.
    TabState(TabFactory factory, std::function<QCoro::Task<>(WorkspaceController&)> prepare,
             std::function<void(TabState&)> after = {})
        : _factory(std::move(factory))
        , _prepare(std::move(prepare))
        , _after(std::move(after))
    {
        setAutoFillBackground(true);
        QPalette pal = palette();
        pal.setColor(QPalette::Window, QuilraTheme::panel());
        setPalette(pal);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        detach(_start(), "starting the tab state");
    }
    // The scroll area, and the tab inside it, is deleted before the controller is reset. Without
    // this, the members, the controller among them, would be destroyed before the QWidget base
    // deletes its children, and the tab would outlive the controller it was built on.
    ~TabState() override
    {
        delete _area;
        _controller.reset();
    }

    bool settled() const { return _ready; }
    QWidget* tab() const { return _tab; }

private:
    // The order is: load the settings, build a controller on them, run `_prepare`, then build the
    // tab. The QPointer check after each await stops the work if the widget was deleted while it
    // waited.
    QCoro::Task<> _start()
    {
        QPointer<TabState> self(this);
        SettingsStore settings = co_await SettingsStore::load();
        if (!self)
            co_return;
        _controller = std::make_unique<WorkspaceController>(settings);
        co_await _prepare(*_controller);
        if (!self)
            co_return;
        // The area is parented to this widget, so it is deleted explicitly only in the destructor.
        _area = new QScrollArea(this);
        _area->setFrameShape(QFrame::NoFrame);
        _area->setWidgetResizable(true);
        _area->viewport()->setAutoFillBackground(false);
        auto* body = new QWidget;
        auto* column = new QVBoxLayout(body);
        column->setContentsMargins(14, 12, 14, 12);
        _tab = _factory(*_controller);
        column->addWidget(_tab);
        _area->setWidget(body);
        layout()->addWidget(_area);
        _area->show();
        // Pending layout and show events are handled here, so `_after` works on a tab that has
        // been laid out.
        QCoreApplication::processEvents();
        if (_after)
            _after(*this);
        // This flag is set last, so the state counts as settled only after `_after` has run.
        _ready = true;
    }

    TabFactory _factory;
    std::function<QCoro::Task<>(WorkspaceController&)> _prepare;
    std::function<void(TabState&)> _after;
    std::unique_ptr<WorkspaceController> _controller;
    QScrollArea* _area = nullptr;
    QWidget* _tab = nullptr;
    bool _ready = false;
};

// The side stage's width, then the two bottom-stage widths.
const std::vector<QSize> stageSizes{QSize(320, 620), QSize(1000, 420), QSize(700, 420)};

ScreenState tabState(const char* name, std::vector<QSize> sizes, TabFactory factory,
                     std::function<QCoro::Task<>(WorkspaceController&)> prepare, std::function<void(TabState&)> after = {},
                     std::function<QImage(QWidget*)> grab = {})
{
    // Readiness is TabState's `settled()`; `w` must be a TabState.
    return {QString::fromLatin1(name),
            std::move(sizes),
            [factory, prepare, after](const StateContext&) -> std::unique_ptr<QWidget> {
                return std::make_unique<TabState>(factory, prepare, after);
            },
            [](QWidget* w) { return static_cast<TabState*>(w)->settled(); },
            400,
            std::move(grab)};
}

QCoro::Task<> customCrop(WorkspaceController& c)
{
    // A custom 3:2 aspect at zoom 1.6, applied to the controller before the tab is built.
    co_await c.updateCrop(CropConfig{}.copyWith({.preset = CropAspectPreset::custom, .customWidth = 3, .customHeight = 2, .zoom = 1.6}));
}

QCoro::Task<> freeCrop(WorkspaceController& c)
{
    co_await c.updateCrop(CropConfig{}.copyWith({.preset = CropAspectPreset::free}));
}

QCoro::Task<> captionSettings(WorkspaceController& c)
{
    // A copy of the current overlay with only its notes changed.
    co_await c.updateOverlay(c.overlay().copyWith({.notes = QStringLiteral("Lake at dusk")}));
}

// Used by the states that show the tab with the fresh settings as they are.
QCoro::Task<> nothing(WorkspaceController&)
{
    co_return;
}

QWidget* cropTab(WorkspaceController& c) { return new CropTab(c); }
QWidget* overlayTab(WorkspaceController& c) { return new OverlayTab(c); }
QWidget* fieldsTab(WorkspaceController& c) { return new FieldsTab(c); }

void openColourDialog(TabState& state)
{
    // The swatch is clicked only if it is found. The wait below still runs either way and gives up
    // after its limit.
    if (auto* swatch = state.tab()->findChild<QAbstractButton*>(QStringLiteral("overlayTextColor")))
        swatch->click();
    // The dialog is searched for from the top-level window, not from the tab.
    waitUntil([&] { return state.window()->findChild<QDialog*>(QStringLiteral("textColorDialog")) != nullptr; }, 1000);
}

// The window with its drop-down `name` opened as a click opens it, the list painted where it
// shows on the screen.
std::function<QImage(QWidget*)> withListOpen(const char* name)
{
    // The combo is opened and the code waits for a popup to become active. Then it waits on a
    // condition that is never true, so that call always lasts its whole 100 limit. The popup is a
    // separate window, so it is grabbed on its own and painted over the window's picture.
    return [name](QWidget* window) {
        if (auto* combo = window->findChild<QComboBox*>(QString::fromLatin1(name)))
            combo->showPopup();
        waitUntil([] { return QApplication::activePopupWidget() != nullptr; }, 1000);
        waitUntil([] { return false; }, 100);
        QImage picture = window->grab().toImage();
        if (QWidget* popup = QApplication::activePopupWidget()) {
            QPainter p(&picture);
            const QImage shot = popup->grab().toImage();
            const QPoint at = window->mapFromGlobal(popup->mapToGlobal(QPoint(0, 0)));
            // The target rectangle is divided by the device pixel ratio, so a 400×200 popup image
            // at ratio 2 covers 200×100 logical pixels, the size the popup takes in the window.
            p.drawImage(QRectF(at, QSizeF(shot.size()) / shot.devicePixelRatio()), shot);
            p.end();
            // The popup is hidden after the capture, so it does not stay open over the next state.
            popup->hide();
        }
        return picture;
    };
}

void send(QWidget* to, QEvent::Type type, QPointF at, Qt::MouseButtons buttons)
{
    // The event's button is always the left one; `buttons` gives the button state during the
    // event, and the global position is mapped from `at`.
    QMouseEvent event(type, at, to->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(to, &event);
}

// The curve graph as the Curve pane shows it, with Mids dragged up and still held.
class CurveState : public QWidget {
public:
    CurveState()
    {
        // The same panel background as TabState, so the curve sits on the stage's colour.
        setAutoFillBackground(true);
        QPalette pal = palette();
        pal.setColor(QPalette::Window, QuilraTheme::panel());
        setPalette(pal);
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(14, 12, 14, 12);
        auto* title = new QLabel(QStringLiteral("Curve"));
        title->setFont(QuilraTheme::font(12, QFont::Medium));
        column->addWidget(title);
        // Each step is fed back, as the controller's answer would be.
        _curve = new ToneCurvePreview([this](const AdjustConfig& next) { _curve->setConfig(next); });
        _curve->setObjectName(QStringLiteral("toneCurve"));
        _curve->setFixedHeight(148);
        column->addWidget(_curve);
        column->addStretch(1);
    }

    // Drags once the graph has its size; ready when the drag is held.
    bool settled()
    {
        // The drag is sent once. Every later poll reports ready without sending anything more.
        if (_dragged)
            return true;
        // The curve is not dragged until it is shown and at least 100 wide, so the point it
        // presses on comes from the curve's real size.
        if (!_curve->isVisible() || _curve->width() < 100)
            return false;
        const QSizeF box = _curve->size();
        // The press lands on the point at index 2 of the curve's current config, which this state
        // treats as the Mids point.
        const QPointF mids = ToneCurveGeometry::pointAt(2, _curve->config(), box);
        send(_curve, QEvent::MouseButtonPress, mids, Qt::LeftButton);
        // There are two moves, 30 and then 40 pixels up, and no release, so the drag is still held
        // when the picture is taken.
        send(_curve, QEvent::MouseMove, mids - QPointF(0, 30), Qt::LeftButton);
        send(_curve, QEvent::MouseMove, mids - QPointF(0, 40), Qt::LeftButton);
        _dragged = true;
        // The poll that does the drag reports not ready, so at least one more poll passes before
        // the capture.
        return false;
    }

private:
    ToneCurvePreview* _curve;
    bool _dragged = false;
};

// Each `registerState` returns a bool, and the chain runs them in order. The curve state gives no
// wait limit and no capture function.
const bool registered = registerState(tabState("tab-crop", stageSizes, cropTab, customCrop))
    && registerState(tabState("tab-crop-free", {QSize(320, 620)}, cropTab, freeCrop))
    && registerState(tabState("tab-caption", stageSizes, overlayTab, captionSettings))
    && registerState(tabState("tab-fields", stageSizes, fieldsTab, nothing))
    && registerState(tabState("tab-crop-aspect-list", {QSize(320, 620), QSize(700, 420)}, cropTab, nothing, {},
                              withListOpen("cropAspect")))
    && registerState(tabState("tab-caption-position-list", {QSize(320, 620)}, overlayTab, nothing, {},
                              withListOpen("overlayPosition")))
    && registerState(tabState("tab-caption-colour", {QSize(1366, 860)}, overlayTab, nothing, openColourDialog,
                              grabWithDialogs))
    && registerState({QStringLiteral("tab-curve-mids-dragged"),
                      {QSize(320, 240)},
                      [](const StateContext&) -> std::unique_ptr<QWidget> { return std::make_unique<CurveState>(); },
                      [](QWidget* w) { return static_cast<CurveState*>(w)->settled(); }});

} // namespace
} // namespace quilra::screens
