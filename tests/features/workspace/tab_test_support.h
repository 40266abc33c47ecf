#pragma once

// Driving the tool tabs as a user would: drop-downs by their item text, sliders by a press
// and drag on their track.

#include "widgets/adjust_slider.h"

#include <QComboBox>
#include <QTest>

#include <gtest/gtest.h>

namespace quilra::test {

// Picks the item with `text` the way a user does: the index changes and `activated` follows.
inline void choose(QComboBox* combo, const QString& text)
{
    ASSERT_NE(combo, nullptr);
    const int index = combo->findText(text);
    ASSERT_GE(index, 0) << text.toStdString();
    combo->setCurrentIndex(index);
    Q_EMIT combo->activated(index);
}

// The track point of `value` on the slider.
inline QPoint trackPoint(const AdjustSlider* slider, double value)
{
    const QRectF track = slider->trackRect();
    const double t = (value - slider->minimum()) / (slider->maximum() - slider->minimum());
    return QPointF(track.left() + t * track.width(), track.center().y()).toPoint();
}

// A tap on the track at `value`.
inline void tapSlider(AdjustSlider* slider, double value)
{
    ASSERT_NE(slider, nullptr);
    const QPoint at = trackPoint(slider, value);
    QTest::mousePress(slider, Qt::LeftButton, {}, at);
    QTest::mouseRelease(slider, Qt::LeftButton, {}, at);
}

} // namespace quilra::test
