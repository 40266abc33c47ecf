/*
 * Builds the Adjust tab: the histogram, a six-segment pane bar, one page per pane, and a footer
 * with a reset button. Every control edits the photo the same way. It copies the controller's
 * current AdjustConfig with one field changed and passes the copy to set, which hands it to the
 * controller. The controller's `changed` signal runs sync, which pushes the config back into every
 * control. The pane, the HSL band and the selected mask id are view state kept here. Pane and mask
 * choices go out through the `_onPane` and `_onMask` callbacks, while the selected id comes in
 * through setSelectedMaskId. Sliders are recorded with member pointers, so the same entry both
 * writes its field and reads it back.
 */
#include "features/workspace/adjust_tab.h"

#include "app/theme.h"
#include "features/workspace/adjust/adjust_panels.h"
#include "features/workspace/adjust/flow_layout.h"
#include "features/workspace/tone_curve_preview.h"
#include "features/workspace/widgets/compact_switch.h"
#include "features/workspace/widgets/inspector_row.h"
#include "features/workspace/widgets/labeled_slider.h"
#include "features/workspace/workspace_controller.h"
#include "widgets/adjust_segment_bar.h"
#include "widgets/focus_keeper.h"
#include "widgets/icons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <array>
#include <cmath>

namespace quilra {
namespace {

// Segment index, `_pages` index and the `size_t(pane)` casts all assume this order matches the
// AdjustPane values. The bar's entries are listed in the same order.
constexpr std::array<AdjustPane, 6> panes{AdjustPane::light, AdjustPane::color, AdjustPane::curve,
                                          AdjustPane::hsl, AdjustPane::effects, AdjustPane::mask};

struct BandStyle {
    const char* name;
    QRgb color;
};
// Indexed by `size_t(band)`, so the order must follow the HslBand values. bandLabel and the
// swatches both read it.
constexpr std::array<BandStyle, hslBandCount> bandStyles{{{"Reds", 0xFFE24A4A},
                                                          {"Oranges", 0xFFF08A3A},
                                                          {"Yellows", 0xFFE6C84A},
                                                          {"Greens", 0xFF4CAF6A},
                                                          {"Aquas", 0xFF3DB8B0},
                                                          {"Blues", 0xFF4A7AE2},
                                                          {"Purples", 0xFF8A5AE2},
                                                          {"Magentas", 0xFFD45AA8}}};

// The muted theme colour is applied at the given opacity and written as ARGB hex, so the
// stylesheet keeps its alpha. Labels wrap by default.
QLabel* hintLabel(const QString& text, double pixelSize, const char* name, double opacity = 1.0,
                  QFont::Weight weight = QFont::Normal)
{
    auto* label = new QLabel(text);
    label->setObjectName(QLatin1String(name));
    label->setFont(QuilraTheme::font(pixelSize, weight));
    label->setWordWrap(true);
    label->setStyleSheet(
        QStringLiteral("color: %1;").arg(QuilraTheme::withOpacity(ThemeRole::Muted, opacity).name(QColor::HexArgb)));
    return label;
}

QPushButton* chip(const QString& text, const QString& name, bool checkable)
{
    auto* button = new QPushButton(text);
    button->setObjectName(name);
    button->setCheckable(checkable);
    button->setFont(QuilraTheme::font(11));
    button->setCursor(Qt::PointingHandCursor);
    QuilraTheme::setStyleClass(button, QStringLiteral("chip"));
    return button;
}

QVBoxLayout* pageLayout(QWidget* page)
{
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    return layout;
}

void showValue(LabeledSlider* slider, double value, bool signedText)
{
    // The slider is left untouched when both the number and its text already match, so a sync that
    // changes nothing does no work.
    const QString text = adjustValueText(value, signedText);
    if (slider->value() != value || slider->valueText() != text)
        slider->setValueAndText(value, text);
}

QString maskChipLabel(const LocalMask& mask)
{
    // A mask whose hasLocalAdjust is false gets " ·" after its kind label on its chip.
    return mask.hasLocalAdjust() ? mask.kindLabel() : mask.kindLabel() + QStringLiteral(" ·");
}

} // namespace

// The value is shown in hundredths, rounded: 0.25 gives "+25" when signed and "25" when not, and
// −0.3 gives "-30". A plus sign appears only from 1 up, so 0.004 rounds to 0 and shows "0".
QString adjustValueText(double value, bool signedText)
{
    const long n = std::lround(value * 100);
    if (signedText && n >= 1)
        return QStringLiteral("+%1").arg(n);
    return QString::number(n);
}

// The same label feeds the pane bar, the page object names and the reset button's text.
QString AdjustTab::paneLabel(AdjustPane pane)
{
    switch (pane) {
    case AdjustPane::light:
        return QStringLiteral("Light");
    case AdjustPane::color:
        return QStringLiteral("Color");
    case AdjustPane::curve:
        return QStringLiteral("Curve");
    case AdjustPane::hsl:
        return QStringLiteral("HSL");
    case AdjustPane::effects:
        return QStringLiteral("FX");
    case AdjustPane::mask:
        return QStringLiteral("Mask");
    }
    return {};
}

QString AdjustTab::bandLabel(HslBand band) { return QLatin1String(bandStyles[std::size_t(band)].name); }

AdjustTab::AdjustTab(WorkspaceController& controller, QWidget* parent) : QWidget(parent), _controller(controller)
{
    setObjectName(QStringLiteral("adjustTab"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    _histogram = new HistogramPanel;
    _histogram->setObjectName(QStringLiteral("adjustHistogram"));
    layout->addWidget(_histogram);
    layout->addSpacing(12);

    _paneBar = new AdjustSegmentBar({{QStringLiteral("light_mode"), paneLabel(AdjustPane::light)},
                                     {QStringLiteral("palette"), paneLabel(AdjustPane::color)},
                                     {QStringLiteral("show_chart"), paneLabel(AdjustPane::curve)},
                                     {QStringLiteral("colorize"), paneLabel(AdjustPane::hsl)},
                                     {QStringLiteral("auto_awesome"), paneLabel(AdjustPane::effects)},
                                     {QStringLiteral("filter_center_focus"), paneLabel(AdjustPane::mask)}});
    _paneBar->setObjectName(QStringLiteral("adjustPaneBar"));
    // Indexes outside the six panes are ignored.
    connect(_paneBar, &AdjustSegmentBar::selected, this, [this](int i) {
        if (i >= 0 && i < int(panes.size()))
            selectPane(panes[std::size_t(i)]);
    });
    layout->addWidget(_paneBar);
    layout->addSpacing(10);

    // Slots are filled by pane value, not in build order, so each page lands at its pane's index.
    _pages.resize(panes.size());
    // These three panes are made only of global sliders. The curve pane reuses the same builder
    // below its preview.
    for (AdjustPane pane : {AdjustPane::light, AdjustPane::color, AdjustPane::effects}) {
        auto* page = new QWidget;
        buildGlobalPane(pane, pageLayout(page));
        _pages[std::size_t(pane)] = page;
    }
    _pages[std::size_t(AdjustPane::curve)] = buildCurvePane();
    _pages[std::size_t(AdjustPane::hsl)] = buildHslPane();
    _pages[std::size_t(AdjustPane::mask)] = buildMaskPane();
    // All pages share one layout; syncPane shows only the current one.
    for (std::size_t i = 0; i < _pages.size(); ++i) {
        _pages[i]->setObjectName(QStringLiteral("adjustPane") + paneLabel(panes[i]));
        layout->addWidget(_pages[i]);
    }
    layout->addSpacing(2);

    auto* footer = new QWidget;
    // A flow layout lets the hint wrap under the reset button when the tab is narrow.
    auto* footerRow = new FlowLayout(footer, 8);
    _reset = new QPushButton;
    _reset->setObjectName(QStringLiteral("adjustReset"));
    _reset->setIcon(quilraIcon(QStringLiteral("restart_alt"), ThemeRole::Gold));
    _reset->setFont(QuilraTheme::font(12, QFont::Medium));
    _reset->setCursor(Qt::PointingHandCursor);
    QuilraTheme::setStyleClass(_reset, QStringLiteral("text"));
    connect(_reset, &QPushButton::clicked, this, [this] { resetCurrentPane(); });
    footerRow->addWidget(_reset);
    auto* resetHint = hintLabel(QStringLiteral("Double-tap a name to zero"), 10.5, "adjustResetHint");
    resetHint->setWordWrap(false);
    // Matching the button's height keeps the hint level with it on one line.
    resetHint->setMinimumHeight(_reset->sizeHint().height());
    footerRow->addWidget(resetHint);
    layout->addWidget(footer);
    layout->addStretch(1);

    // The controller's changes drive sync. The initial syncPane and sync then fill every control
    // from the current config.
    connect(&_controller, &WorkspaceController::changed, this, &AdjustTab::sync);
    syncPane();
    sync();
}

// The slider writes its field through the member pointer, into a copy of whatever config is
// current when the value changes. Its entry in `_globalSliders` lets sync read the same field
// back.
LabeledSlider* AdjustTab::addGlobalSlider(QVBoxLayout* layout, const char* name, const QString& label,
                                          double AdjustConfig::*field, double min, double max, bool signedText,
                                          AdjustSliderTone tone)
{
    auto* slider = new LabeledSlider(label, min, max, std::nullopt, tone);
    slider->setObjectName(QLatin1String(name));
    connect(slider, &AdjustSlider::valueChanged, this, [this, field](double value) {
        set(_controller.adjust().copyWith([&](AdjustConfig& c) { c.*field = value; }));
    });
    layout->addWidget(slider);
    _globalSliders.push_back({slider, field, signedText});
    return slider;
}

// The HSL and mask panes have their own builders, so they add nothing here.
void AdjustTab::buildGlobalPane(AdjustPane pane, QVBoxLayout* layout)
{
    using T = AdjustSliderTone;
    using C = AdjustConfig;
    switch (pane) {
    case AdjustPane::light:
        addGlobalSlider(layout, "adjustExposure", QStringLiteral("Exposure"), &C::exposure, -1, 1, true, T::Plain);
        addGlobalSlider(layout, "adjustBrightness", QStringLiteral("Brightness"), &C::brightness, -1, 1, true, T::Plain);
        addGlobalSlider(layout, "adjustContrast", QStringLiteral("Contrast"), &C::contrast, -1, 1, true, T::Plain);
        addGlobalSlider(layout, "adjustHighlights", QStringLiteral("Highlights"), &C::highlights, -1, 1, true, T::Plain);
        addGlobalSlider(layout, "adjustShadows", QStringLiteral("Shadows"), &C::shadows, -1, 1, true, T::Plain);
        addGlobalSlider(layout, "adjustFade", QStringLiteral("Fade"), &C::fade, 0, 1, false, T::Plain);
        break;
    case AdjustPane::color:
        addGlobalSlider(layout, "adjustSaturation", QStringLiteral("Saturation"), &C::saturation, -1, 1, true,
                        T::Saturation);
        addGlobalSlider(layout, "adjustVibrance", QStringLiteral("Vibrance"), &C::vibrance, -1, 1, true, T::Saturation);
        addGlobalSlider(layout, "adjustWarmth", QStringLiteral("Warmth"), &C::warmth, -1, 1, true, T::Warmth);
        addGlobalSlider(layout, "adjustTint", QStringLiteral("Tint"), &C::tint, -1, 1, true, T::Tint);
        break;
    case AdjustPane::curve:
        addGlobalSlider(layout, "adjustCurveBlacks", QStringLiteral("Blacks"), &C::curveBlacks, -1, 1, true, T::Plain);
        addGlobalSlider(layout, "adjustCurveDarks", QStringLiteral("Darks"), &C::curveShadows, -1, 1, true, T::Plain);
        addGlobalSlider(layout, "adjustCurveMids", QStringLiteral("Mids"), &C::curveMidtones, -1, 1, true, T::Plain);
        addGlobalSlider(layout, "adjustCurveLights", QStringLiteral("Lights"), &C::curveHighlights, -1, 1, true,
                        T::Plain);
        addGlobalSlider(layout, "adjustCurveWhites", QStringLiteral("Whites"), &C::curveWhites, -1, 1, true, T::Plain);
        break;
    case AdjustPane::effects:
        addGlobalSlider(layout, "adjustTexture", QStringLiteral("Texture"), &C::texture, -1, 1, true, T::Plain);
        addGlobalSlider(layout, "adjustClarity", QStringLiteral("Clarity"), &C::clarity, -1, 1, true, T::Plain);
        addGlobalSlider(layout, "adjustDehaze", QStringLiteral("Dehaze"), &C::dehaze, 0, 1, false, T::Plain);
        addGlobalSlider(layout, "adjustSharpness", QStringLiteral("Sharpness"), &C::sharpness, 0, 1, false, T::Plain);
        addGlobalSlider(layout, "adjustVignette", QStringLiteral("Vignette"), &C::vignette, 0, 1, false, T::Plain);
        addGlobalSlider(layout, "adjustVignetteMidpoint", QStringLiteral("Midpoint"), &C::vignetteMidpoint, 0, 1, false,
                        T::Plain);
        break;
    case AdjustPane::hsl:
    case AdjustPane::mask:
        break;
    }
}

QWidget* AdjustTab::buildCurvePane()
{
    auto* page = new QWidget;
    auto* layout = pageLayout(page);
    // The curve preview hands over whole configs, which go through the same set as the sliders.
    _curve = new ToneCurvePreview([this](const AdjustConfig& config) { set(config); });
    _curve->setObjectName(QStringLiteral("adjustToneCurve"));
    _curve->setFixedHeight(148);
    layout->addWidget(_curve);
    layout->addSpacing(6);
    layout->addWidget(hintLabel(QStringLiteral("Drag points on the curve"), 11, "adjustCurveHint"));
    layout->addSpacing(6);
    buildGlobalPane(AdjustPane::curve, layout);
    return page;
}

QWidget* AdjustTab::buildHslPane()
{
    auto* page = new QWidget;
    auto* layout = pageLayout(page);
    auto* swatchRow = new QHBoxLayout;
    swatchRow->setContentsMargins(0, 0, 0, 0);
    swatchRow->setSpacing(0);
    // Each swatch gets stretch 1, so all bands share the row equally. A click makes its band the
    // current one.
    for (HslBand band : allHslBands()) {
        const BandStyle& style = bandStyles[std::size_t(band)];
        auto* swatch = new HslSwatch(QColor::fromRgba(style.color), QLatin1String(style.name));
        swatch->setObjectName(QStringLiteral("hslSwatch") + QLatin1String(style.name));
        connect(swatch, &QAbstractButton::clicked, this, [this, band] { selectBand(band); });
        swatchRow->addWidget(swatch, 1);
        _swatches.push_back(swatch);
    }
    layout->addLayout(swatchRow);
    layout->addSpacing(8);
    _bandName = hintLabel(bandLabel(_band), 11, "hslBandName", 1.0, QFont::DemiBold);
    layout->addWidget(_bandName);
    layout->addSpacing(4);

    struct Spec {
        const char* name;
        const char* label;
        double HslBandValues::*field;
        AdjustSliderTone tone;
    };
    for (const Spec& spec : {Spec{"hslHue", "Hue", &HslBandValues::hue, AdjustSliderTone::Hue},
                             Spec{"hslSat", "Sat", &HslBandValues::saturation, AdjustSliderTone::Saturation},
                             Spec{"hslLuma", "Luma", &HslBandValues::luminance, AdjustSliderTone::Plain}}) {
        // All band sliders run from −1 to 1 and always show signed text.
        auto* slider = new LabeledSlider(QLatin1String(spec.label), -1, 1, std::nullopt, spec.tone);
        slider->setObjectName(QLatin1String(spec.name));
        const auto field = spec.field;
        // `_band` is read when the value changes, so one set of three sliders edits whichever band
        // is current. The new band values replace that band through withBand.
        connect(slider, &AdjustSlider::valueChanged, this, [this, field](double value) {
            const AdjustConfig& current = _controller.adjust();
            const HslBandValues values = current.hsl[_band].copyWith([&](HslBandValues& v) { v.*field = value; });
            set(current.copyWith([&](AdjustConfig& c) { c.hsl = current.hsl.withBand(_band, values); }));
        });
        layout->addWidget(slider);
        _bandSliders.push_back({slider, field});
    }
    return page;
}

QWidget* AdjustTab::buildMaskPane()
{
    auto* page = new QWidget;
    auto* layout = pageLayout(page);
    auto* chips = new QWidget;
    chips->setObjectName(QStringLiteral("maskChips"));
    _chipRow = new FlowLayout(chips, 6);
    // One chip per possible mask is made up front and hidden. syncMasks shows the first
    // `masks.size()` of them.
    for (int i = 0; i < AdjustConfig::maxMasks; ++i) {
        auto* button = chip(QString(), QStringLiteral("maskChip%1").arg(i), true);
        button->hide();
        // Chip i maps to masks[i] at click time; a chip past the end does nothing.
        connect(button, &QPushButton::clicked, this, [this, i] {
            const auto& masks = _controller.adjust().masks;
            if (std::size_t(i) < masks.size())
                selectMask(masks[std::size_t(i)].id);
            syncMasks(_controller.adjust()); // a click toggled the check mark on its own
        });
        _chipRow->addWidget(button);
        _maskChips.push_back(button);
    }
    _addRadial = chip(QStringLiteral("+ Radial"), QStringLiteral("addRadialMask"), false);
    _addLinear = chip(QStringLiteral("+ Linear"), QStringLiteral("addLinearMask"), false);
    connect(_addRadial, &QPushButton::clicked, this, [this] { addMask(LocalMaskKind::radial); });
    connect(_addLinear, &QPushButton::clicked, this, [this] { addMask(LocalMaskKind::linear); });
    _chipRow->addWidget(_addRadial);
    _chipRow->addWidget(_addLinear);
    layout->addWidget(chips);
    layout->addSpacing(10);

    _addMaskHint =
        hintLabel(QStringLiteral("Add a Radial or Linear mask, then drag gold handles on the photo."), 12, "addMaskHint");
    layout->addWidget(_addMaskHint);

    _maskControls = new QWidget;
    _maskControls->setObjectName(QStringLiteral("maskControls"));
    auto* controls = pageLayout(_maskControls);
    struct Spec {
        const char* name;
        const char* label;
        double LocalMask::*field;
        double min;
        bool signedText;
        AdjustSliderTone tone;
        bool radialOnly;
    };
    using T = AdjustSliderTone;
    // Every mask slider tops out at 1. Feather starts at 0, and the size sliders start at 0.05.
    // The size sliders are shown only for radial masks.
    for (const Spec& spec : {Spec{"maskExposure", "Exposure", &LocalMask::exposure, -1, true, T::Plain, false},
                             Spec{"maskContrast", "Contrast", &LocalMask::contrast, -1, true, T::Plain, false},
                             Spec{"maskWarmth", "Warmth", &LocalMask::warmth, -1, true, T::Warmth, false},
                             Spec{"maskFeather", "Feather", &LocalMask::feather, 0, false, T::Plain, false},
                             Spec{"maskSizeX", "Size X", &LocalMask::radiusX, 0.05, false, T::Plain, true},
                             Spec{"maskSizeY", "Size Y", &LocalMask::radiusY, 0.05, false, T::Plain, true}}) {
        auto* slider = new LabeledSlider(QString::fromUtf8(spec.label), spec.min, 1, std::nullopt, spec.tone);
        slider->setObjectName(QLatin1String(spec.name));
        const auto field = spec.field;
        // A copy of the selected mask with one field changed goes to upsertMask. When there is no
        // mask, nothing is set.
        connect(slider, &AdjustSlider::valueChanged, this, [this, field](double value) {
            const AdjustConfig& current = _controller.adjust();
            if (const LocalMask* mask = selectedMask(current))
                set(current.upsertMask(mask->copyWith([&](LocalMask& m) { m.*field = value; })));
        });
        controls->addWidget(slider);
        _maskSliders.push_back({slider, field, spec.signedText, spec.radialOnly});
    }
    _invert = new CompactSwitch;
    _invert->setObjectName(QStringLiteral("maskInvert"));
    _invert->setAccessibleName(QStringLiteral("Invert"));
    connect(_invert, &CompactSwitch::valueChanged, this, [this](bool on) {
        const AdjustConfig& current = _controller.adjust();
        if (const LocalMask* mask = selectedMask(current))
            set(current.upsertMask(mask->copyWith([&](LocalMask& m) { m.invert = on; })));
    });
    controls->addWidget(new InspectorRow(QStringLiteral("Invert"), new QWidget, _invert));
    controls->addSpacing(4);
    auto* deleteButton = new QPushButton(QStringLiteral("Delete mask"));
    deleteButton->setObjectName(QStringLiteral("deleteMask"));
    deleteButton->setFont(QuilraTheme::font(12, QFont::Medium));
    deleteButton->setCursor(Qt::PointingHandCursor);
    QuilraTheme::setStyleClass(deleteButton, QStringLiteral("textSecondary"));
    connect(deleteButton, &QPushButton::clicked, this, [this] { deleteMask(); });
    auto* deleteRow = new QHBoxLayout;
    deleteRow->setContentsMargins(0, 0, 0, 0);
    deleteRow->addWidget(deleteButton);
    deleteRow->addStretch(1);
    controls->addLayout(deleteRow);
    controls->addSpacing(4);
    _handleHint = hintLabel(QString(), 11, "maskHandleHint", 0.9);
    controls->addWidget(_handleHint);
    layout->addWidget(_maskControls);
    return page;
}

void AdjustTab::setSelectedMaskId(std::optional<QString> id)
{
    // The same id is a no-op. A new id resyncs the chips and controls against the current config.
    if (_selectedMaskId == id)
        return;
    _selectedMaskId = std::move(id);
    syncMasks(_controller.adjust());
}

// Falls back to the first mask when no id is held or the held id matches no mask. It returns null
// only when there are no masks, so the controls show whenever one exists.
const LocalMask* AdjustTab::selectedMask(const AdjustConfig& config) const
{
    if (config.masks.empty())
        return nullptr;
    if (_selectedMaskId)
        for (const LocalMask& mask : config.masks)
            if (mask.id == *_selectedMaskId)
                return &mask;
    return &config.masks.front();
}

// Every edit goes through the controller's run, with this text for a failure.
void AdjustTab::set(const AdjustConfig& config) { _controller.run(_controller.updateAdjust(config), "Could not adjust the photo"); }

void AdjustTab::selectPane(AdjustPane pane)
{
    _pane = pane;
    syncPane();
    // The pane is announced so the photo's mask mode can follow it.
    if (_onPane)
        _onPane(pane);
}

void AdjustTab::selectBand(HslBand band)
{
    _band = band;
    syncHsl(_controller.adjust());
}

// `_selectedMaskId` is not changed here; only the `_onMask` callback hears the id.
void AdjustTab::selectMask(std::optional<QString> id)
{
    if (_onMask)
        _onMask(std::move(id));
}

void AdjustTab::addMask(LocalMaskKind kind)
{
    const AdjustConfig& current = _controller.adjust();
    // Once maxMasks masks exist, adding does nothing.
    if (int(current.masks.size()) >= AdjustConfig::maxMasks)
        return;
    const LocalMask mask = kind == LocalMaskKind::radial ? LocalMask::radial() : LocalMask::linear();
    set(current.upsertMask(mask));
    selectMask(mask.id);
}

void AdjustTab::deleteMask()
{
    const LocalMask* mask = selectedMask(_controller.adjust());
    if (!mask)
        return;
    set(_controller.adjust().removeMask(mask->id));
    const auto& remaining = _controller.adjust().masks;
    // After deleting, the first remaining mask is selected, or none when the list is empty.
    selectMask(remaining.empty() ? std::nullopt : std::optional<QString>(remaining.front().id));
}

void AdjustTab::resetCurrentPane()
{
    const AdjustConfig& c = _controller.adjust();
    switch (_pane) {
    case AdjustPane::light:
        // Each pane resets only its own part of the config.
        return set(c.resetLight());
    case AdjustPane::color:
        return set(c.resetColor());
    case AdjustPane::curve:
        return set(c.resetCurve());
    case AdjustPane::hsl:
        return set(c.resetHsl());
    case AdjustPane::effects:
        return set(c.resetEffects());
    case AdjustPane::mask:
        return set(c.resetMask());
    }
}

void AdjustTab::syncPane()
{
    for (std::size_t i = 0; i < _pages.size(); ++i)
        _pages[i]->setVisible(panes[i] == _pane);
    // The selected index is int(_pane), which depends on the pane order above.
    _paneBar->setSelectedIndex(int(_pane));
    _reset->setText(QStringLiteral("Reset ") + paneLabel(_pane));
}

void AdjustTab::sync()
{
    const AdjustConfig& config = _controller.adjust();
    // Order: histogram, global sliders, curve preview, HSL, then masks.
    _histogram->setHistogram(_controller.currentHistogram());
    for (const GlobalSlider& s : _globalSliders)
        showValue(s.slider, config.*s.field, s.signedText);
    _curve->setConfig(config);
    syncHsl(config);
    syncMasks(config);
}

void AdjustTab::syncHsl(const AdjustConfig& config)
{
    for (std::size_t i = 0; i < _swatches.size(); ++i)
        _swatches[i]->setCurrent(allHslBands()[i] == _band);
    _bandName->setText(bandLabel(_band));
    // Only the current band's values are shown.
    const HslBandValues& values = config.hsl[_band];
    for (const BandSlider& s : _bandSliders)
        showValue(s.slider, values.*s.field, true);
}

void AdjustTab::syncMasks(const AdjustConfig& config)
{
    const LocalMask* chosen = selectedMask(config);
    for (std::size_t i = 0; i < _maskChips.size(); ++i) {
        QPushButton* button = _maskChips[i];
        const bool used = i < config.masks.size();
        if (used) {
            const LocalMask& mask = config.masks[i];
            const QString label = maskChipLabel(mask);
            if (button->text() != label)
                button->setText(label);
            // `chosen` points into the same config.masks, so comparing addresses picks out the
            // selected chip. This also undoes the check mark a click toggled on its own.
            button->setChecked(&mask == chosen);
        }
        // Visibility is changed only when it differs from what the chip has.
        if (button->isHidden() == used)
            button->setVisible(used);
    }
    // Both add buttons are disabled once the list is full. setEnabledKeepingFocus is used for this
    // instead of a plain setEnabled.
    const bool room = int(config.masks.size()) < AdjustConfig::maxMasks;
    setEnabledKeepingFocus(_addRadial, room);
    setEnabledKeepingFocus(_addLinear, room);
    // The hint shows when there is no mask, and the controls show when there is one.
    _addMaskHint->setVisible(!chosen);
    _maskControls->setVisible(chosen != nullptr);
    if (!chosen)
        return;
    const bool radial = chosen->kind == LocalMaskKind::radial;
    for (const MaskSlider& s : _maskSliders) {
        showValue(s.slider, chosen->*s.field, s.signedText);
        if (s.radialOnly)
            s.slider->setVisible(radial);
    }
    _invert->setValue(chosen->invert);
    _handleHint->setText(radial ? QStringLiteral("Drag the gold handles to move or resize the ellipse.")
                                : QStringLiteral("Drag the gold endpoints to place the linear gradient."));
}

void AdjustTab::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Only the first show reports the pane.
    if (_firstFrameReported)
        return;
    _firstFrameReported = true;
    // After the first frame, so the screen's mask mode follows the new tab's pane.
    QTimer::singleShot(0, this, [this] {
        // The timer runs after the first frame. The visibility check skips the report if the tab
        // was hidden before then.
        if (isVisible() && _onPane)
            _onPane(_pane);
    });
}

} // namespace quilra
