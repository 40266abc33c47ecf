/*
 * Builds the Caption tool body from dropdowns, a switch, sliders, a colour swatch and a notes
 * field. Each control writes one change into a copy of the controller's overlay through
 * updateOverlay and run. The controller's changed signal drives sync, which reads the overlay back
 * into every control and ends with syncNotes. syncNotes replaces the notes field only when the
 * edited identity changes. Notes edits go to the current photo when there is one and into the
 * overlay otherwise. The text colour comes from an awaited picker in a coroutine that holds
 * QPointers, so it checks on resume that the tab and controller still exist.
 */
#include "features/workspace/tabs/overlay_tab.h"

#include "app/text_scale.h"
#include "app/theme.h"
#include "domain/caption_font.h"
#include "domain/overlay_config.h"
#include "domain/photo_item.h"
#include "features/workspace/tabs/color_swatch.h"
#include "features/workspace/tabs/notes_field.h"
#include "features/workspace/tabs/tab_parts.h"
#include "features/workspace/text_color_picker.h"
#include "features/workspace/widgets/compact_switch.h"
#include "features/workspace/widgets/inspector_row.h"
#include "features/workspace/widgets/labeled_slider.h"
#include "features/workspace/workspace_controller.h"
#include "platform/math/safe_clamp.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <cmath>

