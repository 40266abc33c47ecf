#pragma once

#include <QColor>
#include <QCoro/QCoroTask>
#include <QWidget>

#include <optional>

namespace quilra {

// A hue ring with a saturation/value square inside; no alpha, no numbers. Reports every
// colour the user picks.
class HueWheel : public QWidget {
    Q_OBJECT

public:
    static constexpr int wheelWidth = 300;
    static constexpr int wheelHeight = 240;

    explicit HueWheel(QColor colour, QWidget* parent = nullptr);

    QColor colour() const { return QColor::fromHsvF(_hue, _saturation, _value); }

Q_SIGNALS:
    void colourChanged(const QColor& colour);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    enum class Part { none, ring, square };
    QPointF centre() const;
    double outerRadius() const;
    double innerRadius() const;
    QRectF square() const;
    void pick(QPointF position);

    double _hue = 0;
    double _saturation = 0;
    double _value = 1;
    Part _dragging = Part::none;
};

// The "Text colour" dialog over `context`'s window, with `colour` preselected: the chosen
// colour, or none when it was cancelled or dismissed.
QCoro::Task<std::optional<QColor>> showTextColorPicker(QWidget* context, QColor colour);

} // namespace quilra
