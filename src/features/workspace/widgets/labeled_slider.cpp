/*
 * Constructs an AdjustSlider and then applies the optional divisions and the tone to it.
 */
#include "features/workspace/widgets/labeled_slider.h"

namespace quilra {

LabeledSlider::LabeledSlider(const QString& label, double min, double max, std::optional<int> divisions,
                             AdjustSliderTone tone, QWidget* parent)
    : AdjustSlider(label, min, max, parent)
{
    setDivisions(divisions);
    setTone(tone);
}

} // namespace quilra
