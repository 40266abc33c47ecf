/*
 * Provides a hue ring with a saturation/value square, and a "Text colour" dialog that pairs it
 * with eight preset swatches, opened through the showTextColorPicker coroutine. HueWheel stores
 * the colour as hue, saturation and value fractions, paints them, and turns presses and drags into
 * new fractions, emitting colourChanged after each one. The dialog writes every wheel change and
 * every swatch click into a QColor shared with the coroutine, so the last pick outlives the
 * dialog. The coroutine returns that colour after Apply and none otherwise.
 */
#include "features/workspace/text_color_picker.h"

#include "app/theme.h"
#include "platform/math/safe_clamp.h"
#include "widgets/dialog_frame.h"

#include <QAbstractButton>
#include <QConicalGradient>
#include <QCoro/QCoroSignal>
#include <QHBoxLayout>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>
#include <memory>
#include <numbers>

namespace quilra {

namespace {

// Width of the hue ring in pixels; innerRadius is outerRadius minus this.
constexpr double ringWidth = 22;

// Preset colours, shown left to right in this order and named textColorSwatch0 onward.
const QRgb swatchColours[] = {0xFFF7F4EA, 0xFFF2D36B, 0xFFFFFFFF, 0xFF111111,
                              0xFFFF6B6B, 0xFF4ECDC4, 0xFF45B7D1, 0xFF96CEB4};

// A 28-pixel colour circle with a hairline ring.
class Swatch final : public QAbstractButton {
public:
    Swatch(QColor colour, QWidget* parent) : QAbstractButton(parent), _colour(colour)
    {
        setFixedSize(28, 28);
        setCursor(Qt::PointingHandCursor);
        // Tooltip and accessible name are the colour's #rrggbb name in upper case.
        setToolTip(colour.name().toUpper());
        setAccessibleName(colour.name().toUpper());
    }
    QColor colour() const { return _colour; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(_colour);
        p.setPen(QPen(QuilraTheme::hairline(), 1));
        p.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    }

private:
    QColor _colour;
};

class TextColorDialog final : public DialogFrame {
public:
    TextColorDialog(QWidget* window, QColor colour, std::shared_ptr<QColor> picked)
        : DialogFrame(window, QStringLiteral("Text colour"), HueWheel::wheelWidth)
    {
        setObjectName(QStringLiteral("textColorDialog"));
        // The panel surface of the tool stage, edged so that it stands off the page.
        setSurface(ThemeRole::Raised);
        // Deleted by its opener once the result is read: a dialog that deletes itself on
        // closing would be gone before the awaited "finished" reaches the opener.
        setAttribute(Qt::WA_DeleteOnClose, false);
        *picked = colour;
        auto* scroll = new QScrollArea(this);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        auto* column = new QWidget;
        auto* layout = new QVBoxLayout(column);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(8);
        auto* wheel = new HueWheel(colour, column);
        // The lambdas capture the shared_ptr, so the result stays valid after the dialog is
        // deleted.
        connect(wheel, &HueWheel::colourChanged, this, [picked](const QColor& c) { *picked = c; });
        layout->addWidget(wheel);
        auto* row = new QHBoxLayout;
        row->setSpacing(8);
        int index = 0;
        for (QRgb rgba : swatchColours) {
            auto* swatch = new Swatch(QColor::fromRgba(rgba), column);
            swatch->setObjectName(QStringLiteral("textColorSwatch%1").arg(index++));
            // Each swatch overwrites the shared result; whichever swatch click or wheel drag comes
            // last before Apply wins.
            connect(swatch, &QAbstractButton::clicked, this, [picked, swatch] { *picked = swatch->colour(); });
            row->addWidget(swatch);
        }
        row->addStretch(1);
        layout->addLayout(row);
        scroll->setWidget(column);
        // The wheel and swatches stand on the dialog's own surface.
        scroll->viewport()->setAutoFillBackground(false);
        column->setAutoFillBackground(false);
        // 240 for the wheel, 8 of spacing, 28 for the swatch row and 4 spare: 280 pixels, so both
        // fit without scrolling.
        scroll->setMinimumHeight(HueWheel::wheelHeight + 8 + 28 + 4);
        content()->addWidget(scroll);

        connect(addAction(QStringLiteral("Cancel"), "textColorCancel"), &QPushButton::clicked, this, &QDialog::reject);
        connect(addAction(QStringLiteral("Apply"), "textColorApply", ActionKind::filled), &QPushButton::clicked, this,
                &QDialog::accept);
    }
};

} // namespace

HueWheel::HueWheel(QColor colour, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("textColorWheel"));
    setFixedSize(wheelWidth, wheelHeight);
    setCursor(Qt::CrossCursor);
    const QColor hsv = colour.toHsv();
    // Qt gives hueF() = −1 for achromatic colours such as greys, white and black; clamping to 0
    // keeps the ring thumb on red rather than off the circle.
    _hue = qMax(0.0, hsv.hueF());
    _saturation = hsv.saturationF();
    _value = hsv.valueF();
}

QPointF HueWheel::centre() const { return QPointF(width() / 2.0, height() / 2.0); }
// Inset by 4 pixels. At 300×240 the outer radius is 116 and the inner radius 94.
double HueWheel::outerRadius() const { return qMin(width(), height()) / 2.0 - 4; }
double HueWheel::innerRadius() const { return outerRadius() - ringWidth; }

