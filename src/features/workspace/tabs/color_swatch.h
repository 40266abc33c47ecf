#pragma once

#include <QAbstractButton>
#include <QColor>

namespace quilra {

// A round colour swatch with a hairline ring, `diameter` across.
class ColorSwatch : public QAbstractButton {
    Q_OBJECT

public:
    explicit ColorSwatch(int diameter, QWidget* parent = nullptr);

    void setColor(const QColor& color);
    QColor color() const { return _color; }

    QSize sizeHint() const override { return {_diameter, _diameter}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int _diameter;
    QColor _color;
};

} // namespace quilra
