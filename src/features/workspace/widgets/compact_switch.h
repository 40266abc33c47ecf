#pragma once

#include <QAbstractButton>

class QVariantAnimation;

namespace quilra {

// An on/off switch drawn at 72 % of a standard switch's size, anchored at its left edge;
// only the drawn switch reacts to the pointer. Controlled: a click (or Space) reports
// `valueChanged(!value())` and leaves the shown value alone; the owner answers with setValue().
class CompactSwitch : public QAbstractButton {
    Q_OBJECT

public:
    explicit CompactSwitch(QWidget* parent = nullptr);

    void setValue(bool on);
    bool value() const { return _on; }
    // Where the switch is drawn, in widget coordinates.
    QRectF switchRect() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    static constexpr double scale = 0.72;

Q_SIGNALS:
    // The value the user asks for (QAbstractButton::toggled is never emitted: not checkable).
    void valueChanged(bool on);

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override;

private:
    bool _on = false;
    double _position = 0.0; // 0 off .. 1 on, animated
    QVariantAnimation* _animation;
};

} // namespace quilra
