#pragma once

#include <QAbstractButton>
#include <QWidget>

#include <array>
#include <optional>

class QVariantAnimation;

namespace quilra {

// One rail cell: the tool's icon above its label.
class ToolRailCell : public QAbstractButton {
    Q_OBJECT

public:
    ToolRailCell(int id, QWidget* parent = nullptr);

    void setSelected(bool selected);
    void setSizes(double iconSize, double labelSize);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int _id;
    bool _selected = false;
    double _iconSize = 22;
    double _labelSize = 10.5;
};

// The six tools in a row of equal cells; the open tool's cell sits on an accent highlight
// that glides and fades between cells.
class ToolRail : public QWidget {
    Q_OBJECT

public:
    static constexpr int highlightMs = 180;

    explicit ToolRail(QWidget* parent = nullptr);

    void setSelected(std::optional<int> id);
    void setSizes(double iconSize, double labelSize);
    ToolRailCell* cell(int id) const { return _cells.at(std::size_t(id)); }
    // Where the highlight is drawn now (empty when fully faded out), in rail coordinates.
    QRectF highlightRect() const;
    double highlightOpacity() const;

Q_SIGNALS:
    void toolTapped(int id);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QRectF cellHighlight(double position) const;

    std::array<ToolRailCell*, 6> _cells{};
    std::optional<int> _selected;
    QVariantAnimation* _motion;
    double _fromPosition = 0;
    double _fromOpacity = 0;
    double _toPosition = 0;
    double _toOpacity = 0;
};

} // namespace quilra