QRectF HueWheel::square() const
{
    // A square inscribed in a circle 6 pixels inside the ring: half = (94 − 6) / √2 ≈ 62.2, so
    // about 124 pixels wide at the default size.
    const double half = (innerRadius() - 6) / std::numbers::sqrt2;
    return QRectF(centre() - QPointF(half, half), QSizeF(2 * half, 2 * half));
}

void HueWheel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF c = centre();

    // The ring: hue around the circle, red at the right, turning counter-clockwise.
    QConicalGradient hues(c, 0);
    // Seven stops at sixths; fmod turns the last stop's hue 1 into 0, so the ring closes red on
    // red.
    for (int i = 0; i <= 6; ++i)
        hues.setColorAt(i / 6.0, QColor::fromHsvF(std::fmod(i / 6.0, 1.0), 1, 1));
    QPainterPath ring;
    ring.addEllipse(c, outerRadius(), outerRadius());
    // The default odd-even fill leaves the inner disc unfilled, so only the ring is painted.
    ring.addEllipse(c, innerRadius(), innerRadius());
    p.fillPath(ring, hues);

    // The square: saturation left to right, value top to bottom, at the ring's hue.
    const QRectF sq = square();
    // The square is built in three layers: pure hue, a white fade from the left that lowers
    // saturation, and a black fade downward that lowers value.
    p.fillRect(sq, QColor::fromHsvF(_hue, 1, 1));
    QLinearGradient white(sq.topLeft(), sq.topRight());
    white.setColorAt(0, Qt::white);
    white.setColorAt(1, QColor(255, 255, 255, 0));
    p.fillRect(sq, white);
    QLinearGradient black(sq.topLeft(), sq.bottomLeft());
    black.setColorAt(0, QColor(0, 0, 0, 0));
    black.setColorAt(1, Qt::black);
    p.fillRect(sq, black);

    // Thumbs filled with the current colour.
    const QColor current = colour();
    const double angle = _hue * 2 * std::numbers::pi;
    const double mid = (outerRadius() + innerRadius()) / 2;
    // y is negated because screen y grows downward, so rising hue turns counter-clockwise like the
    // gradient. Hue 0.25 gives angle π/2, with the thumb straight above the centre at radius 105.
    const QPointF ringThumb = c + QPointF(std::cos(angle) * mid, -std::sin(angle) * mid);
    const QPointF squareThumb(sq.left() + _saturation * sq.width(), sq.top() + (1 - _value) * sq.height());
    for (const QPointF& at : {ringThumb, squareThumb}) {
        p.setBrush(current);
        p.setPen(QPen(QuilraTheme::text(), 2));
        p.drawEllipse(at, 8, 8);
    }
}

void HueWheel::pick(QPointF position)
{
    if (_dragging == Part::ring) {
        const QPointF d = position - centre();
        // atan2 with −y matches the painted direction; dividing by 2π gives −0.5..0.5, and
        // negatives get 1 added. d = (10, 10), below-right, gives −0.125, which becomes 0.875.
        double angle = std::atan2(-d.y(), d.x()) / (2 * std::numbers::pi);
        if (angle < 0)
            angle += 1;
        _hue = angle;
    } else if (_dragging == Part::square) {
        const QRectF sq = square();
        // Clamping pins drags outside the square to its edges; value is inverted because the top
        // row is brightest.
        _saturation = safeClamp((position.x() - sq.left()) / sq.width(), 0.0, 1.0);
        _value = 1 - safeClamp((position.y() - sq.top()) / sq.height(), 0.0, 1.0);
    } else {
        // With nothing grabbed there is no repaint and no signal.
        return;
    }
    update();
    Q_EMIT colourChanged(colour());
}

void HueWheel::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const QPointF d = event->position() - centre();
    const double r = std::hypot(d.x(), d.y());
    // The square is tested first and lies inside the inner circle; the ring accepts 2 pixels of
    // slack on each side. A press anywhere else grabs nothing, so the moves that follow are
    // ignored until the next press.
    if (square().contains(event->position()))
        _dragging = Part::square;
    else if (r >= innerRadius() - 2 && r <= outerRadius() + 2)
        _dragging = Part::ring;
    else
        _dragging = Part::none;
    pick(event->position());
}

// Mouse tracking is not turned on, so moves arrive only while a button is held.
void HueWheel::mouseMoveEvent(QMouseEvent* event) { pick(event->position()); }

void HueWheel::mouseReleaseEvent(QMouseEvent*) { _dragging = Part::none; }

QCoro::Task<std::optional<QColor>> showTextColorPicker(QWidget* context, QColor colour)
{
    if (context == nullptr)
        co_return std::nullopt;
    // Shared with the dialog's lambdas and seeded with the starting colour, so Apply without any
    // pick returns it unchanged.
    auto picked = std::make_shared<QColor>(colour);
    QPointer<TextColorDialog> dialog = new TextColorDialog(context->window(), colour, picked);
    dialog->open();
    const int result = co_await qCoro(dialog.data(), &QDialog::finished);
    // The dialog does not delete itself on close, so it is deleted here, only after finished has
    // been handled.
    if (dialog)
        dialog->deleteLater();
    if (result != QDialog::Accepted)
        co_return std::nullopt;
    co_return *picked;
}

} // namespace quilra
