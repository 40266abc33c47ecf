#pragma once

#include <QPushButton>
#include <QString>

class QTimer;

namespace quilra {

// A compact chip of the Mark tab: its label on one line (cut with an ellipsis) and a selected
// state that only its owner sets. A click reports `tapped` whether or not the chip is
// selected and leaves the shown state alone. With long presses on, holding the chip for
// `longPressMs` or a right click reports `longPressed` instead of a tap.
class WatermarkChip : public QPushButton {
    Q_OBJECT

public:
    static constexpr int longPressMs = 500;
    static constexpr int maxLabelWidth = 150;

    explicit WatermarkChip(const QString& label, QWidget* parent = nullptr);

    void setLabel(const QString& label);
    const QString& label() const { return _label; }
    void setSelected(bool selected);
    bool isSelected() const { return _selected; }
    void setLongPressEnabled(bool on) { _longPressEnabled = on; }

Q_SIGNALS:
    void tapped();
    void longPressed();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void nextCheckState() override;

private:
    void firePress();

    QString _label;
    bool _selected = false;
    bool _longPressEnabled = false;
    bool _longPressFired = false;
    QTimer* _pressTimer;
};

} // namespace quilra
