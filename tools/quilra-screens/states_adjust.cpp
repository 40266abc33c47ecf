// The Adjust tab in a side column (or the bottom stage on narrow windows), on a real
// workspace controller with one generated photo open, so the histogram is the photo's.
// One state per pane; the Mask pane holds a radial and a linear mask, the HSL pane shows Blues.
#include "screen_states.h"

#include "app/theme.h"
#include "data/settings_store.h"
#include "features/workspace/adjust/adjust_panels.h"
#include "features/workspace/adjust_tab.h"
#include "features/workspace/workspace_controller.h"
#include "platform/async/detach.h"

#include <QDir>
#include <QHBoxLayout>
#include <QLinearGradient>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>

namespace quilra::screens {
namespace {

// Draws a 900 × 600 sky gradient with a pale disc at (620, 330), radius 70, and saves it as a
// quality-90 JPEG in the temporary home. The controller opens the returned path, so the histogram
// is computed from this picture.
QString writePhoto(const QString& home)
{
    QImage image(900, 600, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient sky(0, 0, 0, 600);
    sky.setColorAt(0, QColor(40, 70, 120));
    sky.setColorAt(0.6, QColor(226, 156, 104));
    sky.setColorAt(1, QColor(30, 40, 50));
    p.fillRect(image.rect(), sky);
    p.setBrush(QColor(250, 236, 200));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPointF(620, 330), 70, 70);
    p.end();
    const QString path = QDir(home).filePath(QStringLiteral("adjust-sample.jpg"));
    image.save(path, "JPG", 90);
    return path;
}

// Sets light, colour, curve, effects, two HSL bands and two masks, so every pane has moved values
// to show. The radial mask is listed first and the untouched linear one last; the Mask state
// selects the linear one through masks.back().
AdjustConfig sampleAdjust()
{
    AdjustConfig c;
    c.exposure = 0.18;
    c.contrast = 0.12;
    c.shadows = -0.24;
    c.fade = 0.1;
    c.saturation = 0.08;
    c.warmth = 0.22;
    c.curveShadows = -0.15;
    c.curveHighlights = 0.2;
    c.clarity = 0.3;
    c.vignette = 0.35;
    c.hsl = c.hsl.withBand(HslBand::blues, {-0.1, 0.35, -0.2}).withBand(HslBand::oranges, {0.05, 0.2, 0.1});
    LocalMask radial = LocalMask::radial();
    radial.exposure = 0.25;
    LocalMask linear = LocalMask::linear();
    c.masks = {radial, linear};
    return c;
}

// Root widget of each adjust state. The constructor starts an asynchronous setup and returns at
// once. The layout is filled in only when that setup finishes, and ready() reports this to the
// tool.
class AdjustState : public QWidget {
public:
    AdjustState(const StateContext& context, AdjustPane pane) : _pane(pane)
    {
        setAutoFillBackground(true);
        QPalette pal = palette();
        pal.setColor(QPalette::Window, QuilraTheme::background());
        setPalette(pal);
        // The layout is chosen from the requested size. Of the two registered sizes, 1366 counts
        // as wide and 700 as narrow.
        _wide = context.size.width() >= 900;
        // The task is detached, so the widget may already be gone when a step resumes; _start
        // checks for that after each wait.
        detach(_start(context.home), "starting the adjust state");
    }
    // The tab was built on a reference to the controller, so it is deleted while the controller
    // still exists. Resetting the controller first would leave the tab, which stays a child until
    // QWidget's destructor runs, referring to a freed controller. _tab is null if setup never
    // finished, and deleting null does nothing.
    ~AdjustState() override
    {
        delete _tab;
        _controller.reset();
    }

    // True once setup has built the tab and the histogram panel inside it reports a histogram of
    // the opened photo.
    bool ready() const { return _tab && _tab->findChild<HistogramPanel*>()->hasHistogram(); }

private:
    // home is taken by value because the coroutine outlives the StateContext reference passed to
    // the constructor.
    QCoro::Task<> _start(QString home)
    {
        // Checked after each co_await: if the state widget was deleted while the task was
        // suspended, the task stops before touching any member.
        QPointer<AdjustState> self(this);
        SettingsStore settings = co_await SettingsStore::load();
        if (!self)
            co_return;
        _controller = std::make_unique<WorkspaceController>(settings);
        co_await _controller->openPaths({writePhoto(home)}, 0);
        if (!self)
            co_return;
        // The tab is created only after the photo is open and the sample adjustments are applied.
        co_await _controller->updateAdjust(sampleAdjust());
        if (!self)
            co_return;

        auto* column = new QWidget;
        column->setAutoFillBackground(true);
        QPalette pal = column->palette();
        // The tool stage's surface, which the pane bar's end fades into.
        pal.setColor(QPalette::Window, QuilraTheme::raised());
        column->setPalette(pal);
        auto* columnLayout = new QVBoxLayout(column);
        columnLayout->setContentsMargins(16, 16, 16, 16);
        _tab = new AdjustTab(*_controller);
        // The callback holds a guarded pointer, so a selection reported after the tab is gone does
        // nothing.
        _tab->setMaskSelectionCallback([tab = QPointer<AdjustTab>(_tab)](std::optional<QString> id) {
            if (tab)
                tab->setSelectedMaskId(std::move(id));
        });
        columnLayout->addWidget(_tab);
        auto* scroll = new QScrollArea;
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidget(column);

        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        // Wide: a stretch pushes a fixed 380-pixel column to the right edge. Narrow: the scroll
        // area takes the whole width with stretch factor 1, standing in for the bottom stage.
        if (_wide) {
            layout->addStretch(1);
            scroll->setFixedWidth(380);
        }
        layout->addWidget(scroll, _wide ? 0 : 1);
        _tab->selectPane(_pane);
        // The HSL state shows the Blues band, which sampleAdjust changed. The Mask state selects
        // the last mask, the linear one.
        if (_pane == AdjustPane::hsl)
            _tab->selectBand(HslBand::blues);
        if (_pane == AdjustPane::mask)
            _tab->setSelectedMaskId(_controller->adjust().masks.back().id);
    }

    AdjustPane _pane;
    bool _wide = true;
    std::unique_ptr<WorkspaceController> _controller;
    QPointer<AdjustTab> _tab;
};

// Each pane is rendered at both sizes. The braces fill ScreenState in field order: name, sizes,
// build, ready, then a 1500 ms settle time.
ScreenState adjustState(const char* name, AdjustPane pane)
{
    return {QString::fromLatin1(name), {QSize(1366, 860), QSize(700, 900)},
            [pane](const StateContext& context) -> std::unique_ptr<QWidget> {
                return std::make_unique<AdjustState>(context, pane);
            },
            [](QWidget* w) { return static_cast<AdjustState*>(w)->ready(); }, 1500};
}

// && short-circuits, so if one registration returns false, the later panes in the chain are not
// registered.
const bool registered = registerState(adjustState("adjust-light", AdjustPane::light))
                        && registerState(adjustState("adjust-color", AdjustPane::color))
                        && registerState(adjustState("adjust-curve", AdjustPane::curve))
                        && registerState(adjustState("adjust-hsl-blues", AdjustPane::hsl))
                        && registerState(adjustState("adjust-fx", AdjustPane::effects))
                        && registerState(adjustState("adjust-mask", AdjustPane::mask));

} // namespace
} // namespace quilra::screens
