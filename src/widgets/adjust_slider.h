#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

#include <optional>

class QVariantAnimation;

namespace quilra {

// Colouring of an AdjustSlider's track, in this order.
enum class AdjustSliderTone { Plain, Warmth, Tint, Saturation, Hue };

// The labelled slider of every numeric setting of the editing tools: a header row with the
// label and a value pill, then a custom-painted track holding a double value.
//
// The slider is controlled: it never keeps a value of its own. It shows the value and value
// text its owner last set, reports what the user asks for through `valueChanged`, and the
// owner answers with setValue()/setValueText() (usually from its sync() slot). A value
// outside the range is drawn at the nearer end; value() still returns it unchanged.
//
// Pointer: a press on the track jumps to the pointer and starts a drag; while dragging the
// thumb grows. Keyboard (when focused): arrows step by 1 % of the range, Page Up/Down by
// 10 %, Home/End go to the ends; with divisions every step lands on a division.
class AdjustSlider : public QWidget {
    Q_OBJECT

public:
    explicit AdjustSlider(QWidget* parent = nullptr);
    AdjustSlider(const QString& label, double min, double max, QWidget* parent = nullptr);
    ~AdjustSlider() override;

    void setLabel(const QString& label);
    QString label() const { return _label; }
    // The value as the owner formats it, shown in the pill.
    void setValueText(const QString& text);
    QString valueText() const { return _valueText; }
    void setValue(double value);
    double value() const { return _value; }
    // The value and its text in one step (one repaint).
    void setValueAndText(double value, const QString& text);
    void setRange(double min, double max);
    double minimum() const { return _min; }
    double maximum() const { return _max; }
    // Number of discrete steps; none (or < 1) for a continuous slider.
    void setDivisions(std::optional<int> divisions);
    std::optional<int> divisions() const { return _divisions; }
    void setTone(AdjustSliderTone tone);
    AdjustSliderTone tone() const { return _tone; }

    // min < 0 < max: centred on zero, filled from the centre, resettable to 0.
    bool isBipolar() const;
    // Drawn highlighted: |value| > 0.001, or for a slider that is not bipolar also
    // |value - min| > 0.001.
    bool isActive() const;
    bool isDragging() const { return _dragging; }

    // Geometry, in widget coordinates: the header row (double-click area), the slider's box
    // and the track inside it; thumbCenterX() is where the thumb of the shown value sits.
    QRect headerRect() const;
    QRect sliderRect() const;
    QRectF trackRect() const;
    double thumbCenterX() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // Header layout constants, public for the owners that align rows to them.
    static constexpr int headerHeight = 22;
    static constexpr int headerGap = 6;
    static constexpr int sliderHeight = 36;
    static constexpr int bottomSpace = 14;
    static constexpr int trackInset = 8;
    static constexpr double trackHeight = 6;
    static constexpr int pillAnimationMs = 160;
    static constexpr double snapThreshold = 0.02;

Q_SIGNALS:
    // Every value the user drags, taps or keys to (inside min..max, on a division when set),
    // and 0.0 on a reset gesture of a bipolar slider: a double-click on the header row, or
    // the end of a drag while the shown value is within 0.02 of zero.
    void valueChanged(double value);
    // A drag (or tap) on the track began / ended; `dragFinished` comes after any snap to 0.
    void dragStarted();
    void dragFinished();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void init();
    double valueAt(double x) const;
    double snapped(double value) const;
    double step(int units, bool page) const;
    void emitUserValue(double value);
    void endDrag();
    void snapToZero();
    void updatePillState();
    int pillWidth() const;
    void paintHeader(QPainter& p);
    void paintTrack(QPainter& p);
    void paintThumb(QPainter& p);

    QString _label;
    QString _valueText;
    double _value = 0.0;
    double _min = 0.0;
    double _max = 1.0;
    std::optional<int> _divisions;
    AdjustSliderTone _tone = AdjustSliderTone::Plain;
    bool _dragging = false;
    bool _hovered = false;
    bool _keyFocus = false; // focused from the keyboard: the halo shows
    bool _activeShown = false;
    double _pillMix = 0.0; // 0 = inactive look, 1 = active look
    QVariantAnimation* _pillAnimation;
    int _pillMinWidth = 0;
};

} // namespace quilra
