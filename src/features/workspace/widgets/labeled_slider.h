#pragma once

#include "widgets/adjust_slider.h"

#include <optional>

namespace quilra {

// The slider row of every tool tab: exactly an AdjustSlider with the given inputs. The owner
// sets value and value text on every sync (setValueAndText) and listens to valueChanged.
class LabeledSlider : public AdjustSlider {
    Q_OBJECT

public:
    LabeledSlider(const QString& label, double min, double max, std::optional<int> divisions = std::nullopt,
                  AdjustSliderTone tone = AdjustSliderTone::Plain, QWidget* parent = nullptr);
};

} // namespace quilra