namespace quilra {

namespace {

constexpr int swatchDiameter = 22;
constexpr int swatchGap = 10;
// The size slider's range; sync clamps the slider into it but labels the real scale.
constexpr double minFontScale = 0.01;
constexpr double maxFontScale = 0.04;
// The identity used while no photo is current, so the notes field is not rebuilt on every sync in
// that state.
const QString defaultNotesIdentity = QStringLiteral("default-notes");

QString layoutModeLabel(LayoutMode mode)
{
    switch (mode) {
    case LayoutMode::barBottom: return QStringLiteral("Bottom bar");
    case LayoutMode::barTop: return QStringLiteral("Top bar");
    case LayoutMode::cornerTopLeft: return QStringLiteral("Top left");
    case LayoutMode::cornerTopRight: return QStringLiteral("Top right");
    case LayoutMode::cornerBottomLeft: return QStringLiteral("Bottom left");
    case LayoutMode::cornerBottomRight: return QStringLiteral("Bottom right");
    }
    // Reached only for a value outside the listed enumerators, which gets an empty label.
    return {};
}

QString captionBackgroundLabel(CaptionBackground background)
{
    switch (background) {
    case CaptionBackground::solid: return QStringLiteral("Solid");
    case CaptionBackground::soft: return QStringLiteral("Soft");
    case CaptionBackground::transparent: return QStringLiteral("None");
    }
    return {};
}

QComboBox* dropDown(const char* name, QWidget* parent)
{
    auto* combo = new QComboBox(parent);
    combo->setObjectName(QString::fromLatin1(name));
    // The combo's width follows a minimum of four characters plus icon room instead of its widest
    // item, so rows stay narrow.
    combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    combo->setMinimumContentsLength(4);
    return combo;
}

void showIn(QComboBox* combo, int value)
{
    // A value missing from the items gives -1, and setting that leaves the combo with no current
    // item.
    const int index = combo->findData(value);
    if (combo->currentIndex() != index)
        combo->setCurrentIndex(index);
}

} // namespace

OverlayTab::OverlayTab(WorkspaceController& controller, QWidget* parent)
    : QWidget(parent)
    , _controller(controller)
{
    setObjectName(QStringLiteral("overlayTab"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);

    _position = dropDown("overlayPosition", this);
    for (LayoutMode mode : {LayoutMode::barBottom, LayoutMode::barTop, LayoutMode::cornerTopLeft, LayoutMode::cornerTopRight,
                            LayoutMode::cornerBottomLeft, LayoutMode::cornerBottomRight})
        _position->addItem(layoutModeLabel(mode), static_cast<int>(mode));
    column->addWidget(new InspectorRow(QStringLiteral("Position"), _position));

    _names = new CompactSwitch(this);
    _names->setObjectName(QStringLiteral("overlayShowLabels"));
    _names->setAccessibleName(QStringLiteral("Field names"));
    _namesState = trailingNote(this, "overlayShowLabelsState");
    column->addWidget(new InspectorRow(QStringLiteral("Field names"), leftAligned(_names), _namesState));

    _plate = dropDown("overlayPlate", this);
    for (CaptionBackground background : {CaptionBackground::solid, CaptionBackground::soft, CaptionBackground::transparent})
        _plate->addItem(captionBackgroundLabel(background), static_cast<int>(background));
    column->addWidget(new InspectorRow(QStringLiteral("Plate"), _plate));

    _opacity = new LabeledSlider(QStringLiteral("Opacity"), 0, 1, 20, AdjustSliderTone::Plain, this);
    _opacity->setObjectName(QStringLiteral("overlayOpacity"));
    column->addWidget(_opacity);

    auto* text = new QWidget(this);
    auto* textRow = new QHBoxLayout(text);
    textRow->setContentsMargins(0, 0, 0, 0);
    textRow->setSpacing(swatchGap);
    _swatch = new ColorSwatch(swatchDiameter, text);
    _swatch->setObjectName(QStringLiteral("overlayTextColor"));
    _swatch->setAccessibleName(QStringLiteral("Text colour"));
    _swatch->setToolTip(QStringLiteral("Text colour"));
    _font = dropDown("overlayFont", text);
    for (CaptionFont font : allCaptionFonts()) {
        _font->addItem(captionFontLabel(font), static_cast<int>(font));
        QFont face = captionQFont(font);
        // Each font entry is drawn in its own face at 13 scaled pixels through the font role, as a
        // preview.
        face.setPixelSize(qRound(TextScale::pixels(13)));
        _font->setItemData(_font->count() - 1, face, Qt::FontRole);
    }
    textRow->addWidget(_swatch, 0, Qt::AlignVCenter);
    textRow->addWidget(_font, 1);
    column->addWidget(new InspectorRow(QStringLiteral("Text"), text));

    _size = new LabeledSlider(QStringLiteral("Size"), minFontScale, maxFontScale, std::nullopt, AdjustSliderTone::Plain, this);
    _size->setObjectName(QStringLiteral("overlaySize"));
    column->addWidget(_size);

    _notesHolder = new QWidget(this);
    _notesHolder->setObjectName(QStringLiteral("overlayNotes"));
    auto* notesBox = new QVBoxLayout(_notesHolder);
    notesBox->setContentsMargins(0, 0, 0, 0);
    auto* notesRow = new InspectorRow(QStringLiteral("Notes"), _notesHolder);
    // The row height is fixed to the notes field height because the field inside the holder is
    // deleted and recreated.
    notesRow->setControlHeight(NotesField::fieldHeight);
    column->addWidget(notesRow);
    column->addStretch(1);

    // Shared by the handlers below: it copies the current overlay with the given changes and hands
    // the update task and its error text to run.
    auto change = [this](const char* what, auto changes) {
        _controller.run(_controller.updateOverlay(_controller.overlay().copyWith(changes)), what);
    };
    // activated is emitted only when the user picks an item, so sync's setCurrentIndex calls do
    // not loop back here.
    connect(_position, &QComboBox::activated, this, [this, change](int index) {
        if (index >= 0)
            change("placing the caption", OverlayConfig::Changes{.layout = static_cast<LayoutMode>(_position->itemData(index).toInt())});
    });
    connect(_names, &CompactSwitch::valueChanged, this,
            [change](bool on) { change("Could not change the field names", OverlayConfig::Changes{.showLabels = on}); });
    connect(_plate, &QComboBox::activated, this, [this, change](int index) {
        if (index < 0)
            return;
        // Choosing a plate also sets the opacity to that plate's own value from
        // captionBackgroundOpacity.
        const auto background = static_cast<CaptionBackground>(_plate->itemData(index).toInt());
        change("Could not change the caption plate", OverlayConfig::Changes{.captionBackground = background,
                                                                    .captionOpacity = captionBackgroundOpacity(background)});
    });
    connect(_opacity, &AdjustSlider::valueChanged, this, [change](double opacity) {
        // The plate kind is derived from the slider's opacity, so the Plate dropdown follows the
        // slider on the next sync.
        change("Could not change the plate opacity", OverlayConfig::Changes{.captionBackground = OverlayConfig::backgroundForOpacity(opacity),
                                                                    .captionOpacity = opacity});
    });
    connect(_font, &QComboBox::activated, this, [this, change](int index) {
        if (index >= 0)
            change("Could not change the caption font", OverlayConfig::Changes{.font = static_cast<CaptionFont>(_font->itemData(index).toInt())});
    });
    connect(_size, &AdjustSlider::valueChanged, this,
            [change](double scale) { change("Could not change the caption size", OverlayConfig::Changes{.fontScale = scale}); });
    connect(_swatch, &QAbstractButton::clicked, this, [this] {
        // this and the controller address become QPointers in the coroutine, which may resume
        // after either is gone.
        _controller.run(pickTextColour(this, &_controller, _controller.overlay().textColor()), "Could not change the text colour");
    });
    connect(&_controller, &WorkspaceController::changed, this, &OverlayTab::sync);
    sync();
}

QString OverlayTab::opacityText(double opacity)
{
    // Rounds to a whole percent: 0.35 gives "35%", and 0.125 gives "13%" because lround rounds
    // halves away from zero.
    return QString::number(std::lround(100 * opacity)) + QLatin1Char('%');
}

QString OverlayTab::sizeText(double fontScale)
{
    // Shown per mille: 0.025 gives "25", so the slider range 0.01 to 0.04 reads 10 to 40.
    return QString::number(std::lround(1000 * fontScale));
}

void OverlayTab::sync()
{
    const OverlayConfig& overlay = _controller.overlay();
    showIn(_position, static_cast<int>(overlay.layout));
    _names->setValue(overlay.showLabels);
    const QString state = overlay.showLabels ? QStringLiteral("On") : QStringLiteral("Off");
    if (_namesState->text() != state)
        _namesState->setText(state);
    showIn(_plate, static_cast<int>(overlay.captionBackground));
    // The slider is clamped to 0..1 while the text keeps the raw value, so an opacity of 1.2 puts
    // the handle at the end and reads "120%".
    _opacity->setValueAndText(safeClamp(overlay.captionOpacity, 0.0, 1.0), opacityText(overlay.captionOpacity));
    _swatch->setColor(overlay.textColor());
    showIn(_font, static_cast<int>(overlay.font));
    _size->setValueAndText(safeClamp(overlay.fontScale, minFontScale, maxFontScale), sizeText(overlay.fontScale));
    // Runs on every sync, so a change of current photo reaches the notes field through the changed
    // signal.
    syncNotes();
}

void OverlayTab::syncNotes()
{
    const std::shared_ptr<PhotoItem> photo = _controller.current();
    const QString identity = photo ? photo->id : defaultNotesIdentity;
    // An edit in the field triggers changed, then sync, then this check; with the same identity
    // the field stays and typing is not interrupted.
    if (_notes && _notes->identity() == identity)
        return;
    // A photo's own notes win unless they are empty, in which case the overlay's notes seed the
    // field.
    const QString initial = photo && !photo->notes.isEmpty() ? photo->notes : _controller.overlay().notes;
    // Focus is read before the old field is deleted so a photo switch while typing keeps the
    // keyboard in the notes.
    const bool hadFocus = _notes && _notes->hasFocus();
    // On the first call _notes is null, and deleting a null pointer does nothing.
    delete _notes;
    _notes = new NotesField(identity, initial, _notesHolder);
    _notesHolder->layout()->addWidget(_notes);
    connect(_notes, &NotesField::notesEdited, this, &OverlayTab::editNotes);
    if (hadFocus)
        _notes->setFocus();
}

void OverlayTab::editNotes(const QString& text)
{
    // With a current photo the text goes to that photo's notes; without one it becomes the
    // overlay's notes.
    if (_controller.current())
        _controller.setCurrentNotes(text);
    else
        _controller.run(_controller.updateOverlay(_controller.overlay().copyWith({.notes = text})), "Could not change the notes");
}

QCoro::Task<> OverlayTab::pickTextColour(QPointer<OverlayTab> tab, QPointer<WorkspaceController> controller, QColor colour)
{
    const std::optional<QColor> picked = co_await showTextColorPicker(tab, colour);
    // An empty optional means the picker was cancelled; a null tab or controller means one was
    // destroyed while the picker was open.
    if (!picked || !tab || !controller)
        co_return;
    // Awaited, so the task run holds ends only after the overlay update finishes.
    co_await controller->updateOverlay(controller->overlay().copyWith({.textColorValue = picked->rgba()}));
}

} // namespace quilra
