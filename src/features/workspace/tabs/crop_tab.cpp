/*
 * Builds the Crop tool's inspector: an aspect drop-down, a zoom slider, custom width and height
 * sliders, Fit and Reset buttons and a hint line. Each control turns a user action into a new
 * CropConfig that is passed to controller.updateCrop and run with its own error message; the tab
 * keeps no crop of its own. sync, connected to the controller's changed signal and run once at
 * construction, pulls the current crop back into the controls. It shows the zoom slider only for
 * fixed presets and the custom sliders only for the custom preset. The combo listens to activated,
 * and the custom sliders are blocked while sync sets them, so those writes don't send the crop
 * back as a new edit.
 */
#include "features/workspace/tabs/crop_tab.h"

#include "app/theme.h"
#include "domain/crop_config.h"
#include "features/workspace/widgets/inspector_row.h"
#include "features/workspace/widgets/labeled_slider.h"
#include "features/workspace/workspace_controller.h"
#include "platform/math/safe_clamp.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

#include <cmath>

namespace quilra {

namespace {

// The custom side sliders cover whole numbers 1 to 21; sync rounds and clamps the crop's sides
// into this range.
constexpr int customMin = 1;
constexpr int customMax = 21;

// Single and page steps are both 1, so each arrow or page key moves the side by exactly one unit.
QSlider* customSlider(const char* name, QWidget* parent)
{
    auto* slider = new QSlider(Qt::Horizontal, parent);
    slider->setObjectName(QString::fromLatin1(name));
    slider->setRange(customMin, customMax);
    slider->setSingleStep(1);
    slider->setPageStep(1);
    return slider;
}

QPushButton* compactTextButton(const QString& text, const char* name, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QString::fromLatin1(name));
    QuilraTheme::setStyleClass(button, QStringLiteral("textSecondary"));
    button->setFont(QuilraTheme::font(12, QFont::Medium));
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

} // namespace

CropTab::CropTab(WorkspaceController& controller, QWidget* parent)
    : QWidget(parent)
    , _controller(controller)
{
    setObjectName(QStringLiteral("cropTab"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);

    _aspect = new QComboBox(this);
    _aspect->setObjectName(QStringLiteral("cropAspect"));
    for (CropAspectPreset preset : allCropAspectPresets())
        _aspect->addItem(cropAspectPresetLabel(preset), static_cast<int>(preset));
    column->addWidget(new InspectorRow(QStringLiteral("Aspect"), _aspect));

    _zoom = new LabeledSlider(QStringLiteral("Zoom"), 1, 5, std::nullopt, AdjustSliderTone::Plain, this);
    _zoom->setObjectName(QStringLiteral("cropZoom"));
    column->addWidget(_zoom);

    _custom = new QWidget(this);
    _custom->setObjectName(QStringLiteral("cropCustom"));
    auto* sides = new QHBoxLayout(_custom);
    sides->setContentsMargins(0, 0, 0, 0);
    sides->setSpacing(12);
    _customWidth = customSlider("cropCustomWidth", _custom);
    _customHeight = customSlider("cropCustomHeight", _custom);
    sides->addWidget(new InspectorRow(QStringLiteral("W"), _customWidth), 1);
    sides->addWidget(new InspectorRow(QStringLiteral("H"), _customHeight), 1);
    column->addWidget(_custom);

    auto* actions = new QHBoxLayout;
    actions->setContentsMargins(0, 0, 0, 0);
    actions->setSpacing(4);
    _fit = compactTextButton(QStringLiteral("Fit"), "cropFit", this);
    _reset = compactTextButton(QStringLiteral("Reset"), "cropReset", this);
    _hint = new QLabel(this);
    _hint->setObjectName(QStringLiteral("cropHint"));
    _hint->setFont(QuilraTheme::font(11));
    _hint->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // A zero minimum width and an Ignored horizontal policy let the hint shrink to whatever room
    // Fit and Reset leave, instead of widening the panel.
    _hint->setMinimumWidth(0);
    _hint->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    QPalette hintPalette = _hint->palette();
    hintPalette.setColor(QPalette::WindowText, QuilraTheme::muted());
    _hint->setPalette(hintPalette);
    actions->addWidget(_fit);
    actions->addWidget(_reset);
    actions->addWidget(_hint, 1);
    column->addLayout(actions);
    column->addStretch(1);

    // activated fires only on a user choice, not when sync calls setCurrentIndex, so syncing never
    // re-sends the preset.
    connect(_aspect, &QComboBox::activated, this, &CropTab::chooseAspect);
    connect(_zoom, &AdjustSlider::valueChanged, this, &CropTab::setZoom);
    connect(_customWidth, &QSlider::valueChanged, this, [this](int v) { setCustomSide(true, v); });
    connect(_customHeight, &QSlider::valueChanged, this, [this](int v) { setCustomSide(false, v); });
    // Fit sends the current crop's fitted() result; Reset replaces the whole crop with a
    // default-constructed CropConfig.
    connect(_fit, &QPushButton::clicked, this,
            [this] { _controller.run(_controller.updateCrop(_controller.crop().fitted()), "Could not fit the crop"); });
    connect(_reset, &QPushButton::clicked, this,
            [this] { _controller.run(_controller.updateCrop(CropConfig{}), "Could not reset the crop"); });
    connect(&_controller, &WorkspaceController::changed, this, &CropTab::sync);
    sync();
}

QString CropTab::zoomText(double zoom)
{
    // The header gives the suffix as "×", so 2.5 reads "2.5×".
    return QString::number(zoom, 'f', 1) + QChar(0x00D7);
}

void CropTab::sync()
{
    const CropConfig& crop = _controller.crop();
    // findData returns -1 for a preset that has no item, which clears the selection; the index is
    // set only when it differs.
    const int index = _aspect->findData(static_cast<int>(crop.preset));
    if (_aspect->currentIndex() != index)
        _aspect->setCurrentIndex(index);

    const bool free = crop.preset == CropAspectPreset::free;
    _zoom->setVisible(!free);
    // Only the slider position is clamped to 1–5; the text shows the crop's own zoom, so a zoom of
    // 6 sits at the slider's end yet reads "6.0×".
    _zoom->setValueAndText(safeClamp(crop.zoom, 1.0, 5.0), zoomText(crop.zoom));

    _custom->setVisible(crop.preset == CropAspectPreset::custom);
    // Each side is clamped to 1–21 and rounded, so 3.6 becomes 4 and 40 becomes 21. It is set only
    // when it differs, with signals blocked, so valueChanged doesn't call setCustomSide and store
    // the rounded value as an edit.
    for (auto [slider, side] : {std::pair{_customWidth, crop.customWidth}, std::pair{_customHeight, crop.customHeight}}) {
        const int position = static_cast<int>(std::lround(safeClamp(side, double(customMin), double(customMax))));
        if (slider->value() != position) {
            const QSignalBlocker quiet(slider);
            slider->setValue(position);
        }
    }

    // In the free preset the frame itself is dragged; every other preset keeps the frame and pans
    // the photo under it.
    const QString hint = free ? QStringLiteral("Drag frame · corners to resize") : QStringLiteral("Drag photo to pan · use Zoom");
    if (_hint->text() != hint)
        _hint->setText(hint);
}

void CropTab::chooseAspect(int index)
{
    // An index below zero carries no preset, so it is ignored.
    if (index < 0)
        return;
    // The item data holds the preset's int value, stored when the combo was filled.
    const auto preset = static_cast<CropAspectPreset>(_aspect->itemData(index).toInt());
    _controller.run(_controller.updateCrop(_controller.crop().copyWith({.preset = preset})), "Could not change the crop aspect");
}

void CropTab::setZoom(double zoom)
{
    // The zoom is passed on as the slider gives it; any further limits come from updateCrop or the
    // CropConfig.
    _controller.run(_controller.updateCrop(_controller.crop().copyWith({.zoom = zoom})), "Could not zoom the crop");
}

void CropTab::setCustomSide(bool width, int value)
{
    const CropConfig& crop = _controller.crop();
    // copyWith changes only the named side, so the other side keeps the value the crop already
    // has.
    const CropConfig next = width ? crop.copyWith({.customWidth = double(value)}) : crop.copyWith({.customHeight = double(value)});
    _controller.run(_controller.updateCrop(next), "Could not change the custom aspect");
}

} // namespace quilra
