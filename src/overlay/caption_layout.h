#pragma once

#include <QColor>
#include <QFont>
#include <QPainter>
#include <QPointF>
#include <QString>
#include <QTextLayout>

namespace quilra {

// The caption's text laid out in lines: wrapped at `maxWidth`, aligned left, each line
// `lineHeight` × the font size high. The layout is made at one reference size and scaled
// to the wanted one, with unhinted design metrics, so that the same text breaks and
// measures alike on every canvas (a screen preview and a full-size export).
class CaptionLayout {
public:
    // `font` gives the family and weight; its size is replaced by `fontSize` (pixels).
    CaptionLayout(const QString& text, QFont font, double fontSize, double maxWidth, double lineHeight = 1.35);
    CaptionLayout(const CaptionLayout&) = delete;
    CaptionLayout& operator=(const CaptionLayout&) = delete;

    // The widest laid-out line, and all lines together, in canvas pixels.
    double width() const { return _width * _scale; }
    double height() const { return _height * _scale; }

    // The text with its top-left corner at `topLeft`, in the painter's current pen colour
    // replaced by `color`.
    void draw(QPainter& canvas, const QPointF& topLeft, const QColor& color) const;

    // A soft shadow of the glyphs: their coverage blurred as by `blurRadius` (the sigma is
    // 0.57735 × radius + 0.5), tinted with `color` and moved by `offset`, all in canvas
    // pixels. Painted at the device resolution of the canvas.
    void drawShadow(QPainter& canvas, const QPointF& topLeft, const QColor& color, const QPointF& offset,
                    double blurRadius) const;

private:
    QTextLayout _layout;
    double _scale = 1;  // canvas pixels per reference unit
    double _width = 0;  // reference units
    double _height = 0; // reference units
};

} // namespace quilra
