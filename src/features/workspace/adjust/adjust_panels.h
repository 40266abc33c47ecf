#pragma once

#include "domain/histogram_data.h"
#include "domain/histogram_painter.h"

#include <QAbstractButton>
#include <QColor>
#include <QWidget>

#include <memory>
#include <optional>

namespace quilra {

// The histogram box at the top of the Adjust tab: 76 high, rounded, the histogram painted
// over the whole box, or the word "Histogram" while there is none.
class HistogramPanel : public QWidget {
    Q_OBJECT

public:
    explicit HistogramPanel(QWidget* parent = nullptr);

    // Repaints only when the histogram differs from the one shown.
    void setHistogram(const std::optional<HistogramData>& histogram);
    bool hasHistogram() const { return _painter.has_value(); }

    static constexpr int panelHeight = 76;
    static constexpr double radius = 12;

    QSize sizeHint() const override { return {240, panelHeight}; }
    QSize minimumSizeHint() const override { return {60, panelHeight}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::optional<HistogramPainter> _painter;
};

// One round band swatch of the HSL pane, 18 across, centred in its share of the row.
class HslSwatch : public QAbstractButton {
    Q_OBJECT

public:
    HslSwatch(QColor color, const QString& name, QWidget* parent = nullptr);

    void setCurrent(bool current);
    bool isCurrent() const { return _current; }

    static constexpr int diameter = 18;

    QSize sizeHint() const override { return {diameter + 4, diameter + 6}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override;

private:
    QRectF discRect() const;

    QColor _color;
    bool _current = false;
};

} // namespace quilra
