#pragma once

#include <QAbstractButton>
#include <QPixmap>

class QVariantAnimation;

namespace quilra {

// One pill of AdjustSegmentBar: icon 14, 5 pixels, label 12; padding 10 at the sides.
class SegmentPill : public QAbstractButton {
    Q_OBJECT

public:
    SegmentPill(const QString& icon, const QString& label, QWidget* parent = nullptr);

    void setSelected(bool selected, bool animate);
    bool isSelected() const { return _selected; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPixmap iconPixmap(bool gold, qreal dpr);

    QString _icon;
    bool _selected = false;
    double _mix = 0.0; // 0 = plain look, 1 = selected look
    QVariantAnimation* _animation;
    QPixmap _mutedIcon;
    QPixmap _goldIcon;
};

} // namespace quilra
