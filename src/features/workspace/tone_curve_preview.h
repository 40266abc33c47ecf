#pragma once

#include "domain/adjust_config.h"

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QWidget>

#include <array>
#include <functional>
#include <optional>

namespace quilra {

// The geometry of the five-point tone curve graph, apart from the widget so it can be checked
// on its own. Point i sits at x = 0, 0.25, 0.5, 0.75, 1 and height clamp(x + 0.48 × v, 0, 1).
struct ToneCurveGeometry {
    static constexpr std::array<double, 5> xs{0.0, 0.25, 0.5, 0.75, 1.0};
    static constexpr double knotFactor = 0.48;
    static constexpr double hitRadius = 18.0;

    static std::array<double, 5> offsets(const AdjustConfig& config);
    static std::array<double, 5> heights(const AdjustConfig& config);
    static QRectF plotRect(QSizeF box);
    static QPointF pointAt(int index, const AdjustConfig& config, QSizeF box);
    // The nearest point within 18 pixels; of two equally near, the higher index.
    static std::optional<int> hitIndex(QPointF position, const AdjustConfig& config, QSizeF box);
    // `config` with point `index` moved to the pointer's height; none when the plot has no height.
    static std::optional<AdjustConfig> dragTo(int index, QPointF position, const AdjustConfig& config, QSizeF box);
};

// The small graph of the Curve pane: draws the curve of the configuration it was last given
// and lets the user drag any of the five points up or down. It keeps no curve values: each
// drag step hands a new configuration to the change callback.
class ToneCurvePreview : public QWidget {
    Q_OBJECT

public:
    using ChangeCallback = std::function<void(const AdjustConfig&)>;

    explicit ToneCurvePreview(ChangeCallback onChanged, QWidget* parent = nullptr);

    // Repaints only when the curve or the active point changed.
    void setConfig(const AdjustConfig& config);
    const AdjustConfig& config() const { return _config; }
    std::optional<int> activeIndex() const { return _active; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void setActive(std::optional<int> index);
    void dragTo(QPointF position);

    ChangeCallback _onChanged;
    AdjustConfig _config;
    std::optional<int> _active;
    bool _dragging = false;
};

} // namespace quilra
