/*
 * Builds the Mark tool body: a library row with an Add button and a saved-count caption, and a
 * flowing row of chips (None, Studio, then one per saved logo). Below it sit size, opacity and
 * corner-snap controls, shown only while a watermark is placed. Input calls controller methods
 * through run. The controller's changed signal calls sync, which updates the caption, matches the
 * library chips to the controller's library, marks the selected chip and fills the sliders. A long
 * press on a saved logo opens a rename-or-delete sheet in a coroutine that checks the tab and
 * controller again after each await.
 */
#include "features/workspace/tabs/watermark_tab.h"

#include "app/theme.h"
#include "domain/watermark_config.h"
#include "features/workspace/adjust/flow_layout.h"
#include "features/workspace/tabs/watermark_chip.h"
#include "features/workspace/tabs/watermark_tab_sheet.h"
#include "features/workspace/widgets/inspector_row.h"
#include "features/workspace/widgets/labeled_slider.h"
#include "features/workspace/workspace_controller.h"
#include "platform/math/safe_clamp.h"
#include "widgets/themed_parts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <optional>

namespace quilra {

namespace {

QPushButton* compactTextButton(const QString& text, const char* name, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QString::fromLatin1(name));
    QuilraTheme::setStyleClass(button, QStringLiteral("text"));
    button->setFont(QuilraTheme::font(12, QFont::Medium));
    button->setStyleSheet(QStringLiteral("padding: 5px 6px;"));
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

QPushButton* snapButton(const QString& text, const char* name, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setFont(QuilraTheme::font(12, QFont::Medium));
    button->setMinimumHeight(28);
    button->setMinimumWidth(0);
    // Ignoring the width hint lets the four snap buttons share the row equally by stretch and
    // shrink to any width.
    button->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    button->setStyleSheet(QStringLiteral("padding: 4px 0px;"));
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

QString libraryCaption(qsizetype saved)
{
    // With no logos the caption gives a hint; with 3 it reads "3 saved".
    return saved == 0 ? QStringLiteral("Save logos once, pick at export") : QStringLiteral("%1 saved").arg(saved);
}

} // namespace

WatermarkTab::WatermarkTab(WorkspaceController& controller, QWidget* parent) : QWidget(parent), _controller(controller)
{
    setObjectName(QStringLiteral("watermarkTab"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* library = new QWidget(this);
    auto* libraryRow = new QHBoxLayout(library);
    libraryRow->setContentsMargins(0, 0, 0, 0);
    libraryRow->setSpacing(6);
    QPushButton* add = compactTextButton(QStringLiteral("Add…"), "watermarkAdd", library);
    _caption = themedLabel(QString(), 12, ThemeRole::Muted, QFont::Normal, library);
    _caption->setObjectName(QStringLiteral("watermarkLibraryCaption"));
    _caption->setWordWrap(true);
    libraryRow->addWidget(add);
    libraryRow->addWidget(_caption, 1);
    auto* libraryInspector = new InspectorRow(QStringLiteral("Library"), library);
    libraryInspector->growWithControl();
    column->addWidget(libraryInspector);
    column->addSpacing(6);

    auto* chips = new QWidget(this);
    chips->setObjectName(QStringLiteral("watermarkChips"));
    _chipRow = new FlowLayout(chips, 6);
    // None and Studio are added first and stay at the front; syncLibraryChips appends the saved
    // logos after them.
    _none = new WatermarkChip(QStringLiteral("None"), chips);
    _none->setObjectName(QStringLiteral("watermarkChipNone"));
    _studio = new WatermarkChip(QStringLiteral("Studio"), chips);
    _studio->setObjectName(QStringLiteral("watermarkChipStudio"));
    _chipRow->addWidget(_none);
    _chipRow->addWidget(_studio);
    column->addWidget(chips);

    _controls = new QWidget(this);
    _controls->setObjectName(QStringLiteral("watermarkControls"));
    auto* controls = new QVBoxLayout(_controls);
    controls->setContentsMargins(0, 10, 0, 0);
    controls->setSpacing(0);
    _size = new LabeledSlider(QStringLiteral("Size"), minWidth, maxWidth, std::nullopt, AdjustSliderTone::Plain, _controls);
    _size->setObjectName(QStringLiteral("watermarkSize"));
    _opacity = new LabeledSlider(QStringLiteral("Opacity"), minOpacity, maxOpacity, std::nullopt, AdjustSliderTone::Plain,
                                 _controls);
    _opacity->setObjectName(QStringLiteral("watermarkOpacity"));
    controls->addWidget(_size);
    controls->addWidget(_opacity);

    auto* corners = new QWidget(_controls);
    auto* cornerRow = new QHBoxLayout(corners);
    cornerRow->setContentsMargins(0, 0, 0, 0);
    cornerRow->setSpacing(4);
    const struct {
        const char* text;
        const char* name;
        WatermarkSnap snap;
    } snaps[] = {{"TL", "watermarkSnapTL", WatermarkSnap::topLeft},
                 {"TR", "watermarkSnapTR", WatermarkSnap::topRight},
                 {"BL", "watermarkSnapBL", WatermarkSnap::bottomLeft},
                 {"BR", "watermarkSnapBR", WatermarkSnap::bottomRight}};
    for (const auto& s : snaps) {
        QPushButton* button = snapButton(QString::fromLatin1(s.text), s.name, corners);
        cornerRow->addWidget(button, 1);
        // Each button captures its own snap value, so the four connections differ only in the
        // corner they request.
        connect(button, &QPushButton::clicked, this, [this, snap = s.snap] { _controller.snapWatermark(snap); });
    }
    auto* snapRow = new InspectorRow(QStringLiteral("Snap"), corners);
    snapRow->setMinimumHeight(30);
    controls->addWidget(snapRow);
    controls->addSpacing(6);
    QLabel* hint = themedLabel(QStringLiteral("Drag on photo to place · long-press a saved logo to rename/delete"), 11,
                               ThemeRole::Muted, QFont::Normal, _controls);
    hint->setObjectName(QStringLiteral("watermarkHint"));
    hint->setWordWrap(true);
    controls->addWidget(hint);
    column->addWidget(_controls);
    column->addStretch(1);

    connect(add, &QPushButton::clicked, this, [this] { _controller.run(_controller.pickWatermark(), "Could not add the logo"); });
    connect(_none, &WatermarkChip::tapped, this,
            [this] { _controller.run(_controller.clearWatermark(), "Could not remove the watermark"); });
    connect(_studio, &WatermarkChip::tapped, this,
            [this] { _controller.run(_controller.useBundledWatermark(), "Could not choose the logo"); });
    connect(_size, &AdjustSlider::valueChanged, this, [this](double width) {
        _controller.run(_controller.updateWatermark(_controller.watermark().copyWith({.widthFraction = width})),
                        "Could not resize the watermark");
    });
    connect(_opacity, &AdjustSlider::valueChanged, this, [this](double opacity) {
        _controller.run(_controller.updateWatermark(_controller.watermark().copyWith({.opacity = opacity})),
                        "Could not change the watermark opacity");
    });
    connect(&_controller, &WorkspaceController::changed, this, &WatermarkTab::sync);
    sync();
}

// Whole percent of a fraction: 0.15 gives "15%".
QString WatermarkTab::percentText(double fraction) { return QString::number(std::lround(fraction * 100)) + QLatin1Char('%'); }

std::optional<QString> WatermarkTab::selectedLibraryId() const
{
    const WatermarkConfig& watermark = _controller.watermark();
    // A bundled source reports the bundled id, so the Studio chip is matched by id the same way as
    // saved logos.
    if (watermark.source == WatermarkSource::bundled)
        return QString::fromLatin1(WatermarkStore::bundledId);
    return watermark.libraryId;
}

WatermarkChip* WatermarkTab::libraryChip(const QString& id) const
{
    // Returns the first chip with that id, or null when none has it.
    for (const LibraryChip& c : _libraryChips)
        if (c.id == id)
            return c.chip;
    return nullptr;
}

void WatermarkTab::sync()
{
    const WatermarkConfig& watermark = _controller.watermark();
    const QString caption = libraryCaption(_controller.watermarkLibrary().size());
    if (_caption->text() != caption)
        _caption->setText(caption);

    syncLibraryChips();
    const std::optional<QString> selected = selectedLibraryId();
    _none->setSelected(watermark.source == WatermarkSource::none);
    // Comparing the optional with a string is false when it is empty, so no id-based chip is
    // marked then.
    _studio->setSelected(selected == QLatin1String(WatermarkStore::bundledId));
    for (const LibraryChip& c : _libraryChips)
        c.chip->setSelected(selected == c.id);

    const bool placed = watermark.source != WatermarkSource::none;
    // isVisibleTo(this) judges the controls against the tab, so the answer is the same while the
    // tab itself is hidden.
    if (_controls->isVisibleTo(this) != placed)
        _controls->setVisible(placed);
    // While nothing is placed the hidden sliders are left as they are.
    if (!placed)
        return;
    // The slider gets the clamped width and the text the raw one; both are written only when
    // either differs from what is shown.
    const double width = safeClamp(watermark.widthFraction, minWidth, maxWidth);
    const QString widthText = percentText(watermark.widthFraction);
    if (_size->value() != width || _size->valueText() != widthText)
        _size->setValueAndText(width, widthText);
    const double opacity = safeClamp(watermark.opacity, minOpacity, maxOpacity);
    const QString opacityText = percentText(watermark.opacity);
    if (_opacity->value() != opacity || _opacity->valueText() != opacityText)
        _opacity->setValueAndText(opacity, opacityText);
}

// Keeps one chip per saved logo, in library order: chips of logos that stay are kept (with
// their press under way), new ones are made, those of deleted logos go.
void WatermarkTab::syncLibraryChips()
{
    const QList<WatermarkLibraryEntry>& library = _controller.watermarkLibrary();
    // When the ids already match in count and order nothing is rebuilt, and only the labels below
    // are refreshed.
    bool sameOrder = qsizetype(_libraryChips.size()) == library.size();
    for (qsizetype i = 0; sameOrder && i < library.size(); ++i)
        sameOrder = _libraryChips[std::size_t(i)].id == library[i].id;

    if (!sameOrder) {
        std::vector<LibraryChip> next;
        next.reserve(std::size_t(library.size()));
        for (const WatermarkLibraryEntry& entry : library) {
            // Skipping chips already taken means a repeated id gets a new chip for each later
            // entry.
            auto kept = std::find_if(_libraryChips.begin(), _libraryChips.end(),
                                     [&](const LibraryChip& c) { return c.chip && c.id == entry.id; });
            if (kept != _libraryChips.end()) {
                next.push_back(*kept);
                // Nulling the taken slot marks it kept; chips still set in _libraryChips after the
                // loop belong to deleted logos.
                kept->chip = nullptr;
                continue;
            }
            auto* chip = new WatermarkChip(entry.name, _chipRow->parentWidget());
            chip->setObjectName(QStringLiteral("watermarkChip_") + entry.id);
            chip->setLongPressEnabled(true);
            const QString id = entry.id;
            connect(chip, &WatermarkChip::tapped, this, [this, id] {
                _controller.run(_controller.selectWatermarkLibrary(id), "Could not choose the logo");
            });
            connect(chip, &WatermarkChip::longPressed, this, [this, id] { openLogoSheet(id); });
            next.push_back({entry.id, chip});
        }
        // The keyboard on a chip that goes moves to the chip that takes its place (or the last
        // one, or "Studio"), not off the tab.
        std::optional<std::size_t> focusedGone;
        for (std::size_t i = 0; i < _libraryChips.size(); ++i) {
            QWidget* gone = _libraryChips[i].chip;
            if (!gone)
                continue;
            // Focus is checked before the chip is scheduled for deletion; deleteLater removes it
            // only once control returns to the event loop.
            if (window()->focusWidget() == gone)
                focusedGone = i;
            gone->deleteLater();
        }
        // Every kept and new chip is removed and then added again, so the layout ends up in
        // library order after None and Studio.
        for (const LibraryChip& c : next)
            _chipRow->removeWidget(c.chip);
        for (const LibraryChip& c : next) {
            _chipRow->addWidget(c.chip);
            // Chips created while their parent is already showing stay hidden until shown.
            c.chip->show();
        }
        _libraryChips = std::move(next);
        if (focusedGone) {
            // The heir is the chip now at the gone chip's index, or the last one when the list got
            // shorter: focus on index 3 of 4 with 3 chips left gives index 2. With no chips left
            // it is Studio.
            QWidget* heir = _libraryChips.empty() ? static_cast<QWidget*>(_studio)
                                                  : _libraryChips[std::min(*focusedGone, _libraryChips.size() - 1)].chip;
            heir->setFocus(Qt::OtherFocusReason);
        }
    }
    // Labels are refreshed on every sync so a rename shows without a rebuild; both paths leave
    // _libraryChips in library order and size, so the indexes line up.
    for (qsizetype i = 0; i < library.size(); ++i)
        _libraryChips[std::size_t(i)].chip->setLabel(library[i].name);
}

void WatermarkTab::openLogoSheet(const QString& id)
{
    const QList<WatermarkLibraryEntry>& library = _controller.watermarkLibrary();
    // The logo is looked up by id when the sheet is asked for; if it is already gone nothing
    // opens.
    const auto entry = std::find_if(library.cbegin(), library.cend(), [&](const auto& e) { return e.id == id; });
    if (entry == library.cend())
        return;
    // The entry is copied into the coroutine, so later library changes do not alter the name or id
    // it works with.
    _controller.run(renameOrDelete(this, &_controller, *entry), "Could not change the logo");
}

QCoro::Task<> WatermarkTab::renameOrDelete(QPointer<WatermarkTab> tab, QPointer<WorkspaceController> controller,
                                           WatermarkLibraryEntry entry)
{
    const LogoChoice choice = co_await askLogoChoice(tab, entry.name);
    // After the sheet closes, a destroyed or hidden tab, a destroyed controller, or no choice ends
    // the task without changes.
    if (!tab || !tab->isVisible() || !controller || choice == LogoChoice::none)
        co_return;
    if (choice == LogoChoice::remove) {
        co_await controller->deleteWatermarkLibrary(entry.id);
        co_return;
    }
    // A second dialog asks for the name, so the controller is checked again after it returns.
    const std::optional<QString> name = co_await askLogoName(tab, entry.name);
    if (!name || !controller)
        co_return;
    const QString trimmed = name->trimmed();
    // Names are trimmed, and a name that is blank after trimming is ignored.
    if (trimmed.isEmpty())
        co_return;
    co_await controller->renameWatermarkLibrary(entry.id, trimmed);
}

} // namespace quilra
