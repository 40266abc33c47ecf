#pragma once

#include <QAbstractButton>

namespace quilra {

// The cue at a clipped end of a scrolling row: the row fades into the surface under an arrow
// button that scrolls the row on towards that end.
class SegmentScrollCue : public QAbstractButton {
    Q_OBJECT

public:
    enum class End { Leading, Trailing };

    static constexpr int cueWidth = 40;
    static constexpr int arrowSize = 18;

    explicit SegmentScrollCue(End end, QWidget* parent = nullptr);

    End end() const { return _end; }

    QSize sizeHint() const override { return {cueWidth, 36}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    End _end;
    bool _hovered = false;
};

} // namespace quilra
